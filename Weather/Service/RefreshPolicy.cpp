/*
 * Turns a provider's limits and the machine's state into refresh intervals. It schedules the next
 * request with a random scatter and, for providers that ask it, away from the full UTC hour. It
 * picks retry times by error kind and failure count, and maps HTTP statuses to errors. nextRequest
 * passes its result through offTheHour when the provider avoids the top of the hour.
 */
#include "Weather/Service/RefreshPolicy.h"

#include <algorithm>
#include <cmath>

namespace varnel::RefreshPolicy {

namespace {

// All in seconds: the low-power floor, the avoided stretch as seconds within the hour, the floor
// for throttled retries and the longest Retry-After honoured.
constexpr double lowPowerLeast = 3600;
constexpr double hourAvoidanceStart = 120;
constexpr double hourAvoidanceEnd = 3180;
constexpr double throttledLeast = 1800;
constexpr double longestRetryAfter = 86400;

// Converts fractional seconds to Date's own tick with duration_cast, which truncates toward zero.
Date plusSeconds(Date date, double seconds) {
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

std::optional<double> interval(int minutes, const WeatherProviderInfo& provider,
                               const WeatherConditions& conditions) {
    if (conditions.isUserAway || conditions.isBatteryCritical) return std::nullopt;
    // Example: 15 minutes with a 600 s provider minimum gives 900 s; in low-power mode that
    // becomes max(1800, 3600) = 3600 s.
    const double base =
        std::max(static_cast<double>(minutes) * 60.0, static_cast<double>(provider.minimumInterval.count()));
    return conditions.isLowPower ? std::max(base * 2, lowPowerLeast) : base;
}

Date nextRequest(Date after, Date validUntil, double interval, const WeatherProviderInfo& provider,
                 double random) {
    // random 0 gives 0.95 × interval and random near 1 about 1.05 ×; 1800 s with random 0.5 stays
    // 1800 s. A later validUntil replaces the result before the hour check.
    Date next = plusSeconds(after, interval * (0.95 + 0.1 * random));
    if (validUntil >= next) next = validUntil;
    return provider.avoidsTopOfHour ? offTheHour(next, random) : next;
}

Date offTheHour(Date time, double random) {
    // The second within the UTC hour, with its fraction, counted from the hour's start.
    const auto sinceEpoch = time.time_since_epoch();
    const auto hourStart = std::chrono::floor<std::chrono::hours>(sinceEpoch);
    const double second = seconds(sinceEpoch - hourStart);
    const Date start{hourStart};
    // Example: 12:58:00 is second 3480, above 3180, so it moves to 13:02:00 plus up to two more
    // minutes; 12:01:00 moves forward within its own hour.
    if (second < hourAvoidanceStart) return plusSeconds(start, 120 + random * 120);
    if (second > hourAvoidanceEnd) return plusSeconds(start, 3600 + 120 + random * 120);
    return time;
}

std::optional<Date> nextRetry(const WeatherError& error, int failures, Date at, double interval) {
    using enum WeatherError::Kind;
    switch (error.kind) {
        case rejected:
        case disallowedDestination:
        case noServiceContact:
        case identificationRefused:
            // These four kinds get no automatic retry.
            return std::nullopt;
        case cancelled:
            return at;
        case constrainedNetwork:
            return plusSeconds(at, interval);
        case throttled: {
            double wait = error.retryAfter.value_or(0);
            // An absent, non-finite, negative or over-a-day wait counts as zero, so the 1800 s
            // floor applies.
            if (!std::isfinite(wait) || wait < 0 || wait > longestRetryAfter) wait = 0;
            return plusSeconds(at, std::max(throttledLeast, wait));
        }
        case offline:
        case timedOut:
        case serviceUnavailable:
        case invalidResponse:
        case responseTooLarge:
            break;
    }
    // Waits 300, 900 and 1800 s for the first three failures, then the interval, never longer than
    // the interval: with a 600 s interval the third failure waits 600 s.
    const double step = failures <= 1 ? 300 : failures == 2 ? 900 : failures == 3 ? 1800 : interval;
    return plusSeconds(at, std::min(interval, step));
}

WeatherError error(int status, std::optional<double> retryAfter) {
    switch (status) {
        case 400:
        case 401:
        case 402:
        case 403:
        case 404:
        case 410:
            return WeatherError::rejected(status);
        case 429:
            return WeatherError::throttled(retryAfter);
        default:
            break;
    }
    // A 503 carrying Retry-After counts as throttling; other 5xx are service failures, and any
    // other status, such as a 3xx, is an invalid response.
    if (status == 503 && retryAfter) return WeatherError::throttled(retryAfter);
    if (status >= 500 && status <= 599) return WeatherError::serviceUnavailable(status);
    return WeatherError::invalidResponse();
}

}  // namespace varnel::RefreshPolicy
