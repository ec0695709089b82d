/*
 * Fills a metrics store from the simulated generator: start() first writes a back-dated history
 * synchronously, then spawns a coroutine on the main executor that keeps ingesting live batches.
 * The handle kept in feeding_ marks the source as started, and replacing that handle cancels the
 * loop. When no wall clock is given, the constructor uses the system clock.
 */
#include "Core/Samples/SimulatedSource.h"

#include <algorithm>
#include <chrono>

#include "Foundation/Sleep.h"

namespace varnel {

SimulatedSource::SimulatedSource(MetricsStore& store, Duration interval, SimulatedSampleGenerator generator,
                                 Executor& mainExecutor, WallClock wallClock)
    : store_(store),
      generator_(generator),
      interval_(interval),
      mainExecutor_(mainExecutor),
      wallClock_(wallClock ? std::move(wallClock)
                           : WallClock([] { return std::chrono::system_clock::now(); })) {}

void SimulatedSource::start(int historyPoints) {
    if (feeding_) return;
    const Date now = wallClock_();
    // The interval is truncated to whole seconds, with a floor of one second: 1500 ms gives 1 s,
    // and 250 ms or zero also give 1 s.
    const std::chrono::seconds spacing =
        std::max(std::chrono::duration_cast<std::chrono::seconds>(interval_), std::chrono::seconds(1));
    // k counts down so the oldest batch is ingested first: with 3 points and a 2 s spacing,
    // batches are dated now-6s, now-4s and now-2s.
    for (int k = historyPoints; k >= 1; --k) {
        store_.ingest(generator_.next(now - k * spacing, false));
    }
    feeding_ = spawn(mainExecutor_, feed(this));
}

Task<void> SimulatedSource::feed(SimulatedSource* source) {
    const CancellationToken token = co_await cancellationToken();
    Executor& executor = co_await currentExecutor();
    while (!token.stop_requested()) {
        source->store_.ingest(source->generator_.next(source->wallClock_(), true));
        // A sleep ended by cancellation ends the loop at its check. A non-positive interval pauses
        // for the pre-fill's one-second spacing instead of spinning on the main executor.
        const Duration pause =
            source->interval_ > Duration::zero() ? source->interval_ : std::chrono::seconds(1);
        (void)co_await sleepUntil(executor.now() + pause, Duration::zero());
    }
}

}  // namespace varnel
