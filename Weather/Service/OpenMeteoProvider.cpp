/*
 * Builds Open-Meteo forecast requests for one or several places and turns the answer into one
 * WeatherReport per place. makeRequest joins the coordinates into comma-separated lists and asks
 * for the hourlyKeys series in Unix seconds. decode reads one object or an array of them, matched
 * to the places in order. makeReport sorts the hours (makeHours), blends the two hours around now
 * into current conditions (makeCurrent), keeps future hours as hourly entries and steps, and
 * groups all hours into local days (makeDays). OpenMeteoServerProvider sends the same request to a
 * VarnelServer host and relabels the reports.
 */
#include "Weather/Service/OpenMeteoProvider.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include "Foundation/DayCalendar.h"
#include "Foundation/SystemTimeZones.h"
#include "Weather/Astronomy/Meteorology.h"
#include "Weather/Astronomy/SolarPosition.h"
#include "Weather/Service/CoordinateText.h"
#include "Weather/Service/VarnelServer.h"
#include "Weather/Texts/DailySummarySentences.h"
#include "Weather/WeatherNumber.h"

namespace varnel {

namespace {

using Json = nlohmann::json;

// Positions in hourlyKeys: readHourly stores each key's array at its index there and valueAt reads
// it back through this enum, so both orders must agree.
enum Key : std::size_t {
    temperature,
    weatherCode,
    precipitationProbability,
    precipitation,
    windSpeed,
    windGust,
    windDirection,
    cloudCover,
    uvIndex,
    humidity,
};

constexpr std::string_view forecastPath = "/v1/forecast";
constexpr std::chrono::milliseconds requestTimeout{60000};
/// Hours further than this from the present moment are dropped.
constexpr double hourWindow = 2592000;
/// The sun's elevation, in degrees, above which an instant counts as daylight.
constexpr double daylightElevation = -0.833;
/// A day after today gets its steps for its summary only when it has more than this many.
constexpr std::size_t fewestSummaryStepsOfLaterDay = 12;

// Unix seconds as a double; the fraction is kept down to Date's tick.
Date dateOf(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

/// Whether an hour's step is still to come or under way at `now`.
bool isFuture(const ForecastStep& step, Date now) { return step.start + std::chrono::seconds(3600) > now; }

double secondsOf(Date date) { return secondsSinceEpoch(date); }

// Daylight when the solar elevation at `at`, for the place's coordinates, exceeds
// daylightElevation.
bool isDaylight(const WeatherLocation& location, Date at) {
    return SolarPosition::elevation(location.latitude(), location.longitude(), at) > daylightElevation;
}

/// An array of numbers and nulls; none when it is anything else.
std::optional<std::vector<std::optional<double>>> readValues(const Json& value) {
    // One element of any other type, such as a string, fails the whole array and with it the
    // response.
    if (!value.is_array()) return std::nullopt;
    std::vector<std::optional<double>> values;
    values.reserve(value.size());
    for (const Json& element : value) {
        if (element.is_number())
            values.push_back(element.get<double>());
        else if (element.is_null())
            values.push_back(std::nullopt);
        else
            return std::nullopt;
    }
    return values;
}

// A "time" array of numbers is required. Each hourlyKeys member may be missing or null and is then
// left unread, but when present it must be an array of numbers and nulls. Its length may differ
// from "time", since valueAt treats positions past its end as absent.
std::optional<OpenMeteoProvider::Hourly> readHourly(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    OpenMeteoProvider::Hourly hourly;
    const auto time = value.find("time");
    if (time == value.end() || !time->is_array()) return std::nullopt;
    hourly.time.reserve(time->size());
    for (const Json& element : *time) {
        if (!element.is_number()) return std::nullopt;
        hourly.time.push_back(element.get<double>());
    }
    for (std::size_t key = 0; key < OpenMeteoProvider::hourlyKeys.size(); ++key) {
        const auto member = value.find(OpenMeteoProvider::hourlyKeys[key]);
        if (member == value.end() || member->is_null()) continue;
        hourly.values[key] = readValues(*member);
        if (!hourly.values[key]) return std::nullopt;
    }
    return hourly;
}

// "timezone" and "hourly" are optional here; makeReport still fails without "hourly".
std::optional<OpenMeteoProvider::Response> readResponse(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    OpenMeteoProvider::Response response;
    if (const auto zone = value.find("timezone"); zone != value.end() && !zone->is_null()) {
        if (!zone->is_string()) return std::nullopt;
        response.timezone = zone->get<std::string>();
    }
    if (const auto hourly = value.find("hourly"); hourly != value.end() && !hourly->is_null()) {
        response.hourly = readHourly(*hourly);
        if (!response.hourly) return std::nullopt;
    }
    return response;
}

/// Element `index` of the values of `key`, when present and finite.
std::optional<double> valueAt(const OpenMeteoProvider::Hourly& hourly, Key key, std::size_t index) {
    const auto& values = hourly.values[key];
    if (!values || index >= values->size()) return std::nullopt;
    const std::optional<double> value = (*values)[index];
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Open-Meteo sends percentages; 85 becomes 0.85.
std::optional<double> percentFraction(std::optional<double> percent) {
    if (!percent) return std::nullopt;
    return *percent / 100;
}

/// The kept hours, sorted by start (stable).
std::vector<OpenMeteoProvider::Hour> makeHours(const OpenMeteoProvider::Hourly& hourly, Date now) {
    const double present = secondsOf(now);
    std::vector<OpenMeteoProvider::Hour> hours;
    hours.reserve(hourly.time.size());
    for (std::size_t i = 0; i < hourly.time.size(); ++i) {
        const double start = hourly.time[i];
        const std::optional<double> degrees = valueAt(hourly, temperature, i);
        // An hour without a temperature is dropped entirely, so every kept hour has one; so is an
        // hour more than hourWindow (30 days) before or after now.
        if (!degrees || !std::isfinite(start) || std::abs(start - present) > hourWindow) continue;
        const std::optional<double> codeValue = valueAt(hourly, weatherCode, i);
        OpenMeteoProvider::Hour hour;
        hour.code = WeatherNumber::code(codeValue);
        ForecastStep& step = hour.step;
        step.start = dateOf(start);
        step.hours = 1;
        step.condition = OpenMeteoProvider::condition(hour.code);
        step.temperature = degrees;
        step.precipitationProbability = percentFraction(valueAt(hourly, precipitationProbability, i));
        step.precipitationAmount = valueAt(hourly, precipitation, i);
        step.windSpeed = valueAt(hourly, windSpeed, i);
        step.windGust = valueAt(hourly, windGust, i);
        step.windDirection = valueAt(hourly, windDirection, i);
        step.cloudCover = percentFraction(valueAt(hourly, cloudCover, i));
        step.uvIndex = valueAt(hourly, uvIndex, i);
        step.humidity = percentFraction(valueAt(hourly, humidity, i));
        hours.push_back(std::move(hour));
    }
    // Stable, so hours with the same start keep the answer's order.
    std::ranges::stable_sort(hours, {}, [](const OpenMeteoProvider::Hour& hour) { return hour.step.start; });
    return hours;
}

// Linear blend for f in [0, 1]: current 10, next 14 and f 0.25 give 11. A missing side falls back
// to the other, so a value known only at the next hour is used unblended.
std::optional<double> interpolated(std::optional<double> current, std::optional<double> next, double f) {
    if (!current) return next;
    if (next) return *current + f * (*next - *current);
    return current;
}

std::expected<CurrentConditions, WeatherError> makeCurrent(std::span<const OpenMeteoProvider::Hour> hours,
                                                           const WeatherLocation& location, Date now) {
    if (hours.empty()) return std::unexpected(WeatherError::invalidResponse());
    // The hours are sorted, so this ends on the last hour starting at or before now; when every
    // hour starts after now it stays 0, the first.
    std::size_t currentIndex = 0;
    for (std::size_t i = 0; i < hours.size(); ++i)
        if (hours[i].step.start <= now) currentIndex = i;
    const ForecastStep& current = hours[currentIndex].step;
    const ForecastStep* next = nullptr;
    // Only an hour exactly 3600 s later counts as next; after a gap, the current hour's values are
    // used without blending.
    if (currentIndex + 1 < hours.size() &&
        hours[currentIndex + 1].step.start - current.start == std::chrono::seconds(3600))
        next = &hours[currentIndex + 1].step;
    double f = 0;
    // The part of the hour gone: now at 12:45 with current at 12:00 gives 0.75. The clamp gives 0
    // when the current hour starts after now.
    if (next) f = std::clamp(seconds(now - current.start) / 3600, 0.0, 1.0);
    const auto value = [&](std::optional<double> ForecastStep::*field) {
        return interpolated(current.*field, next ? next->*field : std::nullopt, f);
    };

    CurrentConditions conditions;
    const std::optional<double> degrees = value(&ForecastStep::temperature);
    if (!degrees || !std::isfinite(*degrees)) return std::unexpected(WeatherError::invalidResponse());
    conditions.temperature = *degrees;
    conditions.humidity = value(&ForecastStep::humidity);
    conditions.windSpeed = value(&ForecastStep::windSpeed);
    conditions.windGust = value(&ForecastStep::windGust);
    conditions.uvIndex = value(&ForecastStep::uvIndex);
    conditions.cloudCover = value(&ForecastStep::cloudCover);
    // Directions are angles and are not blended (350° and 10° would average to 180°); the nearer
    // hour's is taken, so f 0.75 takes next's, with current's used when that one has none.
    const ForecastStep& representative = (next && f >= 0.5) ? *next : current;
    conditions.windDirection =
        representative.windDirection ? representative.windDirection : current.windDirection;
    conditions.condition = current.condition;
    using Quarter = std::chrono::duration<std::int64_t, std::ratio<900>>;
    const Date quarterStart{
        std::chrono::duration_cast<Date::duration>(std::chrono::floor<Quarter>(now.time_since_epoch()))};
    conditions.time = std::max(current.start, quarterStart);
    conditions.isDaylight = isDaylight(location, now);
    if (conditions.humidity) conditions.dewPoint = Meteorology::dewPoint(*degrees, *conditions.humidity);
    std::optional<double> apparent;
    // Steadman's formula needs both humidity and wind speed; otherwise apparentTemperature
    // receives whichever of them exists.
    if (conditions.humidity && conditions.windSpeed)
        apparent =
            Meteorology::steadmanApparentTemperature(*degrees, *conditions.humidity, *conditions.windSpeed);
    conditions.apparentTemperature =
        apparent ? *apparent
                 : Meteorology::apparentTemperature(*degrees, conditions.humidity, conditions.windSpeed);
    conditions.apparentTemperatureIsComputed = true;
    return conditions;
}

// Daylight is judged at the middle of the hour. value_or(0) never applies here: makeHours keeps
// only hours with a temperature.
HourlyForecast makeHourly(const ForecastStep& step, const WeatherLocation& location) {
    return step.hour(step.temperature.value_or(0),
                     isDaylight(location, step.start + std::chrono::seconds(1800)));
}

void keepLargest(std::optional<double>& largest, std::optional<double> value) {
    if (value && (!largest || *value > *largest)) largest = value;
}

// Groups every hour, past ones included, by the start of its local day in `calendar`, so today's
// high and low also cover its earlier hours; std::map visits the days in order, and days before
// today are dropped.
std::vector<DailyForecast> makeDays(std::span<const OpenMeteoProvider::Hour> hours, DayCalendar& calendar,
                                    Date now) {
    std::map<Date, std::vector<const OpenMeteoProvider::Hour*>> groups;
    for (const OpenMeteoProvider::Hour& hour : hours)
        groups[calendar.startOfDay(hour.step.start)].push_back(&hour);
    const Date todayStart = calendar.startOfDay(now);

    std::vector<DailyForecast> days;
    std::optional<double> previousHigh;
    for (const auto& [dayStart, group] : groups) {
        if (dayStart < todayStart) continue;
        DailyForecast day;
        bool hasTemperature = false;
        std::optional<std::int64_t> largestCode;
        std::vector<std::pair<double, double>> winds;
        for (const OpenMeteoProvider::Hour* hour : group) {
            const ForecastStep& step = hour->step;
            if (step.temperature) {
                day.high = hasTemperature ? std::max(day.high, *step.temperature) : *step.temperature;
                day.low = hasTemperature ? std::min(day.low, *step.temperature) : *step.temperature;
                hasTemperature = true;
            }
            // The day's condition comes from the largest code among its hours.
            if (hour->code && (!largestCode || *hour->code > *largestCode)) largestCode = hour->code;
            keepLargest(day.precipitationProbability, step.precipitationProbability);
            keepLargest(day.windSpeedMax, step.windSpeed);
            keepLargest(day.windGustMax, step.windGust);
            keepLargest(day.uvIndexMax, step.uvIndex);
            // Amounts are summed; a day with no amount at all stays absent rather than 0.
            if (step.precipitationAmount)
                day.precipitationAmount = day.precipitationAmount.value_or(0) + *step.precipitationAmount;
            if (step.windSpeed)
                winds.emplace_back(step.windDirection.value_or(std::nan("")), *step.windSpeed);
        }
        if (!hasTemperature) continue;
        day.condition = OpenMeteoProvider::condition(largestCode);
        day.windDirection = Meteorology::dominantDirection(winds, 0);
        day.date = dayStart;
        day.summaryIsGenerated = true;

        // The future steps of this local day: the group's hours still to come.
        std::vector<ForecastStep> daySteps;
        for (const OpenMeteoProvider::Hour* hour : group)
            if (isFuture(hour->step, now)) daySteps.push_back(hour->step);
        // Today keeps whatever future steps it has; a later day passes them only when it reaches
        // fewestSummaryStepsOfLaterDay, and otherwise passes an empty list.
        if (dayStart != todayStart && daySteps.size() < fewestSummaryStepsOfLaterDay) daySteps.clear();
        day.summary = DailySummary::phrase(day, daySteps, calendar, previousHigh);
        // The high of the last day kept goes to the next day's summary.
        previousHigh = day.high;
        days.push_back(std::move(day));
    }
    return days;
}

// Comma-separated, in place order, so the i-th entries of every list belong to the same place.
std::string joined(const std::vector<std::string>& texts) {
    std::string result;
    for (const std::string& text : texts) {
        if (!result.empty()) result += ',';
        result += text;
    }
    return result;
}

}  // namespace

const WeatherProviderInfo& OpenMeteoProvider::info() const {
    return varnel::info(WeatherProviderID::openMeteo);
}

// Codes not listed here, and no code at all, give unknown.
WeatherCondition OpenMeteoProvider::condition(std::optional<std::int64_t> code) noexcept {
    if (!code) return WeatherCondition::unknown;
    switch (*code) {
        case 0:
            return WeatherCondition::clear;
        case 1:
            return WeatherCondition::mostlyClear;
        case 2:
            return WeatherCondition::partlyCloudy;
        case 3:
            return WeatherCondition::cloudy;
        case 45:
        case 48:
            return WeatherCondition::fog;
        case 51:
        case 53:
        case 55:
            return WeatherCondition::drizzle;
        case 56:
        case 57:
        case 66:
        case 67:
            return WeatherCondition::freezingRain;
        case 61:
            return WeatherCondition::lightRain;
        case 63:
            return WeatherCondition::rain;
        case 65:
            return WeatherCondition::heavyRain;
        case 71:
            return WeatherCondition::lightSnow;
        case 73:
        case 77:
            return WeatherCondition::snow;
        case 75:
            return WeatherCondition::heavySnow;
        case 80:
        case 81:
        case 82:
            return WeatherCondition::showers;
        case 85:
        case 86:
            return WeatherCondition::snowShowers;
        case 95:
            return WeatherCondition::thunderstorm;
        case 96:
        case 99:
            return WeatherCondition::hail;
        default:
            return WeatherCondition::unknown;
    }
}

std::expected<WeatherRequest, WeatherError> OpenMeteoProvider::makeRequest(
    std::span<const WeatherLocation> locations, const std::string& host, int decimals, std::int64_t lowest,
    std::int64_t highest) {
    std::vector<std::string> latitudes, longitudes, elevations;
    // Open-Meteo pairs the i-th entries of the lists, so elevations are sent only when every place
    // has a whole altitude within [lowest, highest]; one gap would shift the rest, so the whole
    // list is then left out.
    bool everyElevation = true;
    for (const WeatherLocation& location : locations) {
        latitudes.push_back(coordinateText(location.latitude(), decimals));
        longitudes.push_back(coordinateText(location.longitude(), decimals));
        const std::optional<std::int64_t> elevation = WeatherNumber::integer(location.altitude());
        if (elevation && *elevation >= lowest && *elevation <= highest)
            elevations.push_back(std::to_string(*elevation));
        else
            everyElevation = false;
    }
    std::string hourly;
    for (const std::string_view key : hourlyKeys) {
        if (!hourly.empty()) hourly += ',';
        hourly += key;
    }
    // Unix time makes "time" numeric, as readHourly requires; "auto" asks for each place's own
    // zone, read back as "timezone"; wind speeds come in m/s.
    std::vector<QueryItem> items{{"latitude", joined(latitudes)},
                                 {"longitude", joined(longitudes)},
                                 {"hourly", hourly},
                                 {"timezone", "auto"},
                                 {"forecast_days", "7"},
                                 {"wind_speed_unit", "ms"},
                                 {"timeformat", "unixtime"}};
    if (everyElevation) items.push_back({"elevation", joined(elevations)});
    const std::optional<std::string> url =
        makeRequestURL("https://" + host + std::string(forecastPath), items);
    // A URL that cannot be built is reported as invalidResponse.
    if (!url) return std::unexpected(WeatherError::invalidResponse());
    WeatherRequest request;
    request.url = *url;
    request.timeout = requestTimeout;
    return request;
}

std::expected<WeatherRequest, WeatherError> OpenMeteoProvider::makeRequest(
    std::span<const WeatherLocation> locations, const std::optional<CacheValidators>&) const {
    if (locations.empty() || locations.size() > static_cast<std::size_t>(info().maximumLocationsPerRequest))
        return std::unexpected(WeatherError::invalidResponse());
    // The bounds cover the whole int64 range, so any whole altitude is sent.
    const auto anyElevation = std::numeric_limits<std::int64_t>::max();
    return makeRequest(locations, info().host, 4, -anyElevation, anyElevation);
}

std::expected<std::vector<OpenMeteoProvider::Response>, WeatherError> OpenMeteoProvider::readResponses(
    std::span<const std::uint8_t> body) {
    const auto text = std::string_view(reinterpret_cast<const char*>(body.data()), body.size());
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    // A top-level array is read as one response per element; anything else is read as a single
    // response.
    const bool isArray = first != std::string_view::npos && text[first] == '[';
    // allow_exceptions is false: bad JSON gives a discarded value instead of throwing.
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::unexpected(WeatherError::invalidResponse());
    std::vector<Response> responses;
    if (!isArray) {
        std::optional<Response> response = readResponse(value);
        if (!response) return std::unexpected(WeatherError::invalidResponse());
        responses.push_back(std::move(*response));
        return responses;
    }
    // An empty array gives no responses, which decode rejects unless no places were asked for.
    responses.reserve(value.size());
    for (const Json& element : value) {
        std::optional<Response> response = readResponse(element);
        if (!response) return std::unexpected(WeatherError::invalidResponse());
        responses.push_back(std::move(*response));
    }
    return responses;
}

std::expected<WeatherReport, WeatherError> OpenMeteoProvider::makeReport(const Response& response,
                                                                         const WeatherLocation& location,
                                                                         Date now) {
    if (!response.hourly) return std::unexpected(WeatherError::invalidResponse());
    // The order of calls matters: makeCurrent and makeDays need the hours sorted and every hour
    // carrying a temperature, as makeHours leaves them.
    const std::vector<Hour> hours = makeHours(*response.hourly, now);
    std::expected<CurrentConditions, WeatherError> current = makeCurrent(hours, location, now);
    if (!current) return std::unexpected(current.error());

    std::vector<ForecastStep> futureSteps;
    for (const Hour& hour : hours)
        if (isFuture(hour.step, now)) futureSteps.push_back(hour.step);

    WeatherReport report;
    report.locationID = location.id;
    report.provider = WeatherProviderID::openMeteo;
    report.fetchedAt = now;
    report.validUntil = now + varnel::info(WeatherProviderID::openMeteo).minimumInterval;
    report.current = *current;
    // The first hourCount hours that are still to come or under way.
    for (std::size_t i = 0; i < futureSteps.size() && i < WeatherReport::hourCount; ++i)
        report.hourly.push_back(makeHourly(futureSteps[i], location));

    const SystemTimeZones& zones = SystemTimeZones::shared();
    std::shared_ptr<const icu::TimeZone> zone;
    // An unknown zone name gives no zone, and the place's own zone is used instead.
    if (response.timezone) zone = zones.zone(*response.timezone);
    if (!zone) zone = location.timeZone(zones);
    DayCalendar calendar(*zone);
    // All hours go in, not only future ones; days beyond dayCount are cut off next.
    report.daily = makeDays(hours, calendar, now);
    if (report.daily.size() > WeatherReport::dayCount) report.daily.resize(WeatherReport::dayCount);
    report.steps = std::move(futureSteps);
    return report;
}

std::expected<std::vector<WeatherReport>, WeatherError> OpenMeteoProvider::decode(
    std::span<const std::uint8_t> body, std::span<const WeatherLocation> locations, Date now) const {
    std::expected<std::vector<Response>, WeatherError> responses = readResponses(body);
    if (!responses) return std::unexpected(responses.error());
    // One response per place, in order; a count mismatch fails every place.
    if (responses->size() != locations.size()) return std::unexpected(WeatherError::invalidResponse());
    std::vector<WeatherReport> reports;
    reports.reserve(locations.size());
    for (std::size_t i = 0; i < locations.size(); ++i) {
        std::expected<WeatherReport, WeatherError> report = makeReport((*responses)[i], locations[i], now);
        // One place that fails makes the whole decode fail.
        if (!report) return std::unexpected(report.error());
        reports.push_back(std::move(*report));
    }
    return reports;
}

const WeatherProviderInfo& OpenMeteoServerProvider::info() const {
    return varnel::info(WeatherProviderID::openMeteoServer);
}

std::expected<WeatherRequest, WeatherError> OpenMeteoServerProvider::makeRequest(
    std::span<const WeatherLocation> locations, const std::optional<CacheValidators>&) const {
    if (locations.empty() || locations.size() > static_cast<std::size_t>(info().maximumLocationsPerRequest))
        return std::unexpected(WeatherError::invalidResponse());
    // Nothing is sent without a server, or when VarnelServer gives no host for it.
    const std::optional<std::string> host = server ? VarnelServer::host(*server) : std::nullopt;
    if (!host) return std::unexpected(WeatherError::disallowedDestination());
    // Coordinates go at 2 decimals, and elevations only within -500 to 9000.
    return OpenMeteoProvider::makeRequest(locations, *host, 2, -500, 9000);
}

std::expected<std::vector<WeatherReport>, WeatherError> OpenMeteoServerProvider::decode(
    std::span<const std::uint8_t> body, std::span<const WeatherLocation> locations, Date now) const {
    std::expected<std::vector<WeatherReport>, WeatherError> reports =
        OpenMeteoProvider::decode(body, locations, now);
    if (!reports) return reports;
    for (WeatherReport& report : *reports) {
        report.provider = WeatherProviderID::openMeteoServer;
        // The server provider's own minimum interval replaces the one makeReport used.
        report.validUntil = now + info().minimumInterval;
    }
    return reports;
}

}  // namespace varnel
