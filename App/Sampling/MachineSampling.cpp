#include "App/Sampling/MachineSampling.h"

#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/SamplingThread.h"
#include "Foundation/Sanitizers.h"

#if VARNEL_ADDRESS_SANITIZER
// Stopping for exit leaves the sampling loop, its readers and the sampling threads' queues to the
// process's end (nothing is torn down after the last pass): what they hold is reachable only from
// those threads when the process exits, which the leak checker would otherwise report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:varnel::MachineSampling::MachineSampling\n"
           "leak:varnel::SerialQueue::SerialQueue\n";
}
#endif

namespace varnel {

using namespace std::chrono_literals;

MachineSampling::MachineSampling(MetricsStore& store, Executor& main,
                                 const SamplingConfiguration& configuration, const MakeReaders& makeReaders)
    : thread_(std::make_unique<SamplingThread>()) {
    Readers readers = makeReaders();
    changeSources_ = std::move(readers.changeSources);
    engine_ =
        std::make_unique<SamplingEngine>(store, configuration, main, *thread_, std::move(readers.readers));
    engine_->onSample = [this](const sampling::SampleBatch& batch) {
        if (onSample) onSample(batch);
    };
    engine_->externalSchedule = [this]() -> std::optional<ExternalDeadline> {
        return externalSchedule ? externalSchedule() : std::nullopt;
    };
    engine_->onExternalDeadline = [this](auto&&...) {
        if (onExternalDeadline) onExternalDeadline();
    };
    sensors_ = SensorsEngine::of(*engine_);
}

void MachineSampling::setConfiguration(const SamplingConfiguration& configuration) {
    if (engine_) engine_->setConfiguration(configuration);
}

const SamplingConfiguration& MachineSampling::configuration() const { return engine_->configuration(); }

void MachineSampling::setConditions(const SamplingConditions& conditions) {
    if (engine_) engine_->setConditions(conditions);
}

void MachineSampling::systemDidWake() {
    if (engine_) engine_->systemDidWake();
}

void MachineSampling::externalScheduleChanged() {
    if (engine_) engine_->externalScheduleChanged();
}

MachineSampling::~MachineSampling() { stopForExit(); }

void MachineSampling::start() { engine_->start(); }

void MachineSampling::stopForExit() {
    if (!engine_) return;
    engine_->stopForExit();
    sensors_.reset();
    engine_.reset();
    thread_.reset();
    changeSources_.reset();
}

}  // namespace varnel
