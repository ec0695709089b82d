#pragma once

#include "Fans/FanHelperConnector.h"
#include "Fans/FanHelperRegistration.h"

namespace varnel {

/// What a measurement run gives fan control in place of the real helper registration and
/// connector, so that it can host the curve editor without ever registering or reaching the
/// privileged helper. Both are stateless.
namespace MeasurementFanControl {

/// A registration that never registers: always `notRegistered`; registering fails with `other`;
/// unregistering succeeds doing nothing; opening the system settings does nothing.
class NoRegistration final : public FanHelperRegistration {
public:
    FanHelperRegistrationStatus status() const override { return FanHelperRegistrationStatus::notRegistered; }
    std::expected<void, FanHelperRegistrationError> registerHelper() override {
        return std::unexpected(FanHelperRegistrationError::other);
    }
    std::expected<void, FanHelperRegistrationError> unregister() override { return {}; }
    /// Finishes at once.
    Task<void> unregisterAndWait() override;
    void openSystemSettings() override {}
};

/// A connector that never connects: every call fails with `unavailable` and never calls `onClose`.
class NoConnector final : public FanHelperConnector {
public:
    std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> connect(
        std::function<void()> onClose) override;
};

}  // namespace MeasurementFanControl
}  // namespace varnel
