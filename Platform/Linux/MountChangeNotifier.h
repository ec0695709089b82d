#pragma once

#include <memory>
#include <string>

#include "Core/Sampling/ChangeFlag.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/SystemChangesQueue.h"

namespace varnel {

/// Watches the mount table of this process's mount namespace (<root>/proc/self/mountinfo, kept
/// open) on the system-changes queue and raises `flag` at each change: the kernel reports a mount
/// or unmount on the open table as an exceptional condition. The disk source takes the flag to
/// decide whether to read the table again, instead of polling it at each pass.
///
/// Watches only the kernel's procfs table (a plain file reports nothing); a notifier that does not
/// watch never raises the flag.
class MountChangeNotifier {
public:
    MountChangeNotifier(std::shared_ptr<ChangeFlag> flag, const std::string& root,
                        SerialQueue& queue = SystemChangesQueue::shared());
    /// Ends the watch first (waiting for a handler in progress), so no callback touches the flag
    /// after this returns.
    ~MountChangeNotifier();
    MountChangeNotifier(const MountChangeNotifier&) = delete;
    MountChangeNotifier& operator=(const MountChangeNotifier&) = delete;

    bool isListening() const noexcept { return watch_ != 0; }

private:
    std::shared_ptr<ChangeFlag> flag_;
    SerialQueue& queue_;
    int fd_ = -1;
    WatchID watch_ = 0;
};

}  // namespace varnel
