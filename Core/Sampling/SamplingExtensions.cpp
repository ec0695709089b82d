/*
 * Keeps per-module extension state in arrays indexed by module, and moves modules between the
 * active and paused sets as demand changes. extensionProvider makes an extension lazily from the
 * stored factory and hands it the stored configuration. reconcile pauses active modules that lost
 * demand. releaseIdle keeps a paused module only while its extension still reports an idle-release
 * deadline. nextIdleDeadline gives the earliest such deadline for the caller to wake at.
 */
#include "Core/Sampling/SamplingExtensions.h"

#include <utility>

namespace varnel {

void SamplingExtensions::registerFactory(ModuleID module, SamplingExtensionFactory factory) {
    factories_[index(module)] = std::move(factory);
    // The old extension is destroyed without suspend() or pause(); its module may stay active or
    // paused, where existing() then finds nothing until a pass makes a new extension.
    extensions_[index(module)].reset();
}

void SamplingExtensions::configure(ModuleID module, ExtensionConfiguration configuration) {
    std::optional<ExtensionConfiguration>& stored = configurations_[index(module)];
    // Stored before it is handed on, so an extension made later receives the same configuration.
    stored = std::move(configuration);
    if (SamplingExtensionProvider* extension = existing(module)) extension->configure(*stored);
}

void SamplingExtensions::suspend(ModuleID module) {
    if (SamplingExtensionProvider* extension = existing(module)) extension->suspend();
    active_.remove(module);
    paused_.remove(module);
}

void SamplingExtensions::systemDidWake() {
    for (const auto& extension : extensions_) {
        if (extension) extension->systemDidWake();
    }
}

SamplingExtensionProvider* SamplingExtensions::extensionProvider(ModuleID module) {
    std::unique_ptr<SamplingExtensionProvider>& extension = extensions_[index(module)];
    if (extension) return extension.get();
    const SamplingExtensionFactory& factory = factories_[index(module)];
    if (!factory) return nullptr;
    std::unique_ptr<SamplingExtensionProvider> made = factory();
    // A factory that returns nullptr leaves the slot empty, so the next call asks the factory
    // again.
    if (!made) return nullptr;
    if (const auto& configuration = configurations_[index(module)]) made->configure(*configuration);
    extension = std::move(made);
    return extension.get();
}

std::optional<ContinuousInstant> SamplingExtensions::reconcile(const DemandMap& demand,
                                                               ContinuousInstant now) {
    const ModuleSet demanded = demand.modules();
    // A paused module whose demand came back only leaves the paused set; its extension gets no
    // call.
    for (ModuleID module : allModuleIDs) {
        if (demanded.contains(module)) paused_.remove(module);
    }
    for (ModuleID module : allModuleIDs) {
        // pause() is called only when an active module loses demand; modules already paused or
        // never used are skipped.
        if (!active_.contains(module) || demanded.contains(module)) continue;
        if (SamplingExtensionProvider* extension = existing(module)) extension->pause(now);
        paused_.insert(module);
        active_.remove(module);
    }
    // With nothing paused there is no idle deadline, so releaseIdle is skipped.
    if (paused_.isEmpty()) return std::nullopt;
    return releaseIdle(now);
}

std::optional<ContinuousInstant> SamplingExtensions::releaseIdle(ContinuousInstant now) {
    for (ModuleID module : allModuleIDs) {
        if (!paused_.contains(module)) continue;
        SamplingExtensionProvider* extension = existing(module);
        if (extension) extension->releaseIdle(now);
        // A module stays paused only while its extension still reports a deadline after releasing.
        if (!extension || !extension->idleReleaseDeadline()) paused_.remove(module);
    }
    return nextIdleDeadline();
}

std::optional<ContinuousInstant> SamplingExtensions::nextIdleDeadline() const {
    std::optional<ContinuousInstant> earliest;
    for (ModuleID module : allModuleIDs) {
        if (!paused_.contains(module)) continue;
        const SamplingExtensionProvider* extension = existing(module);
        if (!extension) continue;
        const std::optional<ContinuousInstant> deadline = extension->idleReleaseDeadline();
        // Strict < keeps the first of equal instants in module order.
        if (deadline && (!earliest || *deadline < *earliest)) earliest = deadline;
    }
    return earliest;
}

}  // namespace varnel
