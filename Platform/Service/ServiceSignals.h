#pragma once

namespace varnel {

/// Blocks SIGTERM in the calling thread, and so in every thread it starts afterwards, and returns
/// a signalfd (non-blocking, close-on-exec) that reads it; -1 when none can be made. Call it before
/// any thread starts: a SIGTERM that arrives later waits in the signalfd for the daemon's loop
/// instead of ending the process or being discarded.
int blockTerminationSignal();

/// Reads every pending signal from the signalfd `fd`; whether one was SIGTERM.
bool readTerminationSignal(int fd);

}  // namespace varnel
