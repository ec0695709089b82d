#pragma once

#include <memory>

#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/SamplingExtensionProvider.h"

namespace varnel {

class SamplingEngine;

/// What the sensors controller uses of the sampling engine: the sensors extension's registration,
/// configuration and suspension, and the metrics store the engine ingests into. Each command
/// returns at once; the worker applies them on the sampling thread in the order issued. Main
/// thread only.
class SensorsEngine {
public:
    virtual ~SensorsEngine() = default;

    /// Hands the factory of the sensors extension to the worker (which drops an existing one).
    virtual void registerExtension(SamplingExtensionFactory factory) = 0;
    /// Hands a configuration to the sensors extension; the worker keeps it for one made later.
    virtual void configureExtension(ExtensionConfiguration configuration) = 0;
    /// Suspends the sensors extension.
    virtual void suspendExtension() = 0;
    /// The store whose sensors demand and "sensors." histories the controller manages.
    virtual MetricsStore& store() = 0;

    /// The sensors module of `engine`, which must outlive the result.
    static std::unique_ptr<SensorsEngine> of(SamplingEngine& engine);
};

}  // namespace varnel
