#pragma once

#include "Foundation/Executor.h"

namespace varnel {

/// Where the disk history reads, sizes and deletes day files: a serial executor (the sampling
/// thread in the application), so those jobs run one at a time and never on the main thread.
/// No state of its own.
class DiskHistoryReadWorker {
public:
    /// On SamplingThread::shared().
    DiskHistoryReadWorker();
    explicit DiskHistoryReadWorker(Executor& executor) noexcept : executor_(&executor) {}

    Executor& executor() const noexcept { return *executor_; }

private:
    Executor* executor_;
};

}  // namespace varnel
