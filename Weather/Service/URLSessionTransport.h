#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include "Foundation/Diagnostics.h"
#include "Platform/Desktop/NetworkCost.h"
#include "Weather/Service/WeatherTransport.h"

namespace varnel {

/// The transport of the weather service, over libcurl. Narrow on purpose:
/// - HTTPS only, to a host of `allowed` or to `serverHost`, with no user, password or written
///   port (not even ":443"); anything else fails with `disallowedDestination` before any traffic;
/// - no cookies, no cache, no stored credentials (netrc ignored), no redirect followed (a 3xx comes
///   back as the response), no connection kept or reused;
/// - the whole exchange within `requestTimeout` (or the request's own shorter timeout);
/// - at most `maximumBodySize` decoded bytes of body (an announced larger length, or the chunk that
///   would pass it, ends the transfer with `responseTooLarge`);
/// - "Accept-Language: es" always, the base "User-Agent" when the request names none;
/// - automatic requests never over a constrained or expensive network (`constrainedNetwork`, asked
///   of the `NetworkCost` source before any traffic).
///
/// A value: copies share the cost source and diagnostics. Each `send` makes its own libcurl handles
/// and runs the transfer on a short thread of its own ("Varnel weather"), then resumes the awaiting
/// task on its executor. Cancelling that task wakes the transfer at once and ends it with
/// `cancelled`.
class URLSessionTransport final : public WeatherTransport {
public:
    static constexpr std::size_t maximumBodySize = 524288;
    static constexpr std::chrono::milliseconds requestTimeout{15000};

    /// The hosts every transport may reach: MET Norway's forecast host.
    static const std::set<std::string>& allowedHosts();

    /// `serverHost`: one more host requests may reach (the forecast server's); none or empty for
    /// none. `cost`: the source asked before automatic requests; none means never constrained.
    explicit URLSessionTransport(std::optional<std::string> serverHost = std::nullopt,
                                 std::shared_ptr<NetworkCost> cost = nullptr, Diagnostics diagnostics = {});

    std::optional<std::string> serverHost;
    std::set<std::string> allowed;

    /// Where tests send the connections of some hosts instead: each host's port 443 is reached at
    /// 127.0.0.1:`port`, trusting the certificates of `caFile` only. The address keeps its host and
    /// no port, so the destination check runs unchanged.
    struct Routing {
        std::set<std::string> hosts;
        int port = 0;
        std::string caFile;
    };
    /// Honoured only in builds with the test hooks (`honoursRouting`); elsewhere it is ignored.
    std::optional<Routing> routing;
    /// Whether this build sends connections where `routing` says (builds with the test hooks only).
    static bool honoursRouting() noexcept;

    Task<WeatherTransportResult> send(WeatherRequest request, RequestPolicy policy) override;

    /// Whether `url` passes the destination check.
    bool allows(std::string_view url) const;

private:
    std::shared_ptr<NetworkCost> cost_;
    Diagnostics diagnostics_;
};

}  // namespace varnel
