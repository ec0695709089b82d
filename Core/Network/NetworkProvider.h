#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Network/NetworkSource.h"
#include "Core/Samples/NetworkSample.h"
#include "Core/Sampling/ChangeFlag.h"
#include "Core/Sampling/MetricProvider.h"
#include "Core/Sampling/SampleContext.h"

namespace varnel {

/// The reader of the network module. Keeps a list of the interfaces worth watching (up and
/// running, not loopback, and either of a counted kind, wifi, ethernet or cellular, or holding an
/// address), reads their cumulative byte counters and turns two readings into receive and send
/// rates per interface and for the whole machine. It also reports each interface's kind, display
/// name and addresses, the primary interface and whether the machine is connected at all.
///
/// The list is rebuilt when the change flag was raised (by the network change notifier, or by the
/// reader itself after a failed read), on the first read, at least every `rescanInterval`, and
/// `listRetryInterval` after a rebuild that could not read the list.
/// Between rebuilds a read costs one counter query of the watched interfaces.
class NetworkProvider final : public MetricProvider<sampling::NetworkSample> {
public:
    /// One watched interface.
    struct Tracked {
        std::int32_t index = 0;
        std::string name;
        std::optional<std::string> displayName;
        sampling::NetworkInterfaceKind kind = sampling::NetworkInterfaceKind::other;
        std::vector<std::string> ipv4;
        std::vector<std::string> ipv6;  ///< link-local addresses left out
        /// The counters of the last reading of this interface; absent when never read or when the
        /// last reading failed.
        std::optional<InterfaceCounters> previous;
    };

    /// The longest time between two rebuilds of the interface list.
    static constexpr Duration defaultRescanInterval = std::chrono::seconds(300);
    /// How soon a list that could not be read is asked again: soon enough that the total is not
    /// incomplete for minutes, rarely enough that a kernel that keeps failing or timing out does not
    /// cost a full rescan at every read.
    static constexpr Duration listRetryInterval = std::chrono::seconds(10);

    /// `changes` is the flag the network change notifier raises; it starts raised, so the first
    /// read rebuilds the list. The reader raises it too, after a failed read.
    NetworkProvider(std::unique_ptr<NetworkSource> source, std::shared_ptr<ChangeFlag> changes);

    /// True when no reading was taken yet or the last one is older than the context allows.
    bool needsBaseline(const SampleContext& context) override;

    /// Rebuilds the list when due and reads the counters of every watched interface.
    void takeBaseline(const SampleContext& context) override;

    /// One reading since the previous one; never nullopt. An interface whose counters cannot be
    /// read now, or that is no longer up and running, is left out and the list is rebuilt at the
    /// next read. An interface has no rate on its first reading, after a failed one and when a
    /// counter went backwards; a counted interface without a rate (left out, or without one) makes
    /// the total incomplete, and so does an interface list that could not be read.
    std::optional<sampling::NetworkSample> sample(const SampleContext& context) override;

    const std::vector<Tracked>& tracked() const noexcept { return tracked_; }
    const std::optional<std::string>& primaryInterface() const noexcept { return primaryInterface_; }
    const std::shared_ptr<ChangeFlag>& changeFlag() const noexcept { return changes_; }

private:
    void rescanIfNeeded(const SampleContext& context);
    void rescan();

    std::unique_ptr<NetworkSource> source_;
    std::shared_ptr<ChangeFlag> changes_;
    std::vector<Tracked> tracked_;
    std::optional<ContinuousInstant> baselineInstant_;
    std::optional<std::string> primaryInterface_;
    std::optional<bool> isConnected_;
    std::optional<ContinuousInstant> lastRescan_;
    Duration rescanInterval_ = defaultRescanInterval;
    /// The last rebuild could not read the interface list.
    bool listFailed_ = false;

    // The indexes of tracked_, in its order, and the readings of a read; sized at each rebuild.
    std::vector<std::int32_t> indexes_;
    std::vector<std::optional<InterfaceCounters>> readings_;

    // Scratch lists of a rebuild; they keep their storage between rebuilds.
    std::vector<InterfaceEntry> entries_;
    std::vector<SystemInterface> systemInterfaces_;
    std::vector<InterfaceAddress> addresses_;
};

/// The kind of an interface the system does not describe, by its name alone: "utun", "ipsec" and
/// "ppp" names are tunnels, "bridge" names bridges, "pdp_ip" names cellular, anything else other.
sampling::NetworkInterfaceKind interfaceKindFromName(std::string_view name) noexcept;

/// An address text as shown: cut at the first "%" (the scope), or nullopt for an IPv6 link-local
/// address (beginning with "fe80" in any letter case).
std::optional<std::string_view> displayedAddress(std::string_view text, AddressFamily family) noexcept;

}  // namespace varnel
