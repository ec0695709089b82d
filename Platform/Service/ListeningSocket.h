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
/// check, not the file mode) and listened on. Either way every connection it accepts names the
/// writer of each piece sent on it (SO_PASSCRED) from its first byte on; the activated one, from
/// now on. The error says what failed.
std::expected<int, std::string> listeningSocket(std::string_view path);

/// Asks the kernel to name the writer of every piece read from the connection `fd`, or, on a
/// listener, sent on the connections it accepts (SO_PASSCRED). A connection takes it from its
/// listener when it is made: one made while the listener lacked it names no writer for what its
/// client sent between its accept and this call on it, and such a piece cannot be told from
/// another process's.
bool passCredentials(int fd);

}  // namespace varnel
