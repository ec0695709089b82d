/*
 * Tests RefreshPolicy's time and error rules as pure functions. These cover the refresh interval,
 * the next request time with jitter and validity, moving times off the hour, retry timing per
 * error kind, and mapping HTTP status to WeatherError. Every time is built by at() on one fixed
 * day, and each random fraction is passed in, so all expected values are exact.
 */
#include "Weather/Service/RefreshPolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnel {
namespace refresh_policy_tests {

using namespace std::chrono_literals;

const WeatherProviderInfo& met() { return info(WeatherProviderID::metNorway); }
const WeatherProviderInfo& meteo() { return info(WeatherProviderID::openMeteo); }

// Builds a time on one fixed day from hour, minute and second.
Date at(int hour, int minute, int second) {
    return Date{std::chrono::sys_days{std::chrono::year{2024} / 6 / 21} + std::chrono::hours(hour) +
                std::chrono::minutes(minute) + std::chrono::seconds(second)};
}

Date plus(Date date, double seconds) {
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

TEST(RefreshPolicy, Interval) {
    struct Case {
        int minutes;
        const WeatherProviderInfo& provider;
        WeatherConditions conditions;
        std::optional<double> interval;
    };
    // MET never goes below 1800 s (15 minutes becomes 1800), while meteo keeps 900. The second
    // flag alone doubles the interval with a floor of 3600 (900 becomes 3600, 3600 becomes 7200,
    // 10800 becomes 21600). The first or third flag set gives no interval.
    const std::vector<Case> cases{
        {15, met(), {}, 1800},
        {15, met(), {false, true, false}, 3600},
        {60, met(), {}, 3600},
        {60, met(), {false, true, false}, 7200},
        {180, met(), {false, true, false}, 21600},
        {15, meteo(), {}, 900},
        {15, meteo(), {false, true, false}, 3600},
        {30, meteo(), {}, 1800},
        {60, met(), {true, true, false}, std::nullopt},
        {60, met(), {false, false, true}, std::nullopt},
        {60, met(), {true, false, false}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefreshPolicy::interval(c.minutes, c.provider, c.conditions), c.interval)
            << c.minutes << " min, " << c.provider.name;
}

TEST(RefreshPolicy, NextRequestScattersAndRespectsValidity) {
    const Date after = at(10, 20, 0);
    // A random fraction of 0 gives 1800 × 0.95 = 1710 s, and one near 1 gives 1800 × 1.05 = 1890
    // s.
    EXPECT_EQ(RefreshPolicy::nextRequest(after, after, 1800, meteo(), 0), plus(after, 1710));
    EXPECT_NEAR(secondsSinceEpoch(RefreshPolicy::nextRequest(after, after, 1800, meteo(), 0.999999)) -
                    secondsSinceEpoch(after),
                1890, 0.01);
    // A validity two hours ahead wins, then MET's time moves off the hour (12:20 is not near it).
    EXPECT_EQ(RefreshPolicy::nextRequest(after, at(12, 20, 0), 1800, met(), 0.5), at(12, 20, 0));
    // For met, 12:59 falls in the last minutes of the hour and moves to 13:03 at random 0.5. Meteo
    // keeps 12:59.
    EXPECT_EQ(RefreshPolicy::nextRequest(after, at(12, 59, 0), 1800, met(), 0.5), at(13, 3, 0));
    EXPECT_EQ(RefreshPolicy::nextRequest(after, at(12, 59, 0), 1800, meteo(), 0.5), at(12, 59, 0));
}

TEST(RefreshPolicy, OffTheHour) {
    struct Case {
        Date time;
        double random;
        Date result;
    };
    // A time less than 120 s into the hour, or past second 3180, moves to 120 + 120 × random
    // seconds after the next hour start (0 gives :02:00, 0.25 gives :02:30, 1 gives :04:00).
    // 23:59:59 rolls into the next day.
    const std::vector<Case> cases{
        {at(10, 58, 30), 0, at(11, 2, 0)},      {at(10, 58, 30), 0.5, at(11, 3, 0)},
        {at(10, 1, 10), 0, at(10, 2, 0)},       {at(10, 1, 10), 1, at(10, 4, 0)},
        {at(10, 0, 0), 0.25, at(10, 2, 30)},    {at(10, 30, 0), 0.7, at(10, 30, 0)},
        {at(10, 2, 0), 0.7, at(10, 2, 0)},      {at(10, 53, 0), 0.7, at(10, 53, 0)},
        {at(23, 59, 59), 0, at(0, 2, 0) + 24h},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefreshPolicy::offTheHour(c.time, c.random), c.result);
        // The moved time is never earlier than the given one.
        EXPECT_GE(RefreshPolicy::offTheHour(c.time, c.random), c.time);
    }
    // Just past second 3180 moves, second 120 and 3180 exactly stay.
    EXPECT_EQ(RefreshPolicy::offTheHour(at(10, 53, 0) + 1ms, 0), at(11, 2, 0));
}

TEST(RefreshPolicy, NextRetry) {
    const Date failed = at(9, 0, 0);
    struct Case {
        WeatherError error;
        int failures;
        double interval;
        std::optional<double> wait;
    };
    // Rejections, disallowedDestination, noServiceContact and identificationRefused give no retry,
    // and cancelled retries at once. A throttle wait is used only between the interval and some
    // upper bound (7200 is kept), otherwise the interval is used. Other waits grow with the
    // failure count (300, then 900 after two, 1800 after three) but never exceed the interval.
    const std::vector<Case> cases{
        {WeatherError::rejected(403), 1, 1800, std::nullopt},
        {WeatherError::rejected(404), 9, 1800, std::nullopt},
        {WeatherError::disallowedDestination(), 1, 1800, std::nullopt},
        {WeatherError::noServiceContact(), 1, 1800, std::nullopt},
        {WeatherError::identificationRefused(), 2, 1800, std::nullopt},
        {WeatherError::cancelled(), 3, 1800, 0},
        {WeatherError::constrainedNetwork(), 1, 3600, 3600},
        {WeatherError::throttled(60), 1, 1800, 1800},
        {WeatherError::throttled(7200), 1, 1800, 7200},
        {WeatherError::throttled(), 1, 1800, 1800},
        {WeatherError::throttled(-5), 1, 1800, 1800},
        {WeatherError::throttled(100000), 1, 1800, 1800},
        {WeatherError::offline(), 0, 1800, 300},
        {WeatherError::offline(), -3, 1800, 300},
        {WeatherError::timedOut(), 1, 1800, 300},
        {WeatherError::invalidResponse(), 2, 1800, 900},
        {WeatherError::serviceUnavailable(503), 3, 3600, 1800},
        {WeatherError::serviceUnavailable(), 5, 3600, 3600},
        {WeatherError::responseTooLarge(), 3, 900, 900},
        {WeatherError::offline(), 4, 1800, 1800},
    };
    for (const Case& c : cases) {
        const std::optional<Date> next = RefreshPolicy::nextRetry(c.error, c.failures, failed, c.interval);
        EXPECT_EQ(next, c.wait ? std::optional<Date>(plus(failed, *c.wait)) : std::nullopt)
            << toString(c.error.kind) << " after " << c.failures;
    }
}

TEST(RefreshPolicy, StatusToError) {
    struct Case {
        int status;
        std::optional<double> retryAfter;
        WeatherError error;
    };
    // 400, 401, 403, 404 and 410 become rejected even when a wait is given. 429 becomes throttled,
    // and 503 becomes throttled only with a wait. Other 5xx codes ignore the wait, and every
    // remaining status becomes invalidResponse.
    const std::vector<Case> cases{
        {400, std::nullopt, WeatherError::rejected(400)},
        {401, 5, WeatherError::rejected(401)},
        {403, std::nullopt, WeatherError::rejected(403)},
        {404, std::nullopt, WeatherError::rejected(404)},
        {410, std::nullopt, WeatherError::rejected(410)},
        {429, std::nullopt, WeatherError::throttled()},
        {429, 120, WeatherError::throttled(120)},
        {503, std::nullopt, WeatherError::serviceUnavailable(503)},
        {503, 60, WeatherError::throttled(60)},
        {500, 60, WeatherError::serviceUnavailable(500)},
        {599, std::nullopt, WeatherError::serviceUnavailable(599)},
        {302, std::nullopt, WeatherError::invalidResponse()},
        {304, std::nullopt, WeatherError::invalidResponse()},
        {405, std::nullopt, WeatherError::invalidResponse()},
        {409, std::nullopt, WeatherError::invalidResponse()},
        {411, std::nullopt, WeatherError::invalidResponse()},
        {428, std::nullopt, WeatherError::invalidResponse()},
        {430, std::nullopt, WeatherError::invalidResponse()},
        {499, std::nullopt, WeatherError::invalidResponse()},
        {600, std::nullopt, WeatherError::invalidResponse()},
        {100, std::nullopt, WeatherError::invalidResponse()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefreshPolicy::error(c.status, c.retryAfter), c.error) << c.status;
}

}  // namespace refresh_policy_tests
}  // namespace varnel
