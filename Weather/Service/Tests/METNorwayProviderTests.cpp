/*
 * Checks how METNorwayProvider builds a request for a single place, maps symbol codes to
 * conditions and decodes JSON answers into a WeatherReport, and how METNorwayResponse orders
 * entries and reads instants. Answers come either from fixture files under VARNEL_FIXTURES or from
 * text built by three helpers: entry writes one timeseries element, period writes a next_1_hours
 * or next_6_hours object, and body wraps the entries in a Feature. decodeOne decodes for one place
 * and expects exactly one report back. Most times come from utc(), which builds days of June 2024
 * in UTC.
 */
#include "Weather/Service/METNorwayProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include "Foundation/SystemTimeZones.h"
#include "Weather/Astronomy/Meteorology.h"
#include "Weather/Astronomy/SolarPosition.h"
#include "Weather/Service/CoordinateText.h"
#include "Weather/Service/METNorwayResponse.h"
#include "Weather/Service/ServiceContact.h"
#include "Weather/Texts/DailySummaryDays.h"

namespace varnel {
namespace met_norway_provider_tests {

using namespace std::chrono;
using C = WeatherCondition;

const std::filesystem::path fixtures = VARNEL_FIXTURES;

// Copies the characters byte for byte, so the text is not changed in any way.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// If the file cannot be opened, the iterators meet at once and the result is empty.
std::vector<std::uint8_t> fixture(const char* name) {
    std::ifstream file(fixtures / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

WeatherLocation oslo(std::string zone = "Europe/Oslo") {
    // The fixed id gives every call an equal locationID, so reports decoded in separate calls can
    // be compared whole.
    return WeatherLocation(*UUID::fromString("6E1C5B2A-0000-4000-8000-0000000000AA"), "Oslo", "",
                           std::nullopt, 59.91386, 10.75, 23.6, std::move(zone),
                           WeatherLocation::Origin::city);
}

// For example, utc(21, 12, 20) is 12:20 UTC on 21 June 2024.
Date utc(int day, int hour, int minute = 0) {
    return Date(sys_days{2024y / June / day}) + hours(hour) + minutes(minute);
}

/// A body of entries written as JSON objects.
std::vector<std::uint8_t> body(const std::vector<std::string>& entries) {
    // Adds a comma before every entry but the first. For example, body({"1"}) gives
    // {"type":"Feature","properties":{"timeseries":[1]}}.
    std::string text = R"({"type":"Feature","properties":{"timeseries":[)";
    for (std::size_t index = 0; index < entries.size(); ++index)
        text += (index ? "," : "") + entries[index];
    return bytes(text + "]}}");
}

/// One entry at `time` with `instant` details and the optional periods (JSON text of each, or "").
std::string entry(const std::string& time, const std::string& instant, const std::string& nextHour = "",
                  const std::string& nextSix = "") {
    // The periods become siblings of "instant" inside "data". An empty string leaves the key out,
    // while the text "null" writes a JSON null.
    std::string text = R"({"time":")" + time + R"(","data":{"instant":{"details":)" + instant + "}";
    if (!nextHour.empty()) text += R"(,"next_1_hours":)" + nextHour;
    if (!nextSix.empty()) text += R"(,"next_6_hours":)" + nextSix;
    return text + "}}";
}

std::string period(const std::string& code, double amount = 0) {
    // std::to_string writes six decimals, so 0.3 becomes 0.300000.
    return R"({"summary":{"symbol_code":")" + code + R"("},"details":{"precipitation_amount":)" +
           std::to_string(amount) + "}}";
}

WeatherReport decodeOne(std::span<const std::uint8_t> answer, Date now,
                        const WeatherLocation& place = oslo()) {
    const auto reports = METNorwayProvider().decode(answer, std::span(&place, 1), now);
    EXPECT_TRUE(reports) << "decoding failed";
    // On failure it returns an empty report, so the caller's checks fail without reading a missing
    // value.
    if (!reports) return {};
    EXPECT_EQ(reports->size(), 1U);
    return reports->front();
}

TEST(METNorwayProvider, Request) {
    const METNorwayProvider provider;
    const WeatherLocation place = oslo();
    const WeatherLocation places[] = {place, place};
    // A request covers exactly one place, so both two places and none are refused.
    EXPECT_EQ(provider.makeRequest(std::span(places, 2), std::nullopt).error(),
              WeatherError::invalidResponse());
    EXPECT_EQ(provider.makeRequest({}, std::nullopt).error(), WeatherError::invalidResponse());

    const auto request = provider.makeRequest(std::span(&place, 1), std::nullopt);
    ASSERT_TRUE(request);
    const auto parts = splitURL(request->url);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "api.met.no");
    EXPECT_EQ(parts->path, "/weatherapi/locationforecast/2.0/complete");
    // A city's place keeps 2 decimals and an altitude in tens of metres; each is written as given.
    EXPECT_EQ(parts->query, (std::vector<QueryItem>{{"lat", "59.91"}, {"lon", "10.75"}, {"altitude", "20"}}));
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->timeout, 60s);
    EXPECT_EQ(request->header("User-Agent"), ServiceContact::userAgent(ServiceContact::appVersion()));
    // Without validators there are no conditional headers.
    EXPECT_FALSE(request->header("If-Modified-Since") || request->header("If-None-Match"));

    const WeatherLocation typed(UUID::random(), "Typed", "", std::nullopt, -33.86785, 151.20732, std::nullopt,
                                "Australia/Sydney", WeatherLocation::Origin::coordinates);
    // A place from typed coordinates keeps 4 decimals. With no altitude given, the altitude item
    // is left out.
    const auto plain = provider.makeRequest(std::span(&typed, 1), CacheValidators{});
    ASSERT_TRUE(plain);
    const auto query = splitURL(plain->url)->query;
    ASSERT_EQ(query.size(), 2U);  // no altitude
    EXPECT_EQ(query[0].name, "lat");
    EXPECT_EQ(query[0].value, coordinateText(typed.latitude(), 4));
    EXPECT_EQ(query[1].value, coordinateText(typed.longitude(), 4));

    // Each validator turns into its own header only when it is present.
    const auto tagged = provider.makeRequest(std::span(&place, 1), CacheValidators{std::nullopt, "\"abc\""});
    EXPECT_EQ(tagged->header("If-None-Match"), "\"abc\"");
    EXPECT_FALSE(tagged->header("If-Modified-Since"));
    const auto both = provider.makeRequest(std::span(&place, 1),
                                           CacheValidators{"Fri, 21 Jun 2024 09:51:02 GMT", "\"abc\""});
    EXPECT_EQ(both->header("If-Modified-Since"), "Fri, 21 Jun 2024 09:51:02 GMT");
    EXPECT_EQ(both->header("If-None-Match"), "\"abc\"");
    // info() returns the shared table entry, so the check compares addresses.
    EXPECT_EQ(&provider.info(), &info(WeatherProviderID::metNorway));
}

// Every code of the service's published symbol list, with the condition the rules give it.
TEST(METNorwayProvider, SymbolCodes) {
    struct Row {
        const char* code;
        bool variants;  // listed only with the endings _day, _night and _polartwilight
        C condition;
    };
    const Row rows[] = {
        {"clearsky", true, C::clear},
        {"fair", true, C::mostlyClear},
        {"partlycloudy", true, C::partlyCloudy},
        {"cloudy", false, C::cloudy},
        {"fog", false, C::fog},
        {"lightrainshowers", true, C::showers},
        {"rainshowers", true, C::showers},
        {"heavyrainshowers", true, C::showers},
        {"lightrainshowersandthunder", true, C::thunderstorm},
        {"rainshowersandthunder", true, C::thunderstorm},
        {"heavyrainshowersandthunder", true, C::thunderstorm},
        {"lightsleetshowers", true, C::sleet},
        {"sleetshowers", true, C::sleet},
        {"heavysleetshowers", true, C::sleet},
        {"lightssleetshowersandthunder", true, C::thunderstorm},  // spelt so by the service
        {"sleetshowersandthunder", true, C::thunderstorm},
        {"heavysleetshowersandthunder", true, C::thunderstorm},
        {"lightsnowshowers", true, C::snowShowers},
        {"snowshowers", true, C::snowShowers},
        {"heavysnowshowers", true, C::snowShowers},
        {"lightssnowshowersandthunder", true, C::thunderstorm},  // spelt so by the service
        {"snowshowersandthunder", true, C::thunderstorm},
        {"heavysnowshowersandthunder", true, C::thunderstorm},
        {"lightrain", false, C::lightRain},
        {"rain", false, C::rain},
        {"heavyrain", false, C::heavyRain},
        {"lightrainandthunder", false, C::thunderstorm},
        {"rainandthunder", false, C::thunderstorm},
        {"heavyrainandthunder", false, C::thunderstorm},
        {"lightsleet", false, C::sleet},
        {"sleet", false, C::sleet},
        {"heavysleet", false, C::sleet},
        {"lightsleetandthunder", false, C::thunderstorm},
        {"sleetandthunder", false, C::thunderstorm},
        {"heavysleetandthunder", false, C::thunderstorm},
        {"lightsnow", false, C::lightSnow},
        {"snow", false, C::snow},
        {"heavysnow", false, C::heavySnow},
        {"lightsnowandthunder", false, C::thunderstorm},
        {"snowandthunder", false, C::thunderstorm},
        {"heavysnowandthunder", false, C::thunderstorm},
    };
    // 21 rows have variants and 20 do not, so 21 × 3 + 20 = 83 spellings.
    int codes = 0;
    for (const Row& row : rows) {
        std::vector<std::string> spelled;
        if (row.variants) {
            for (const char* ending : {"_day", "_night", "_polartwilight"})
                spelled.push_back(row.code + std::string(ending));
        } else {
            spelled.emplace_back(row.code);
        }
        for (const std::string& code : spelled) {
            EXPECT_EQ(METNorwayProvider::condition(code), row.condition) << code;
            ++codes;
        }
    }
    EXPECT_EQ(codes, 83);

    // Matching ignores letter case and accepts extra endings, as clearsky_night_day shows. A
    // missing or empty code, a bare ending or an unlisted word gives unknown.
    const std::pair<std::optional<std::string_view>, C> others[] = {
        {std::nullopt, C::unknown},     {"", C::unknown},        {"Cloudy", C::cloudy},
        {"FAIR_NIGHT", C::mostlyClear}, {"showers", C::unknown}, {"clearsky_night_day", C::clear},
        {"sunny", C::unknown},          {"_day", C::unknown},
    };
    for (const auto& [code, condition] : others)
        EXPECT_EQ(METNorwayProvider::condition(code), condition) << code.value_or("none");
}

TEST(METNorwayProvider, SmallAnswerGivesTheReportWorkedOutByHand) {
    const Date now = utc(21, 12, 20);
    const WeatherReport report = decodeOne(fixture("met-norway-small.json"), now);
    EXPECT_EQ(report.locationID, oslo().id);
    EXPECT_EQ(report.provider, WeatherProviderID::metNorway);
    EXPECT_EQ(report.fetchedAt, now);
    // A report stays valid for 1800 seconds, that is 30 minutes after it was fetched.
    EXPECT_EQ(report.validUntil, now + 1800s);

    // The 12:00 entry: its next hour's symbol says night although the sun is up.
    CurrentConditions current;
    current.time = utc(21, 12);
    current.condition = C::partlyCloudy;
    current.isDaylight = false;
    current.temperature = 18;
    // The answer gives the apparent temperature itself, so it is not marked as computed.
    current.apparentTemperature = 17.5;
    current.apparentTemperatureIsComputed = false;
    current.humidity = 0.85;
    // The expected dew point is worked out from the temperature and the humidity.
    current.dewPoint = Meteorology::dewPoint(18, 0.85);
    current.pressure = 1013;
    current.windSpeed = 3;
    current.windDirection = 200;
    current.uvIndex = 5.5;
    current.cloudCover = 0.5;
    EXPECT_EQ(report.current, current);

    // Steps from the current entry on: two hours, then six-hour steps (14:00 is followed four
    // hours later), the instant-only tail gives none.
    ASSERT_EQ(report.steps.size(), 5U);
    ForecastStep noon;
    noon.start = utc(21, 12);
    noon.hours = 1;
    noon.condition = C::partlyCloudy;
    noon.precipitationAmount = 0;
    noon.precipitationProbability = 0.1;
    noon.temperature = 18;
    noon.windSpeed = 3;
    noon.windDirection = 200;
    noon.cloudCover = 0.5;
    noon.uvIndex = 5.5;
    noon.humidity = 0.85;
    EXPECT_EQ(report.steps[0], noon);
    // Each tuple holds start, length in hours, condition, maximum temperature and precipitation
    // amount. One-hour steps have no maximum.
    const std::tuple<Date, int, C, std::optional<double>, std::optional<double>> shape[] = {
        {utc(21, 12), 1, C::partlyCloudy, std::nullopt, 0.0},
        {utc(21, 13), 1, C::showers, std::nullopt, 0.3},
        {utc(21, 14), 6, C::heavyRain, 17.0, 6.0},
        {utc(21, 18), 6, C::cloudy, 14.0, 0.0},
        {utc(22, 0), 6, C::mostlyClear, 12.0, 0.0},
    };
    for (std::size_t index = 0; index < 5; ++index) {
        const auto& [start, hours, condition, maximum, amount] = shape[index];
        EXPECT_EQ(report.steps[index].start, start) << index;
        EXPECT_EQ(report.steps[index].hours, hours) << index;
        EXPECT_EQ(report.steps[index].condition, condition) << index;
        EXPECT_EQ(report.steps[index].temperatureMax, maximum) << index;
        EXPECT_EQ(report.steps[index].precipitationAmount, amount) << index;
    }
    // Only six-hour periods carry probability and gust in this fixture: steps[2] has them and
    // steps[3] has no gust.
    EXPECT_EQ(report.steps[2].precipitationProbability, 0.9);
    EXPECT_EQ(report.steps[2].windGust, 8.5);
    EXPECT_EQ(report.steps[3].windGust, std::nullopt);

    ASSERT_EQ(report.hourly.size(), 2U);
    EXPECT_EQ(report.hourly[0].time, utc(21, 12));
    EXPECT_FALSE(report.hourly[0].isDaylight);  // "_night" decides
    EXPECT_EQ(report.hourly[0].humidity, 0.85);
    EXPECT_EQ(report.hourly[1].time, utc(21, 13));
    EXPECT_TRUE(report.hourly[1].isDaylight);
    EXPECT_EQ(report.hourly[1].condition, C::showers);
    EXPECT_EQ(report.hourly[1].temperature, 19);
    EXPECT_EQ(report.hourly[1].precipitationProbability, 0.45);
    EXPECT_EQ(report.hourly[1].windGust, 7);

    // The days come from the steps that have not ended: today only (tomorrow has six hours).
    const auto zone = SystemTimeZones::shared().zone("Europe/Oslo");
    // The days must equal DailySummary::days applied to the same steps in the Oslo zone at the
    // same time.
    EXPECT_EQ(report.daily, DailySummary::days(report.steps, *zone, now));
    ASSERT_EQ(report.daily.size(), 1U);
    // Oslo is two hours ahead of UTC in June, so its midnight falls at 22:00 UTC the day before.
    EXPECT_EQ(report.daily[0].date, utc(20, 22));  // midnight in Oslo
    EXPECT_EQ(report.daily[0].high, 19);
    EXPECT_EQ(report.daily[0].low, 11);
}

TEST(METNorwayProvider, OrderAndTheCurrentEntry) {
    const auto answer = fixture("met-norway-small.json");
    // read returns the entries sorted by time, so the first is the 10:00 entry.
    const auto inOrder = METNorwayResponse::read(answer);
    ASSERT_TRUE(inOrder);
    ASSERT_EQ(inOrder->size(), 8U);
    EXPECT_EQ(inOrder->front().time, utc(21, 10));
    EXPECT_FALSE(inOrder->back().nextHour || inOrder->back().nextSixHours);

    // The same entries shuffled give the same report.
    const std::string text(answer.begin(), answer.end());
    // Finds the opening bracket of the timeseries array.
    const auto start = text.find("[", text.find("\"timeseries\""));
    std::vector<std::string> entries;
    {
        // Tracks brace depth: the brace that takes the depth from 0 to 1 opens an entry, the brace
        // that brings it back to 0 closes it, and a ']' at depth 0 ends the array.
        std::size_t depth = 0, from = 0;
        for (std::size_t index = start + 1; index < text.size(); ++index) {
            if (text[index] == '{' && depth++ == 0) from = index;
            if (text[index] == '}' && --depth == 0) entries.push_back(text.substr(from, index - from + 1));
            if (text[index] == ']' && depth == 0) break;
        }
    }
    ASSERT_EQ(entries.size(), 8U);
    // A fixed seed keeps the shuffled order the same on every run.
    std::mt19937 random(5);
    std::ranges::shuffle(entries, random);
    const Date now = utc(21, 12, 20);
    // Decoding sorts the entries, so the shuffled body must give the same report.
    EXPECT_EQ(decodeOne(body(entries), now), decodeOne(answer, now));

    EXPECT_EQ(decodeOne(answer, utc(21, 9)).current.time, utc(21, 10));  // before the first: the first
    EXPECT_EQ(decodeOne(answer, utc(23, 0)).current.time, utc(22, 6));   // after the last: the last
    EXPECT_EQ(decodeOne(answer, utc(23, 0)).current.temperature, 12.5);
    // After the last entry there are no hours left to show.
    EXPECT_TRUE(decodeOne(answer, utc(23, 0)).hourly.empty());
}

TEST(METNorwayProvider, StepLengthsFollowTheSpacing) {
    const std::string details = R"({"air_temperature":10})";
    const auto answer = body({
        entry("2024-06-21T10:00:00Z", details, period("rain"), period("snow")),
        entry("2024-06-21T11:00:00Z", details, period("rain"), period("snow")),
        entry("2024-06-21T12:00:00Z", details, period("rain"), period("snow")),  // then 2 h: six hours
        entry("2024-06-21T14:00:00Z", details, period("rain")),                  // then 4 h, no six: none
        entry("2024-06-21T18:00:00Z", details, "", period("sleet")),
        entry("2024-06-22T00:00:00Z", details, period("rain"), period("fog")),  // last: six hours
    });
    // At 09:00, before every entry, the current entry is the 10:00 one. Its next-hour symbol gives
    // rain below.
    const WeatherReport report = decodeOne(answer, utc(21, 9));
    std::vector<std::pair<Date, int>> steps;
    for (const ForecastStep& step : report.steps)
        steps.emplace_back(step.start, step.hours);
    // A one-hour step is made only when the next entry comes one hour later. Otherwise the
    // six-hour period is used if there is one, and no step is made if there is none.
    EXPECT_EQ(steps,
              (std::vector<std::pair<Date, int>>{
                  {utc(21, 10), 1}, {utc(21, 11), 1}, {utc(21, 12), 6}, {utc(21, 18), 6}, {utc(22, 0), 6}}));
    // The hours come from the one-hour steps at 10:00 and 11:00.
    EXPECT_EQ(report.hourly.size(), 2U);  // six-hour steps never appear among the hours
    EXPECT_EQ(report.current.condition, C::rain);
}

TEST(METNorwayProvider, CurrentConditionsDetails) {
    struct Row {
        const char* details;
        const char* nextHour;
        std::optional<double> humidity, dewPoint, apparent;
        bool computed;
    };
    const double humidDew = *Meteorology::dewPoint(10, 0.85);
    // The rows cover four cases. With humidity only, the dew point is computed. A given dew point
    // of 7.5 is kept, and wind 6 feeds the apparent temperature. Nulls leave the fields absent,
    // and the apparent temperature uses temperature alone. A given apparent temperature of 4.5 is
    // taken as it is.
    const Row rows[] = {
        {R"({"air_temperature":10,"relative_humidity":85})", "", 0.85, humidDew,
         Meteorology::apparentTemperature(10, 0.85, std::nullopt), true},
        {R"({"air_temperature":10,"relative_humidity":85,"dew_point_temperature":7.5,"wind_speed":6})", "",
         0.85, 7.5, Meteorology::apparentTemperature(10, 0.85, 6.0), true},
        {R"({"air_temperature":10,"dew_point_temperature":null,"relative_humidity":null})", "", std::nullopt,
         std::nullopt, Meteorology::apparentTemperature(10, std::nullopt, std::nullopt), true},
        {R"({"air_temperature":10,"apparent_air_temperature":4.5})", "", std::nullopt, std::nullopt, 4.5,
         false},
    };
    for (const Row& row : rows) {
        const WeatherReport report =
            decodeOne(body({entry("2024-06-21T12:00:00Z", row.details, row.nextHour)}), utc(21, 12));
        EXPECT_EQ(report.current.humidity, row.humidity) << row.details;
        EXPECT_EQ(report.current.dewPoint, row.dewPoint) << row.details;
        EXPECT_EQ(report.current.apparentTemperature, row.apparent) << row.details;
        EXPECT_EQ(report.current.apparentTemperatureIsComputed, row.computed) << row.details;
        // Visibility is never filled from this answer.
        EXPECT_EQ(report.current.visibility, std::nullopt);
    }

    // Day and night: the symbol decides; without one, the sun's elevation at now.
    const std::string details = R"({"air_temperature":10})";
    // Builds a single 12:00 entry, with a next-hour period only when a code is given, and reads
    // whether it is daylight at now.
    const auto withSymbol = [&](const std::string& code, Date now) {
        return decodeOne(body({entry("2024-06-21T12:00:00Z", details, code.empty() ? "" : period(code))}),
                         now)
            .current.isDaylight;
    };
    EXPECT_FALSE(withSymbol("clearsky_night", utc(21, 12)));
    EXPECT_FALSE(withSymbol("clearsky_polartwilight", utc(21, 12)));
    // A _day symbol says daylight even at midnight, because the symbol outranks the sun.
    EXPECT_TRUE(withSymbol("clearsky_day", utc(22, 0)));
    const WeatherLocation place = oslo();
    // Without a symbol, daylight is the sun's verdict at now, not at the entry's time.
    for (const Date now : {utc(21, 12), utc(21, 23), utc(21, 1), utc(21, 19, 30)})
        EXPECT_EQ(withSymbol("", now), SolarPosition::isDaylight(place.latitude(), place.longitude(), now));
    // cloudy has no day or night ending, so it falls back to the sun as well.
    EXPECT_EQ(withSymbol("cloudy", utc(21, 23)),
              SolarPosition::isDaylight(place.latitude(), place.longitude(), utc(21, 23)));
}

TEST(METNorwayProvider, RealSizeAnswer) {
    const Date now = utc(21, 12, 20);
    const WeatherReport report = decodeOne(fixture("met-norway-full.json"), now);
    EXPECT_EQ(report.current.time, utc(21, 12));
    EXPECT_EQ(report.hourly.size(), WeatherReport::hourCount);
    EXPECT_EQ(report.hourly.front().time, utc(21, 12));
    // From 12:00 on the 21st to 11:00 on the 22nd is 24 hourly entries.
    EXPECT_EQ(report.hourly.back().time, utc(22, 11));
    // 58 hourly entries from noon (the last hourly one is followed six hours later) plus the six-hour
    // ones; the instant-only tail gives none.
    EXPECT_EQ(std::ranges::count(report.steps, 1, &ForecastStep::hours), 57);
    EXPECT_EQ(report.daily.size(), 7U);

    // A place whose zone is unknown gets its days in UTC.
    WeatherLocation nowhere(oslo().id, "Oslo", "", std::nullopt, 59.91, 10.75, std::nullopt, "Nowhere/Else",
                            WeatherLocation::Origin::coordinates);
    nowhere.timeZoneID = "Nowhere/Else";  // stored as assigned, unchecked
    const WeatherReport inUTC = decodeOne(fixture("met-norway-full.json"), now, nowhere);
    ASSERT_FALSE(inUTC.daily.empty());
    // In UTC the first day starts at 00:00 on 21 June.
    EXPECT_EQ(inUTC.daily.front().date, utc(21, 0));
}

TEST(METNorwayProvider, UnreadableAnswers) {
    const Date now = utc(21, 12);
    const std::string good = R"({"air_temperature":10})";
    const std::string valid = entry("2024-06-21T12:00:00Z", good);
    ASSERT_EQ(decodeOne(body({valid}), now).current.temperature, 10);
    // Every case must fail as a whole. A bad value in a later entry, fractional seconds, a missing
    // zone, a number beyond double range, bytes that are not UTF-8 under an unread key, and text
    // after the object all reject the full answer.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", bytes("")},
        {"cut off", bytes(R"({"properties":{"timeseries":[{"time":"2024-06-21T12:00:00Z","data":{"inst)")},
        {"not an object", bytes("[]")},
        {"no properties", bytes(R"({"type":"Feature"})")},
        {"no timeseries", bytes(R"({"properties":{"meta":{}}})")},
        {"null timeseries", bytes(R"({"properties":{"timeseries":null}})")},
        {"no entries", body({})},
        {"entry not an object", body({"1"})},
        {"no time", body({R"({"data":{"instant":{}}})"})},
        {"no data", body({R"({"time":"2024-06-21T12:00:00Z"})"})},
        {"no instant", body({R"({"time":"2024-06-21T12:00:00Z","data":{"next_1_hours":null}})"})},
        {"string for number", body({entry("2024-06-21T12:00:00Z", R"({"air_temperature":"10"})")})},
        {"string for a later number",
         body({entry("2024-06-21T12:00:00Z", good),
               entry("2024-06-21T13:00:00Z", R"({"air_temperature":10,"wind_speed":"3"})")})},
        {"number for symbol",
         body({entry("2024-06-21T12:00:00Z", good, R"({"summary":{"symbol_code":3}})")})},
        {"array for a period", body({entry("2024-06-21T12:00:00Z", good, "[]")})},
        {"fractional seconds", body({entry("2024-06-21T12:00:00.000Z", good)})},
        {"no zone", body({entry("2024-06-21T12:00:00", good)})},
        {"no current temperature", body({entry("2024-06-21T12:00:00Z", R"({"wind_speed":3})")})},
        {"null current temperature", body({entry("2024-06-21T12:00:00Z", R"({"air_temperature":null})")})},
        {"no current details", body({R"({"time":"2024-06-21T12:00:00Z","data":{"instant":{}}})"})},
        {"number out of range", body({entry("2024-06-21T12:00:00Z", R"({"air_temperature":1e400})")})},
        {"not UTF-8", bytes("{\"properties\":{\"x\":\"\xff\xfe\",\"timeseries\":[" + valid + "]}}")},
        {"trailing text", bytes(R"({"properties":{"timeseries":[)" + valid + "]}} x")},
    };
    const WeatherLocation place = oslo();
    for (const auto& [name, answer] : cases)
        EXPECT_EQ(METNorwayProvider().decode(answer, std::span(&place, 1), now).error(),
                  WeatherError::invalidResponse())
            << name;
    // An empty list of places is refused even when the body is good.
    EXPECT_EQ(METNorwayProvider().decode(body({entry("2024-06-21T12:00:00Z", good)}), {}, now).error(),
              WeatherError::invalidResponse());

    // Optional values missing or null give absent fields; unread keys of any type are passed over.
    const WeatherReport sparse = decodeOne(
        body(
            {entry(
                 "2024-06-21T12:00:00Z",
                 R"({"air_temperature":10,"wind_speed":null,"fog_area_fraction":"x","extra":{"a":[1,{"b":null}]}})",
                 R"({"summary":null,"details":{"precipitation_amount":null,"probability_of_thunder":true}})",
                 R"({"summary":{"symbol_code":null},"details":null})"),
             entry("2024-06-21T13:00:00+02:00", R"({"air_temperature":11})", "null", "null")}),
        now);
    EXPECT_EQ(sparse.current.windSpeed, std::nullopt);
    EXPECT_EQ(sparse.current.condition, C::unknown);
    EXPECT_EQ(sparse.steps.size(), 1U);  // the entry of 13:00+02:00, an hour earlier, has no period
    EXPECT_EQ(sparse.steps[0].condition, C::unknown);
    EXPECT_EQ(sparse.steps[0].precipitationAmount, std::nullopt);
    // No entry follows one hour later, so the six-hour period is used. Its null details and null
    // symbol leave the amount absent and the condition unknown.
    EXPECT_EQ(sparse.steps[0].hours, 6);
}

TEST(METNorwayResponse, StrictInstants) {
    // Offsets are subtracted: 14:30+02:00 is 12:30 UTC, and 09:00-03:00 is 12:00 UTC. Only whole
    // seconds with Z or a ±hh:mm offset below 24 hours pass, and real calendar dates are checked,
    // so 29 February is valid in 2024 but not in 2023. Years 1900 to 2200 are accepted.
    const std::pair<const char*, std::optional<Date>> cases[] = {
        {"2024-06-21T12:00:00Z", utc(21, 12)},
        {"2024-06-21T14:30:00+02:00", utc(21, 12, 30)},
        {"2024-06-21T09:00:00-03:00", utc(21, 12)},
        {"2024-02-29T00:00:00Z", Date(sys_days{2024y / February / 29})},
        {"2024-06-21T12:00:00.5Z", std::nullopt},
        {"2024-06-21T12:00:00", std::nullopt},
        {"2024-06-21 12:00:00Z", std::nullopt},
        {"2024-06-21t12:00:00Z", std::nullopt},
        {"2024-06-21T12:00:00z", std::nullopt},
        {"2024-06-21T12:00Z", std::nullopt},
        {"2024-06-21T12:00:00+0200", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-06-21T24:00:00Z", std::nullopt},
        {"2024-06-21T12:60:00Z", std::nullopt},
        {"2024-06-21T12:00:60Z", std::nullopt},
        {"2024-06-21T12:00:00+24:00", std::nullopt},
        {"+024-06-21T12:00:00Z", std::nullopt},
        {"2200-12-31T23:59:59+00:00", Date(sys_days{2201y / January / 1}) - 1s},
        {"1900-01-01T00:00:00Z", Date(sys_days{1900y / January / 1})},
        {"2201-01-01T00:00:00Z", std::nullopt},  // beyond what the clock type holds soon after
        {"9999-12-31T23:59:59Z", std::nullopt},
        {"1899-12-31T23:59:59Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(METNorwayResponse::instant(text), expected) << text;
}

}  // namespace met_norway_provider_tests
}  // namespace varnel
