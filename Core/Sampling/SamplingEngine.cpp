/*
 * Turns main-thread changes into commands for the sampling loop, and turns loop events back into
 * store updates and callbacks. A change to the configuration, conditions, demand or external
 * schedule rebuilds a LoopInput and compares it with sent_, the last input sent. When it differs,
 * the input is posted to the sampling executor as a command that runs on the loop. start()
 * installs the store's demand callback and an event sink tagged with a fresh generation; stop()
 * bumps the generation, so events still queued on the main executor are dropped in receive().
 * Posted work and the store's callback reach the engine only through the weak Self pointer.
 */
#include "Core/Sampling/SamplingEngine.h"

#include <utility>

namespace varnel {

SamplingEngine::SamplingEngine(MetricsStore& store, SamplingConfiguration configuration,
                               Executor& mainExecutor, Executor& samplingExecutor, SamplingReaders readers,
                               SamplingWorker::WallClock wallClock)
    : store_(store),
      configuration_(std::move(configuration)),
      mainExecutor_(mainExecutor),
      samplingExecutor_(samplingExecutor),
      loop_(std::make_shared<SamplingLoop>(samplingExecutor, std::move(readers), std::move(wallClock))),
      self_(std::make_shared<Self>(Self{this})) {}

SamplingEngine::~SamplingEngine() {
    if (isRunning_) stop();
    // Once self_ is reset, every queued event and any remaining demand callback fails to lock its
    // weak pointer and does nothing.
    self_.reset();
}

void SamplingEngine::enqueue(Command command) {
    // The command captures loop_ by shared pointer, so the loop outlives the engine until the
    // command has run.
    samplingExecutor_.post([loop = loop_, command = std::move(command)]() mutable { command(*loop); });
}

std::optional<ExternalDeadline> SamplingEngine::askExternalSchedule() const {
    if (!externalSchedule) return std::nullopt;
    return externalSchedule();
}

// The memo is asked for a plan from the current demand, configuration and conditions on every
// call; the external deadline is passed in so callers can keep the one already sent.
LoopInput SamplingEngine::makeInput(std::optional<ExternalDeadline> external) {
    return LoopInput{
        .plan = planMemo_.plan(store_.demand(), configuration_, conditions_),
        .external = external,
        .isUserAway = conditions_.isUserAway(),
        .idleReleaseTolerance = idleReleaseTolerance,
    };
}

void SamplingEngine::resendInput() {
    // Without a running loop there is nothing to tell; the last external deadline is kept, and the
    // true flag asks the loop for an immediate pass.
    if (!isRunning_ || !sent_) return;
    sent_ = makeInput(sent_->external);
    enqueue([input = *sent_](SamplingLoop& loop) { loop.apply(input, true); });
}

void SamplingEngine::setConfiguration(SamplingConfiguration configuration) {
    if (configuration == configuration_) return;
    configuration_ = std::move(configuration);
    resendInput();
}

void SamplingEngine::setConditions(SamplingConditions conditions) {
    if (conditions == conditions_) return;
    conditions_ = conditions;
    resendInput();
}

void SamplingEngine::demandDidChange() {
    if (!isRunning_ || !sent_) return;
    LoopInput input = makeInput(sent_->external);
    if (input == *sent_) return;  // the plan did not change: nothing to tell the loop
    // Whether the loop samples at once is left to the new plan's needsImmediatePass against the
    // plan sent before; otherwise the loop keeps its own schedule.
    const bool sampleNow = input.plan.needsImmediatePass(sent_->plan);
    sent_ = std::move(input);
    enqueue([input = *sent_, sampleNow](SamplingLoop& loop) { loop.apply(input, sampleNow); });
}

void SamplingEngine::start() {
    if (isRunning_) return;
    isRunning_ = true;
    // The weak capture keeps the callback from reaching a destroyed engine; stop() clears it
    // again.
    store_.onDemandChange = [weak = std::weak_ptr<Self>(self_)] {
        if (const std::shared_ptr<Self> self = weak.lock()) self->engine->demandDidChange();
    };

    // A new event stream: events of an earlier run that are still queued are dropped.
    const std::uint64_t generation = ++generation_;
    // The sink is called on the sampling executor and only posts to the main executor, carrying
    // this run's generation. Example: start makes the generation 1 and stop makes it 2, so an
    // event tagged 1 that arrives afterwards is ignored.
    SamplingLoop::EventSink sink = [main = &mainExecutor_, weak = std::weak_ptr<Self>(self_),
                                    generation](LoopEvent event) {
        main->post([weak, generation, event = std::move(event)] {
            if (const std::shared_ptr<Self> self = weak.lock()) self->engine->receive(generation, event);
        });
    };

    // The first input is sent through loop.start, which applies it with an immediate pass.
    sent_ = makeInput(askExternalSchedule());
    enqueue([sink = std::move(sink), input = *sent_](SamplingLoop& loop) mutable {
        loop.start(std::move(sink), std::move(input));
    });
}

void SamplingEngine::stop() {
    // Safe to repeat: each call bumps the generation again and enqueues another loop stop.
    isRunning_ = false;
    store_.onDemandChange = nullptr;
    ++generation_;  // events not yet handled are never handled
    sent_.reset();
    enqueue([](SamplingLoop& loop) { loop.stop(); });
}

void SamplingEngine::stopForExit(Duration timeout) {
    stop();
    // The stop command cannot run any more; the application exits right after.
    (void)samplingExecutor_.drain(timeout);
}

void SamplingEngine::refresh() { resendInput(); }

void SamplingEngine::systemDidWake() {
    // Enqueued before the resend so the extensions hear of the wake before the rebuilt input's
    // pass; sent even while stopped.
    enqueue([](SamplingLoop& loop) { loop.worker().systemDidWake(); });
    resendInput();
}

void SamplingEngine::externalScheduleChanged() {
    if (!isRunning_ || !sent_) return;
    LoopInput input = *sent_;
    input.external = askExternalSchedule();  // as answered: a past instant is not moved here
    // An unchanged answer sends nothing; a changed one is applied without an immediate pass, so
    // only the loop's sleep target may move.
    if (input == *sent_) return;
    sent_ = std::move(input);
    enqueue([input = *sent_](SamplingLoop& loop) { loop.apply(input, false); });
}

void SamplingEngine::registerExtension(ModuleID module, SamplingExtensionFactory factory) {
    // Queued whether or not the engine runs, so a registration made before start() reaches the
    // worker ahead of the first input.
    enqueue([module, factory = std::move(factory)](SamplingLoop& loop) mutable {
        loop.worker().registerExtension(module, std::move(factory));
    });
}

void SamplingEngine::configureExtension(ModuleID module, ExtensionConfiguration configuration) {
    enqueue([module, configuration = std::move(configuration)](SamplingLoop& loop) mutable {
        loop.worker().configureExtension(module, std::move(configuration));
    });
}

void SamplingEngine::suspendExtension(ModuleID module) {
    enqueue([module](SamplingLoop& loop) { loop.worker().suspendExtension(module); });
}

void SamplingEngine::receive(std::uint64_t generation, const LoopEvent& event) {
    // A different generation means the event belongs to a run that has since stopped.
    if (!isRunning_ || generation != generation_) return;
    handle(event);
}

void SamplingEngine::handle(const LoopEvent& event) {
    // Any event that carries no batch is treated as the external deadline having come.
    if (const sampling::SampleBatch* batch = event.batch()) {
        store_.ingest(*batch);
        if (onSample) onSample(*batch);
        return;
    }

    // The external deadline came; the loop has cleared its own copy.
    if (sent_) sent_->external.reset();
    if (onExternalDeadline) onExternalDeadline();
    std::optional<ExternalDeadline> next = askExternalSchedule();
    if (next) {
        const ContinuousInstant now = mainExecutor_.now();
        // An answer at or before now would come due again on the loop's next check. Example: now
        // 100 s, answer 99 s, new deadline 101 s.
        if (next->instant <= now) next->instant = now + pastDeadlineDelay;
    }
    // The callbacks may have stopped the engine or changed the input: read it again.
    if (!isRunning_ || !sent_ || !next) return;
    // Only the external deadline changes, so the input is applied without an immediate pass; when
    // the schedule answered none, sent_ keeps its cleared deadline, matching the loop's copy.
    LoopInput input = *sent_;
    input.external = next;
    sent_ = std::move(input);
    enqueue([input = *sent_](SamplingLoop& loop) { loop.apply(input, false); });
}

}  // namespace varnel
