#include "Platform/Linux/MountChangeNotifier.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

MountChangeNotifier::MountChangeNotifier(std::shared_ptr<ChangeFlag> flag, const std::string& root,
                                         SerialQueue& queue)
    : flag_(std::move(flag)), queue_(queue) {
    fd_ = ::open(pathUnderRoot(root, "proc/self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct statfs fileSystem {};
    if (::fstatfs(fd_, &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC) return;
    // The kernel reports a change once to each open table, at the first poll after it; the
    // condition is gone for the next, so a level-triggered watch calls once per change.
    watch_ = queue_.watchPriority(fd_, [this] { flag_->raise(); });
}

MountChangeNotifier::~MountChangeNotifier() {
    if (watch_ != 0) queue_.unwatch(watch_);
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace varnel
