#pragma once

#include <utility>
#include <vector>

namespace varnel {

/// Moves the callbacks of the timers that `isDue` picks out of `timers` into `due`, in the order
/// the timers were added, and keeps the others in their order. The executors call it under their
/// lock and run the callbacks after releasing it.
template <typename Timer, typename Callback, typename IsDue>
void takeDueTimers(std::vector<Timer>& timers, std::vector<Callback>& due, IsDue isDue) {
    auto kept = timers.begin();
    for (auto& timer : timers) {
        if (isDue(timer)) {
            due.push_back(std::move(timer.callback));
        } else {
            if (&*kept != &timer) *kept = std::move(timer);
            ++kept;
        }
    }
    timers.erase(kept, timers.end());
}

}  // namespace varnel
