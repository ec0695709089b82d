#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace varnel {

/// Blocks SIGTERM in the calling thread, so that every thread started after it inherits the block
/// and the signal stays pending until a TerminationSignal reads it: a SIGTERM that arrives during
/// start-up is kept, not lost, and still ends the program in order. Call it first in `main`, before
/// any thread exists. It also arranges that a child made by fork() gets the mask the process had
/// before, so programs it starts can be terminated as usual. Idempotent. Returns false (with one
/// diagnostic line) when the mask could not be changed.
///
/// Why not SIG_IGN: on Linux an ignored signal is discarded when it is generated, so nothing could
/// ever read it; a blocked one with the default disposition stays pending for signalfd.
bool blockTerminationSignals() noexcept;

/// Turns the blocked signal `number` into a call of `handler` on the thread that created it (the
/// main thread, through its Qt event loop), once per delivery; deliveries that arrive while one is
/// pending may merge, as with any standard signal. The signal must have been blocked before
/// (blockTerminationSignals for SIGTERM). Lives as long as the event loop runs.
class TerminationSignal {
public:
    TerminationSignal(int number, std::function<void()> handler);
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    int number() const noexcept { return number_; }
    /// False when the signal descriptor could not be made (one diagnostic line was written).
    bool isWatching() const noexcept { return fd_ >= 0; }

private:
    void readSignals();

    int number_;
    int fd_ = -1;
    std::function<void()> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace varnel
