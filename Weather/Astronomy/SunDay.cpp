/*
 * Computes one day's solar events for a place. The sun's elevation is sampled once across the
 * local day window. Every crossing search, the highest point and the time above the horizon read
 * those same samples, refining through the same Elevation. The paired crossings are then combined
 * into twilights and the blue and golden hours. Equality is defined on only a subset of the
 * fields.
 */
#include "Weather/Astronomy/SunDay.h"

#include <algorithm>
#include "Weather/Astronomy/Astronomy.h"
#include "Weather/Astronomy/SolarPosition.h"

namespace varnel {

bool operator==(const SunDay& a, const SunDay& b) noexcept {
    return a.date == b.date && a.sunrise == b.sunrise && a.sunset == b.sunset && a.solarNoon == b.solarNoon &&
           a.civil == b.civil && a.dayLength == b.dayLength;
}

namespace Astronomy {

namespace {

// The upper limb on the horizon with standard refraction, for the sun's centre.
constexpr double sunHorizon = -0.833;
constexpr double civilDepression = -6;
constexpr double nauticalDepression = -12;
constexpr double astronomicalDepression = -18;
// The blue hour spans −6° to −4°, the golden hour −4° to 6°.
constexpr double blueToGolden = -4;
constexpr double goldenEnd = 6;

}  // namespace

SunDay sun(Date on, double latitude, double longitude, DayCalendar& calendar) {
    const DayWindow window = dayWindow(on, calendar);
    const Elevation elevation{SolarPosition::elevation, latitude, longitude};
    const std::vector<Sample> scan = samples(window.start, window.end, elevation);
    const auto rising = [&](double threshold) { return firstCrossing(scan, threshold, true, elevation); };
    const auto falling = [&](double threshold) { return firstCrossing(scan, threshold, false, elevation); };

    // The day length refines every crossing of the horizon, the sunrise and sunset among them.
    const Crossings horizonCrossings = crossings(scan, sunHorizon, elevation);
    SunDay day{.date = window.start, .dayLength = horizonCrossings.timeAbove};
    day.sunrise = horizonCrossings.firstRising;
    day.sunset = horizonCrossings.firstFalling;
    day.solarNoon = highestPoint(scan, elevation);
    day.civil = {rising(civilDepression), falling(civilDepression)};
    day.nautical = {rising(nauticalDepression), falling(nauticalDepression)};
    day.astronomical = {rising(astronomicalDepression), falling(astronomicalDepression)};
    // The −4° crossings are found once and shared, so each morning blue hour ends exactly where
    // the golden hour begins, and each evening golden hour ends where the blue hour begins.
    const std::optional<Date> morningGolden = rising(blueToGolden);
    const std::optional<Date> eveningBlue = falling(blueToGolden);
    // interval gives none when either end is missing or the end is not strictly after the start.
    // This covers days where a threshold is never crossed, or is crossed in the wrong order.
    day.morningBlueHour = interval(day.civil.dawn, morningGolden);
    day.morningGoldenHour = interval(morningGolden, rising(goldenEnd));
    day.eveningGoldenHour = interval(falling(goldenEnd), eveningBlue);
    day.eveningBlueHour = interval(eveningBlue, day.civil.dusk);
    // With neither crossing, the samples tell a polar day from a polar night. A dip below the
    // horizon shorter than one scan step is not seen here.
    if (!day.sunrise && !day.sunset) {
        day.polarDay = std::ranges::all_of(scan, [](const Sample& s) { return s.value > sunHorizon; });
    }
    return day;
}

}  // namespace Astronomy

}  // namespace varnel
