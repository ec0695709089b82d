#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "Foundation/Clock.h"
#include "Foundation/RunLoop.h"

namespace varnel {

/// The one-shot timers of a helper's core on the helper's run loop, at most one of each `Kind`:
/// arming a kind replaces the timer of that kind, and a timer that was replaced or cancelled never
/// fires. `arm` and `cancel` are called with the core's `lock` held; a timer that comes due takes
/// that lock itself, forgets the timer and only then calls `fired` with its kind.
template <class Kind>
class OneShotTimers {
public:
    OneShotTimers(RunLoop& loop, std::mutex& lock, std::function<void(Kind)> fired)
        : loop_(loop), lock_(lock), fired_(std::move(fired)) {}

    /// Fires `kind` once after `delay` (a negative one counts as 0), within `leeway` after it.
    void arm(Kind kind, Duration delay, Duration leeway) {
        cancel(kind);
        const auto id = std::make_shared<TimerID>(0);
        *id = loop_.scheduleAt(loop_.now() + std::max(delay, Duration(0)), leeway,
                               [this, kind, id](bool cancelled) {
                                   if (cancelled) return;
                                   std::scoped_lock lock(lock_);
                                   const auto current = armed_.find(kind);
                                   // A firing of a timer that was replaced or cancelled meanwhile does
                                   // nothing.
                                   if (current == armed_.end() || current->second != *id) return;
                                   armed_.erase(current);
                                   fired_(kind);
                               });
        armed_[kind] = *id;
    }

    /// Disarms `kind`; nothing when it is not armed.
    void cancel(Kind kind) {
        const auto current = armed_.find(kind);
        if (current == armed_.end()) return;
        loop_.cancelTimer(current->second);
        armed_.erase(current);
    }

private:
    RunLoop& loop_;
    std::mutex& lock_;
    std::function<void(Kind)> fired_;
    // Guarded by lock_.
    std::map<Kind, TimerID> armed_;
};

}  // namespace varnel
