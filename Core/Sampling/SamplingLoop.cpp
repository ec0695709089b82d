#include "Core/Sampling/SamplingLoop.h"

#include <cassert>
#include <chrono>
#include <utility>

#include "Core/Sampling/BackgroundSchedule.h"
#include "Foundation/Sleep.h"

namespace varnel {

/// Suspends a new loop until the previous loop task has ended; resumed through a posted job.
struct SamplingLoop::RunEnd {
    LoopRun& run;

    bool await_ready() const noexcept { return run.ended; }
    void await_suspend(std::coroutine_handle<> handle) { run.joiners.push_back(handle); }
    void await_resume() const noexcept {}
};

/// Suspends a pass until the running one hands it its turn; resumed through a posted job.
struct SamplingLoop::PassTurn {
    std::deque<std::coroutine_handle<>>& waiting;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { waiting.push_back(handle); }
    void await_resume() const noexcept {}
};

SamplingLoop::SamplingLoop(Executor& executor, SamplingReaders readers, SamplingWorker::WallClock wallClock)
    : executor_(executor),
      wallClock_(wallClock ? std::move(wallClock)
                           : SamplingWorker::WallClock([] { return std::chrono::system_clock::now(); })),
      worker_(executor, std::move(readers), wallClock_),
      nextSample_(executor.now()) {}

SamplingLoop::~SamplingLoop() = default;

std::optional<ExternalDeadline> SamplingLoop::sleepTarget(
    const LoopInput& input, ContinuousInstant nextSample,
    std::optional<ContinuousInstant> idleDeadline) noexcept {
    std::optional<ExternalDeadline> pass;
    if (!input.plan.demand.isEmpty()) pass = ExternalDeadline{nextSample, input.plan.tolerance};
    std::optional<ExternalDeadline> idle;
    if (idleDeadline && !input.isUserAway) idle = ExternalDeadline{*idleDeadline, input.idleReleaseTolerance};
    return ExternalDeadline::earliest(pass, ExternalDeadline::earliest(input.external, idle));
}

ContinuousInstant SamplingLoop::nextSampleAfterPass(ContinuousInstant due, ContinuousInstant passStart,
                                                    Duration interval) noexcept {
    const ContinuousInstant onGrid = due + interval;
    return onGrid > passStart ? onGrid : passStart + interval;
}

ContinuousInstant SamplingLoop::alignedBackgroundInstant(Duration interval) const {
    // Read together: the wall clock only decides how far ahead the slot boundary lies.
    const Date date = wallClock_();
    const ContinuousInstant now = executor_.now();
    return BackgroundSchedule::nextWake(date, now, interval);
}

void SamplingLoop::start(EventSink events, LoopInput input) {
    events_ = std::move(events);
    apply(std::move(input), true);
}

void SamplingLoop::apply(LoopInput input, bool sampleNow) {
    if (!events_) return;

    const bool wasBackgroundOnly = loopInput_ && loopInput_->plan.isBackgroundOnly;
    loopInput_ = std::move(input);
    const LoopInput& current = *loopInput_;

    idleDeadline_ = worker_.reconcileExtensions(current.plan.demand, executor_.now());
    worker_.resetNetworkProcessesUnlessWanted(current.plan);

    if (sampleNow) {
        nextSample_ = executor_.now();
        restartLoop();
        return;
    }
    if (current.plan.isBackgroundOnly && !wasBackgroundOnly) {
        // A loop inside a pass schedules after it from the plan it ran with; the aligned
        // schedule takes over from the pass after that.
        nextSample_ = alignedBackgroundInstant(current.plan.interval);
        if (!loopIsSampling_) restartLoop();
        return;
    }
    if (loopIsSampling_) return;  // the loop reads the new input when its pass ends
    if (!sleepingFor_ || sleepTarget(current) != sleepingFor_) restartLoop();
}

void SamplingLoop::stop() {
    worker_.resetNetworkProcesses();
    loop_.cancel();
    loop_ = TaskHandle();
    loopInput_.reset();
    events_ = nullptr;
}

void SamplingLoop::restartLoop() {
    loop_.cancel();
    std::shared_ptr<LoopRun> previous = std::move(run_);
    run_ = std::make_shared<LoopRun>();
    loop_ = spawn(executor_, runLoop(shared_from_this(), std::move(previous), run_));
}

void SamplingLoop::endRun(LoopRun& run) {
    run.ended = true;
    for (std::coroutine_handle<> joiner : run.joiners)
        executor_.post(detail::resumption(joiner));
    run.joiners.clear();
}

void SamplingLoop::send(LoopEvent event) {
    if (events_) events_(std::move(event));
}

Task<sampling::SampleBatch> SamplingLoop::sample(SamplingPlan plan) {
    if (passRunning_) co_await PassTurn{waitingPasses_};  // passRunning_ stays set for this pass
    passRunning_ = true;
    sampling::SampleBatch batch = co_await worker_.performPass(std::move(plan));
    if (waitingPasses_.empty()) {
        passRunning_ = false;
    } else {
        const std::coroutine_handle<> next = waitingPasses_.front();
        waitingPasses_.pop_front();
        executor_.post(detail::resumption(next));
    }
    co_return batch;
}

Task<void> SamplingLoop::runLoop(std::shared_ptr<SamplingLoop> self, std::shared_ptr<LoopRun> previous,
                                 std::shared_ptr<LoopRun> run) {
    // Two loops never run at once: a cancelled loop first finishes the pass it may be inside.
    if (previous) co_await RunEnd{*previous};
    previous.reset();

    SamplingLoop& loop = *self;
    const CancellationToken token = co_await cancellationToken();
    while (!token.stop_requested()) {
        if (!loop.loopInput_) break;
        // The loop works from its own copy: commands may replace the input during the pass.
        LoopInput input = *loop.loopInput_;

        const ContinuousInstant passStart = loop.executor_.now();
        if (!input.plan.demand.isEmpty() && passStart >= loop.nextSample_) {
            const ContinuousInstant due = loop.nextSample_;
            loop.loopIsSampling_ = true;
            sampling::SampleBatch batch = co_await loop.sample(input.plan);
            loop.loopIsSampling_ = false;
            loop.idleDeadline_ = loop.worker_.nextIdleDeadline();
            loop.send(LoopEvent::sample(std::move(batch)));
            // A restart or stop during the pass: the next loop (if any) owns the schedule.
            if (token.stop_requested()) break;
            loop.nextSample_ = input.plan.isBackgroundOnly
                                   ? loop.alignedBackgroundInstant(input.plan.interval)
                                   : nextSampleAfterPass(due, passStart, input.plan.interval);

            if (!loop.loopInput_) break;
            input = *loop.loopInput_;
            loop.worker_.prepareNextPass(loop.nextSample_, input.plan);
        }

        const ContinuousInstant now = loop.executor_.now();
        if (input.external && now >= input.external->instant) {
            // Reported once; the engine answers with a new input carrying its next deadline.
            loop.send(LoopEvent::externalDue());
            input.external.reset();
            loop.loopInput_->external.reset();
        }
        if (!input.isUserAway && loop.idleDeadline_ && now >= *loop.idleDeadline_) {
            std::optional<ContinuousInstant> next = loop.worker_.releaseIdleExtensions(now);
            if (next && *next <= now) next = now + idleRetryDelay;
            loop.idleDeadline_ = next;
        }

        const std::optional<ExternalDeadline> target = loop.sleepTarget(input);
        if (!target) break;
        loop.sleepingFor_ = target;
        const auto slept = co_await sleepUntil(target->instant, target->tolerance);
        loop.sleepingFor_.reset();
        if (!slept) break;
    }
    loop.endRun(*run);
}

}  // namespace varnel
