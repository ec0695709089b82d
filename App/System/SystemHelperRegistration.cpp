/*
 * Picks the helper registration for this machine. With test hooks built in, a non-empty supervisor
 * socket variable wins. Otherwise it uses systemd's registration over the system bus when systemd
 * runs, or else a supervisor at its default control socket. Every choice reports to standard
 * error.
 */
#include "App/System/SystemHelperRegistration.h"

#include <cstdlib>

#include "Foundation/Diagnostics.h"
#include "Platform/Linux/Desktop/SystemdHelperRegistration.h"
#include "Tools/varnel-services/SupervisorHelperRegistration.h"

namespace varnel {

std::unique_ptr<HelperRegistration> systemHelperRegistration(Executor& main) {
#ifdef VARNEL_TEST_HOOKS
    // End-to-end tests register the helpers with a supervisor of their own.
    if (const char* control = std::getenv("VARNEL_SERVICES_SOCKET"); control != nullptr && *control != '\0')
        return std::make_unique<SupervisorHelperRegistration>(main, control, Diagnostics::standardError());
#endif
    if (SystemdHelperRegistration::systemdRuns())
        return std::make_unique<SystemdHelperRegistration>(QDBusConnection::systemBus(),
                                                           Diagnostics::standardError());
    return std::make_unique<SupervisorHelperRegistration>(
        main, SupervisorHelperRegistration::defaultControlSocket, Diagnostics::standardError());
}

}  // namespace varnel
