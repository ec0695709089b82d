#include "Platform/Linux/LinuxPowerSources.h"

#include <cstdint>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/PowerSupplyFolders.h"

namespace varnel {

namespace {

// The charge of one battery: a percentage, else now over full of energy, else of charge; none
// when it gives neither or its full figure is 0 or less.
std::optional<double> chargeOf(const std::string& battery) {
    if (const std::optional<std::int64_t> percent = powerSupplyInteger(battery, "capacity"))
        return static_cast<double>(*percent) / 100;
    for (const auto& [now, full] :
         {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        const std::optional<std::int64_t> present = powerSupplyInteger(battery, now);
        const std::optional<std::int64_t> whole = powerSupplyInteger(battery, full);
        if (!present || !whole) continue;
        if (*whole <= 0) return std::nullopt;
        return static_cast<double>(*present) / static_cast<double>(*whole);
    }
    return std::nullopt;
}

}  // namespace

PowerSourcesSnapshot readPowerSources(const std::string& root) {
    const PowerSupplyFolders supplies = listPowerSupplies(pathUnderRoot(root, "sys/class/power_supply"));
    PowerSourcesSnapshot snapshot;
    for (const std::string& adapter : supplies.adapters) {
        if (powerSupplyInteger(adapter, "online") == 1) snapshot.isOnExternalPower = true;
    }
    for (const std::string& battery : supplies.batteries) {
        if (const std::optional<double> charge = chargeOf(battery)) snapshot.chargeFraction = charge;
    }
    return snapshot;
}

}  // namespace varnel
