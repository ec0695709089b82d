#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "EnergyProtocol/KeepEnergyCountersFresh.h"
#include "EnergyProtocol/KeepEnergyCountersFreshReply.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Foundation/Task.h"
#include "Platform/Service/HelperRegistration.h"
#include "Platform/Service/HelperSession.h"

namespace varnel {

/// The energy helper's registration, as the energy controller reads it: the system's status as it
/// is (the controller ignores `unknown`) and the system's codes (3 and 11 have their meaning, any
/// other only means that it failed). Main thread only.
class EnergyHelperRegistration {
public:
    virtual ~EnergyHelperRegistration() = default;
    virtual HelperServiceStatus status() const = 0;
    virtual std::expected<void, std::int64_t> registerHelper() = 0;
    virtual std::expected<void, std::int64_t> unregister() = 0;
    /// Finishes once the system let the helper go, whatever its outcome; on the main executor.
    virtual Task<void> unregisterAndWait() = 0;
    virtual void openSystemSettings() = 0;
};

/// Why a request to the energy helper got no reply.
enum class EnergyHelperTransportFailure : std::uint8_t { failed };

/// One session with the energy helper, shared by reference. Main thread only.
class EnergyHelperSession {
public:
    using Result = std::expected<KeepEnergyCountersFreshReply, EnergyHelperTransportFailure>;
    /// Why the application closes a session.
    static constexpr const char* closeReason = "no longer needed";

    virtual ~EnergyHelperSession() = default;
    /// Sends; `reply` runs once on the main thread (before `send` returns when the send fails at
    /// once). There is no time limit: the application never waits for it.
    virtual void send(const KeepEnergyCountersFresh& request, std::function<void(Result)> reply) = 0;
    virtual void close() = 0;
};

/// Opens sessions with the energy helper. Main thread only.
class EnergyHelperConnector {
public:
    virtual ~EnergyHelperConnector() = default;
    /// A session, or the reason there is none; `onClose` runs on the main thread after every end
    /// of an opened session, `close()` included.
    virtual std::expected<std::shared_ptr<EnergyHelperSession>, std::string> connect(
        std::function<void()> onClose) = 0;
};

/// The energy helper's registration over the system's (systemd or the supervisor).
class ServiceEnergyHelperRegistration final : public EnergyHelperRegistration {
public:
    ServiceEnergyHelperRegistration(HelperRegistration& system, std::string serviceName);

    HelperServiceStatus status() const override { return system_.status(serviceName_); }
    std::expected<void, std::int64_t> registerHelper() override {
        return system_.registerService(serviceName_);
    }
    std::expected<void, std::int64_t> unregister() override { return system_.unregister(serviceName_); }
    Task<void> unregisterAndWait() override;
    void openSystemSettings() override { system_.openSystemSettings(serviceName_); }

private:
    HelperRegistration& system_;
    std::string serviceName_;
};

/// The energy helper's sessions over its socket (/run/varnel/<serviceName>.sock by default).
class ServiceEnergyHelperConnector final : public EnergyHelperConnector {
public:
    ServiceEnergyHelperConnector(Executor& main, std::string socketPath, Diagnostics log = Diagnostics());

    std::expected<std::shared_ptr<EnergyHelperSession>, std::string> connect(
        std::function<void()> onClose) override;

private:
    HelperConnector connector_;
};

}  // namespace varnel
