#pragma once

namespace varnel {

/// The desktop's own system monitor, which the dropdowns offer to open. Main thread.
class ProcessMonitor {
public:
    virtual ~ProcessMonitor() = default;

    /// Whether something would open it now; without, the dropdowns show no button for it.
    virtual bool isAvailable() = 0;
    /// Opens it; false when nothing was started.
    virtual bool open() = 0;
};

}  // namespace varnel
