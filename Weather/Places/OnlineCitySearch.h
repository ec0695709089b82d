#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/Task.h"
#include "Weather/Places/CityMatch.h"
#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherRequest.h"
#include "Weather/Service/WeatherTransport.h"

namespace varnel {

/// Place search by name over the network, for the places the local city index does not hold: asks
/// Open-Meteo's geocoding service (`direct`) or the maker's forecast server with the search token
/// (`server`), and gives the same `CityMatch` values as the index. Made for one search; holds
/// nothing between searches (no cache, no retry). Every failure is a `WeatherError`.
class OnlineCitySearch {
public:
    /// Which service answers. Two routes are equal when both are direct, or both ask the server at
    /// equal base addresses with equal tokens.
    class Route {
    public:
        /// Open-Meteo's geocoding service.
        static Route direct() { return Route(); }
        /// The forecast server at `baseURL` (only its host is used), with the search token `token`.
        static Route server(std::string baseURL, std::string token) {
            Route route;
            route.isServer_ = true;
            route.baseURL_ = std::move(baseURL);
            route.token_ = std::move(token);
            return route;
        }

        bool isServer() const noexcept { return isServer_; }
        /// The server's base address and the search token; empty for `direct`.
        const std::string& baseURL() const noexcept { return baseURL_; }
        const std::string& token() const noexcept { return token_; }

        /// The host asked: the geocoding host for `direct`; VarnelServer::host of the base address
        /// for `server` (none when it yields none).
        std::optional<std::string> host() const;

        friend bool operator==(const Route&, const Route&) = default;

    private:
        Route() = default;
        bool isServer_ = false;
        std::string baseURL_;
        std::string token_;
    };

    using Result = std::expected<std::vector<CityMatch>, WeatherError>;

    /// The host of Open-Meteo's geocoding service.
    static constexpr std::string_view host = "geocoding-api.open-meteo.com";
    /// The longest query sent and the shortest accepted, in user-perceived characters.
    static constexpr std::size_t maximumQueryLength = 80;
    static constexpr std::size_t minimumQueryLength = 2;
    /// The most places one request asks for.
    static constexpr int maximumCount = 20;
    /// The longest name, country code, region and zone kept, in user-perceived characters.
    static constexpr std::size_t maximumFieldLength = 60;
    static constexpr std::chrono::milliseconds timeout{60000};

    /// A search along `route`; `language` ("es" or another code) serves the server route only.
    /// Without a transport, the standard `URLSessionTransport` with its own allowed hosts and the
    /// route's server host (none for `direct`): a direct search then fails with
    /// `disallowedDestination` before any traffic, as Open-Meteo's hosts are not allowed.
    OnlineCitySearch(Route route, std::string language,
                     std::shared_ptr<WeatherTransport> transport = nullptr);

    std::shared_ptr<WeatherTransport> transport;
    Route route;
    std::string language;

    /// The places named like `query`, at most `limit` (1 to 20 asked), in the service's order. The
    /// request is built and sent and the answer decoded on `background`; the awaiting task is
    /// resumed on its own executor. The search keeps its own copy of this value.
    Task<Result> search(std::string query, int limit, Executor& background) const;

    /// The request for `query` (trimmed, cut to 80 characters; `invalidResponse` below 2) and
    /// `limit` (clamped to 1…20). `disallowedDestination` for a server address without a host,
    /// `invalidResponse` for a token that may not be sent.
    std::expected<WeatherRequest, WeatherError> makeRequest(std::string_view query, int limit) const;

    /// What an answer means: its places for a status of 200 to 299, `throttled` for 429 (the wait of
    /// Retry-After at `now`, else of the server's error body, else none), `serviceUnavailable` from
    /// 500 on, `rejected` for every other status.
    static Result results(const WeatherHTTPResponse& response, Date now);

    /// The places of a successful answer: {"results": [...]} (absent or null for none), each result
    /// with "name", "latitude" and "longitude" and optionally "elevation", "country_code",
    /// "admin1", "timezone" and "population"; other keys are ignored. `invalidResponse` when the body
    /// is not of that form. Results with a coordinate out of range or not finite are dropped; texts
    /// are trimmed and cut to 60 characters, the country code upper-cased, an empty zone "UTC".
    static Result decodeResults(std::span<const std::uint8_t> body);

private:
    static Task<Result> run(OnlineCitySearch search, std::string query, int limit, Executor* background);
};

}  // namespace varnel
