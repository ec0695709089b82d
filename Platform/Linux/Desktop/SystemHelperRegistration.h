#pragma once

#include <memory>

#include "Platform/Service/HelperRegistration.h"

namespace varnel {

class Executor;

/// The registration of the privileged helpers on this machine: through systemd where it runs,
/// else through varnel-services' control socket. `main` outlives the result.
std::unique_ptr<HelperRegistration> systemHelperRegistration(Executor& main);

}  // namespace varnel
