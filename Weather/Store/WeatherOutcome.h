#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include "Foundation/Clock.h"
#include "Weather/Service/CacheValidators.h"
#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherProvider.h"
#include "Weather/Service/WeatherTransport.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherReport.h"

namespace varnel {

/// The result of one batch of the weather store's requests, made off the main thread and applied
/// on it. A failure has no reports, an error, no validators, body, expiry or renewed token, and a
/// `retryAfter` only for a 500 to 599 of the forecast server.
struct WeatherOutcome {
    /// The validated reports; empty on failure.
    std::vector<WeatherReport> reports;
    std::optional<WeatherError> error;
    /// Validators to keep for the place.
    std::optional<CacheValidators> validators;
    /// The body to keep as the place's last body (one-place providers only).
    std::optional<std::vector<std::uint8_t>> body;
    /// The response's expiry.
    std::optional<Date> expires;
    /// The reports come from the kept body after a 304.
    bool notModified = false;
    /// A renewed forecast-server token, usable and as received.
    std::optional<std::string> renewedToken;
    /// The wait the forecast server asked for with a status 500 to 599, in seconds.
    std::optional<double> retryAfter;
    /// The answer was a 203 (a provider's way to say the service is deprecated or degraded).
    bool nonAuthoritative = false;

    static WeatherOutcome failure(WeatherError error, std::optional<double> retryAfter = std::nullopt) {
        WeatherOutcome outcome;
        outcome.error = error;
        outcome.retryAfter = retryAfter;
        return outcome;
    }

    friend bool operator==(const WeatherOutcome&, const WeatherOutcome&) = default;
};

/// The forecast server's renewed-token response header.
inline constexpr std::string_view renewedTokenHeader = "Varnel-Weather-Token";

/// What one batch's request was sent with, for reading its answer.
struct WeatherBatchRequest {
    std::span<const WeatherLocation> places;
    /// The request carried the forecast-server token.
    bool carriedToken = false;
    /// The validators sent (only with a kept body).
    std::optional<CacheValidators> validators;
    /// The kept body of a one-place batch, which answers a 304.
    std::optional<std::vector<std::uint8_t>> lastBody;
};

/// The outcome of `response` to a batch sent to `provider`, read at `now`: the status decides (2xx
/// and a 304 with a kept body decode; 500 to 599 with a token a server failure with its wait; 400
/// to 404 and 410 rejected; 429 throttled; 503 throttled with a wait, else unavailable; other 5xx
/// unavailable; anything else an invalid response). A decoded answer gets the response's expiry as
/// the reports' `validUntil` (not before `now`), is validated (one report refused fails the batch),
/// and keeps the body only for one-place providers. Pure; runs on any thread.
WeatherOutcome weatherOutcome(const WeatherHTTPResponse& response, const WeatherProvider& provider,
                              const WeatherBatchRequest& batch, Date now);

}  // namespace varnel
