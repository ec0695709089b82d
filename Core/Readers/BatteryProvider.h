#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "Core/Readers/BatteryReader.h"
#include "Core/Readers/BatterySource.h"
#include "Core/Readers/ChargePolicy.h"
#include "Core/Samples/BatterySample.h"
#include "Core/Sampling/ChangeFlag.h"
#include "Core/Sampling/SampleContext.h"

namespace varnel {

/// The reader of the battery module. Keeps its last sample and reads the system again only when
/// the change flag was raised, when the last sample is more than `safetyRefresh` old, or, after a
/// failed reading, once `retryInterval` has passed. Needs no baseline.
class BatteryProvider final : public BatteryReader {
public:
    /// The longest a sample is kept without a change notification.
    static constexpr Duration safetyRefresh = std::chrono::seconds(300);
    /// The shortest time between a failed reading and the next attempt without a notification.
    static constexpr Duration retryInterval = std::chrono::seconds(10);

    /// `changes` is raised by whoever watches the system's power supplies; without one (nullptr)
    /// the reader relies on its time rules alone.
    BatteryProvider(std::unique_ptr<BatterySource> source, std::shared_ptr<ChangeFlag> changes);

    std::optional<bool> hasBattery() const override { return hasBattery_; }

    /// The last sample, read again as the rules above say. nullopt while the machine is known to
    /// have no battery, and while no reading has ever succeeded. A failed reading returns the last
    /// sample again, unless the battery has gone: then the reader answers as a machine without one.
    std::optional<sampling::BatterySample> sample(const SampleContext& context) override;

private:
    std::unique_ptr<BatterySource> source_;
    std::shared_ptr<ChangeFlag> changes_;
    std::optional<bool> hasBattery_;
    std::optional<sampling::BatterySample> cached_;
    std::optional<ContinuousInstant> lastRead_;
    std::optional<ContinuousInstant> lastAttempt_;
};

/// One complete reading: the source's figures, and the charge policy when the battery is on
/// external power but neither charging nor charged. nullopt when the source gives nothing.
std::optional<sampling::BatterySample> readBattery(BatterySource& source, const SampleContext& context);

/// The sample of `reading` at `date`, with `policy` the charge policy read for it. nullopt unless
/// the reading has a current capacity and a maximum capacity above 0.
std::optional<sampling::BatterySample> batterySample(const BatteryReading& reading,
                                                     const std::optional<ChargePolicy>& policy, Date date);

/// Why a battery on external power does not charge: the policy when there is one, else the
/// charger's reason code (bit 0x1000000 means a charge limit).
sampling::ChargeHold chargeHold(const std::optional<ChargePolicy>& policy,
                                std::optional<std::int64_t> notChargingReason);

}  // namespace varnel
