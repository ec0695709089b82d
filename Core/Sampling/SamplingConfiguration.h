#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/Clock.h"

namespace varnel {

/// What the user and the application choose about sampling: the menu-bar and dropdown cadences,
/// the background pace, how far cadences stretch when energy is scarce, and the process-list
/// limits. A plain value compared field by field. Every setter normalises what it stores, so a
/// stored value always obeys its field's rule.
class SamplingConfiguration {
public:
    /// A closed range of durations.
    struct DurationRange {
        Duration lowerBound;
        Duration upperBound;
        constexpr Duration clamp(Duration value) const noexcept {
            return std::clamp(value, lowerBound, upperBound);
        }
        constexpr bool contains(Duration value) const noexcept {
            return lowerBound <= value && value <= upperBound;
        }
    };

    /// The shortest base interval a plan ever uses.
    static constexpr Duration minimumInterval = std::chrono::milliseconds(500);
    static constexpr DurationRange barIntervalRange{std::chrono::seconds(2), std::chrono::seconds(10)};
    static constexpr DurationRange detailIntervalRange{std::chrono::seconds(1), std::chrono::seconds(10)};
    static constexpr Duration defaultBarInterval = std::chrono::seconds(2);
    static constexpr Duration defaultDetailInterval = std::chrono::seconds(1);
    /// The range the two stretching factors are stored in. A factor of 1 stretches nothing; the
    /// upper bound keeps every stretched duration far from overflow.
    static constexpr double minimumMultiplier = 1;
    static constexpr double maximumMultiplier = 100;

    /// Takes the fields in this order; `interval`, `detailInterval` and both multipliers are
    /// normalised as by their setters. `diskSpaceVolume` starts absent, `networkProcesses` false,
    /// `backgroundInterval` 5 s and `networkProcessesAnswerTimeout` 0.1 s.
    SamplingConfiguration(Duration interval, Duration detailInterval, double constrainedMultiplier,
                          double criticalMultiplier, std::int64_t topProcessCount, Duration processInterval,
                          Duration constrainedProcessInterval) noexcept;

    /// The bar interval: how often a module shown only in the menu bar is read; always within
    /// barIntervalRange.
    Duration interval() const noexcept { return interval_; }
    /// Zero or less stores defaultBarInterval; any other value is clamped into barIntervalRange.
    void setInterval(Duration value) noexcept;

    /// How often a module whose dropdown is open is read; always within detailIntervalRange.
    Duration detailInterval() const noexcept { return detailInterval_; }
    /// Zero or less stores defaultDetailInterval; any other value is clamped into
    /// detailIntervalRange.
    void setDetailInterval(Duration value) noexcept;

    /// The factor by which cadences stretch under Low Power Mode or on low battery; on low
    /// battery the background interval is multiplied by it too. Always within 1…100.
    double constrainedMultiplier() const noexcept { return constrainedMultiplier_; }
    /// Stores the value clamped into 1…100 (NaN as 1): a factor of 1 or less stretches nothing,
    /// while a factor of 0, a negative one or NaN would make the background interval 0,
    /// negative or NaN, and a huge one would overflow every stretched duration.
    void setConstrainedMultiplier(double value) noexcept;

    /// The factor by which cadences stretch when the battery is critical. Always within 1…100.
    double criticalMultiplier() const noexcept { return criticalMultiplier_; }
    /// Stores the value clamped into 1…100 (NaN as 1), as setConstrainedMultiplier.
    void setCriticalMultiplier(double value) noexcept;

    /// How many processes the top-process lists keep; at 0 or less no list is read. Stored as
    /// given (a plan carries a negative value as 0).
    std::int64_t topProcessCount() const noexcept { return topProcessCount_; }
    void setTopProcessCount(std::int64_t value) noexcept { topProcessCount_ = value; }

    /// The volume whose space the disk reader reports; absent leaves the choice to the reader.
    const std::optional<std::string>& diskSpaceVolume() const noexcept { return diskSpaceVolume_; }
    void setDiskSpaceVolume(std::optional<std::string> value) noexcept {
        diskSpaceVolume_ = std::move(value);
    }

    /// The shortest spacing between two fresh reads of the process lists. Stored as given.
    Duration processInterval() const noexcept { return processInterval_; }
    void setProcessInterval(Duration value) noexcept { processInterval_ = value; }

    /// The lowest process spacing allowed while a factor above 1 stretches the cadences.
    /// Stored as given.
    Duration constrainedProcessInterval() const noexcept { return constrainedProcessInterval_; }
    void setConstrainedProcessInterval(Duration value) noexcept { constrainedProcessInterval_ = value; }

    /// Whether per-process network traffic may be read at all.
    bool networkProcesses() const noexcept { return networkProcesses_; }
    void setNetworkProcesses(bool value) noexcept { networkProcesses_ = value; }

    /// The wall-clock period of background sampling; always 2, 5, 10, 30 or 60 s.
    Duration backgroundInterval() const noexcept { return backgroundInterval_; }
    /// Keeps exactly 2, 5, 10, 30 or 60 s; every other value becomes 5 s.
    void setBackgroundInterval(Duration value) noexcept;

    /// How long a pass waits for the per-process network statistics to answer. Stored as given.
    Duration networkProcessesAnswerTimeout() const noexcept { return networkProcessesAnswerTimeout_; }
    void setNetworkProcessesAnswerTimeout(Duration value) noexcept { networkProcessesAnswerTimeout_ = value; }

    /// A bar interval chosen in seconds as the duration to store in `interval`: 2 s for a value
    /// that is not finite or not above 0, or is 2 or less; otherwise the value capped at 10 and
    /// rounded to whole milliseconds, halves away from zero (2.0625 → 2063 ms).
    static Duration barInterval(double seconds) noexcept;

    friend bool operator==(const SamplingConfiguration&, const SamplingConfiguration&) = default;

private:
    static double clampedMultiplier(double value) noexcept;

    Duration interval_;
    Duration detailInterval_;
    double constrainedMultiplier_;
    double criticalMultiplier_;
    std::int64_t topProcessCount_;
    std::optional<std::string> diskSpaceVolume_;
    Duration processInterval_;
    Duration constrainedProcessInterval_;
    bool networkProcesses_ = false;
    Duration backgroundInterval_ = std::chrono::seconds(5);
    Duration networkProcessesAnswerTimeout_ = std::chrono::milliseconds(100);
};

}  // namespace varnel
