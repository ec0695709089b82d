#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/ModuleID.h"
#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/LoopEvent.h"
#include "Core/Sampling/LoopInput.h"
#include "Core/Sampling/SamplingConfiguration.h"
#include "Core/Sampling/SamplingExtensionProvider.h"
#include "Core/Sampling/SamplingLoop.h"
#include "Core/Sampling/SamplingPlan.h"
#include "Core/Sampling/SamplingReaders.h"
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/SamplingConditions.h"

namespace varnel {

/// The main-thread front of sampling. It keeps the sampling loop, which runs on the sampling
/// executor, supplied with an up-to-date LoopInput built from the store's demand, the
/// configuration and the conditions, and receives the loop's events on the main executor: every
/// batch is ingested into the store and then handed to `onSample`; an external deadline that came
/// is handed to `onExternalDeadline`. It also serves as the timer of the application's other
/// periodic work through `externalSchedule`.
///
/// Every member must be called on the main executor's thread, and every callback runs there.
/// The engine holds no lock. Commands for the loop are values posted to the sampling executor:
/// they run there strictly in the order issued, each after the previous one has completed (the
/// executor is serial and every command is synchronous on it), and issuing never blocks. Events
/// come back as jobs posted to the main executor, in the order produced, without bound; those not
/// yet handled when the engine stops are dropped.
class SamplingEngine {
public:
    using SampleCallback = std::function<void(const sampling::SampleBatch&)>;
    using ExternalSchedule = std::function<std::optional<ExternalDeadline>()>;
    using DeadlineCallback = std::function<void()>;

    /// The tolerance of the loop's idle-release wake-ups, sent in every input.
    static constexpr Duration idleReleaseTolerance = std::chrono::seconds(60);
    /// How far in the future an external deadline asked for after one came is placed when the
    /// schedule answers with an instant that is not in the future.
    static constexpr Duration pastDeadlineDelay = std::chrono::seconds(1);
    /// The time the application lets a running pass finish at exit.
    static constexpr Duration exitTimeout = std::chrono::milliseconds(100);

    /// An engine for `store` (which must outlive it) with `configuration` and the conditions
    /// {isSessionActive}. Its loop and worker run on `samplingExecutor` and own `readers`; its
    /// events are handled on `mainExecutor`. Both executors must outlive every command and event
    /// (the engine's own lifetime is not enough: posted work keeps what it needs alive).
    /// Nothing runs until start().
    SamplingEngine(MetricsStore& store, SamplingConfiguration configuration, Executor& mainExecutor,
                   Executor& samplingExecutor, SamplingReaders readers,
                   SamplingWorker::WallClock wallClock = {});
    /// Stops sampling when running; events not yet handled are dropped.
    ~SamplingEngine();

    SamplingEngine(const SamplingEngine&) = delete;
    SamplingEngine& operator=(const SamplingEngine&) = delete;

    MetricsStore& store() const noexcept { return store_; }
    bool isRunning() const noexcept { return isRunning_; }

    const SamplingConfiguration& configuration() const noexcept { return configuration_; }
    /// Stores the value; when it differs from the current one and sampling runs, the input is
    /// rebuilt and sent with an immediate pass.
    void setConfiguration(SamplingConfiguration configuration);

    const SamplingConditions& conditions() const noexcept { return conditions_; }
    /// Stores the value; when any flag changed and sampling runs, the input is rebuilt and sent
    /// with an immediate pass.
    void setConditions(SamplingConditions conditions);

    /// Starts sampling with a first input built from the current state and an immediate pass.
    /// Does nothing while running.
    void start();
    /// Stops sampling: no more events are handled, the store's onDemandChange is cleared and the
    /// loop is told to stop. Any time, also when stopped.
    void stop();
    /// stop(), then lets the sampling executor finish the work it is running (a pass in progress),
    /// waiting at most `timeout`; afterwards the sampling executor runs nothing, so this is for
    /// exit only. Blocks the calling thread.
    void stopForExit(Duration timeout = exitTimeout);

    /// While running, sends the current input again (rebuilt) with an immediate pass.
    void refresh();
    /// Tells the worker's extensions that the system woke (always), then does what refresh() does.
    void systemDidWake();
    /// Asks externalSchedule again and sends its answer, as it is, when it changes the input.
    void externalScheduleChanged();

    /// Issued as worker commands in the engine's command order, whether running or not.
    void registerExtension(ModuleID module, SamplingExtensionFactory factory);
    void configureExtension(ModuleID module, ExtensionConfiguration configuration);
    void suspendExtension(ModuleID module);

    /// The last input sent to the loop; absent while stopped.
    const std::optional<LoopInput>& sent() const noexcept { return sent_; }

    /// The loop, which lives on the sampling executor: touch it only from there.
    const std::shared_ptr<SamplingLoop>& loop() const noexcept { return loop_; }

    /// Run with every batch after it was ingested into the store.
    SampleCallback onSample;
    /// Asked for the next external deadline; unset means none.
    ExternalSchedule externalSchedule;
    /// Run when the external deadline came.
    DeadlineCallback onExternalDeadline;

private:
    /// What posted events and the store's callback reach the engine through; reset when the engine
    /// is destroyed, so they hold the engine weakly.
    struct Self {
        SamplingEngine* engine;
    };

    using Command = std::move_only_function<void(SamplingLoop&)>;

    void enqueue(Command command);
    LoopInput makeInput(std::optional<ExternalDeadline> external);
    std::optional<ExternalDeadline> askExternalSchedule() const;
    void resendInput();
    void demandDidChange();
    void receive(std::uint64_t generation, const LoopEvent& event);
    void handle(const LoopEvent& event);

    MetricsStore& store_;
    SamplingConfiguration configuration_;
    SamplingConditions conditions_{.isSessionActive = true};
    Executor& mainExecutor_;
    Executor& samplingExecutor_;
    bool isRunning_ = false;
    std::shared_ptr<SamplingLoop> loop_;
    SamplingPlanMemo planMemo_;
    std::optional<LoopInput> sent_;
    /// Names the event stream of the current run; events of an earlier run are dropped.
    std::uint64_t generation_ = 0;
    std::shared_ptr<Self> self_;
};

}  // namespace varnel
