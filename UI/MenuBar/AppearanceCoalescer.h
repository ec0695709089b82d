#pragma once

#include <functional>
#include <memory>
#include "Foundation/Executor.h"

namespace varnel {

/// Turns a burst of appearance-change notifications into one check on a later turn of the main
/// executor. Main thread only; the executor must outlive the coalescer. A check still queued when
/// the coalescer is destroyed does nothing.
class AppearanceCoalescer {
public:
    AppearanceCoalescer(Executor& main, std::function<void()> check);
    ~AppearanceCoalescer();
    AppearanceCoalescer(const AppearanceCoalescer&) = delete;
    AppearanceCoalescer& operator=(const AppearanceCoalescer&) = delete;

    /// Queues the check unless one is queued already.
    void schedule();

    /// A check is queued.
    bool isPending() const noexcept { return isPending_; }
    /// Checks run so far.
    int checkCount() const noexcept { return checkCount_; }

private:
    void run();

    Executor& main_;
    std::function<void()> check_;
    bool isPending_ = false;
    int checkCount_ = 0;
    // The queued job holds this weakly: it finds the coalescer only while the coalescer lives.
    std::shared_ptr<AppearanceCoalescer*> self_;
};

}  // namespace varnel
