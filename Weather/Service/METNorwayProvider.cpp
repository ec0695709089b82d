/*
 * Builds the request for a MET Norway forecast of one place and turns the response into a
 * WeatherReport. decode sorts the entries by time, picks the current entry, and makes each entry
 * into a one-hour or six-hour ForecastStep through stepOf. The hourly list, the daily summaries
 * and the kept steps are then all derived from that one list of steps. Symbol codes decide the
 * condition and, when they say so, day or night; otherwise the sun's position at the place
 * decides. Missing or non-finite values become none, and percentages become fractions.
 */
#include "Weather/Service/METNorwayProvider.h"

#include <algorithm>
#include <cmath>
#include <string>
#include "Foundation/SystemTimeZones.h"
#include "Weather/Astronomy/Meteorology.h"
#include "Weather/Astronomy/SolarPosition.h"
#include "Weather/Service/CoordinateText.h"
#include "Weather/Service/METNorwayResponse.h"
#include "Weather/Service/ServiceContact.h"
#include "Weather/Texts/DailySummaryDays.h"
#include "Weather/WeatherNumber.h"

namespace varnel {
namespace {

using namespace METNorwayResponse;
using IV = InstantValue;
using PV = PeriodValue;

// One hour as a duration, used both to test whether the next entry is an hour away and to find an
// hour's midpoint.
constexpr std::chrono::seconds hourLength{3600};

// NaN or infinite numbers from the service are treated as missing.
std::optional<double> finite(std::optional<double> value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// The service gives percentages and reports carry 0 to 1, so 85 becomes 0.85.
std::optional<double> fraction(std::optional<double> percent) {
    const auto value = finite(percent);
    return value ? std::optional<double>(*value / 100) : std::nullopt;
}

std::optional<double> instantValue(const Entry& entry, InstantValue value) {
    // An entry without instant details gives none for every instant value.
    return entry.details ? finite((*entry.details)[value]) : std::nullopt;
}

std::optional<std::string_view> symbolOf(const std::optional<Period>& period) {
    if (!period || !period->symbolCode) return std::nullopt;
    return std::string_view(*period->symbolCode);
}

/// Day or night as the symbol code says it; none when it says neither.
std::optional<bool> daylightOfSymbol(std::optional<std::string_view> code) {
    if (!code) return std::nullopt;
    if (code->ends_with("_day")) return true;
    // Polar twilight counts as not daylight.
    if (code->ends_with("_night") || code->ends_with("_polartwilight")) return false;
    return std::nullopt;
}

std::optional<ForecastStep> stepOf(const Entry& entry, const Entry* next) {
    const Period* period = nullptr;
    int hours = 0;
    // The one-hour period is used only when the next entry is at most an hour later. With entries
    // at 10:00 and 11:00, the 10:00 step spans one hour; with entries at 12:00 and 18:00, it falls
    // back to six hours. The last entry has no next, so it takes the six-hour period whenever that
    // period is present.
    if (next && next->time - entry.time <= hourLength && entry.nextHour) {
        period = &*entry.nextHour;
        hours = 1;
    } else if (entry.nextSixHours) {
        period = &*entry.nextSixHours;
        hours = 6;
    } else {
        // An entry with neither period gives no step and is left out by the caller.
        return std::nullopt;
    }
    ForecastStep step;
    step.start = entry.time;
    step.hours = hours;
    step.condition = METNorwayProvider::condition(symbolOf(*period));
    step.temperatureMax = finite((*period)[PV::airTemperatureMax]);
    step.temperatureMin = finite((*period)[PV::airTemperatureMin]);
    step.precipitationAmount = finite((*period)[PV::precipitationAmount]);
    step.precipitationProbability = fraction((*period)[PV::probabilityOfPrecipitation]);
    step.temperature = instantValue(entry, IV::airTemperature);
    step.windSpeed = instantValue(entry, IV::windSpeed);
    step.windGust = instantValue(entry, IV::windSpeedOfGust);
    step.windDirection = instantValue(entry, IV::windFromDirection);
    step.cloudCover = fraction(instantValue(entry, IV::cloudAreaFraction));
    step.uvIndex = instantValue(entry, IV::ultravioletIndexClearSky);
    step.humidity = fraction(instantValue(entry, IV::relativeHumidity));
    return step;
}

CurrentConditions currentOf(const Entry& entry, double temperature, const WeatherLocation& place, Date now) {
    CurrentConditions current;
    current.time = entry.time;
    auto symbol = symbolOf(entry.nextHour);
    // When there is no next-hour symbol, the six-hour symbol decides the condition and day or
    // night.
    if (!symbol) symbol = symbolOf(entry.nextSixHours);
    current.condition = METNorwayProvider::condition(symbol);
    // value_or evaluates its argument first, so the solar position is computed even when the
    // symbol already decides.
    current.isDaylight = daylightOfSymbol(symbol).value_or(
        SolarPosition::isDaylight(place.latitude(), place.longitude(), now));
    current.temperature = temperature;
    current.humidity = fraction(instantValue(entry, IV::relativeHumidity));
    current.windSpeed = instantValue(entry, IV::windSpeed);
    // The service's own apparent temperature is preferred. Otherwise it is computed from
    // temperature, humidity and wind, and the flag records that.
    if (const auto apparent = instantValue(entry, IV::apparentAirTemperature)) {
        current.apparentTemperature = apparent;
    } else {
        current.apparentTemperature =
            Meteorology::apparentTemperature(temperature, current.humidity, current.windSpeed);
        current.apparentTemperatureIsComputed = true;
    }
    current.dewPoint = instantValue(entry, IV::dewPointTemperature);
    // Dew point is derived only when the service omits it and the humidity fraction is known.
    if (!current.dewPoint && current.humidity)
        current.dewPoint = Meteorology::dewPoint(temperature, *current.humidity);
    current.pressure = instantValue(entry, IV::airPressureAtSeaLevel);
    current.windGust = instantValue(entry, IV::windSpeedOfGust);
    current.windDirection = instantValue(entry, IV::windFromDirection);
    current.uvIndex = instantValue(entry, IV::ultravioletIndexClearSky);
    current.cloudCover = fraction(instantValue(entry, IV::cloudAreaFraction));
    return current;
}

}  // namespace

const WeatherProviderInfo& METNorwayProvider::info() const {
    return varnel::info(WeatherProviderID::metNorway);
}

std::expected<WeatherRequest, WeatherError> METNorwayProvider::makeRequest(
    std::span<const WeatherLocation> locations, const std::optional<CacheValidators>& validators) const {
    // A request covers exactly one place; any other count fails before a URL is built.
    if (locations.size() != 1) return std::unexpected(WeatherError::invalidResponse());
    const WeatherLocation& place = locations.front();
    std::vector<QueryItem> items{{"lat", coordinateText(place.latitude(), 4)},
                                 {"lon", coordinateText(place.longitude(), 4)}};
    // Altitude is sent only when WeatherNumber::integer gives a value for it.
    if (const auto altitude = WeatherNumber::integer(place.altitude()))
        items.push_back({"altitude", std::to_string(*altitude)});
    auto url = makeRequestURL("https://" + info().host + std::string(path), items);
    if (!url) return std::unexpected(WeatherError::invalidResponse());
    WeatherRequest request;
    request.url = std::move(*url);
    request.timeout = timeout;
    request.headers.emplace_back("User-Agent", ServiceContact::userAgent(ServiceContact::appVersion()));
    // Stored validators make the request conditional, and each header is added only when its
    // validator is present.
    if (validators) {
        if (validators->lastModified)
            request.headers.emplace_back("If-Modified-Since", *validators->lastModified);
        if (validators->etag) request.headers.emplace_back("If-None-Match", *validators->etag);
    }
    return request;
}

std::expected<std::vector<WeatherReport>, WeatherError> METNorwayProvider::decode(
    std::span<const std::uint8_t> body, std::span<const WeatherLocation> locations, Date now) const {
    // Only the first location is read, which matches the one-place request.
    if (locations.empty()) return std::unexpected(WeatherError::invalidResponse());
    const WeatherLocation& place = locations.front();
    auto read = METNorwayResponse::read(body);
    if (!read || read->empty()) return std::unexpected(WeatherError::invalidResponse());
    std::vector<Entry>& entries = *read;
    // The binary searches below need entries sorted by time; a stable sort keeps entries with
    // equal times in their received order.
    std::ranges::stable_sort(entries, {}, &Entry::time);

    // The latest entry not after now, else the first.
    const auto after = std::ranges::upper_bound(entries, now, {}, &Entry::time);
    // With entries at 09:00, 10:00 and 11:00 and now at 10:30, upper_bound points at 11:00 and the
    // current entry is 10:00. With now at 08:00, the first entry is used.
    const Entry& currentEntry = after == entries.begin() ? entries.front() : *(after - 1);
    const auto temperature = instantValue(currentEntry, IV::airTemperature);
    // If the current entry has no air temperature, the whole decode fails.
    if (!temperature) return std::unexpected(WeatherError::invalidResponse());

    WeatherReport report;
    report.locationID = place.id;
    report.provider = WeatherProviderID::metNorway;
    report.fetchedAt = now;
    // Validity comes from the provider's minimum interval, not from the response's caching
    // headers.
    report.validUntil = now + info().minimumInterval;
    report.current = currentOf(currentEntry, *temperature, place, now);

    std::vector<ForecastStep> steps;
    steps.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Each step needs its successor to choose between the one-hour and six-hour period.
        const Entry* next = index + 1 < entries.size() ? &entries[index + 1] : nullptr;
        if (auto step = stepOf(entries[index], next)) steps.push_back(std::move(*step));
    }

    const Date from = currentEntry.time;
    for (const ForecastStep& step : steps) {
        if (report.hourly.size() == WeatherReport::hourCount) break;
        // The hourly list takes only one-hour steps that have a temperature, from the current
        // entry on, up to hourCount of them.
        if (step.hours != 1 || step.start < from || !step.temperature) continue;
        const auto entry = std::ranges::lower_bound(entries, step.start, {}, &Entry::time);
        // The step's entry is found again by its start time so that its next-hour symbol can
        // decide day or night.
        const bool isDaylight = daylightOfSymbol(symbolOf(entry->nextHour))
                                    .value_or(SolarPosition::isDaylight(place.latitude(), place.longitude(),
                                                                        step.start + hourLength / 2));
        HourlyForecast hour = step.hour(*step.temperature, isDaylight);
        report.hourly.push_back(std::move(hour));
    }

    const auto zone = SystemTimeZones::shared().zoneOrUTC(place.timeZoneID);
    // The daily summaries receive every step, the earlier ones included, because past steps are
    // removed only afterwards.
    report.daily = DailySummary::days(steps, *zone, now);
    // The report keeps only steps starting at or after the current entry's time.
    std::erase_if(steps, [from](const ForecastStep& step) { return step.start < from; });
    report.steps = std::move(steps);
    std::vector<WeatherReport> reports;
    reports.push_back(std::move(report));
    return reports;
}

WeatherCondition METNorwayProvider::condition(std::optional<std::string_view> symbolCode) {
    using C = WeatherCondition;
    // A missing or empty code maps to unknown.
    if (!symbolCode || symbolCode->empty()) return C::unknown;
    std::string code(*symbolCode);
    // Codes are matched in ASCII lower case, so "ClearSky_Day" reads as clearsky.
    std::ranges::transform(code, code.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The day or night suffix is cut, so one name covers all three variants.
    for (const std::string_view ending : {"_day", "_night", "_polartwilight"})
        if (code.ends_with(ending)) code.resize(code.size() - ending.size());
    const std::string_view text = code;
    // Thunder takes precedence over every other word: "heavyrainshowersandthunder" is a
    // thunderstorm.
    if (text.contains("thunder")) return C::thunderstorm;
    if (text == "clearsky") return C::clear;
    if (text == "fair") return C::mostlyClear;
    if (text == "partlycloudy") return C::partlyCloudy;
    if (text == "cloudy") return C::cloudy;
    if (text == "fog") return C::fog;
    // Intensity comes from the prefix and showers from the ending. "lightrainshowers" is showers,
    // "heavyrain" is heavyRain and "lightsnow" is lightSnow.
    const bool light = text.starts_with("light"), heavy = text.starts_with("heavy");
    const bool showers = text.ends_with("showers");
    // Sleet is tested before snow and rain, so any code naming sleet is sleet, whatever its prefix
    // or ending.
    if (text.contains("sleet")) return C::sleet;
    if (text.contains("snow"))
        return showers ? C::snowShowers : heavy ? C::heavySnow : light ? C::lightSnow : C::snow;
    if (text.contains("rain"))
        return showers ? C::showers : heavy ? C::heavyRain : light ? C::lightRain : C::rain;
    // Any code that matches none of the names above maps to unknown.
    return C::unknown;
}

}  // namespace varnel
