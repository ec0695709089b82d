#pragma once

#include <optional>
#include <string_view>
#include "Foundation/Clock.h"
#include "Weather/Service/CacheValidators.h"
#include "Weather/Service/WeatherTransport.h"

namespace varnel {

/// Reads the caching headers of a response. Pure functions.
namespace HTTPCaching {

/// The longest expiry and the longest wait a response header can impose: one day, in seconds.
inline constexpr double maximumDelay = 86400;

/// Until when the data of `response` may be kept: `now` plus the first "max-age=" of
/// Cache-Control (letter case as written) when it is a finite number from 0 to one day; otherwise
/// the Expires date, raised to `now` when past and ignored when more than a day ahead; else none.
std::optional<Date> expiry(const WeatherHTTPResponse& response, Date now);

/// The seconds the server asks to wait (Retry-After): a number from 0 to one day, or a date whose
/// distance from `now` (0 when past) is at most one day; anything else gives none.
std::optional<double> retryAfter(const WeatherHTTPResponse& response, Date now);

/// "Last-Modified" and "ETag" as received (a value with a control character is dropped).
CacheValidators validators(const WeatherHTTPResponse& response);

/// The date of `text` in the one fixed form "Sun, 06 Nov 1994 08:49:37 GMT" (white space around it
/// ignored; names in any letter case; a one-digit day and a two-digit year, counted from 1970,
/// accepted), read without the process locale; none for anything else, the older forms of HTTP
/// dates and impossible dates (31 Feb, hour 24) included.
std::optional<Date> httpDate(std::string_view text);

}  // namespace HTTPCaching

}  // namespace varnel
