#pragma once

#include "App/SamplingSide.h"
// (the sampling side first, see SamplingSide.h)
#include <functional>
#include <memory>

namespace varnel {

class Executor;
class LinuxChangeNotifiers;
class SamplingEngine;
class SamplingThread;

/// The sampling engine on this machine's readers (makeLinuxReaders over "/") and its own sampling
/// thread, feeding `store`. Every batch, once ingested, goes to `onSample` on the main executor.
/// Main thread only.
class MachineSampling {
public:
    MachineSampling(MetricsStore& store, Executor& main);
    ~MachineSampling();
    MachineSampling(const MachineSampling&) = delete;
    MachineSampling& operator=(const MachineSampling&) = delete;

    void start();
    /// Stops sampling and lets a pass in progress end (at most the engine's exit timeout).
    void stopForExit();

    std::function<void(const SampleBatch&)> onSample;

private:
    std::unique_ptr<SamplingThread> thread_;
    std::unique_ptr<LinuxChangeNotifiers> notifiers_;
    std::unique_ptr<SamplingEngine> engine_;
};

}  // namespace varnel
