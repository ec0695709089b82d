#include "App/MachineSampling.h"

// Under the names SamplingSide.h gives, like the sample headers this file already sees.
#define ProcessUsage SampledProcessUsage
#define LoadAverage SampledLoadAverage
#define BatteryState SampledBatteryState
#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/SamplingThread.h"
#include "Platform/Linux/LinuxReaders.h"
#undef ProcessUsage
#undef LoadAverage
#undef BatteryState

#if defined(__SANITIZE_ADDRESS__)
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

MachineSampling::MachineSampling(MetricsStore& store, Executor& main)
    : thread_(std::make_unique<SamplingThread>()), notifiers_(std::make_unique<LinuxChangeNotifiers>()) {
    LinuxReaders readers = makeLinuxReaders("/", notifiers_.get());
    // 2 s in the menu bar, 1 s while a dropdown shows a module, processes every 2 s.
    SamplingConfiguration configuration(2s, 1s, 2.5, 5, 8, 2s, 10s);
    engine_ =
        std::make_unique<SamplingEngine>(store, configuration, main, *thread_, readers.takeSamplingReaders());
    engine_->onSample = [this](const SampleBatch& batch) {
        if (onSample) onSample(batch);
    };
}

MachineSampling::~MachineSampling() { stopForExit(); }

void MachineSampling::start() { engine_->start(); }

void MachineSampling::stopForExit() {
    if (!engine_) return;
    engine_->stopForExit();
    engine_.reset();
    thread_.reset();
    notifiers_.reset();
}

}  // namespace varnel
