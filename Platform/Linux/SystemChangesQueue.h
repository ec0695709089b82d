#pragma once

#include "Foundation/SerialQueue.h"

namespace varnel {

/// The serial queue on which every change notifier receives the kernel's notifications (uevents
/// and rtnetlink messages) and the network change monitor compares the global network state: a
/// thread of its own, "Varnel changes", at nice +5. Its handlers only raise flags or hand one job
/// to the main executor, so the queue never backs up.
class SystemChangesQueue final : public SerialQueue {
public:
    /// The queue's label, kept for diagnostics (too long for a Linux thread name).
    static constexpr const char* label = "com.ostrand.VarnelZuvuz.system-changes";
    /// The name shown in /proc/<pid>/task/<tid>/comm (Linux keeps 15 bytes).
    static constexpr const char* threadName = "Varnel changes";
    /// Added to the process's nice value for the thread.
    static constexpr int niceness = 5;

    /// The instance of the program: made on first use (safe against concurrent first uses) and
    /// never destroyed, so notifiers that outlive static destruction still find it.
    static SystemChangesQueue& shared();

    /// A separate instance, for tests: the thread ends when it is destroyed.
    SystemChangesQueue() : SerialQueue(threadName, niceness) {}
};

}  // namespace varnel
