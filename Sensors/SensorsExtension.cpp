/*
 * Adapts the sensors provider to the sampling worker. configure stores the visible demand and an
 * optional unseen demand, then pushes the visible one to the provider. sample reads once, or twice
 * with the unseen demand swapped in, and packs the result as the pass payload.
 */
#include "Sensors/SensorsExtension.h"

#include <any>
#include <memory>

namespace varnel {

SamplingExtensionFactory SensorsExtension::factory(std::function<SensorsBackends()> backends) {
    return [backends = std::move(backends)]() -> std::unique_ptr<SamplingExtensionProvider> {
        // An empty `backends` function gives default back ends instead of a call.
        return std::make_unique<SensorsExtension>(backends ? backends() : SensorsBackends{});
    };
}

void SensorsExtension::configure(const ExtensionConfiguration& configuration) {
    if (const auto* demand = std::any_cast<SensorsDemand>(&configuration)) {
        visible_ = *demand;
        // A plain demand drops any earlier unseen demand, which ends the double reads.
        unseen_.reset();
    } else if (const auto* pass = std::any_cast<SensorsPassDemand>(&configuration)) {
        visible_ = pass->visible;
        unseen_ = pass->unseen;
    } else {
        // Any other configuration leaves the provider's demand untouched.
        return;
    }
    provider_.update(visible_);
}

sampling::ExtensionPayload SensorsExtension::sample(const SampleContext& context) {
    std::optional<SensorsSample> first = provider_.sample(context);
    if (!first) return nullptr;
    const bool readsTwice =
        unseen_ && context.demand.contains(Demand::background) && !context.demand.isBackgroundOnly();
    if (!readsTwice) return std::make_shared<const std::any>(std::move(*first));

    provider_.update(*unseen_);
    std::optional<SensorsSample> second = provider_.sample(context);
    // The visible demand is restored before returning, so the next pass reads as visible. A failed
    // second read still goes out in the pass as an empty second sample.
    provider_.update(visible_);
    return std::make_shared<const std::any>(SensorsPass{std::move(*first), std::move(second)});
}

}  // namespace varnel
