/*
 * Builds a place search by name for one of two routes, sends it through a WeatherTransport on a
 * background executor, and turns the HTTP answer into CityMatch values or a WeatherError. `search`
 * copies the searcher into `run`, which moves to the background executor, builds the request with
 * `makeRequest`, awaits the transport, and reads the answer with `results` and `decodeResults`
 * before moving back to the caller's executor. `decodeResults` parses the JSON without exceptions
 * and reads each entry through `readResult`. That function and its field readers share one
 * validity flag, so a malformed field fails the whole answer, while a coordinate out of range
 * drops only that place.
 */
#include "Weather/Places/OnlineCitySearch.h"

#include <nlohmann/json.hpp>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include "Foundation/JSONReading.h"
#include "Foundation/ResumeOn.h"
#include "Foundation/TextFolding.h"
#include "Weather/Service/HTTPCaching.h"
#include "Weather/Service/URLSessionTransport.h"
#include "Weather/Service/VarnelServer.h"

namespace varnel {

namespace {

// The path for the direct service and the path for the server; `makeRequest` picks one by
// `route.isServer()`.
constexpr std::string_view directPath = "/v1/search";
constexpr std::string_view serverPath = "/v1/geocode";

// `text` without the white space and line breaks (Unicode White_Space) at either end; invalid UTF-8
// is kept as it is.
std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Trimming comes before the cut, so leading white space does not use up part of the `length`
// characters.
std::string cleaned(std::string_view text, std::size_t length) {
    return prefixCharacters(trimmed(text), length);
}

using Json = nlohmann::json;

// The text under `key`: none when absent or null; false in `valid` when of another type.
std::optional<std::string> optionalText(const Json& object, std::string_view key, bool& valid) {
    // `valid` is only ever set to false, never back to true, so many reads can share one flag and
    // one wrong type is enough to fail the object.
    const Json* value = jsonMember(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
        valid = false;
        return std::nullopt;
    }
    return value->get_ref<const std::string&>();
}

// Integers and floating-point JSON numbers both pass `is_number` and are read as double.
std::optional<double> optionalNumber(const Json& object, std::string_view key, bool& valid) {
    const Json* value = jsonMember(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_number()) {
        valid = false;
        return std::nullopt;
    }
    return value->get<double>();
}

// One result object as a place; none when it is not of the answer's form (`valid` false) or its
// coordinates are out of range (`valid` untouched).
std::optional<CityMatch> readResult(const Json& result, bool& valid) {
    // Every field is read before any check, and a population that `jsonInteger` cannot read also
    // sets `valid` false. A name, latitude or longitude that is absent counts as a form error.
    // Example: latitude "91" given as a string fails the whole answer, while the number 91 is
    // dropped with `valid` still true.
    if (!result.is_object()) {
        valid = false;
        return std::nullopt;
    }
    const std::optional<std::string> name = optionalText(result, "name", valid);
    const std::optional<double> latitude = optionalNumber(result, "latitude", valid);
    const std::optional<double> longitude = optionalNumber(result, "longitude", valid);
    const std::optional<double> elevation = optionalNumber(result, "elevation", valid);
    const std::optional<std::string> country = optionalText(result, "country_code", valid);
    const std::optional<std::string> region = optionalText(result, "admin1", valid);
    const std::optional<std::string> zone = optionalText(result, "timezone", valid);
    std::optional<std::int64_t> population;
    if (const Json* value = jsonMember(result, "population")) {
        population = jsonInteger(*value);
        if (!population) valid = false;
    }
    if (!name || !latitude || !longitude) valid = false;
    if (!valid) return std::nullopt;

    // Both bounds are inclusive: a latitude of exactly -90 or 90 and a longitude of ±180 are kept.
    if (!std::isfinite(*latitude) || *latitude < -90 || *latitude > 90) return std::nullopt;
    if (!std::isfinite(*longitude) || *longitude < -180 || *longitude > 180) return std::nullopt;
    CityMatch match;
    match.name = cleaned(*name, OnlineCitySearch::maximumFieldLength);
    // The country code is cut first and upper-cased after.
    match.countryCode = upperCased(cleaned(country.value_or(""), OnlineCitySearch::maximumFieldLength));
    match.region = cleaned(region.value_or(""), OnlineCitySearch::maximumFieldLength);
    match.latitude = *latitude;
    match.longitude = *longitude;
    match.elevation = elevation;
    match.timeZoneID = cleaned(zone.value_or(""), OnlineCitySearch::maximumFieldLength);
    // An absent zone, or one that is only white space, becomes "UTC", so every match carries a
    // zone ID.
    if (match.timeZoneID.empty()) match.timeZoneID = "UTC";
    // An absent population counts as 0.
    match.population = population.value_or(0);
    return match;
}

}  // namespace

std::optional<std::string> OnlineCitySearch::Route::host() const {
    // The direct route always has a host; the server route can have none, which `makeRequest`
    // turns into disallowedDestination.
    if (!isServer_) return std::string(OnlineCitySearch::host);
    return VarnelServer::host(baseURL_);
}

OnlineCitySearch::OnlineCitySearch(Route searchRoute, std::string searchLanguage,
                                   std::shared_ptr<WeatherTransport> searchTransport)
    : transport(std::move(searchTransport)),
      route(std::move(searchRoute)),
      language(std::move(searchLanguage)) {
    if (!transport)
        transport = std::make_shared<URLSessionTransport>(route.isServer() ? route.host() : std::nullopt);
}

std::expected<WeatherRequest, WeatherError> OnlineCitySearch::makeRequest(std::string_view query,
                                                                          int limit) const {
    // The length check comes after trimming and cutting: "  a  " counts one character and fails
    // with invalidResponse before any host lookup.
    const std::string name = prefixCharacters(trimmed(query), maximumQueryLength);
    if (characterCount(name) < minimumQueryLength) return std::unexpected(WeatherError::invalidResponse());
    const std::optional<std::string> hostName = route.host();
    if (!hostName) return std::unexpected(WeatherError::disallowedDestination());
    // Example: a limit of 0 sends "1", and a limit of 50 sends "20".
    const std::string count = std::to_string(std::clamp(limit, 1, maximumCount));

    std::vector<QueryItem> items{{"name", name}, {"count", count}};
    std::string_view path = directPath;
    if (route.isServer()) {
        if (!VarnelServer::isValidToken(route.token()))
            return std::unexpected(WeatherError::invalidResponse());
        path = serverPath;
        // The server gets "es" only when the language is exactly "es"; every other language sends
        // "en".
        items.push_back({"language", language == "es" ? "es" : "en"});
    } else {
        // The direct service is always asked in Spanish, whatever the texts' language.
        items.push_back({"language", "es"});
        items.push_back({"format", "json"});
    }
    // If `makeRequestURL` cannot build a URL from these parts, the search fails with
    // invalidResponse.
    std::optional<std::string> url = makeRequestURL("https://" + *hostName + std::string(path), items);
    if (!url) return std::unexpected(WeatherError::invalidResponse());

    WeatherRequest request;
    request.url = std::move(*url);
    request.timeout = timeout;
    // Only the server route carries the token.
    if (route.isServer()) request.setHeader("Authorization", "Bearer " + route.token());
    return request;
}

OnlineCitySearch::Result OnlineCitySearch::results(const WeatherHTTPResponse& response, Date now) {
    // Example: 204 is decoded, 503 gives serviceUnavailable(503), and 404 or 301 give rejected
    // with that status. For 429, the Retry-After header is read at `now` first, and the server's
    // error body second.
    if (response.status >= 200 && response.status <= 299) return decodeResults(response.body);
    if (response.status == 429) {
        std::optional<double> wait = HTTPCaching::retryAfter(response, now);
        if (!wait) wait = VarnelServer::retryAfter(response.body);
        return std::unexpected(WeatherError::throttled(wait));
    }
    if (response.status > 499) return std::unexpected(WeatherError::serviceUnavailable(response.status));
    return std::unexpected(WeatherError::rejected(response.status));
}

OnlineCitySearch::Result OnlineCitySearch::decodeResults(std::span<const std::uint8_t> body) {
    // With exceptions off, malformed JSON comes back as a discarded value instead of throwing.
    const Json answer = Json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::unexpected(WeatherError::invalidResponse());
    std::vector<CityMatch> places;
    const Json* results = jsonMember(answer, "results");
    // An answer without "results" is a success with no places.
    if (results == nullptr) return places;
    if (!results->is_array()) return std::unexpected(WeatherError::invalidResponse());
    for (const Json& result : *results) {
        bool valid = true;
        std::optional<CityMatch> place = readResult(result, valid);
        // One malformed entry fails the whole answer, and the places gathered so far are
        // discarded.
        if (!valid) return std::unexpected(WeatherError::invalidResponse());
        if (place) places.push_back(std::move(*place));
    }
    return places;
}

Task<OnlineCitySearch::Result> OnlineCitySearch::search(std::string query, int limit,
                                                        Executor& background) const {
    // `run` takes the searcher by value, so the coroutine frame owns a copy and this object may go
    // away first. It gets the executor as a pointer, so that executor must outlive the task.
    return run(*this, std::move(query), limit, &background);
}

Task<OnlineCitySearch::Result> OnlineCitySearch::run(OnlineCitySearch search, std::string query, int limit,
                                                     Executor* background) {
    // The caller's executor is taken before the switch, so the answer can be handed back there.
    Executor& home = co_await currentExecutor();
    co_await resumeOn(*background);
    // Every branch below overwrites this initial error.
    Result result = std::unexpected(WeatherError::invalidResponse());
    std::expected<WeatherRequest, WeatherError> request = search.makeRequest(query, limit);
    if (!request) {
        result = std::unexpected(request.error());
    } else {
        const WeatherTransportResult response =
            co_await search.transport->send(std::move(*request), RequestPolicy{.isAutomatic = false});
        if (response)
            result = results(*response, std::chrono::system_clock::now());
        else
            result = std::unexpected(response.error());
    }
    // There is a single exit, so the return to `home` happens on success and on every failure.
    co_await resumeOn(home);
    co_return result;
}

}  // namespace varnel
