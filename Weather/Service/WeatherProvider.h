#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>
#include "Foundation/Clock.h"
#include "Weather/Service/CacheValidators.h"
#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Service/WeatherRequest.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherReport.h"

namespace varnel {

/// A forecast provider: builds the request for some places and reads its answer back. Providers
/// are plain values with no state.
class WeatherProvider {
public:
    virtual ~WeatherProvider() = default;

    /// The provider's record (the same as `varnel::info` of its id).
    virtual const WeatherProviderInfo& info() const = 0;

    /// The complete request for `locations` (at most `info().maximumLocationsPerRequest`), made
    /// conditional by `validators` when given.
    virtual std::expected<WeatherRequest, WeatherError> makeRequest(
        std::span<const WeatherLocation> locations,
        const std::optional<CacheValidators>& validators) const = 0;

    /// One report per place of `locations`, read from the response `body`.
    virtual std::expected<std::vector<WeatherReport>, WeatherError> decode(
        std::span<const std::uint8_t> body, std::span<const WeatherLocation> locations, Date now) const = 0;
};

}  // namespace varnel
