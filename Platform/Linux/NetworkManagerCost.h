#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include "Foundation/Diagnostics.h"
#include "Weather/Service/NetworkCost.h"

namespace varnel {

/// Whether the machine's network is metered, as NetworkManager says: the manager's "Metered"
/// property (org.freedesktop.NetworkManager at /org/freedesktop/NetworkManager, type u) read over
/// the system bus with sd-bus. 1 ("yes") and 3 ("guess-yes") count as expensive; 0 (unknown),
/// 2 ("no") and 4 ("guess-no") do not. Without NetworkManager (no bus, no such service, no answer
/// within the timeout) the network never counts as expensive, and one diagnostic line says so
/// each time that state begins.
///
/// Each question opens its own bus connection, so any thread may ask and nothing is kept between
/// questions. The weather transport asks before each automatic request.
class NetworkManagerCost final : public NetworkCost {
public:
    /// `busAddress`: the bus to ask (a D-Bus address); none for the system bus.
    explicit NetworkManagerCost(std::optional<std::string> busAddress = std::nullopt,
                                Diagnostics diagnostics = {},
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    bool isConstrainedOrExpensive() override;

    /// The "Metered" value now; none when NetworkManager cannot be asked.
    std::optional<std::uint32_t> metered();

private:
    std::optional<std::string> busAddress_;
    DiagnosticRepeatFilter diagnostics_;
    std::chrono::milliseconds timeout_;
};

}  // namespace varnel
