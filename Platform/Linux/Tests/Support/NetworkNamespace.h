#pragma once

#include <functional>
#include <string>

namespace varnel::test {

/// Runs `body` on a thread of its own that first enters a fresh network namespace (only a
/// loopback interface, down), and waits for it. Sockets opened and programs started on that
/// thread belong to the namespace; the rest of the test program stays where it was. Returns false
/// without running `body` when the namespace cannot be made (no privilege).
bool inFreshNetworkNamespace(const std::function<void()>& body);

/// Runs `command` with /bin/sh (with the system folders of `ip` on the path) in the calling
/// thread's network namespace; true when it exits with 0.
bool shell(const std::string& command);

}  // namespace varnel::test
