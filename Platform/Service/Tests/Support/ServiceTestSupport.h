#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace varnel::testing {

/// A folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

/// Debian's python3, resolved (the path /proc/<pid>/exe shows for it).
std::string python3Path();

/// Starts `program` with `arguments` in a child; with `uid` set, the child first drops to that uid
/// (setresgid and setresuid), as another user's client would run. Returns its pid.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, uid_t uid = 0);

/// Starts `program` with `arguments` in a child whose standard error is `standardError`. Returns its pid.
pid_t spawnWithStandardError(const std::string& program, const std::vector<std::string>& arguments,
                             int standardError);

/// Waits for `pid` and returns its exit status, or 128 + the signal that ended it.
int waitFor(pid_t pid);

/// In a forked client (system calls only): closes every descriptor it inherited but the standard
/// three and `keep` (-1 entries are ignored). A client holding a copy of a server's accepted socket,
/// which a server thread of the test may have opened just before the fork, would keep that
/// connection open after the server closed it, and its peer would never see the end.
void closeInheritedDescriptors(std::initializer_list<int> keep = {});

/// Starts `program` with `arguments` as systemd starts a socket-activated service: `listener` as
/// descriptor 3 with LISTEN_PID and LISTEN_FDS=1, `log` as standard error, and no other variable
/// than DBUS_SYSTEM_BUS_ADDRESS=`bus`. Only system calls in the child. Returns its pid.
pid_t startSocketActivated(const std::string& program, const std::vector<std::string>& arguments,
                           int listener, int log, const std::string& bus);

/// A connected AF_UNIX stream socket (close-on-exec) to `path`, or -1.
int connectTo(const std::string& path);

/// Has another executable (Debian's python3) connect to `path`, send `bytes` and read what comes
/// back: the number of bytes it got (0 for none, also when the end came as a reset), or -1 when it
/// did not run to its end.
int bytesAnotherExecutableGets(const std::string& path, const std::vector<std::uint8_t>& bytes);

/// Connections to the socket at a path held by a forked child of this program (the application)
/// that runs as another uid and sends nothing on them, as a local user who wants to keep others
/// out would. Only system calls in the child.
class IdleConnections {
public:
    /// Returns once the child has connected `count` times (or failed to).
    IdleConnections(const std::string& path, uid_t uid, int count);
    /// Kills the child.
    ~IdleConnections();
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    struct Ends {
        int connected = 0;
        /// Closed by the other end within 2 s of the last connect.
        int closedAtOnce = 0;
        /// How long after the last connect the last one was closed; nullopt when some were still
        /// open after 30 s.
        std::optional<std::chrono::milliseconds> last;
        /// When the last one was closed (steady clock, at most 1 ms early); nullopt as `last`.
        std::optional<std::chrono::steady_clock::time_point> lastAt;
    };
    /// Waits until the other end closed every connection (at most 30 s) and says when it did.
    Ends ends();

private:
    pid_t pid_ = -1;
    int report_ = -1;
};

/// One request a forked client sends, and the reply it must get back, byte for byte.
struct Exchange {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
    /// How long the client waits before it sends the request.
    std::chrono::milliseconds pause{0};
};

/// Forks a client of this program that runs as `uid`, connects to `path` and makes `exchanges`
/// in order. Without `ready` it then exits: 0 when every reply was the expected one, 3 when it
/// could not connect, 4 when a send failed, 5 when the stream ended early, 6 for another reply.
/// With `ready` it writes one byte there after its exchanges and waits to be killed, its session
/// kept. Only system calls in the child.
pid_t exchangeAs(const std::string& path, uid_t uid, const std::vector<Exchange>& exchanges, int ready = -1);

/// Forks a client of this program that runs as `uid` and, `times` times in a row, connects to
/// `path`, sends `bytes` and reads until the other end closes. Exits 0 when no connection got a
/// byte back, 3 when one could not connect, 6 when one got a byte. Only system calls in the child.
pid_t sendEachTimeAs(const std::string& path, uid_t uid, const std::vector<std::uint8_t>& bytes, int times);

}  // namespace varnel::testing
