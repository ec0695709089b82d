#pragma once

#include <utility>
#include <variant>

#include "Core/Samples/SampleBatch.h"

namespace varnel {

/// What the sampling loop reports to the engine, in the order it happened: a finished pass's
/// batch, or that the external deadline of the loop input has come. Crosses from the sampling
/// thread to the main thread.
struct LoopEvent {
    /// A pass finished with this batch.
    struct Sample {
        sampling::SampleBatch batch;
    };
    /// The external deadline came; it is reported once and cleared from the loop's input.
    struct ExternalDue {};

    std::variant<Sample, ExternalDue> value;

    static LoopEvent sample(sampling::SampleBatch batch) { return LoopEvent{Sample{std::move(batch)}}; }
    static LoopEvent externalDue() { return LoopEvent{ExternalDue{}}; }

    /// The batch of a `sample` event; nullptr for `externalDue`.
    const sampling::SampleBatch* batch() const noexcept {
        const Sample* sample = std::get_if<Sample>(&value);
        return sample ? &sample->batch : nullptr;
    }
    bool isExternalDue() const noexcept { return std::holds_alternative<ExternalDue>(value); }
};

}  // namespace varnel
