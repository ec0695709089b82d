#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Platform/Service/HelperRegistration.h"
#include "Platform/Service/HelperSession.h"
#include "Platform/Service/Supervisor/ServiceControlRequest.h"

namespace varnel {

/// The helpers' registration where systemd is not running: requests on varnel-services' control
/// socket (a root-only folder, a root listener, as every helper socket), one session per request.
/// Registering asks root, who approves on the supervisor's command line; until then the status is
/// requiresApproval, and denied once root refused.
class SupervisorHelperRegistration final : public HelperRegistration {
public:
    static constexpr const char* defaultControlSocket = "/run/varnel/com.ostrand.VarnelZuvuz.services.sock";
    /// How long a request other than unregistering may take.
    static constexpr std::chrono::seconds requestDeadline{1};
    /// Unregistering is answered once the helper ended: SIGTERM, then SIGKILL 30 s later.
    static constexpr std::chrono::seconds unregisterDeadline{40};

    /// `deadline`: how long a request other than unregistering may take (tests on a loaded machine
    /// give the supervisor longer, to tell its answers apart from its silence).
    SupervisorHelperRegistration(Executor& main, std::string controlSocket = defaultControlSocket,
                                 Diagnostics log = Diagnostics(), Duration deadline = requestDeadline);

    HelperServiceStatus status(const std::string& service) override;
    Outcome registerService(const std::string& service) override;
    Outcome unregister(const std::string& service) override;
    void unregisterAndWait(const std::string& service, std::function<void(Outcome)> done) override;
    void openSystemSettings(const std::string& service) override;
    /// Root approves with `varnel-services approve`.
    bool approvesOnCommandLine() const override { return true; }
    /// The supervisor's own answer (its path as it runs, and its configuration file where that
    /// isn't the default); without one, the supervisor where the package installs it.
    std::vector<std::string> approveCommand(const std::string& service) override;

private:
    std::optional<MessageTree> ask(ServiceControlCommand command, const std::string& service,
                                   Duration deadline);
    void askLater(ServiceControlCommand command, const std::string& service,
                  std::function<void(Outcome)> done);

    Executor& main_;
    HelperConnector connector_;
    Duration deadline_;
};

/// What an answer of the supervisor to a status request means: unknown without a status, a
/// number beyond the ones known here a wait for root's answer.
HelperServiceStatus supervisorStatus(const std::optional<MessageTree>& answer);

/// Root's command line in an answer of the supervisor to an approveCommand request: every word a
/// string, at least one; none otherwise.
std::optional<std::vector<std::string>> supervisorApproveCommand(const std::optional<MessageTree>& answer);

/// The supervisor where the package installs it (`<libexecdir>/varnel/varnel-services`).
std::string installedSupervisor();

/// What an answer of the supervisor to a register or unregister request means.
HelperRegistration::Outcome supervisorOutcome(const std::optional<MessageTree>& answer);

}  // namespace varnel
