#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "Core/Samples/SampleBatch.h"
#include "Core/Sampling/SampleContext.h"
#include "Foundation/Clock.h"

namespace varnel {

/// An opaque configuration of a sampling extension: a value of any type its owner chooses, copied
/// when the configuration command is issued, so it must be safe to copy on one thread and use on
/// another. An extension ignores a configuration of a type it does not understand.
using ExtensionConfiguration = std::any;

/// A reader that the application plugs into the sampling worker for one module, so that its
/// figures are read in the same passes, at the same cadence and on the same thread as the
/// built-in readers. Every requirement is called on the sampling thread, one call at a time.
///
/// Lifecycle, as the worker drives it: made by its factory in the first pass that needs the module
/// and configured with the module's latest configuration; asked for baselines and samples in the
/// passes where its module is due; paused when its module loses all demand; asked to release idle
/// resources until it reports no idleReleaseDeadline(); suspended on command; told when the system
/// woke. An extension that keeps the defaults is suspended as soon as its module loses demand.
class SamplingExtensionProvider {
public:
    virtual ~SamplingExtensionProvider() = default;

    /// Takes a new configuration.
    virtual void configure(const ExtensionConfiguration& configuration) = 0;

    /// Whether the next sample() would lack a usable baseline. Default: false.
    virtual bool needsBaseline(const SampleContext&) { return false; }

    /// Records counters now, timed with the context's instant. Default: does nothing.
    virtual void takeBaseline(const SampleContext&) {}

    /// Performs the read. nullptr means nothing this time (not counted as unavailable). The
    /// payload is handed to the main thread inside the batch and must never change afterwards.
    virtual sampling::ExtensionPayload sample(const SampleContext& context) = 0;

    /// The module has lost all demand at `now`. Default: suspend().
    virtual void pause(ContinuousInstant /*now*/) { suspend(); }

    /// When the extension next wants releaseIdle() to find something to release; absent when it
    /// holds nothing that waits for release. Default: absent.
    virtual std::optional<ContinuousInstant> idleReleaseDeadline() const { return std::nullopt; }

    /// Releases whatever has been idle long enough by the extension's own rule. Called at every
    /// reconciliation of a paused extension, so it must do nothing before its deadline.
    /// Default: does nothing.
    virtual void releaseIdle(ContinuousInstant /*now*/) {}

    /// Stops and releases everything now. Default: does nothing.
    virtual void suspend() {}

    /// The machine has woken from sleep. Default: does nothing.
    virtual void systemDidWake() {}
};

/// Makes a new extension for a module. Copied on the thread that registers it and called on the
/// sampling thread. Expected to return an extension; nullptr counts as none.
using SamplingExtensionFactory = std::function<std::unique_ptr<SamplingExtensionProvider>()>;

}  // namespace varnel
