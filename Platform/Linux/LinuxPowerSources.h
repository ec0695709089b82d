#pragma once

#include <optional>
#include <string>

namespace varnel {

/// What the machine's power sources say right now, as the update check's battery rule needs it.
struct PowerSourcesSnapshot {
    /// An adapter (`PowerSupplyFolders`) is online.
    bool isOnExternalPower = false;
    /// The charge of the last battery in supply name order that gives one, from 0 to 1: its
    /// `capacity` over 100, else energy_now over energy_full, else charge_now over charge_full;
    /// a battery whose full figure is 0 or less gives none. None when no battery gives one.
    std::optional<double> chargeFraction;

    friend bool operator==(const PowerSourcesSnapshot&, const PowerSourcesSnapshot&) = default;
};

/// The power sources under `root` ("/" for the machine): <root>/sys/class/power_supply, read once.
/// A missing or unreadable folder reads as no source: not on external power, no charge.
PowerSourcesSnapshot readPowerSources(const std::string& root);

}  // namespace varnel
