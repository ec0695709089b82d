#pragma once

#include <sys/types.h>

namespace varnel {

/// Whether the user `uid` sits at the console: logind's active session of seat0, on the system
/// bus, is of class "user" (a greeter's session stands for the login window), in state "active",
/// and belongs to `uid`. No system bus, no logind or no seat0 means nobody sits there: the
/// helpers fail closed. Blocks on the bus (a few round trips); call it outside any lock.
bool isConsoleUser(uid_t uid);

}  // namespace varnel
