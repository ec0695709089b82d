#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// The folders of the power supply class (<root>/sys/class/power_supply) that belong to the
/// machine, each list in supply name order:
/// - batteries: type "Battery", present (a missing `present` counts as present);
/// - adapters: type "Mains", "Wireless", "BrickID" or a "USB" type.
/// A supply whose scope is "Device" belongs to a peripheral (a wireless mouse, a headset) and is
/// in neither list.
struct PowerSupplyFolders {
    std::vector<std::string> batteries;
    std::vector<std::string> adapters;
};

/// The supplies of the class folder `folder`; empty lists when it cannot be read.
PowerSupplyFolders listPowerSupplies(const std::string& folder);

/// The text of the attribute `name` of the supply folder `supply`, without the blanks and
/// newlines around it; nullopt when it cannot be read or is empty.
std::optional<std::string> powerSupplyAttribute(const std::string& supply, std::string_view name);

/// An attribute that is one signed decimal number; nullopt for anything else.
std::optional<std::int64_t> powerSupplyInteger(const std::string& supply, std::string_view name);

}  // namespace varnel
