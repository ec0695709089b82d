#pragma once

#include <optional>
#include <string_view>
#include "Weather/Service/WeatherProvider.h"
#include "Weather/WeatherCondition.h"

namespace varnel {

/// The provider of MET Norway's location forecast ("complete", version 2.0): one place per request,
/// read into that place's report. No state.
///
/// The answer's entries are sorted by time; the current entry is the latest one not after `now`
/// (the first when all lie after it) and must carry a finite "air_temperature". Each entry gives a
/// one-hour step when the next entry follows within an hour and "next_1_hours" is present, else a
/// six-hour step from "next_6_hours", else none. The hours are the first 24 one-hour steps with a
/// temperature from the current entry on; the days are built from all steps in the place's zone
/// (UTC when its name is unknown); the report keeps the steps from the current entry on and is
/// valid for the provider's minimum interval. Percentages become fractions; missing, null or
/// not-finite values become absent fields.
class METNorwayProvider final : public WeatherProvider {
public:
    /// The address path of the forecast.
    static constexpr std::string_view path = "/weatherapi/locationforecast/2.0/complete";
    /// The whole exchange may take this long.
    static constexpr std::chrono::milliseconds timeout{60000};

    const WeatherProviderInfo& info() const override;

    /// GET https://<host>/weatherapi/locationforecast/2.0/complete?lat=…&lon=…[&altitude=…] with
    /// the coordinates at 4 decimals, the altitude (when finite and at most 1e9 in magnitude)
    /// rounded to a whole number, the identifying "User-Agent", and "If-Modified-Since" and
    /// "If-None-Match" from the validators when present. `invalidResponse` unless exactly one place.
    std::expected<WeatherRequest, WeatherError> makeRequest(
        std::span<const WeatherLocation> locations,
        const std::optional<CacheValidators>& validators) const override;

    /// One report, for the first place; `invalidResponse` for no place or an answer that does not
    /// read (see the class comment).
    std::expected<std::vector<WeatherReport>, WeatherError> decode(std::span<const std::uint8_t> body,
                                                                   std::span<const WeatherLocation> locations,
                                                                   Date now) const override;

    /// The condition of a symbol code ("lightrainshowers_day"), `unknown` for none.
    static WeatherCondition condition(std::optional<std::string_view> symbolCode);
};

}  // namespace varnel
