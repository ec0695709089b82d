#pragma once

#include <cstdint>
#include <optional>

#include "Core/Samples/ProcessSample.h"
#include "Core/Sampling/MetricProvider.h"
#include "Foundation/Clock.h"

namespace varnel {

/// The reader of per-process network traffic as the sampling worker uses it: the reader interface,
/// the three settings the pass copies from the plan before every pass, and the state the pass and
/// the worker look at to decide when to reset it and how to complete its samples' total rates.
///
/// Its takeBaseline() starts a query of the traffic source; its sample() returns a sample whose
/// totalInRate and totalOutRate are absent (the pass fills them from interface byte totals).
class NetworkProcessReader : public MetricProvider<sampling::NetworkProcessSample> {
public:
    /// The length of the sample's top list; no rows when below 1.
    virtual std::int64_t limit() const = 0;
    virtual void setLimit(std::int64_t limit) = 0;

    /// The least time between two queries; a read sooner returns the cached sample.
    virtual Duration minimumInterval() const = 0;
    virtual void setMinimumInterval(Duration interval) = 0;

    /// How long one query may block the sampling thread.
    virtual Duration answerTimeout() const = 0;
    virtual void setAnswerTimeout(Duration timeout) = 0;

    /// Whether a traffic monitor is held (made at the first baseline, kept until reset()).
    virtual bool hasMonitor() const = 0;

    /// Per-process traffic cannot be read; stays set until reset().
    virtual bool isUnavailable() const = 0;

    /// The wall-clock start of the window of the last sample: the date of the read before it;
    /// absent when that window began at a baseline.
    virtual std::optional<Date> lastWindowStart() const = 0;

    /// The next pass is due at `pass`, and passes come every `interval`: a reader whose query
    /// that pass would make may have its source read just before it and before each pass that
    /// queries after it, so that those passes find the bytes ready. Never required.
    virtual void prepareFor(ContinuousInstant pass, Duration interval) {
        (void)pass;
        (void)interval;
    }

    /// Stops and drops the traffic monitor synchronously and forgets every reading, back to the
    /// initial state with isUnavailable() false; the settings stay.
    virtual void reset() = 0;
};

}  // namespace varnel
