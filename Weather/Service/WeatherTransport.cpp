/*
 * Gives responses a header lookup that ignores letter case, and a transport that fails every
 * request as offline.
 */
#include "Weather/Service/WeatherTransport.h"

namespace varnel {

std::optional<std::string> WeatherHTTPResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (headerNamesEqual(key, name)) return value;
    }
    return std::nullopt;
}

Task<WeatherTransportResult> NoNetworkTransport::send(WeatherRequest, RequestPolicy) {
    co_return std::unexpected(WeatherError::offline());
}

}  // namespace varnel
