#pragma once

#include <functional>
#include <optional>

#include "Core/Sampling/SamplingExtensionProvider.h"
#include "Sensors/Access/SensorsBackends.h"
#include "Sensors/Access/SensorsDemand.h"
#include "Sensors/Access/SensorsPass.h"
#include "Sensors/Access/SensorsPassDemand.h"
#include "Sensors/SensorsProvider.h"

namespace varnel {

/// The sensors module as a sampling extension: wraps the one SensorsProvider so that the sampling
/// worker runs it in its passes. Configured with a SensorsDemand (visible only) or a
/// SensorsPassDemand (visible plus an unseen demand read for background history); any other
/// configuration is ignored.
///
/// A pass's payload is a SensorsSample, or a SensorsPass on passes that read twice: passes whose
/// demand holds `background` and `menuBar` or `detail` while an unseen demand is configured. The
/// second read shares the provider (its connections and references) with the first, and the
/// provider's demand is the visible one again afterwards.
///
/// Sampling thread only, like every extension; no locks.
class SensorsExtension final : public SamplingExtensionProvider {
public:
    /// A provider over `backends`, the empty visible demand and no unseen demand.
    explicit SensorsExtension(SensorsBackends backends) : provider_(std::move(backends)) {}

    /// A factory that makes each extension with the back ends `backends()` gives (called on the
    /// sampling thread, when the worker makes the extension).
    static SamplingExtensionFactory factory(std::function<SensorsBackends()> backends);

    void configure(const ExtensionConfiguration& configuration) override;
    bool needsBaseline(const SampleContext& context) override { return provider_.needsBaseline(context); }
    void takeBaseline(const SampleContext& context) override { provider_.takeBaseline(context); }
    /// A SensorsSample, a SensorsPass (see the class comment), or nullptr when the provider read
    /// nothing.
    sampling::ExtensionPayload sample(const SampleContext& context) override;
    void pause(ContinuousInstant now) override { provider_.pause(now); }
    std::optional<ContinuousInstant> idleReleaseDeadline() const override {
        return provider_.idleReleaseDeadline();
    }
    void releaseIdle(ContinuousInstant now) override { provider_.releaseIdle(now); }
    void suspend() override { provider_.suspend(); }
    void systemDidWake() override { provider_.systemDidWake(); }

    const SensorsProvider& provider() const noexcept { return provider_; }
    const SensorsDemand& visible() const noexcept { return visible_; }
    const std::optional<SensorsDemand>& unseen() const noexcept { return unseen_; }

private:
    SensorsProvider provider_;
    SensorsDemand visible_;
    std::optional<SensorsDemand> unseen_;
};

}  // namespace varnel
