#pragma once

#include <functional>

#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SimulatedSampleGenerator.h"
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/Task.h"
#include "Foundation/TaskHandle.h"

namespace varnel {

/// Fills a metrics store with simulated measurements: a generated history first, then a new
/// batch (with the top processes) every `interval` for as long as it feeds.
///
/// Main thread only, like the store: construct, start, stop and destroy it on the thread that
/// serves `mainExecutor`, where the feeding runs. The store and the executor must outlive it.
/// Destroying the source stops the feeding; the feeding never keeps the source alive.
class SimulatedSource {
public:
    /// The wall clock that dates the batches.
    using WallClock = std::function<Date()>;

    /// Feeds `store` on `mainExecutor`, dating batches by `wallClock` (the system clock when
    /// empty). Idle until start().
    SimulatedSource(MetricsStore& store, Duration interval, SimulatedSampleGenerator generator,
                    Executor& mainExecutor, WallClock wallClock = {});
    ~SimulatedSource() { stop(); }
    SimulatedSource(const SimulatedSource&) = delete;
    SimulatedSource& operator=(const SimulatedSource&) = delete;

    MetricsStore& store() const noexcept { return store_; }

    /// The pause between two fed batches on the continuous clock; each pause reads it anew.
    Duration interval() const noexcept { return interval_; }
    void setInterval(Duration interval) noexcept { interval_ = interval; }

    /// Unless already feeding: ingests `historyPoints` batches without processes, dated back from
    /// now by the whole seconds of the interval (at least 1 s) and ending one such spacing before
    /// now, then starts feeding; the first fed batch follows at the executor's next turn.
    void start(int historyPoints);

    /// Stops feeding, if it does; a later start() pre-fills and feeds again.
    void stop() noexcept { feeding_ = TaskHandle(); }

private:
    // Each cycle: end when cancelled (stop() or the source's destruction cancels before the
    // source goes away, so the pointer is only used while the source exists), else ingest a batch
    // and sleep for the interval.
    static Task<void> feed(SimulatedSource* source);

    MetricsStore& store_;
    SimulatedSampleGenerator generator_;
    TaskHandle feeding_;
    Duration interval_;
    Executor& mainExecutor_;
    WallClock wallClock_;
};

}  // namespace varnel
