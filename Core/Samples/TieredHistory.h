#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "Core/Samples/HistoryPoint.h"
#include "Core/Samples/HistorySpan.h"
#include "Core/Samples/HistoryValue.h"
#include "Core/Samples/RingBuffer.h"
#include "Foundation/Clock.h"

namespace varnel {

/// The recent past of one charted figure in three tiers: the last 60 points as they came, gap
/// points included (live); the last 60 one-minute spans (hour); the last 96 fifteen-minute spans
/// (day). Span slots are whole minutes and quarter hours counted from 1970-01-01 00:00:00 UTC.
/// A span is written only when a sample of a later slot arrives, so the unfinished minute and
/// quarter hour are not in hour() and day() yet; slots between two sampled slots get gap spans.
///
/// A plain value: changed only by its owner, on one thread. Appending allocates nothing unless a
/// copy of a tier taken since the last change is still alive (see RingBuffer). Readers that only
/// look take the tiers by const reference; a reader that keeps a tier copies it, which shares
/// its slots.
template <HistoryValue Value>
class TieredHistory {
public:
    using Traits = HistoryValueTraits<Value>;
    using Point = HistoryPoint<std::optional<Value>>;
    using Span = HistorySpan<Value>;

    static constexpr std::int64_t liveCapacity = 60;
    static constexpr std::int64_t hourCapacity = 60;
    static constexpr std::int64_t dayCapacity = 96;
    static constexpr std::int64_t hourSlotSeconds = 60;
    static constexpr std::int64_t daySlotSeconds = 900;
    /// A sample dated further than this before the last accepted one resets the history; a
    /// sample dated at or less far before it is ignored.
    static constexpr Duration clockStepLimit = std::chrono::seconds(60);

    TieredHistory() = default;

    /// Offers one sample: `value` measured at wall-clock `date`, with `expectedInterval` the
    /// seconds the caller expects until its next sample of this figure. A non-finite value is
    /// ignored. A date at or up to 60 s before the last accepted sample is ignored; one more than
    /// 60 s before it (the clock was set back) clears the history first. When the time since the
    /// last accepted sample exceeds 2.5 × the larger of its expected interval and this one, a gap
    /// point dated one expected interval after the last sample precedes the new point.
    void append(const Value& value, Date date, double expectedInterval) {
        if (!Traits::isFinite(value)) return;
        if (lastSample_ && date <= *lastSample_) {
            if (*lastSample_ - date <= clockStepLimit) return;
            removeAll();
        }
        if (lastSample_) {
            const double elapsed = seconds(date - *lastSample_);
            const double larger = lastInterval_ <= expectedInterval ? expectedInterval : lastInterval_;
            if (elapsed > 2.5 * larger) {
                // Never before the last sample, whatever interval the caller gave. The threshold
                // keeps a positive interval below elapsed, so the gap point precedes the new one.
                const double offset = lastInterval_ > 0 ? lastInterval_ : 0;
                const auto gapDate =
                    *lastSample_ + std::chrono::round<Duration>(std::chrono::duration<double>(offset));
                live_.append(Point{std::chrono::time_point_cast<Date::duration>(gapDate), std::nullopt});
            }
        }
        live_.append(Point{date, value});
        lastSample_ = date;
        lastInterval_ = expectedInterval;
        hourBucket_.add(value, date, hour_);
        dayBucket_.add(value, date, day_);
    }

    /// Returns to the empty history. The tiers keep their slots unless a copy shares them.
    void removeAll() noexcept {
        live_.removeAll();
        hour_.removeAll();
        day_.removeAll();
        hourBucket_.reset();
        dayBucket_.reset();
        lastSample_.reset();
        lastInterval_ = 0;
    }

    /// The last 60 points, oldest first; a point without a value is a gap point.
    const RingBuffer<Point>& live() const noexcept { return live_; }
    /// The last 60 closed one-minute spans, oldest first.
    const RingBuffer<Span>& hour() const noexcept { return hour_; }
    /// The last 96 closed fifteen-minute spans, oldest first.
    const RingBuffer<Span>& day() const noexcept { return day_; }

    /// The slot of `date` for slots of `slotSeconds`: floor(seconds since the epoch ÷ slotSeconds),
    /// also before 1970, in integer arithmetic.
    static constexpr std::int64_t slotNumber(Date date, std::int64_t slotSeconds) noexcept {
        const std::int64_t ns = std::chrono::duration_cast<Duration>(date.time_since_epoch()).count();
        const std::int64_t length = slotSeconds * 1'000'000'000;
        std::int64_t slot = ns / length;
        if (ns % length != 0 && ns < 0) --slot;
        return slot;
    }

    /// The start of slot `slot` for slots of `slotSeconds`.
    static constexpr Date slotStart(std::int64_t slot, std::int64_t slotSeconds) noexcept {
        return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(slot * slotSeconds)));
    }

private:
    // The open aggregation of the current slot of one span tier.
    struct Bucket {
        explicit Bucket(std::int64_t slotSeconds) noexcept : seconds(slotSeconds) {}

        void reset() noexcept {
            index.reset();
            sum = Traits::zero();
            count = 0;
            highest.reset();
            lowest.reset();
        }

        void add(const Value& value, Date date, RingBuffer<Span>& ring) {
            const std::int64_t slot = slotNumber(date, seconds);
            if (index && *index != slot) {
                if (count >= 1) {
                    ring.append(Span{slotStart(*index, seconds),
                                     Traits::divided(sum, static_cast<double>(count)), highest, lowest});
                }
                // Only the slots that still fit in the ring get gap spans; none when time went back.
                const std::int64_t skipped = slot - *index - 1;
                if (skipped >= 1) {
                    const std::int64_t n = skipped < ring.capacity() ? skipped : ring.capacity();
                    for (std::int64_t s = slot - n; s < slot; ++s) {
                        ring.append(Span::gap(slotStart(s, seconds)));
                    }
                }
                sum = Traits::zero();
                count = 0;
                highest.reset();
                lowest.reset();
            }
            index = slot;
            sum = Traits::adding(sum, value);
            ++count;
            highest = highest ? Traits::maximum(*highest, value) : value;
            lowest = lowest ? Traits::minimum(*lowest, value) : value;
        }

        std::int64_t seconds;
        std::optional<std::int64_t> index;
        Value sum = Traits::zero();
        std::int64_t count = 0;
        std::optional<Value> highest;
        std::optional<Value> lowest;
    };

    RingBuffer<Point> live_{liveCapacity};
    RingBuffer<Span> hour_{hourCapacity};
    RingBuffer<Span> day_{dayCapacity};
    Bucket hourBucket_{hourSlotSeconds};
    Bucket dayBucket_{daySlotSeconds};
    std::optional<Date> lastSample_;
    double lastInterval_ = 0;
};

}  // namespace varnel
