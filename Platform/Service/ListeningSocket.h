#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace varnel {

/// The helper's listening AF_UNIX stream socket (non-blocking, close-on-exec).
///
/// When the process was started by socket activation (LISTEN_PID is its own pid and LISTEN_FDS at
/// least 1: systemd, the supervisor, the tests), that is descriptor 3, and both variables are
/// removed so that no child takes them for its own. Otherwise a socket is bound at `path`
/// (replacing a stale one), made connectable by everyone (0666: access is decided by the peer
/// check, not the file mode) and listened on. The error says what failed.
std::expected<int, std::string> listeningSocket(std::string_view path);

}  // namespace varnel
