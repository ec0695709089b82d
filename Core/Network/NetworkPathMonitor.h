#pragma once

#include <optional>
#include <string>

namespace varnel {

/// One report of the network path: the identity of the network the machine is on (none when no
/// usable path exists) and whether the path supports IPv4. An identity is compared, never parsed:
/// a change of it means another network.
struct NetworkPath {
    std::optional<std::string> identity;
    bool hasIPv4 = true;
    friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

/// A running watch of the network path. It reports the current path soon after it starts and
/// then every change, always as a job on the executor it was given; destroying it ends the
/// reports (none runs afterwards).
class NetworkPathMonitor {
public:
    virtual ~NetworkPathMonitor() = default;
};

}  // namespace varnel
