#pragma once

#include <string>

namespace varnel {

/// The lock that lets one fan helper at a time drive a controller: an exclusive flock on a file
/// that only root can create or open (openRootOnlyFile). Another account can therefore neither
/// hold the lock nor put a file of its own in its place.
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
