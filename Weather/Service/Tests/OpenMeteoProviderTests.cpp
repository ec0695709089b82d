/*
 * Tests how the Open-Meteo providers build requests and decode answers, without any network. Small
 * helpers build the expected query strings, the JSON bodies and the timestamps. Each test passes
 * places and bodies through OpenMeteoProvider (the direct route) or OpenMeteoServerProvider (the
 * server route). It then compares URLs, error kinds or the fields of the decoded WeatherReport.
 * Times are whole seconds counted from june15 and turned into Date by at(), so expected times
 * match to the tick.
 */
#include "Weather/Service/OpenMeteoProvider.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Weather/Service/Tests/Support/OpenMeteoAnswers.h"

namespace varnel {
namespace open_meteo_provider_tests {

using testing::openMeteoAnswer;
using testing::openMeteoObject;
using testing::openMeteoPlace;
using Json = nlohmann::ordered_json;

// 2026-06-15 00:00 UTC.
constexpr std::int64_t june15 = 1781481600;

// Turns a seconds count since the epoch into Date. duration_cast truncates toward zero at Date's
// tick, so the whole-second values used here convert exactly.
Date at(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

// decode takes raw bytes, so each test body is copied into a byte vector one char at a time. An
// empty view gives an empty vector.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// These are the hourly variables, in order, that both routes must request. A change to the
// provider's list must be made here too, or every URL comparison fails.
const std::string hourlyList =
    "temperature_2m,weather_code,precipitation_probability,precipitation,wind_speed_10m,wind_gusts_10m,"
    "wind_direction_10m,cloud_cover,uv_index,relative_humidity_2m";

// Builds the expected query that follows "?", with the per-place values already comma-joined.
// Passing nullptr for elevation means the request carries no elevation parameter at all.
std::string query(const std::string& latitudes, const std::string& longitudes, const char* elevation) {
    std::string text = "latitude=" + latitudes + "&longitude=" + longitudes + "&hourly=" + hourlyList +
                       "&timezone=auto&forecast_days=7&wind_speed_unit=ms&timeformat=unixtime";
    if (elevation) text += std::string("&elevation=") + elevation;
    return text;
}

TEST(OpenMeteoProvider, RequestsOfBothRoutes) {
    struct Case {
        const char* name;
        std::vector<WeatherLocation> places;
        std::string directQuery;
        std::string serverQuery;
    };
    // Elevation is rounded to ten metres (657 becomes "660"), and "-3.70" is written without its
    // trailing zero. A single place without altitude drops elevation for every place. -510 is sent
    // on the direct route, but the server route then omits all elevations, while -500 is still
    // sent on both.
    const std::vector<Case> cases = {
        {"one city",
         {openMeteoPlace(40.42, -3.70, 657)},
         query("40.42", "-3.7", "660"),
         query("40.42", "-3.7", "660")},
        {"one of three without altitude",
         {openMeteoPlace(40.42, -3.7, 650), openMeteoPlace(0, 0), openMeteoPlace(-33.87, 151.21, 10)},
         query("40.42,0,-33.87", "-3.7,0,151.21", nullptr),
         query("40.42,0,-33.87", "-3.7,0,151.21", nullptr)},
        {"below the server's range",
         {openMeteoPlace(31.5, 35.5, -510), openMeteoPlace(27.99, 86.93, 8990)},
         query("31.5,27.99", "35.5,86.93", "-510,8990"),
         query("31.5,27.99", "35.5,86.93", nullptr)},
        {"the server's range ends",
         {openMeteoPlace(31.5, 35.5, -500), openMeteoPlace(27.99, 86.93, 8990)},
         query("31.5,27.99", "35.5,86.93", "-500,8990"),
         query("31.5,27.99", "35.5,86.93", "-500,8990")},
    };
    const OpenMeteoProvider direct;
    // The base keeps its trailing slash, and the expected URL shows that "v1/forecast" is joined
    // without doubling it.
    const OpenMeteoServerProvider server("https://forecast.test/");
    for (const Case& c : cases) {
        const auto directRequest = direct.makeRequest(c.places, std::nullopt);
        ASSERT_TRUE(directRequest) << c.name;
        EXPECT_EQ(directRequest->url, "https://api.open-meteo.com/v1/forecast?" + c.directQuery) << c.name;
        EXPECT_EQ(directRequest->method, "GET");
        EXPECT_TRUE(directRequest->headers.empty());
        EXPECT_EQ(directRequest->timeout, std::chrono::seconds(60));
        // Empty CacheValidators still add no headers on the server route. The direct route is
        // given nullopt instead.
        const auto serverRequest = server.makeRequest(c.places, CacheValidators{});
        ASSERT_TRUE(serverRequest) << c.name;
        EXPECT_EQ(serverRequest->url, "https://forecast.test/v1/forecast?" + c.serverQuery) << c.name;
        EXPECT_TRUE(serverRequest->headers.empty());
    }
}

TEST(OpenMeteoProvider, CoordinatesKeepTheirRouteDecimals) {
    // Places typed as coordinates keep one decimal; the direct route would write up to four.
    const std::vector<WeatherLocation> places{openMeteoPlace(-0.004, 179.996)};
    const auto directRequest = OpenMeteoProvider().makeRequest(places, std::nullopt);
    ASSERT_TRUE(directRequest);
    // -0.004 comes out as "0" with no minus sign, and 179.996 as "180" with no trailing zeros. The
    // "&" after each value keeps a longer number from matching.
    EXPECT_NE(directRequest->url.find("latitude=0&longitude=180&"), std::string::npos) << directRequest->url;
}

// Ten places is the upper limit on both routes, and an empty list is refused.
TEST(OpenMeteoProvider, RequestsRefused) {
    const std::vector<WeatherLocation> eleven(11, openMeteoPlace(1, 1));
    const std::vector<WeatherLocation> one{openMeteoPlace(1, 1)};
    const OpenMeteoProvider direct;
    EXPECT_EQ(direct.makeRequest(eleven, std::nullopt).error(), WeatherError::invalidResponse());
    EXPECT_EQ(direct.makeRequest({}, std::nullopt).error(), WeatherError::invalidResponse());
    // With no base and eleven places the error is invalidResponse, not disallowedDestination. The
    // place count is therefore judged before the base.
    EXPECT_EQ(OpenMeteoServerProvider(std::nullopt).makeRequest(eleven, std::nullopt).error(),
              WeatherError::invalidResponse());
    EXPECT_EQ(OpenMeteoServerProvider(std::nullopt).makeRequest(one, std::nullopt).error(),
              WeatherError::disallowedDestination());
    // A port, plain http or a path in the base each make the server route refuse.
    for (const char* base :
         {"https://forecast.test:8443", "http://forecast.test", "https://forecast.test/api"})
        EXPECT_EQ(OpenMeteoServerProvider(base).makeRequest(one, std::nullopt).error(),
                  WeatherError::disallowedDestination())
            << base;
    const std::vector<WeatherLocation> ten(10, openMeteoPlace(1, 1));
    // A bare https host without a trailing slash is accepted as a base.
    EXPECT_TRUE(OpenMeteoServerProvider("https://forecast.test").makeRequest(ten, std::nullopt));
}

/// One place's object with the given "hourly" members.
std::string objectWith(Json hourly, Json timezone = "GMT") {
    // The coordinates match the place reportOf builds. Because the timezone is taken as Json, a
    // test can pass a non-string timezone.
    Json object{{"latitude", 40.42}, {"longitude", -3.7}, {"timezone", timezone}};
    object["hourly"] = std::move(hourly);
    return object.dump();
}

TEST(OpenMeteoProvider, AnswerShapes) {
    const std::vector<WeatherLocation> one{openMeteoPlace(40.42, -3.7)};
    const std::vector<WeatherLocation> two{openMeteoPlace(40.42, -3.7), openMeteoPlace(41.39, 2.17)};
    // Now is 10:00 on the first day, which lies inside the 48 answered hours.
    const Date now = at(june15 + 10 * 3600);
    const std::string single = openMeteoObject(40.42, -3.7, "GMT", june15, 48).dump();
    const std::string pair = openMeteoAnswer(2, june15, 48);
    struct Case {
        const char* name;
        std::string body;
        bool forTwo;
        bool accepted;
    };
    // The 10,000 opening brackets with matching closers must decode to invalidResponse like any
    // other refused body.
    std::string deep(10000, '[');
    deep += std::string(10000, ']');
    // A single object counts only for one place, and two places need an array of matching length.
    // Leading whitespace is allowed. A null or text time, values that are not a list, a numeric
    // timezone, a number past double range, an error object or no hour with a temperature each
    // fail the whole answer.
    const std::vector<Case> cases = {
        {"single object", single, false, true},
        {"array of two", pair, true, true},
        {"blanks before the array", " \t\r\n\n  " + pair, true, true},
        {"single object for two places", single, true, false},
        {"empty array for one place", "[]", false, false},
        {"empty body", "", false, false},
        {"blanks only", " \n", false, false},
        {"cut off", pair.substr(0, pair.size() / 2), true, false},
        {"no hourly", R"({"timezone":"GMT"})", false, false},
        {"null hourly", R"({"timezone":"GMT","hourly":null})", false, false},
        {"no time", objectWith({{"temperature_2m", {20}}}), false, false},
        {"null in time", objectWith({{"time", {june15, nullptr}}, {"temperature_2m", {20, 21}}}), false,
         false},
        {"text in time", objectWith({{"time", {"2026-06-15T00:00"}}, {"temperature_2m", {20}}}), false,
         false},
        {"text among values", objectWith({{"time", {june15}}, {"temperature_2m", {"20"}}}), false, false},
        {"values not a list", objectWith({{"time", {june15}}, {"temperature_2m", 20}}), false, false},
        {"timezone a number", objectWith({{"time", {june15}}, {"temperature_2m", {20}}}, 3600), false, false},
        {"temperature beyond double",
         R"({"hourly":{"time":[)" + std::to_string(june15) + R"(],"temperature_2m":[1e400]}})", false, false},
        {"nesting 10,000 deep", deep, false, false},
        {"array of numbers", "[1]", false, false},
        {"error object", testing::openMeteoError, false, false},
        {"no usable hour", objectWith({{"time", {june15}}, {"temperature_2m", {nullptr}}}), false, false},
    };
    const OpenMeteoProvider provider;
    for (const Case& c : cases) {
        // forTwo picks the place list, so a mismatch between body and place count is also
        // exercised.
        const auto reports = provider.decode(bytes(c.body), c.forTwo ? two : one, now);
        if (c.accepted) {
            ASSERT_TRUE(reports) << c.name;
            EXPECT_EQ(reports->size(), c.forTwo ? 2u : 1u) << c.name;
        } else {
            // Comparing against the full unexpected value checks both that decoding failed and
            // which error kind came back.
            EXPECT_EQ(reports, std::unexpected(WeatherError::invalidResponse())) << c.name;
        }
    }
}

TEST(OpenMeteoProvider, ReportsInPlaceOrderWithTheirMarks) {
    const std::vector<WeatherLocation> places{openMeteoPlace(40.42, -3.7), openMeteoPlace(41.39, 2.17)};
    // Now is ten minutes past ten on the first day.
    const Date now = at(june15 + 10 * 3600 + 600);
    const std::vector<std::uint8_t> body = bytes(openMeteoAnswer(2, june15, 168));
    const auto direct = OpenMeteoProvider().decode(body, places, now);
    ASSERT_TRUE(direct);
    const auto server = OpenMeteoServerProvider("https://forecast.test").decode(body, places, now);
    ASSERT_TRUE(server);
    for (std::size_t i = 0; i < 2; ++i) {
        const WeatherReport& report = (*direct)[i];
        EXPECT_EQ(report.locationID, places[i].id);
        EXPECT_EQ(report.provider, WeatherProviderID::openMeteo);
        EXPECT_EQ(report.fetchedAt, now);
        EXPECT_EQ(report.validUntil, now + std::chrono::seconds(900));
        // The hourly list starts at 10:00, the hour under way, even though now is 10:10.
        EXPECT_EQ(report.hourly.size(), 24u);
        EXPECT_EQ(report.hourly.front().time, at(june15 + 10 * 3600));
        // 168 hours from midnight: today and six more days; the steps start with the hour under way.
        EXPECT_EQ(report.daily.size(), 7u);
        // Ten hours before 10:00 are dropped from the 168, which leaves 158.
        EXPECT_EQ(report.steps.size(), 158u);
        // Pressure and visibility are not among the requested hourly variables, so they stay
        // empty.
        EXPECT_EQ(report.current.pressure, std::nullopt);
        EXPECT_EQ(report.current.visibility, std::nullopt);
        EXPECT_TRUE(report.current.apparentTemperatureIsComputed);
        for (const DailyForecast& day : report.daily) {
            EXPECT_FALSE(day.summary.empty());
            EXPECT_TRUE(day.summaryIsGenerated);
        }
        // Only provider and validUntil are changed (1800 s on the server route against 900 s
        // direct), so any other difference between the routes fails the test.
        WeatherReport expectedServer = report;
        expectedServer.provider = WeatherProviderID::openMeteoServer;
        expectedServer.validUntil = now + std::chrono::seconds(1800);
        EXPECT_EQ((*server)[i], expectedServer);
    }
}

/// The report of one place in UTC from hourly members.
WeatherReport reportOf(Json hourly, Date now) {
    // Decodes one place whose body has timezone "GMT". On failure the EXPECT_TRUE records it and a
    // default report is returned, so the caller's checks still run.
    const std::vector<WeatherLocation> places{openMeteoPlace(40.42, -3.7)};
    auto reports = OpenMeteoProvider().decode(bytes(objectWith(std::move(hourly))), places, now);
    EXPECT_TRUE(reports);
    return reports ? reports->front() : WeatherReport{};
}

TEST(OpenMeteoProvider, CurrentConditionsBetweenTwoHours) {
    const std::int64_t ten = june15 + 10 * 3600;
    // Two hours one hour apart. Wind speed is null at the first hour, and uv_index has only a
    // first-hour value.
    const Json hours{{"time", {ten, ten + 3600}},
                     {"temperature_2m", {20, 22}},
                     {"weather_code", {2, 61}},
                     {"wind_direction_10m", {180, 200}},
                     {"wind_speed_10m", {nullptr, 4}},
                     {"relative_humidity_2m", {50, 70}},
                     {"uv_index", {3}}};
    struct Case {
        int minutes;
        double temperature;
        double direction;
        int timeMinutes;
        double humidity;
    };
    // At 20 minutes (a third of the hour) the temperature is 20 + 2/3 and the humidity is (50 +
    // 20/3)/100. Wind direction stays 180 until the half hour and then takes 200. The reported
    // time falls to the multiple of 15 minutes below (20 becomes 15). At -40 minutes everything
    // comes from 10:00.
    for (const Case c : {Case{30, 21, 200, 30, 0.6}, Case{20, 20 + 2.0 / 3, 180, 15, 0.5 + 0.2 / 3},
                         Case{0, 20, 180, 0, 0.5}, Case{-40, 20, 180, 0, 0.5}}) {
        const WeatherReport report = reportOf(hours, at(ten + c.minutes * 60));
        EXPECT_NEAR(report.current.temperature, c.temperature, 1e-9) << c.minutes;
        EXPECT_EQ(report.current.windDirection, c.direction) << c.minutes;
        EXPECT_EQ(report.current.time, at(ten + c.timeMinutes * 60)) << c.minutes;
        EXPECT_NEAR(report.current.humidity.value_or(-1), c.humidity, 1e-9) << c.minutes;
        // The condition stays at code 2 of the current hour even at 30 minutes, when the direction
        // has already switched to the next hour's value.
        EXPECT_EQ(report.current.condition, WeatherCondition::partlyCloudy) << c.minutes;
        // Missing at the current hour: the next hour's value. Missing at the next: the current's.
        EXPECT_EQ(report.current.windSpeed, 4) << c.minutes;
        EXPECT_EQ(report.current.uvIndex, 3) << c.minutes;
        ASSERT_TRUE(report.current.dewPoint);
        ASSERT_TRUE(report.current.apparentTemperature);
    }

    // The next hour two hours later is no neighbour: the current hour unchanged.
    const WeatherReport gap = reportOf(
        {{"time", {ten, ten + 7200}}, {"temperature_2m", {20, 22}}, {"wind_direction_10m", {180, 200}}},
        at(ten + 45 * 60));
    // With two hours between entries nothing is blended, yet the reported time is still 10:45.
    EXPECT_EQ(gap.current.temperature, 20);
    EXPECT_EQ(gap.current.windDirection, 180);
    EXPECT_EQ(gap.current.time, at(ten + 45 * 60));

    // Every hour after now: the first hour, at its own start.
    const WeatherReport early =
        reportOf({{"time", {ten, ten + 3600}}, {"temperature_2m", {20, 22}}}, at(ten - 2 * 3600 - 600));
    // Now is 07:50, before every hour, so both the values and the time come from the first hour.
    EXPECT_EQ(early.current.temperature, 20);
    EXPECT_EQ(early.current.time, at(ten));
}

TEST(OpenMeteoProvider, HoursKeptAndDropped) {
    const std::int64_t ten = june15 + 10 * 3600;
    const double month = 31 * 86400.0;
    // Out of order; a null temperature drops the hour with its code 95; 31 days away is dropped.
    const WeatherReport report = reportOf({{"time", {ten + 3600, ten, ten + 7200, ten - month, ten + month}},
                                           {"temperature_2m", {21, 20, nullptr, 5, 5}},
                                           {"weather_code", {1, 0, 95, 95, 95}},
                                           {"precipitation_probability", {40}},
                                           {"cloud_cover", {nullptr, 50}}},
                                          at(ten + 60));
    // The times are sorted, and the hours a month away are dropped. The 10:02 hour with a null
    // temperature also goes, so its code 95 never reaches the day. The shorter lists line up by
    // original index: 40 belongs to 11:00 and cloud 50 to 10:00. Positions past a list's end
    // become nullopt.
    ASSERT_EQ(report.steps.size(), 2u);
    EXPECT_EQ(report.steps[0].start, at(ten));
    EXPECT_EQ(report.steps[0].cloudCover, 0.5);
    EXPECT_EQ(report.steps[0].precipitationProbability, std::nullopt);
    EXPECT_EQ(report.steps[1].precipitationProbability, 0.4);
    EXPECT_EQ(report.steps[1].cloudCover, std::nullopt);
    ASSERT_EQ(report.daily.size(), 1u);
    // The day's condition comes from code 1, the larger of the two kept codes 0 and 1.
    EXPECT_EQ(report.daily[0].condition, WeatherCondition::mostlyClear);
    EXPECT_EQ(report.daily[0].high, 21);
}

TEST(OpenMeteoProvider, DayConditionFromTheLargestCode) {
    struct Case {
        Json codes;
        WeatherCondition day;
        WeatherCondition lastHour;
    };
    // The day takes the largest code, so 100 makes the day unknown even alongside 0. Codes that
    // are not whole numbers (2.5) give unknown hours and do not count toward the day. A day with
    // no usable code is unknown.
    const std::vector<Case> cases = {
        {{3, 95, 0}, WeatherCondition::thunderstorm, WeatherCondition::clear},
        {{96, 3, 45}, WeatherCondition::hail, WeatherCondition::fog},
        {{2.5, 1, 2.5}, WeatherCondition::mostlyClear, WeatherCondition::unknown},
        {{nullptr, 2.5, 1e12}, WeatherCondition::unknown, WeatherCondition::unknown},
        {{0, 100, 4}, WeatherCondition::unknown, WeatherCondition::unknown},
    };
    const std::int64_t ten = june15 + 10 * 3600;
    for (const Case& c : cases) {
        const WeatherReport report = reportOf({{"time", {ten, ten + 3600, ten + 7200}},
                                               {"temperature_2m", {20, 21, 22}},
                                               {"weather_code", c.codes}},
                                              at(ten));
        ASSERT_EQ(report.daily.size(), 1u) << c.codes;
        EXPECT_EQ(report.daily[0].condition, c.day) << c.codes;
        EXPECT_EQ(report.steps.back().condition, c.lastHour) << c.codes;
    }
    const std::pair<int, WeatherCondition> table[] = {
        {0, WeatherCondition::clear},         {1, WeatherCondition::mostlyClear},
        {2, WeatherCondition::partlyCloudy},  {3, WeatherCondition::cloudy},
        {48, WeatherCondition::fog},          {55, WeatherCondition::drizzle},
        {57, WeatherCondition::freezingRain}, {66, WeatherCondition::freezingRain},
        {61, WeatherCondition::lightRain},    {63, WeatherCondition::rain},
        {65, WeatherCondition::heavyRain},    {71, WeatherCondition::lightSnow},
        {77, WeatherCondition::snow},         {75, WeatherCondition::heavySnow},
        {82, WeatherCondition::showers},      {86, WeatherCondition::snowShowers},
        {95, WeatherCondition::thunderstorm}, {99, WeatherCondition::hail},
        {4, WeatherCondition::unknown},       {-1, WeatherCondition::unknown}};
    // condition is static, so the table is checked without a provider.
    for (const auto& [code, condition] : table)
        EXPECT_EQ(OpenMeteoProvider::condition(code), condition) << code;
}

TEST(OpenMeteoProvider, DaysOfTheLocalCalendar) {
    // Eight local days in Madrid (UTC+2 in June), the last reaching 23:00 local: seven days kept.
    const std::int64_t madridMidnight = june15 - 2 * 3600;
    // The place's own zone is UTC, but the days follow the answer's Europe/Madrid, as the
    // local-midnight dates below show.
    const std::vector<WeatherLocation> places{openMeteoPlace(40.42, -3.7, std::nullopt, "UTC")};
    const std::string body = openMeteoObject(40.42, -3.7, "Europe/Madrid", madridMidnight, 8 * 24).dump();
    // Now is 13:02 local time.
    const Date now = at(madridMidnight + 13 * 3600 + 120);
    const auto reports = OpenMeteoProvider().decode(bytes(body), places, now);
    ASSERT_TRUE(reports);
    const WeatherReport& report = reports->front();
    ASSERT_EQ(report.daily.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(report.daily[i].date, at(madridMidnight + i * 86400.0)) << i;
    // Today's high and low take in the morning hours already over.
    double high = -100, low = 100;
    // The first 24 answered hours are today's, including those before now.
    Json hourly = Json::parse(body)["hourly"];
    for (int i = 0; i < 24; ++i) {
        high = std::max(high, hourly["temperature_2m"][i].get<double>());
        low = std::min(low, hourly["temperature_2m"][i].get<double>());
    }
    EXPECT_EQ(report.daily[0].high, high);
    EXPECT_EQ(report.daily[0].low, low);
    // coveredFrom stays unset here, where the hours begin at local midnight.
    EXPECT_FALSE(report.daily[0].coveredFrom);
    ASSERT_TRUE(report.daily[0].precipitationAmount);
    ASSERT_TRUE(report.daily[0].windDirection);
}

TEST(OpenMeteoProvider, LaterDayWithFewHoursStillSummarised) {
    const std::int64_t ten = june15 + 10 * 3600;
    // Today from 10:00, then 11 hours of tomorrow (a summary made without steps), then one hour.
    Json time = Json::array(), temperature = Json::array();
    // The first 14 hours run from 10:00 to 23:00 today at 20 degrees. The next 11 hours run from
    // 00:00 to 10:00 tomorrow at 30.
    for (int i = 0; i < 14 + 11; ++i) {
        time.push_back(ten + i * 3600);
        temperature.push_back(i < 14 ? 20 : 30);
    }
    // Skips to 01:00 two days on, leaving a gap, with one hour at 10 degrees.
    time.push_back(june15 + 2 * 86400 + 3600);
    temperature.push_back(10);
    const WeatherReport report = reportOf({{"time", time}, {"temperature_2m", temperature}}, at(ten));
    ASSERT_EQ(report.daily.size(), 3u);
    EXPECT_EQ(report.daily[1].high, 30);
    EXPECT_EQ(report.daily[2].high, 10);
    for (const DailyForecast& day : report.daily)
        EXPECT_FALSE(day.summary.empty()) << day.high;
    // The third day's summary compares with the second's high (a drop of 20 degrees).
    EXPECT_NE(report.daily[2].summary,
              reportOf({{"time", {june15 + 2 * 86400 + 3600}}, {"temperature_2m", {10}}}, at(ten))
                  .daily[0]
                  .summary);
}

}  // namespace open_meteo_provider_tests
}  // namespace varnel
