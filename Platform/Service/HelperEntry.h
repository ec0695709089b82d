#pragma once

#include <string>

#include "Foundation/Diagnostics.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/ListeningSocket.h"

namespace varnel {

/// The program entry of a helper: blocks SIGTERM before any thread starts, so that every thread
/// keeps it blocked for the loop to read, and hands its signalfd to `run`; the process then ends
/// with `run`'s status through _exit, as leaving does: nothing of the daemon is torn down. Without
/// a signalfd: "could not start: SIGTERM cannot be read", status 1.
[[noreturn]] void helperMain(int argc, char** argv, int (*run)(int argc, char** argv, int terminationSignal));

/// Serves `daemon` on the socket of socket activation, else one bound at `socketPath`, for the
/// executable `application`, then runs `loop` for good. `daemon` has
/// `start(listener, terminationSignal, application)` giving a std::expected<void, std::string>.
/// When the socket or the start fails: "could not start: <why>" at error, status 1.
template <class Daemon>
int serveHelper(RunLoop& loop, Daemon& daemon, const Diagnostics& log, const std::string& socketPath,
                int terminationSignal, const std::string& application) {
    auto listener = listeningSocket(socketPath);
    if (!listener) {
        log.error("could not start: " + listener.error());
        return 1;
    }
    if (auto started = daemon.start(*listener, terminationSignal, application); !started) {
        log.error("could not start: " + started.error());
        return 1;
    }
    loop.run();
    return 0;
}

}  // namespace varnel
