#pragma once

#include <string>

namespace varnel {

/// The lock that lets one fan helper at a time drive a controller: an exclusive flock on a file
/// that only root can create or open. Its folder must be a real folder of root's that nobody else
/// may write in (it is made, 0755, when missing); the file is opened with O_NOFOLLOW and must be a
/// regular file of root's with mode 0600 and one link. Another account can therefore neither hold
/// the lock nor put a file of its own in its place.
struct ControllerLock {
    enum class State {
        /// Taken; the descriptor stays open (close-on-exec) for the life of the process.
        held,
        /// Another process holds it: a root process, since nobody else can open the file.
        busy,
        /// The folder or the file is not as above, or cannot be made or locked; `problem` says why.
        unsound,
    };
    State state = State::unsound;
    std::string problem;
};

/// Tries once to take the lock at `path`, without waiting. Any thread.
ControllerLock takeControllerLock(const std::string& path);

}  // namespace varnel
