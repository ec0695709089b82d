#pragma once

#include <mutex>

namespace varnel {

/// Lets exactly one of several racing callbacks act: the first `claim` answers true, every later
/// one false. Shared by the callbacks of one network probe; any thread may claim.
class OnceFlag {
public:
    bool claim() {
        const std::lock_guard hold(lock_);
        if (claimed_) return false;
        claimed_ = true;
        return true;
    }

private:
    std::mutex lock_;
    bool claimed_ = false;
};

}  // namespace varnel
