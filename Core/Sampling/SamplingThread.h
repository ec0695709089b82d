#pragma once

#include "Foundation/SerialQueue.h"

namespace varnel {

/// The dedicated thread that serves as the serial executor of the sampling worker and of the
/// disk-history reader: a serial queue on the thread "Varnel sampling" at nice +5 (lower than the
/// interface, never starved by an idle policy).
///
/// Jobs run one at a time in the order posted; timers wake it at their deadline on CLOCK_BOOTTIME,
/// which keeps counting in suspend, so a deadline that passed while asleep fires on resume. Waits
/// on it are the coroutine awaitables of Foundation/Sleep.h in a task spawned on it: `sleepUntil`
/// (cancellable, with leeway) and `sleepUncancellable` (the baseline settle). The sampling engine
/// calls `drain` only at exit, from the main thread, to let a running pass finish.
class SamplingThread final : public SerialQueue {
public:
    /// The name shown in /proc/<pid>/task/<tid>/comm (exactly 15 bytes, Linux's limit).
    static constexpr const char* threadName = "Varnel sampling";
    /// Added to the process's nice value for the thread.
    static constexpr int niceness = 5;

    /// The instance of the program: made on first use (safe against concurrent first uses, which
    /// wait until the thread runs) and never destroyed.
    static SamplingThread& shared();

    /// A separate instance, for tests: the thread ends when it is destroyed.
    SamplingThread() : SerialQueue(threadName, niceness) {}
};

}  // namespace varnel
