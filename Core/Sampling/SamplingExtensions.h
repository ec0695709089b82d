#pragma once

#include <array>
#include <memory>
#include <optional>

#include "Core/Samples/DemandMap.h"
#include "Core/Samples/ModuleID.h"
#include "Core/Sampling/SamplingExtensionProvider.h"
#include "Foundation/Clock.h"

namespace varnel {

/// The sampling worker's extension state: one optional factory, extension and configuration per
/// module, the modules whose extension is in use, and those paused and not yet fully released.
/// Lives inside the worker and is touched only on the sampling thread.
///
/// For one module: unregistered → registered (factory stored) → active (made, used in a pass) →
/// paused (lost all demand; asked to release idle resources until it reports no deadline) →
/// released (neither active nor paused, still held). Demand coming back while paused returns it to
/// use without any call; suspend() and a new registration are commands that may come at any time.
class SamplingExtensions {
public:
    /// Stores the factory for `module`, replacing an earlier one, and drops the module's existing
    /// extension without calling it; the next pass that needs the module makes a new one. The active
    /// and paused sets stay as they are.
    void registerFactory(ModuleID module, SamplingExtensionFactory factory);

    /// Stores the configuration for `module` (kept also before the extension is made) and hands it
    /// to the module's extension when it exists.
    void configure(ModuleID module, ExtensionConfiguration configuration);

    /// Suspends the module's extension when it exists, and removes the module from the active and
    /// paused sets. The extension is kept and used again when its module is next due.
    void suspend(ModuleID module);

    /// Tells every extension made so far, active, paused or neither, that the system woke.
    void systemDidWake();

    /// The module's extension: the existing one, or a new one made by its factory and configured
    /// with the stored configuration; nullptr without a factory. Valid until the next command that
    /// replaces it (registerFactory); do not keep it across a wait.
    SamplingExtensionProvider* extensionProvider(ModuleID module);

    /// The module's extension when it has been made, else nullptr. Never makes one.
    SamplingExtensionProvider* existing(ModuleID module) const noexcept {
        return extensions_[index(module)].get();
    }

    /// Whether a factory is stored for the module.
    bool hasFactory(ModuleID module) const noexcept { return static_cast<bool>(factories_[index(module)]); }

    /// Brings the sets in line with the plan's demand at `now` (a module has demand when the map has
    /// an entry for it, whatever its bits): paused modules with demand become usable again without
    /// any call; active modules without demand are paused (pause(now)) and marked paused; the active
    /// set keeps only modules with demand. Returns releaseIdle(now) when some module is paused, else
    /// absent.
    std::optional<ContinuousInstant> reconcile(const DemandMap& demand, ContinuousInstant now);

    /// Asks every paused extension to release what has been idle long enough; a module without an
    /// extension, or whose extension then reports no idleReleaseDeadline(), leaves the paused set.
    /// Returns nextIdleDeadline().
    std::optional<ContinuousInstant> releaseIdle(ContinuousInstant now);

    /// The earliest idleReleaseDeadline() among the paused modules' extensions (the first found of
    /// equal instants); absent when none reports one.
    std::optional<ContinuousInstant> nextIdleDeadline() const;

    /// Marks the module's extension as used in a pass.
    void markActive(ModuleID module) noexcept { active_.insert(module); }

    /// Modules whose extension has been used in a pass since it last lost demand.
    ModuleSet active() const noexcept { return active_; }
    /// Modules whose extension was paused and has not yet reported that it released everything.
    ModuleSet paused() const noexcept { return paused_; }

private:
    std::array<SamplingExtensionFactory, moduleCount> factories_{};
    std::array<std::unique_ptr<SamplingExtensionProvider>, moduleCount> extensions_{};
    std::array<std::optional<ExtensionConfiguration>, moduleCount> configurations_{};
    ModuleSet active_;
    ModuleSet paused_;
};

}  // namespace varnel
