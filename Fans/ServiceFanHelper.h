#pragma once

#include <memory>
#include <string>

#include "Fans/FanHelperConnector.h"
#include "Fans/FanHelperRegistration.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Platform/Service/HelperRegistration.h"
#include "Platform/Service/HelperSession.h"

namespace varnel {

/// The fan helper's sessions over its socket (/run/varnel/<serviceName>.sock by default).
class ServiceFanHelperConnector final : public FanHelperConnector {
public:
    ServiceFanHelperConnector(Executor& main, std::string socketPath, Diagnostics log = Diagnostics());

    std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> connect(
        std::function<void()> onClose) override;

private:
    HelperConnector connector_;
};

/// The fan helper's registration over the system's: its status, with what the system reports
/// beyond the four read as notRegistered, and its codes as the three errors fan control tells
/// apart (3 invalidSignature, 11 deniedByUser, any other other).
class ServiceFanHelperRegistration final : public FanHelperRegistration {
public:
    ServiceFanHelperRegistration(HelperRegistration& system, std::string serviceName);

    FanHelperRegistrationStatus status() const override;
    std::expected<void, FanHelperRegistrationError> registerHelper() override;
    std::expected<void, FanHelperRegistrationError> unregister() override;
    Task<void> unregisterAndWait() override;
    void openSystemSettings() override;

private:
    HelperRegistration& system_;
    std::string serviceName_;
};

/// The fan registration's error for a system's code.
FanHelperRegistrationError fanRegistrationError(std::int64_t code);

}  // namespace varnel
