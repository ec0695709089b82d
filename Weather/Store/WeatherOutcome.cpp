/*
 * Reads one HTTP response to a batch of weather places into a `WeatherOutcome`. `weatherOutcome`
 * lets the status choose: a 2xx decodes the response body, a 304 decodes the body kept from the
 * earlier answer, and every other status maps to an error, some of them with a wait.
 * `decodedOutcome` asks the provider to decode, gives each report the response's expiry, validates
 * it, and picks the validators, a renewed token and the body to keep.
 */
#include "Weather/Store/WeatherOutcome.h"

#include <algorithm>
#include <utility>
#include "Weather/Service/HTTPCaching.h"
#include "Weather/Service/VarnelServer.h"

namespace varnel {

namespace {

WeatherOutcome decodedOutcome(const WeatherHTTPResponse& response, std::span<const std::uint8_t> body,
                              bool notModified, const WeatherProvider& provider,
                              const WeatherBatchRequest& batch, Date now) {
    std::expected<std::vector<WeatherReport>, WeatherError> decoded =
        provider.decode(body, batch.places, now);
    if (!decoded) return WeatherOutcome::failure(decoded.error());
    WeatherOutcome outcome;
    outcome.expires = HTTPCaching::expiry(response, now);
    outcome.reports.reserve(decoded->size());
    for (WeatherReport& report : *decoded) {
        // An expiry already past still leaves the report valid until now: an expiry five minutes
        // ago gives `validUntil` equal to `now`.
        if (outcome.expires) report.validUntil = std::max(*outcome.expires, now);
        std::optional<WeatherReport> valid = validated(std::move(report), now);
        // One refused report fails the whole batch, dropping the reports gathered before it.
        if (!valid) return WeatherOutcome::failure(WeatherError::invalidResponse());
        outcome.reports.push_back(std::move(*valid));
    }
    const CacheValidators received = HTTPCaching::validators(response);
    // A response without validators keeps those the request sent, so a 304 that repeats none still
    // leaves the old ones in place.
    outcome.validators = received.isEmpty() ? batch.validators : std::optional(received);
    if (batch.carriedToken) {
        // A renewed token is taken only when the request carried one, and only if the header
        // passes the server's token check.
        std::optional<std::string> renewed = response.header(renewedTokenHeader);
        if (renewed && VarnelServer::isValidToken(*renewed)) outcome.renewedToken = std::move(renewed);
    }
    // Only a one-place provider's body is kept, matching `lastBody`, which only a one-place batch
    // holds for answering a 304.
    if (provider.info().maximumLocationsPerRequest == 1) outcome.body.emplace(body.begin(), body.end());
    outcome.notModified = notModified;
    outcome.nonAuthoritative = response.status == 203;
    return outcome;
}

}  // namespace

WeatherOutcome weatherOutcome(const WeatherHTTPResponse& response, const WeatherProvider& provider,
                              const WeatherBatchRequest& batch, Date now) {
    const int status = response.status;
    if (status >= 200 && status <= 299)
        return decodedOutcome(response, response.body, false, provider, batch, now);
    if (status == 304) {
        // A 304 needs the kept body to decode; without one it counts as an invalid response.
        if (!batch.lastBody) return WeatherOutcome::failure(WeatherError::invalidResponse());
        return decodedOutcome(response, *batch.lastBody, true, provider, batch, now);
    }
    std::optional<double> retryAfter = HTTPCaching::retryAfter(response, now);
    // With a token and no wait from the response's headers, the wait may come from the forecast
    // server's body.
    if (batch.carriedToken && !retryAfter) retryAfter = VarnelServer::retryAfter(response.body);
    // Checked before the 503 rule, so a forecast server's 503 is unavailable with its wait rather
    // than throttled.
    if (batch.carriedToken && status >= 500 && status <= 599)
        return WeatherOutcome::failure(WeatherError::serviceUnavailable(status), retryAfter);
    // Only 400 to 404 and 410 count as rejected; a 408, for one, matches no rule and ends as an
    // invalid response.
    if ((status >= 400 && status <= 404) || status == 410)
        return WeatherOutcome::failure(WeatherError::rejected(status));
    if (status == 429) return WeatherOutcome::failure(WeatherError::throttled(retryAfter));
    // A 503 with a wait is throttled; without one it is unavailable.
    if (status == 503)
        return WeatherOutcome::failure(retryAfter ? WeatherError::throttled(retryAfter)
                                                  : WeatherError::serviceUnavailable(503));
    if (status >= 500 && status <= 599)
        return WeatherOutcome::failure(WeatherError::serviceUnavailable(status));
    return WeatherOutcome::failure(WeatherError::invalidResponse());
}

}  // namespace varnel
