#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/FanSMC.h"
#include "Sensors/Access/SMCKey.h"

namespace varnel {

/// The controller's write recipe of one chip: which keys put a fan under manual control, which
/// hold its target, in what order they are first written, and which temperature keys give the
/// reference temperature.
struct FanWriteProcedure {
    /// Fan n's mode key is "F", n and this suffix.
    std::string modeSuffix;
    /// The mode value that hands the fan to the system's control.
    std::uint8_t automaticValue = 0;
    /// The mode value under which the fan runs at its target.
    std::uint8_t manualValue = 0;
    /// Fan n's target key (rpm, "flt ") is "F", n and this suffix.
    std::string targetSuffix;
    /// When a fan first goes manual, its target is written before its mode instead of after.
    bool writesTargetBeforeMode = false;
    /// A fan's target from before manual control is kept and written back when it returns to
    /// automatic.
    bool restoresTargetOnExit = false;
    /// The keys whose hottest valid reading is the reference temperature.
    std::vector<std::string> temperatureKeys;

    /// The recipes by processor brand string; its one entry is the verified chip.
    static const std::map<std::string, FanWriteProcedure, std::less<>>& catalog();
    /// The catalog's recipe for `brand` (exact match), or nullopt.
    static std::optional<FanWriteProcedure> forChip(std::string_view brand);
    /// The recipe of the Linux hwmon back end: "md" 0/1, "Tg", mode first, targets written back on
    /// exit, and the catalog's temperature keys (the Linux sensors map publishes its package, core
    /// and GPU temperatures under them).
    static FanWriteProcedure hwmon();

    /// `temperatureKeys` as keys, in order, leaving out any text that makes no key.
    std::vector<SMCKey> temperatureSMCKeys() const;

    /// The first reason the recipe does not fit the controller's `fanCount` fans, or nullopt:
    /// "mode key of fan <n>", "target key of fan <n>" (a key not made or of another size or type),
    /// "no reference temperature".
    std::optional<std::string> checkFit(FanSMC& smc, int fanCount) const;

    friend bool operator==(const FanWriteProcedure&, const FanWriteProcedure&) = default;
};

/// The hwmon recipe when every one of the fans (their drivers, in fan order) belongs to a driver
/// named by the allow-list at `allowListPath` (one JSON object, {"drivers": ["applesmc", …]});
/// nullopt when there is no fan, the file does not read or parse, or a fan's driver is not named.
std::optional<FanWriteProcedure> hwmonFanProcedure(std::span<const std::string> fanDrivers,
                                                   const std::string& allowListPath);

/// The processor brand string on Linux: the value of the first "model name" line of `cpuinfo`
/// (/proc/cpuinfo), after its colon and one space; the empty string when there is none.
std::string helperChipBrand(const std::string& cpuinfo = "/proc/cpuinfo");

/// Whether `key` is made and the controller reports exactly `expected` for it (size and type).
bool hasKeyInfo(FanSMC& smc, std::optional<SMCKey> key, SMCKeyInfo expected);

/// The highest valid temperature (°C) of `keys`: each must have key info (4, "flt "), read, and
/// give a finite float within the helper's trusted range; nullopt when no key does.
std::optional<float> maximumTemperature(FanSMC& smc, std::span<const SMCKey> keys);

}  // namespace varnel
