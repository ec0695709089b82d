/*
 * Holds the chips' write recipes and the key checks they rest on. A brand string read from cpuinfo
 * picks a recipe from the catalog, or the allow-list of fan drivers grants the hwmon recipe.
 * checkFit then checks against the controller that each fan's mode and target keys have the
 * expected size and type, and that a reference temperature reads. hasKeyInfo and
 * maximumTemperature are also used by the fan controller before its reads and writes.
 */
#include "FanHelper/FanWriteProcedure.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FanHelper/SMCClient.h"
#include "Platform/Linux/FanHardwareGate.h"

namespace varnel {

namespace {

// One list serves both the catalog's recipe and the hwmon recipe; it is built once, on first use.
const std::vector<std::string>& referenceKeys() {
    static const std::vector<std::string> keys{"Tp00", "Tp04", "Tp08", "Tp0C", "Tp0G", "Tp0K", "Tp0O",
                                               "Tp0R", "Tp0U", "Tp0X", "Tp0a", "Tp0d", "Tp0g", "Tp0j",
                                               "Tp0m", "Tp0p", "Tp0u", "Tp0y", "Tg6C", "Tg6I", "Tg76",
                                               "Tg70", "Tg6L", "Tg7C", "Tg6w", "Tg63"};
    return keys;
}

}  // namespace

// std::less<> lets forChip look up a string_view without building a std::string; the map is built
// on the first call and lives for the process.
const std::map<std::string, FanWriteProcedure, std::less<>>& FanWriteProcedure::catalog() {
    static const std::map<std::string, FanWriteProcedure, std::less<>> entries{
        {"Apple M5 Max", FanWriteProcedure{"md", 0, 1, "Tg", false, false, referenceKeys()}}};
    return entries;
}

// Returns a copy, so the controller can reset or drop its own recipe without touching the catalog.
std::optional<FanWriteProcedure> FanWriteProcedure::forChip(std::string_view brand) {
    const auto found = catalog().find(brand);
    if (found == catalog().end()) return std::nullopt;
    return found->second;
}

// Same as the catalog entry except that restoresTargetOnExit is true.
FanWriteProcedure FanWriteProcedure::hwmon() {
    return FanWriteProcedure{"md", 0, 1, "Tg", false, true, referenceKeys()};
}

std::vector<SMCKey> FanWriteProcedure::temperatureSMCKeys() const {
    std::vector<SMCKey> keys;
    for (const std::string& text : temperatureKeys) {
        if (const std::optional<SMCKey> key = SMCKey::fromText(text)) keys.push_back(*key);
    }
    return keys;
}

// Fans are checked in index order and the first failing key is named; e.g. with two fans where fan
// 1's target key has another type, the answer is "target key of fan 1". The temperature is checked
// only once every fan's keys fit.
std::optional<std::string> FanWriteProcedure::checkFit(FanSMC& smc, int fanCount) const {
    for (int fan = 0; fan < fanCount; ++fan) {
        if (!hasKeyInfo(smc, fanKey(fan, modeSuffix), smcByteInfo))
            return "mode key of fan " + std::to_string(fan);
        if (!hasKeyInfo(smc, fanKey(fan, targetSuffix), smcFloatInfo)) {
            return "target key of fan " + std::to_string(fan);
        }
    }
    const std::vector<SMCKey> keys = temperatureSMCKeys();
    if (!maximumTemperature(smc, keys)) return "no reference temperature";
    return std::nullopt;
}

std::optional<FanWriteProcedure> hwmonFanProcedure(std::span<const std::string> fanDrivers,
                                                   const std::string& allowListPath) {
    // The allow-list is the one the application's fan hardware gate reads.
    if (!fanDriversAllowed(fanDrivers, allowListPath)) return std::nullopt;
    return FanWriteProcedure::hwmon();
}

std::string helperChipBrand(const std::string& cpuinfo) {
    std::ifstream file(cpuinfo);
    std::string line;
    while (std::getline(file, line)) {
        // The first line with this prefix and a colon wins; e.g. "model name\t: Chip X" gives
        // "Chip X". Only one space after the colon is dropped, and an unreadable file gives the
        // empty string.
        if (!line.starts_with("model name")) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::size_t start = colon + 1;
        if (start < line.size() && line[start] == ' ') ++start;
        return line.substr(start);
    }
    return {};
}

bool hasKeyInfo(FanSMC& smc, std::optional<SMCKey> key, SMCKeyInfo expected) {
    // An absent key counts as not made, so callers can pass fanKey's result straight in.
    if (!key) return false;
    const std::optional<FanSMCKeyInfo> info = smc.keyInfo(*key);
    return info && info->info() == expected;
}

std::optional<float> maximumTemperature(FanSMC& smc, std::span<const SMCKey> keys) {
    // Keys without the float info, failed reads and invalid values are skipped; e.g. readings 45,
    // unreadable and 52 give 52.
    std::optional<float> highest;
    for (const SMCKey key : keys) {
        if (!hasKeyInfo(smc, key, smcFloatInfo)) continue;
        const std::optional<SMCBytes> bytes = smc.read(key, smcFloatInfo);
        if (!bytes) continue;
        const std::optional<float> reading = floatValue(*bytes, smcFloatInfo);
        if (!reading || !isValidTemperature(*reading)) continue;
        if (!highest || *reading > *highest) highest = *reading;
    }
    return highest;
}

}  // namespace varnel
