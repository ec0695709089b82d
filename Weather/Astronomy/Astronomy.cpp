/*
 * Finds sun and moon events by scanning: samples gives one elevation per 600 seconds over a day
 * window, and firstCrossing, crossings and highestPoint find the sample pairs that bracket an
 * event, then call the elevation again to narrow each bracket. Precision comes only from that
 * narrowing, so an excursion shorter than a step, between two samples on the same side, is missed.
 */
#include "Weather/Astronomy/Astronomy.h"

#include <algorithm>

namespace varnel::Astronomy {

namespace {

// Twelve halvings shrink a 600-second bracket to 600/4,096, about 0.15 seconds; each ternary step
// keeps two thirds of highestPoint's bracket.
constexpr int bisectionSteps = 12;
constexpr int ternarySteps = 30;

Date middle(Date lo, Date hi) noexcept { return lo + (hi - lo) / 2; }

// The crossing of `threshold` between `a` and `b`, which lie on its two sides, by bisection: a
// midpoint below the threshold replaces the end that lies below it.
Date refined(const Sample& a, const Sample& b, double threshold, bool rising, Elevation elevation) noexcept {
    Date lo = a.time;
    Date hi = b.time;
    for (int step = 0; step < bisectionSteps; ++step) {
        const Date mid = middle(lo, hi);
        // Rising: a point below the threshold lies before the crossing and becomes lo; falling: it
        // lies after the crossing and becomes hi.
        const bool below = elevation(mid) < threshold;
        ((below == rising) ? lo : hi) = mid;
    }
    return middle(lo, hi);
}

}  // namespace

DayWindow dayWindow(Date instant, DayCalendar& calendar) {
    const Date start = calendar.startOfDay(instant);
    const std::optional<Date> next = calendar.startOfDay(start, 1);
    // A next day not after this one, or days away, is no day's end the scan could take.
    const bool usable = next && *next > start && *next - start <= std::chrono::days(2);
    // Example: on a 23-hour clock-change day, next is 23 hours on and is kept; a missing next day
    // falls back to 86,400 seconds.
    return {start, usable ? *next : start + std::chrono::seconds(86400)};
}

std::size_t sampleCount(Date from, Date to) noexcept {
    if (to < from) return 0;
    // Truncating division keeps the last sample at or before to: 24 hours is 144 steps, so 145
    // samples.
    return static_cast<std::size_t>((to - from) / scanStep) + 1;
}

std::vector<Sample> samples(Date from, Date to, Elevation elevation) {
    const std::size_t count = sampleCount(from, to);
    std::vector<Sample> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Date time = from + scanStep * static_cast<std::int64_t>(i);
        result.push_back({time, elevation(time)});
    }
    return result;
}

std::optional<Date> firstCrossing(std::span<const Sample> samples, double threshold, bool rising,
                                  Elevation elevation) noexcept {
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        const bool crosses = rising ? (a.value < threshold && b.value >= threshold)
                                    : (a.value >= threshold && b.value < threshold);
        if (crosses) return refined(a, b, threshold, rising, elevation);
    }
    return std::nullopt;
}

std::optional<Date> highestPoint(std::span<const Sample> samples, Elevation elevation) noexcept {
    if (samples.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i].value > samples[best].value) best = i;
    }
    // The bracket spans the highest sample's neighbours, up to 1,200 seconds, or a single step
    // when it is the first or last sample.
    Date lo = samples[best == 0 ? 0 : best - 1].time;
    Date hi = samples[std::min(best + 1, samples.size() - 1)].time;
    for (int step = 0; step < ternarySteps; ++step) {
        const auto third = (hi - lo) / 3;
        const Date m1 = lo + third;
        const Date m2 = hi - third;
        // A lower first probe puts the peak after m1, so lo moves up; otherwise hi moves down,
        // which relies on one peak within the bracket.
        if (elevation(m1) < elevation(m2))
            lo = m1;
        else
            hi = m2;
    }
    return middle(lo, hi);
}

Crossings crossings(std::span<const Sample> samples, double threshold, Elevation elevation) noexcept {
    Crossings result{0, std::nullopt, std::nullopt};
    if (samples.empty()) return result;
    std::optional<Date> spanStart;
    // A scan that starts at or above the threshold opens a span at its first sample, so time
    // before any rising counts.
    if (samples.front().value >= threshold) spanStart = samples.front().time;
    Duration total{0};
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        const bool rises = b.value >= threshold;
        if ((a.value >= threshold) == rises) continue;
        const Date crossing = refined(a, b, threshold, rises, elevation);
        if (rises) {
            spanStart = crossing;
            if (!result.firstRising) result.firstRising = crossing;
        } else {
            if (spanStart) total += crossing - *spanStart;
            spanStart.reset();
            if (!result.firstFalling) result.firstFalling = crossing;
        }
    }
    // Example: a rising at 20:00 with no falling before a last sample at 24:00 adds 4 hours.
    if (spanStart) total += samples.back().time - *spanStart;
    result.timeAbove = varnel::seconds(total);
    return result;
}

double timeAbove(std::span<const Sample> samples, double threshold, Elevation elevation) noexcept {
    return crossings(samples, threshold, elevation).timeAbove;
}

std::optional<DateInterval> interval(std::optional<Date> from, std::optional<Date> to) noexcept {
    if (!from || !to || *to <= *from) return std::nullopt;
    return DateInterval{*from, *to};
}

}  // namespace varnel::Astronomy
