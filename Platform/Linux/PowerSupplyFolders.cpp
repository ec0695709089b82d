/*
 * Sorts the folders of the power supply class into batteries and adapters. listPowerSupplies reads
 * the folder names, skips dot entries, sorts them, and classifies each through kindOf, which reads
 * the scope and type attributes through powerSupplyAttribute. Batteries must also pass isPresent,
 * which reads an integer through powerSupplyInteger. Attributes are read afresh on each call and
 * nothing is kept between calls.
 */
#include "Platform/Linux/PowerSupplyFolders.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>

#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

namespace {

enum class SupplyKind { battery, adapter, other };

SupplyKind kindOf(const std::string& supply) {
    // The "Device" scope is tested before the type, so a peripheral whose type is "Battery" still
    // lands in other.
    if (powerSupplyAttribute(supply, "scope") == "Device") return SupplyKind::other;
    const std::optional<std::string> type = powerSupplyAttribute(supply, "type");
    if (!type) return SupplyKind::other;
    if (*type == "Battery") return SupplyKind::battery;
    if (*type == "Mains" || *type == "Wireless" || *type == "BrickID" || type->starts_with("USB"))
        return SupplyKind::adapter;
    return SupplyKind::other;
}

// A missing or non-numeric present attribute gives 1 and counts as present, so only an explicit 0
// drops a battery.
bool isPresent(const std::string& supply) { return powerSupplyInteger(supply, "present").value_or(1) != 0; }

}  // namespace

std::optional<std::string> powerSupplyAttribute(const std::string& supply, std::string_view name) {
    std::string path = supply;
    path.push_back('/');
    path.append(name);
    return readTrimmedAttribute(path);
}

std::optional<std::int64_t> powerSupplyInteger(const std::string& supply, std::string_view name) {
    const std::optional<std::string> text = powerSupplyAttribute(supply, name);
    if (!text) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    // from_chars must consume the whole trimmed text, so "12 mA" stops at the blank and gives
    // nullopt rather than 12.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

PowerSupplyFolders listPowerSupplies(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // readdir returns entries in no set order, so sorting makes each list follow name order: BAT0
    // comes before BAT1.
    std::sort(names.begin(), names.end());
    PowerSupplyFolders found;
    for (const std::string& name : names) {
        std::string supply = folder + "/" + name;
        switch (kindOf(supply)) {
            case SupplyKind::battery:
                if (isPresent(supply)) found.batteries.push_back(std::move(supply));
                break;
            case SupplyKind::adapter:
                found.adapters.push_back(std::move(supply));
                break;
            case SupplyKind::other:
                break;
        }
    }
    return found;
}

}  // namespace varnel
