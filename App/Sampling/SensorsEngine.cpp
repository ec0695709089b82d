/*
 * Adapts SamplingEngine to the SensorsEngine interface by forwarding each call with the sensors
 * module ID fixed. The sensors controller can therefore reach only its own extension slot and the
 * engine's store.
 */
#include "App/Sampling/SensorsEngine.h"

#include "Core/Sampling/SamplingEngine.h"

namespace varnel {
namespace {

class SamplingEngineSensors final : public SensorsEngine {
public:
    explicit SamplingEngineSensors(SamplingEngine& engine) : engine_(engine) {}

    void registerExtension(SamplingExtensionFactory factory) override {
        engine_.registerExtension(ModuleID::sensors, std::move(factory));
    }
    void configureExtension(ExtensionConfiguration configuration) override {
        engine_.configureExtension(ModuleID::sensors, std::move(configuration));
    }
    void suspendExtension() override { engine_.suspendExtension(ModuleID::sensors); }
    MetricsStore& store() override { return engine_.store(); }

private:
    // Held by reference, so the engine must outlive the adapter that SensorsEngine::of returns.
    SamplingEngine& engine_;
};

}  // namespace

std::unique_ptr<SensorsEngine> SensorsEngine::of(SamplingEngine& engine) {
    return std::make_unique<SamplingEngineSensors>(engine);
}

}  // namespace varnel
