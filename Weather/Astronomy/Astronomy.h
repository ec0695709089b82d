#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/DayCalendar.h"
#include "Weather/Astronomy/MoonDay.h"
#include "Weather/Astronomy/SunDay.h"

namespace varnel {

/// Sun and moon times for one place and one local calendar day, found numerically: the body's
/// elevation is scanned across the day in fixed 600-second steps, and each crossing of a threshold
/// is refined by bisection; no closed-form rise or set equation is used. The sun's elevation is
/// SolarPosition's; the moon's comes from a low-precision lunar theory with a short series of
/// periodic terms (the orbital elements and terms of P. Schlyter, "How to compute planetary
/// positions"), with the U.S. Naval Observatory's approximate sidereal time and a parallax
/// correction. Sun times are good to a few seconds, moon times to about a minute.
///
/// Degrees throughout: latitude positive north, longitude positive east; elevations are those of
/// the body's centre above the horizon, negative below it. Nothing is cached between calls and
/// nothing fails: what cannot be found is none. Every operation is pure; those that take a
/// DayCalendar work it in place, so each thread passes its own.
namespace Astronomy {

/// One point of a scan: the elevation in degrees at `time`.
struct Sample {
    Date time;
    double value;
};

/// A body's elevation in degrees at a place and moment.
using ElevationFunction = double (*)(double latitude, double longitude, Date at) noexcept;

/// An elevation function bound to a place.
struct Elevation {
    ElevationFunction function;
    double latitude;
    double longitude;

    double operator()(Date at) const noexcept { return function(latitude, longitude, at); }
};

/// The local calendar day that holds an instant, from its first instant to the next day's.
struct DayWindow {
    Date start;
    Date end;
};

/// The seconds between two scan samples.
inline constexpr std::chrono::seconds scanStep{600};

/// The day of `calendar` that holds `instant`: `start` is its first instant (local midnight, or the
/// end of the gap when a clock change skips midnight); `end` is one calendar day later, 23 or 25
/// hours away across a one-hour clock change. When the calendar cannot give the next day (or gives
/// one not after `start`, or more than two days away), `end` is `start` plus 86,400 seconds.
DayWindow dayWindow(Date instant, DayCalendar& calendar);

/// How many samples a scan from `from` to `to` takes: one at `from` and one every 600 seconds while
/// not later than `to` (145 for 24 hours, 139 for 23, 151 for 25); 0 when `to` is before `from`.
std::size_t sampleCount(Date from, Date to) noexcept;

/// The scan from `from` to `to`: sampleCount(from, to) samples in time order, each 600 seconds
/// after the one before; the last step is never shortened. The one allocation of a day's work.
std::vector<Sample> samples(Date from, Date to, Elevation elevation);

/// The first pair of consecutive samples that crosses `threshold` in the wanted direction (rising:
/// the first below it and the second at or above it; falling: the reverse), refined by 12
/// bisection steps of `elevation` to the middle of the final bracket (600 / 4,096 s wide). None
/// when no pair crosses; later crossings in the same direction are ignored.
std::optional<Date> firstCrossing(std::span<const Sample> samples, double threshold, bool rising,
                                  Elevation elevation) noexcept;

/// The time of the highest elevation: around the highest sample (the earliest of equal ones), 30
/// ternary steps within the samples before and after it (clamped to the first and last sample).
/// None without samples.
std::optional<Date> highestPoint(std::span<const Sample> samples, Elevation elevation) noexcept;

/// Seconds during which the elevation is at or above `threshold`, over every span the samples show:
/// each change of side is refined as firstCrossing refines it; a span still open at the end runs to
/// the last sample. 0 without samples.
double timeAbove(std::span<const Sample> samples, double threshold, Elevation elevation) noexcept;

/// timeAbove together with the first crossing in each direction, as firstCrossing finds them: the
/// same values for the price of one pass, since both refine the same pairs the same way.
struct Crossings {
    double timeAbove;
    std::optional<Date> firstRising;
    std::optional<Date> firstFalling;
};
Crossings crossings(std::span<const Sample> samples, double threshold, Elevation elevation) noexcept;

/// The interval from `from` to `to`; none when either is none or `to` is not strictly later.
std::optional<DateInterval> interval(std::optional<Date> from, std::optional<Date> to) noexcept;

/// The sun's times for the local day of `calendar` that holds `on` (any instant of it), at the place.
SunDay sun(Date on, double latitude, double longitude, DayCalendar& calendar);

/// The moon's geocentric ecliptic place.
struct MoonPosition {
    double longitude;  ///< degrees, 0 to 360
    double latitude;   ///< degrees
    double distance;   ///< Earth radii
};

/// The moon's place for the day count `day` (days since 1999-12-31 00:00 UTC).
MoonPosition moonPosition(double day) noexcept;

/// The moon's elevation in degrees at the place and moment, corrected for parallax.
double moonElevation(double latitude, double longitude, Date at) noexcept;

/// The moon's lit fraction and its elongation from the sun.
struct MoonIllumination {
    double fraction;    ///< 0 to 1
    double elongation;  ///< the moon's ecliptic longitude minus the sun's, degrees, 0 to 360
};

/// The lit fraction and elongation at `at`, with the sun's longitude of SolarPosition.
MoonIllumination moonIllumination(Date at) noexcept;

/// The moon's rise and set for the local day of `calendar` that holds `on`, at the place, and its
/// illumination and phase at the middle of that day.
MoonDay moon(Date on, double latitude, double longitude, DayCalendar& calendar);

}  // namespace Astronomy

}  // namespace varnel
