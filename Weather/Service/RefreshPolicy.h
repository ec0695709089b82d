#pragma once

#include <optional>
#include "Foundation/Clock.h"
#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherProviderInfo.h"

namespace varnel {

/// The machine conditions that slow or stop refreshing.
struct WeatherConditions {
    /// The user is away: display asleep, screen locked, or the login session not active.
    bool isUserAway = false;
    /// Low-power mode is on or the battery is low.
    bool isLowPower = false;
    /// The battery is nearly empty.
    bool isBatteryCritical = false;

    friend bool operator==(const WeatherConditions&, const WeatherConditions&) = default;
};

/// How often and when a provider is asked, how long to wait after a failure, and which error an
/// HTTP status stands for. Pure functions: the time and a random number from 0 up to 1 are
/// arguments. Intervals and waits are seconds.
namespace RefreshPolicy {

/// The refresh interval for a setting of `minutes`: at least the provider's minimum, doubled (to at
/// least an hour) in low-power mode; none while the user is away or the battery is critical.
std::optional<double> interval(int minutes, const WeatherProviderInfo& provider,
                               const WeatherConditions& conditions);

/// The next request after a success at `after`: the interval scattered by ±5 % (`random`), or
/// `validUntil` when that is later; moved off the full hour for providers that ask it.
Date nextRequest(Date after, Date validUntil, double interval, const WeatherProviderInfo& provider,
                 double random);

/// `time` moved out of the minutes around the full UTC hour (second of the hour below 120 or above
/// 3180) to two to four minutes past the hour (`random` choosing within), else unchanged.
Date offTheHour(Date time, double random);

/// The next automatic attempt after `error`, the `failures`-th failure in a row (fewer than one
/// counts as one), at `at`; none after `rejected` and `disallowedDestination`.
std::optional<Date> nextRetry(const WeatherError& error, int failures, Date at, double interval);

/// The error an HTTP status that is not a success stands for, given the Retry-After wait already
/// read from the response.
WeatherError error(int status, std::optional<double> retryAfter);

}  // namespace RefreshPolicy

}  // namespace varnel
