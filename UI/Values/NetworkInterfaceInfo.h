#pragma once

#include <optional>
#include <string>
#include "UI/Values/InterfaceKind.h"

namespace varnel {

/// One network interface as shown. Identified by `id`.
struct NetworkInterfaceInfo {
    /// The interface's identifier as the sampling side gives it.
    std::string id{};
    /// The name shown to the user.
    std::string displayName{};
    InterfaceKind kind = InterfaceKind::other;
    std::optional<std::string> localAddress{};
    /// Receive rate, bytes per second.
    std::optional<double> inRate{};
    /// Send rate, bytes per second.
    std::optional<double> outRate{};
    /// The interface is the system's primary one.
    bool isPrimary = false;

    friend bool operator==(const NetworkInterfaceInfo&, const NetworkInterfaceInfo&) = default;
};

}  // namespace varnel
