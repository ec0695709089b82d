// The plausibility gate between the forecast services and everything that shows or stores a
// forecast (validated, declared in WeatherReport.h).
#include <algorithm>
#include <chrono>
#include <cmath>
#include "Foundation/TextFolding.h"
#include "Weather/WeatherReport.h"

namespace varnel {

namespace {

using std::chrono::seconds;

// Accepted ranges, inclusive at both ends.
struct Range {
    double low;
    double high;

    bool contains(double value) const noexcept {
        return std::isfinite(value) && value >= low && value <= high;
    }
};

constexpr Range temperatureRange{-90, 60};
constexpr Range fractionRange{0, 1};
constexpr Range pressureRange{850, 1100};
constexpr Range speedRange{0, 120};
constexpr Range directionRange{0, 360};
constexpr Range uvRange{0, 20};
constexpr Range visibilityRange{0, 100'000};
constexpr Range amountRange{0, 500};

constexpr seconds currentReach{172'800};   // current conditions and coveredFrom: 48 h either way
constexpr seconds fetchedAtReach{300};     // fetchedAt: 300 s ahead
constexpr seconds windowBefore{172'800};   // hours, days and steps: 48 h back
constexpr seconds windowAfter{1'036'800};  // and 12 days ahead
constexpr seconds validityReach{10'800};   // validUntil: 3 h ahead
constexpr std::size_t hourCap = 48;
constexpr std::size_t dayCap = 10;
constexpr std::size_t stepCap = 200;
constexpr std::size_t summaryCharacters = 300;

// An optional value outside `range` becomes absent.
void clean(std::optional<double>& value, Range range) noexcept {
    if (value && !range.contains(*value)) value.reset();
}

bool within(Date instant, Date now, seconds before, seconds after) noexcept {
    return instant >= now - before && instant <= now + after;
}

// The list's elements that `keep` accepts, each cleaned by `clean`, sorted stably by `timeOf`,
// the later of equal times dropped and the first `cap` kept; in place, so that nothing is
// allocated unless the list arrives unsorted.
template <class Element, class Keep, class Clean, class TimeOf>
void cleanList(std::vector<Element>& list, std::size_t cap, Keep keep, Clean clean, TimeOf timeOf) {
    auto kept = list.begin();
    for (auto element = list.begin(); element != list.end(); ++element) {
        if (!keep(*element)) continue;
        clean(*element);
        if (kept != element) *kept = std::move(*element);
        ++kept;
    }
    list.erase(kept, list.end());
    const auto earlier = [&](const Element& a, const Element& b) { return timeOf(a) < timeOf(b); };
    if (!std::is_sorted(list.begin(), list.end(), earlier))
        std::stable_sort(list.begin(), list.end(), earlier);
    const auto same = [&](const Element& a, const Element& b) { return timeOf(a) == timeOf(b); };
    list.erase(std::unique(list.begin(), list.end(), same), list.end());
    if (list.size() > cap) list.erase(list.begin() + static_cast<std::ptrdiff_t>(cap), list.end());
}

void cleanCurrent(CurrentConditions& c) {
    clean(c.apparentTemperature, temperatureRange);
    clean(c.dewPoint, temperatureRange);
    clean(c.humidity, fractionRange);
    clean(c.pressure, pressureRange);
    clean(c.windSpeed, speedRange);
    clean(c.windGust, speedRange);
    clean(c.windDirection, directionRange);
    clean(c.uvIndex, uvRange);
    clean(c.visibility, visibilityRange);
    clean(c.cloudCover, fractionRange);
}

// The eight values that an hour and a step share, by the same ranges.
template <class HourOrStep>
void cleanShared(HourOrStep& x) {
    clean(x.precipitationProbability, fractionRange);
    clean(x.precipitationAmount, amountRange);
    clean(x.windSpeed, speedRange);
    clean(x.windGust, speedRange);
    clean(x.windDirection, directionRange);
    clean(x.cloudCover, fractionRange);
    clean(x.uvIndex, uvRange);
    clean(x.humidity, fractionRange);
}

void cleanDay(DailyForecast& d, Date now) {
    clean(d.precipitationProbability, fractionRange);
    clean(d.precipitationAmount, amountRange);
    clean(d.windSpeedMax, speedRange);
    clean(d.windGustMax, speedRange);
    clean(d.windDirection, directionRange);
    clean(d.uvIndexMax, uvRange);
    // A text of at most 300 bytes has at most 300 characters: only a longer one is counted.
    if (d.summary.size() > summaryCharacters && characterCount(d.summary) > summaryCharacters)
        d.summary = prefixCharacters(d.summary, summaryCharacters);
    if (d.coveredFrom && !within(*d.coveredFrom, now, currentReach, currentReach)) d.coveredFrom.reset();
    clean(d.pastHigh, temperatureRange);
    clean(d.pastLow, temperatureRange);
}

void cleanStep(ForecastStep& s) {
    clean(s.temperature, temperatureRange);
    clean(s.temperatureMax, temperatureRange);
    clean(s.temperatureMin, temperatureRange);
    cleanShared(s);
}

}  // namespace

std::optional<WeatherReport> validated(WeatherReport report, Date now) {
    if (!temperatureRange.contains(report.current.temperature) ||
        !within(report.current.time, now, currentReach, currentReach) ||
        report.fetchedAt > now + fetchedAtReach)
        return std::nullopt;

    report.validUntil = std::min(report.validUntil, now + validityReach);
    cleanCurrent(report.current);
    const auto inWindow = [now](Date instant) { return within(instant, now, windowBefore, windowAfter); };
    cleanList(
        report.hourly, hourCap,
        [&](const HourlyForecast& h) { return temperatureRange.contains(h.temperature) && inWindow(h.time); },
        cleanShared<HourlyForecast>, [](const HourlyForecast& h) { return h.time; });
    cleanList(
        report.daily, dayCap,
        [&](const DailyForecast& d) {
            return temperatureRange.contains(d.high) && temperatureRange.contains(d.low) && d.low <= d.high &&
                   inWindow(d.date);
        },
        [now](DailyForecast& d) { cleanDay(d, now); }, [](const DailyForecast& d) { return d.date; });
    cleanList(
        report.steps, stepCap,
        [&](const ForecastStep& s) { return inWindow(s.start) && s.hours >= 1 && s.hours <= 24; }, cleanStep,
        [](const ForecastStep& s) { return s.start; });
    return report;
}

}  // namespace varnel
