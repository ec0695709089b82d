#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// Who is at the other end of an accepted connection.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

/// Checks the process at the other end of the connected AF_UNIX socket `socket` before anything
/// is read from it; the credentials when it passes, nullopt when it is refused.
///
/// It passes when: the kernel names it (SO_PEERCRED) and gives a pidfd for it (SO_PEERPIDFD, else
/// pidfd_open of the pid); its executable (/proc/<pid>/exe) is exactly `applicationPath`, which
/// also refuses an executable replaced or removed since it started (" (deleted)"); that file is
/// trusted (TrustedFile); and the pidfd still refers to a live process after these reads, so the
/// pid was not reused by another process meanwhile. The uid is not judged here: the caller decides
/// what a uid may do. Whoever can ptrace or preload into the genuine application with the same uid
/// passes; the uid is the boundary.
std::optional<PeerCredentials> checkPeer(int socket, std::string_view applicationPath);

/// A peer `checkPeer` refused: who it was, as far as the kernel told (pid and uid 0 and an empty
/// program when it told nothing), and why.
struct PeerRefusal {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string program;
    std::string reason;
};

/// `checkPeer`, saying who was refused and why.
std::expected<PeerCredentials, PeerRefusal> checkPeerOrRefusal(int socket, std::string_view applicationPath);

/// The executable of process `pid` (/proc/<pid>/exe), empty when it cannot be read.
std::string executableOf(pid_t pid);

/// "refused peer: uid <uid>, pid <pid>, program <program>: <reason>".
std::string refusalText(const PeerRefusal& refusal);

}  // namespace varnel
