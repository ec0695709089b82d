#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Readers/ChargePolicy.h"
#include "Core/Samples/BatterySample.h"

namespace varnel {

/// The system's figures of the machine's own battery as read, before the battery reader checks
/// and combines them. A figure the system does not give is absent.
struct BatteryReading {
    // What the power sources say of the battery.
    /// Remaining charge, in the unit of `maxCapacity`.
    std::optional<std::int64_t> currentCapacity;
    /// The full-charge figure `currentCapacity` is a share of.
    std::optional<std::int64_t> maxCapacity;
    bool isOnExternalPower = false;
    bool isCharging = false;
    bool isCharged = false;
    /// The system's estimate of the time until empty, seconds.
    std::optional<double> timeToEmpty;
    /// The system's estimate of the time until full, seconds.
    std::optional<double> timeToFull;
    /// Health condition as the system words it.
    std::optional<std::string> health;

    // The battery's own figures.
    std::optional<std::int64_t> cycleCount;
    /// Capacity when new, in the unit the battery reports.
    std::optional<std::int64_t> designCapacity;
    /// Present full-charge capacity, in the unit of `designCapacity`.
    std::optional<std::int64_t> nominalCapacity;
    /// Volts.
    std::optional<double> voltage;
    /// Amperes, negative while the battery discharges.
    std::optional<double> amperage;
    /// Watts the whole system draws.
    std::optional<double> systemPower;

    // Adapter and charger.
    /// The external power adapter's details, when the system gives any.
    std::optional<sampling::PowerAdapter> adapter;
    /// The charger's code for why it does not charge.
    std::optional<std::int64_t> notChargingReason;
};

/// Where the battery reader gets the system's figures. Implementations never fail loudly: what
/// they cannot read is absent. Used on the sampling thread only.
class BatterySource {
public:
    virtual ~BatterySource() = default;

    /// Whether the machine has its own battery (a peripheral's battery does not count).
    virtual bool batteryExists() = 0;

    /// Reads the battery's figures now; nullopt when the machine has no battery of its own or the
    /// system gives nothing about it.
    virtual std::optional<BatteryReading> read() = 0;

    /// The charge policy in force now; nullopt when none holds charging.
    virtual std::optional<ChargePolicy> chargePolicy() = 0;
};

}  // namespace varnel
