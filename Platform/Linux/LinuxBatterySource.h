#pragma once

#include <optional>
#include <string>

#include "Core/Readers/BatterySource.h"

namespace varnel {

/// The machine's own batteries and its power adapters on a Linux system under a root folder ("/"
/// for the real system), through the power supply class (<root>/sys/class/power_supply).
///
/// A supply whose scope is "Device" belongs to a peripheral (a wireless mouse, a headset) and is
/// left out. The machine's batteries are the supplies of type "Battery" that are present (a
/// missing `present` counts as present); several are combined into one, in supply name order:
/// - charge: the sums of energy_now and energy_full (µWh) when every battery gives both, else of
///   charge_now and charge_full (µAh), else of `capacity` (percent) over 100 per battery;
/// - charging when any battery's status is "Charging"; charged when every status is "Full";
/// - design and present full capacity: sums of *_full_design and *_full, in µWh when every battery
///   reports energy, else in µAh (the unit differs from battery to battery; the ratio does not);
/// - time estimates: time_to_empty_now and time_to_full_now (seconds) of a lone battery, else
///   the stored energy or charge over the rate of flow of the batteries in that direction;
/// - voltage and current of the battery with the largest current; the current comes from
///   current_now, or power_now over voltage_now, and its sign from the status (negative while
///   discharging), since drivers disagree on it;
/// - system power: while on battery power, the power the discharging batteries give;
/// - cycle count (0 means unknown) and `health` (not "Unknown") of the first battery with one.
/// External power: any adapter (type "Mains", "Wireless", "BrickID" or a "USB" type) online;
/// without any adapter to ask, a status other than "Discharging". The adapter's details are the
/// first online adapter's model_name and voltage_max × current_max in watts. The charger gives no
/// reason code for not charging. The charge policy is a battery's active charge_behaviour other
/// than "auto" (charging held), or else its charge_control_end_threshold below 100 (a charge
/// limit set by the user); or, when the source is given a charging preferences file, the policy
/// that file holds (`ChargePolicy::load`) and nothing else.
class LinuxBatterySource final : public BatterySource {
public:
    /// `chargePolicyFile`: the path of a charging preferences file to take the charge policy from
    /// instead of the batteries' own attributes (not under `root`); none by default.
    explicit LinuxBatterySource(std::string root = "/", std::optional<std::string> chargePolicyFile = {});

    bool batteryExists() override;
    std::optional<BatteryReading> read() override;
    std::optional<ChargePolicy> chargePolicy() override;

private:
    std::string folder_;
    std::optional<std::string> chargePolicyFile_;
};

}  // namespace varnel
