#pragma once

#include <optional>
#include "Foundation/Clock.h"

namespace varnel {

/// A span of time from `start` to `end`, `end` strictly later.
struct DateInterval {
    Date start;
    Date end;

    bool operator==(const DateInterval&) const = default;
};

/// The dawn and dusk of one kind of twilight: the first rising and the first falling crossing of
/// its depression below the horizon during a day, each none when the day has no such crossing.
struct Twilight {
    std::optional<Date> dawn{};
    std::optional<Date> dusk{};

    bool operator==(const Twilight&) const = default;
};

/// The sun's times for one place and one local calendar day (Astronomy::sun). Elevations are those
/// of the sun's centre, without refraction; rise and set use −0.833°.
struct SunDay {
    /// The first instant of the local calendar day (the day window's start), not the instant asked for.
    Date date;
    /// The first rising crossing of −0.833°.
    std::optional<Date> sunrise{};
    /// The time of the day's highest solar elevation.
    std::optional<Date> solarNoon{};
    /// The first falling crossing of −0.833°; earlier than `sunrise` when the sun sets after
    /// midnight and rises again.
    std::optional<Date> sunset{};
    /// Twilight to −6° (civil), −12° (nautical) and −18° (astronomical). The civil dusk, like the
    /// sunset, may be the one of the early morning, before the dawn (Oslo at midsummer: 00:28).
    Twilight civil{};
    Twilight nautical{};
    Twilight astronomical{};
    /// From the first rising crossing of −6° to that of −4° (blue), and on to that of 6° (golden);
    /// each none when either end is, or its end does not follow its start.
    std::optional<DateInterval> morningBlueHour{};
    std::optional<DateInterval> morningGoldenHour{};
    /// From the first falling crossing of 6° to that of −4° (golden), and on to that of −6° (blue).
    std::optional<DateInterval> eveningGoldenHour{};
    std::optional<DateInterval> eveningBlueHour{};
    /// Seconds of the day with the elevation at or above −0.833°, over every span above it.
    double dayLength;
    /// Only on a day with neither sunrise nor sunset: true when the sun stays above −0.833° all day,
    /// false when it stays below.
    std::optional<bool> polarDay{};

    /// Compares `date`, `sunrise`, `sunset`, `solarNoon`, the civil dawn and dusk and `dayLength`
    /// only: nautical and astronomical twilight, the four hours and `polarDay` take no part.
    friend bool operator==(const SunDay& a, const SunDay& b) noexcept;
};

}  // namespace varnel
