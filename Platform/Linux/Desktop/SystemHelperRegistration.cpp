/*
 * Chooses how privileged helpers are registered: through systemd on the system bus when its
 * runtime folder exists, else through the supervisor's default control socket driven on `main`,
 * both logging to standard error.
 */
#include "Platform/Linux/Desktop/SystemHelperRegistration.h"

#include <cstdlib>

#include "Foundation/Diagnostics.h"
#include "Platform/Linux/Desktop/SystemdHelperRegistration.h"
#include "Platform/Service/Supervisor/SupervisorHelperRegistration.h"

namespace varnel {

std::unique_ptr<HelperRegistration> systemHelperRegistration(Executor& main) {
    if (SystemdHelperRegistration::systemdRuns())
        return std::make_unique<SystemdHelperRegistration>(QDBusConnection::systemBus(),
                                                           Diagnostics::standardError());
    return std::make_unique<SupervisorHelperRegistration>(
        main, SupervisorHelperRegistration::defaultControlSocket, Diagnostics::standardError());
}

}  // namespace varnel
