#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Weather/ForecastStep.h"
#include "Weather/Service/WeatherProvider.h"
#include "Weather/WeatherCondition.h"

namespace varnel {

/// Open-Meteo's hourly forecast, asked of its forecast host directly. Up to ten places go into one
/// request, as comma-separated lists; the answer is one object per place in request order. A
/// stateless value.
class OpenMeteoProvider : public WeatherProvider {
public:
    /// The ten hourly values asked for, in the order of the "hourly" query item.
    static constexpr std::array<std::string_view, 10> hourlyKeys{
        "temperature_2m", "weather_code",        "precipitation_probability", "precipitation",
        "wind_speed_10m", "wind_gusts_10m",      "wind_direction_10m",        "cloud_cover",
        "uv_index",       "relative_humidity_2m"};

    /// The "hourly" object of one place: the start of each hour in seconds since 1970 and, per key
    /// of `hourlyKeys` (same index), its values, none where the key was absent or null.
    struct Hourly {
        std::vector<double> time;
        std::array<std::optional<std::vector<std::optional<double>>>, 10> values;
    };

    /// One place's object of the answer.
    struct Response {
        std::optional<std::string> timezone;
        std::optional<Hourly> hourly;
    };

    /// One kept hour of the answer: its step and its WMO code.
    struct Hour {
        ForecastStep step;
        std::optional<std::int64_t> code;
    };

    const WeatherProviderInfo& info() const override;

    /// The request for 1 to 10 places: 4 decimals, "elevation" only when every place has one.
    /// `validators` are ignored: these requests are never conditional.
    std::expected<WeatherRequest, WeatherError> makeRequest(
        std::span<const WeatherLocation> locations,
        const std::optional<CacheValidators>& validators) const override;

    /// One report per place in place order, or the first failure; never partial.
    std::expected<std::vector<WeatherReport>, WeatherError> decode(std::span<const std::uint8_t> body,
                                                                   std::span<const WeatherLocation> locations,
                                                                   Date now) const override;

    /// The objects of an answer: an array when its first byte after blanks is "[", else one object.
    /// `invalidResponse` when the body is not JSON of that shape.
    static std::expected<std::vector<Response>, WeatherError> readResponses(
        std::span<const std::uint8_t> body);

    /// One place's report from its object, with the direct provider's marks.
    static std::expected<WeatherReport, WeatherError> makeReport(const Response& response,
                                                                 const WeatherLocation& location, Date now);

    /// The condition of a WMO weather code; `unknown` for none or a code not in the table.
    static WeatherCondition condition(std::optional<std::int64_t> code) noexcept;

protected:
    /// The request to `host` with coordinates of `decimals` places and the elevations in
    /// `lowest`…`highest` (all or none).
    static std::expected<WeatherRequest, WeatherError> makeRequest(std::span<const WeatherLocation> locations,
                                                                   const std::string& host, int decimals,
                                                                   std::int64_t lowest, std::int64_t highest);
};

/// Open-Meteo's forecast through the maker's forecast server: the same query and answer, coarser
/// coordinates (2 decimals), elevation only within −500…9000 m, and reports marked as the server's
/// with its longer validity. The caller adds the bearer token.
class OpenMeteoServerProvider final : public OpenMeteoProvider {
public:
    explicit OpenMeteoServerProvider(std::optional<std::string> baseURL) : server(std::move(baseURL)) {}

    /// The server's base address (WeatherServerAccess::baseURL).
    std::optional<std::string> server;

    const WeatherProviderInfo& info() const override;

    /// `disallowedDestination` when there is no server or its address yields no host.
    std::expected<WeatherRequest, WeatherError> makeRequest(
        std::span<const WeatherLocation> locations,
        const std::optional<CacheValidators>& validators) const override;

    std::expected<std::vector<WeatherReport>, WeatherError> decode(std::span<const std::uint8_t> body,
                                                                   std::span<const WeatherLocation> locations,
                                                                   Date now) const override;
};

}  // namespace varnel
