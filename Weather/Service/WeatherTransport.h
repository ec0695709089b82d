#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "Foundation/Task.h"
#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherRequest.h"

namespace varnel {

/// The result of one exchange, a plain value.
struct WeatherHTTPResponse {
    int status = 0;
    /// The headers in the order received; a later header of the same name (ignoring case)
    /// replaced an earlier one.
    std::vector<std::pair<std::string, std::string>> headers;
    /// The whole body, decoded from any content encoding.
    std::vector<std::uint8_t> body;

    /// The value of the first header whose name equals `name` ignoring letter case, or none.
    std::optional<std::string> header(std::string_view name) const;

    friend bool operator==(const WeatherHTTPResponse&, const WeatherHTTPResponse&) = default;
};

/// Whether a request is one the system makes on its own schedule (automatic) or one the user asked
/// for (the Refresh button).
struct RequestPolicy {
    bool isAutomatic = false;

    friend bool operator==(const RequestPolicy&, const RequestPolicy&) = default;
};

using WeatherTransportResult = std::expected<WeatherHTTPResponse, WeatherError>;

/// Sends every request of the weather service. Any HTTP status is a successful exchange: what a
/// status means is the caller's to decide.
class WeatherTransport {
public:
    virtual ~WeatherTransport() = default;

    /// Sends `request` and gives the response, or the error that ended the exchange. Cancelling
    /// the awaiting task ends the exchange with `cancelled`.
    virtual Task<WeatherTransportResult> send(WeatherRequest request, RequestPolicy policy) = 0;
};

/// The transport of a store that must never reach the network: every request fails with `offline`.
class NoNetworkTransport final : public WeatherTransport {
public:
    Task<WeatherTransportResult> send(WeatherRequest request, RequestPolicy policy) override;
};

}  // namespace varnel
