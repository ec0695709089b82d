#pragma once

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/LoopEvent.h"
#include "Core/Sampling/LoopInput.h"
#include "Core/Sampling/SamplingPlan.h"
#include "Core/Sampling/SamplingReaders.h"
#include "Core/Sampling/SamplingWorker.h"
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/Task.h"
#include "Foundation/TaskHandle.h"

namespace varnel {

/// The sampling loop: decides when the sampling worker runs a pass, runs it, hands each batch to
/// the engine, tells the engine when its external deadline has come, lets idle sampling
/// extensions release their resources, and otherwise sleeps on one timer of the sampling executor
/// until the earliest of these moments. With nothing to wait for it ends and holds no timer, until
/// a new input comes.
///
/// It owns the SamplingWorker (readers, extensions, the pass). Everything here runs on the
/// sampling executor; there are no locks. The engine reaches it only through commands posted to
/// that executor (start, apply, stop and the worker's extension commands), which run between the
/// loop's steps: during a pass's settle, while the loop sleeps, or while a new loop waits for the
/// old one to end. Events go back through the sink the engine handed over at start.
///
/// Made with std::make_shared: the loop's task keeps the object alive while it runs.
class SamplingLoop : public std::enable_shared_from_this<SamplingLoop> {
public:
    /// Receives the loop's events on the sampling executor; must only hand them over (the engine
    /// posts them to the main executor) and never wait for the receiver.
    using EventSink = std::function<void(LoopEvent)>;

    /// Another wake-up comes this much later when an extension's idle-release deadline has already
    /// passed after it was asked to release (so a stale deadline cannot make the loop spin).
    static constexpr Duration idleRetryDelay = std::chrono::seconds(1);

    /// A loop on `executor` whose worker owns `readers`; `wallClock` (the system clock when empty)
    /// gives the dates of passes and of the background schedule. Nothing runs until start().
    SamplingLoop(Executor& executor, SamplingReaders readers, SamplingWorker::WallClock wallClock = {});
    ~SamplingLoop();

    SamplingLoop(const SamplingLoop&) = delete;
    SamplingLoop& operator=(const SamplingLoop&) = delete;

    Executor& executor() const noexcept { return executor_; }
    SamplingWorker& worker() noexcept { return worker_; }
    const SamplingWorker& worker() const noexcept { return worker_; }

    // Commands (run on the executor, in the order the engine issued them).

    /// Stores the engine's event sink, then applies its first input with an immediate pass.
    void start(EventSink events, LoopInput input);

    /// Takes a new input. Ignored unless started (and not stopped since). With `sampleNow` the
    /// next pass is due at once and the loop restarts, also during a pass (which completes and
    /// sends its batch). Otherwise a change to a background-only plan moves the next pass to the
    /// next wall-clock background slot; a loop inside a pass picks the input up after it; a
    /// sleeping loop is left alone when its wake-up (instant and tolerance) stays the same.
    void apply(LoopInput input, bool sampleNow);

    /// Ends the loop and detaches from the engine: resets the per-process traffic reader, cancels
    /// the loop, forgets the input and drops the event sink. A pass in progress completes but its
    /// batch is not sent. Readers, extensions and the schedule bookkeeping stay.
    void stop();

    // The loop's own operations.

    /// One pass for `plan`, strictly after any pass still running (waiters are served in arrival
    /// order). Await it from a task on the executor.
    Task<sampling::SampleBatch> sample(SamplingPlan plan);

    /// The loop's next wake-up for `input`, with this loop's next pass and idle deadline.
    std::optional<ExternalDeadline> sleepTarget(const LoopInput& input) const {
        return sleepTarget(input, nextSample_, idleDeadline_);
    }

    /// The earliest of the pass (`nextSample` with the plan's tolerance, only when the plan has
    /// demand), the input's external deadline, and the idle release (`idleDeadline` with the
    /// input's idle-release tolerance, only while the user is present), combined as
    /// earliest(pass, earliest(external, idle)). Absent when none applies.
    static std::optional<ExternalDeadline> sleepTarget(
        const LoopInput& input, ContinuousInstant nextSample,
        std::optional<ContinuousInstant> idleDeadline) noexcept;

    /// When the pass after one that was due at `due` and started at `passStart` is due: one
    /// interval after `due` while that is still after the start, so late wake-ups do not make
    /// the cadence drift; otherwise one interval after the start.
    static ContinuousInstant nextSampleAfterPass(ContinuousInstant due, ContinuousInstant passStart,
                                                 Duration interval) noexcept;

    // State, for the engine's tests and diagnostics.

    /// Whether start() has run and stop() has not since.
    bool isStarted() const noexcept { return static_cast<bool>(events_); }
    /// The input the loop works from; absent before the first input and after stop().
    const std::optional<LoopInput>& loopInput() const noexcept { return loopInput_; }
    /// When the next pass is due.
    ContinuousInstant nextSample() const noexcept { return nextSample_; }
    /// When paused extensions next want to release resources.
    std::optional<ContinuousInstant> idleDeadline() const noexcept { return idleDeadline_; }
    /// The wake-up the loop sleeps for right now; absent whenever it is not sleeping.
    const std::optional<ExternalDeadline>& sleepingFor() const noexcept { return sleepingFor_; }
    /// The loop is inside a pass.
    bool loopIsSampling() const noexcept { return loopIsSampling_; }
    /// A pass is executing.
    bool passRunning() const noexcept { return passRunning_; }
    /// Whether a loop task exists that has not ended (running, sleeping or waiting to start).
    bool isLooping() const noexcept { return run_ && !run_->ended; }

private:
    /// One loop task's end, which the next loop awaits before it runs.
    struct LoopRun {
        bool ended = false;
        std::vector<std::coroutine_handle<>> joiners;
    };
    struct RunEnd;
    struct PassTurn;

    void restartLoop();
    static Task<void> runLoop(std::shared_ptr<SamplingLoop> self, std::shared_ptr<LoopRun> previous,
                              std::shared_ptr<LoopRun> run);
    void endRun(LoopRun& run);
    /// The next wall-clock background slot for `interval`, a little late (see BackgroundSchedule).
    ContinuousInstant alignedBackgroundInstant(Duration interval) const;
    void send(LoopEvent event);

    Executor& executor_;
    SamplingWorker::WallClock wallClock_;
    SamplingWorker worker_;

    std::optional<LoopInput> loopInput_;
    EventSink events_;
    TaskHandle loop_;
    std::shared_ptr<LoopRun> run_;
    ContinuousInstant nextSample_;
    std::optional<ContinuousInstant> idleDeadline_;
    std::optional<ExternalDeadline> sleepingFor_;
    bool loopIsSampling_ = false;
    bool passRunning_ = false;
    std::deque<std::coroutine_handle<>> waitingPasses_;
};

}  // namespace varnel
