#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/Samples/NetworkSample.h"

namespace varnel {

/// Interface flag bits, the kernel's IFF_ values.
namespace InterfaceFlag {
inline constexpr std::uint32_t up = 0x1;
inline constexpr std::uint32_t loopback = 0x8;
inline constexpr std::uint32_t running = 0x40;
}  // namespace InterfaceFlag

/// The cumulative byte counters and flags of one interface, as the kernel keeps them.
struct InterfaceCounters {
    std::uint64_t bytesIn = 0;   ///< bytes received since the interface was attached
    std::uint64_t bytesOut = 0;  ///< bytes sent
    std::uint32_t flags = 0;     ///< InterfaceFlag bits and the kernel's other IFF_ bits

    friend bool operator==(const InterfaceCounters&, const InterfaceCounters&) = default;
};

/// One interface of the kernel's interface list.
struct InterfaceEntry {
    std::int32_t index = 0;  ///< the kernel's interface index, the key of readCounters
    std::string name;        ///< the kernel name (eth0, wlan0, tun0…)
    InterfaceCounters counters;

    friend bool operator==(const InterfaceEntry&, const InterfaceEntry&) = default;
};

/// An interface the system describes: its kind and, for the kinds that have one, its display name.
struct SystemInterface {
    std::string name;
    std::optional<std::string> displayName;
    sampling::NetworkInterfaceKind kind = sampling::NetworkInterfaceKind::other;
};

enum class AddressFamily : std::uint8_t { ipv4, ipv6 };

/// One address of an interface, as numeric text the way the system writes it (an IPv6 text may
/// end in "%" and a scope).
struct InterfaceAddress {
    std::string name;  ///< the interface's kernel name
    AddressFamily family = AddressFamily::ipv4;
    std::string text;
};

/// Where the network interface reader gets the system's raw figures. Implementations never fail
/// loudly: what they cannot read they report as absent, empty or false. Used on the sampling
/// thread only.
class NetworkSource {
public:
    virtual ~NetworkSource() = default;

    /// Fills `entries` (cleared first, storage reused) with every interface of the kernel, in the
    /// kernel's order, with its counters and flags. False, with `entries` empty, when the list
    /// could not be read.
    virtual bool readInterfaceList(std::vector<InterfaceEntry>& entries) = 0;

    /// The counters and flags of interface `index` now; nullopt when it cannot be read (it may
    /// be gone). Called once per watched interface on every read: it should not allocate.
    virtual std::optional<InterfaceCounters> readCounters(std::int32_t index) = 0;

    /// The counters of the interfaces `indexes` now, into `counters` (as long as `indexes`, same
    /// order; nullopt for one that cannot be read). Called once per read with every watched
    /// interface: it should not allocate. By default, readCounters for each; a source that reads
    /// every interface's counters at once does that here, with each interface's flags as its
    /// interface list last gave them.
    virtual void readCountersOf(std::span<const std::int32_t> indexes,
                                std::span<std::optional<InterfaceCounters>> counters) {
        for (std::size_t i = 0; i < indexes.size() && i < counters.size(); ++i)
            counters[i] = readCounters(indexes[i]);
    }

    /// Fills `interfaces` (cleared first) with the interfaces the system describes, in its order;
    /// empty when it describes none or cannot be asked.
    virtual void readSystemInterfaces(std::vector<SystemInterface>& interfaces) = 0;

    /// Fills `addresses` (cleared first) with the IPv4 and IPv6 addresses of every interface, in
    /// the system's order; empty when the address list cannot be read.
    virtual void readAddresses(std::vector<InterfaceAddress>& addresses) = 0;

    /// The name of the interface through which the system reaches the rest of the network in
    /// `family` (the interface of its preferred default route); nullopt when there is none or it
    /// cannot be told.
    virtual std::optional<std::string> primaryInterface(AddressFamily family) = 0;
};

}  // namespace varnel
