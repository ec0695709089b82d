#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "App/Sampling/SensorsEngine.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/SamplingConfiguration.h"
#include "Core/Sampling/SamplingReaders.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/SamplingConditions.h"

namespace varnel {

class Executor;
class SamplingEngine;
class SamplingThread;

/// The sampling engine on this machine's readers (made by `makeReaders`, once) and its own sampling
/// thread, feeding `store`. Every batch, once ingested, goes to `onSample` on the main executor;
/// the external deadline is asked of `externalSchedule` and reported to `onExternalDeadline` there
/// too. Main thread only.
class MachineSampling {
public:
    /// The readers the engine samples, and what they read their changes through (kept until
    /// sampling stops).
    struct Readers {
        SamplingReaders readers;
        std::shared_ptr<void> changeSources;
    };
    using MakeReaders = std::function<Readers()>;

    MachineSampling(MetricsStore& store, Executor& main, const SamplingConfiguration& configuration,
                    const MakeReaders& makeReaders);
    ~MachineSampling();
    MachineSampling(const MachineSampling&) = delete;
    MachineSampling& operator=(const MachineSampling&) = delete;

    void start();
    /// Stops sampling and lets a pass in progress end (at most the engine's exit timeout).
    void stopForExit();

    void setConfiguration(const SamplingConfiguration& configuration);
    const SamplingConfiguration& configuration() const;
    void setConditions(const SamplingConditions& conditions);
    void systemDidWake();
    /// Asks `externalSchedule` again.
    void externalScheduleChanged();
    /// The engine as the sensors controller uses it; null once stopped.
    SensorsEngine* sensors() const { return sensors_.get(); }

    std::function<void(const sampling::SampleBatch&)> onSample;
    std::function<std::optional<ExternalDeadline>()> externalSchedule;
    std::function<void()> onExternalDeadline;

private:
    std::unique_ptr<SamplingThread> thread_;
    std::shared_ptr<void> changeSources_;
    std::unique_ptr<SamplingEngine> engine_;
    std::unique_ptr<SensorsEngine> sensors_;
};

}  // namespace varnel
