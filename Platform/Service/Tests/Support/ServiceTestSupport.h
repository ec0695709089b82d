#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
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

}  // namespace varnel::testing
