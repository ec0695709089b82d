#pragma once

#include <string>

namespace varnel {

/// Whether this build may register and reach the privileged helpers: its executable is a trusted
/// file (TrustedFile), the rule the helpers apply to their peer, so that a copy anyone could
/// change is never offered a helper that would refuse it. `executable` is for tests; the
/// application asks about /proc/self/exe.
bool isDeveloperIDSigned(const std::string& executable = "/proc/self/exe");

}  // namespace varnel
