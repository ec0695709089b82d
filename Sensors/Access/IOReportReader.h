#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/IOReportClock.h"
#include "Sensors/Access/IOReportKind.h"
#include "Sensors/Access/IOReportLibrary.h"
#include "Sensors/Access/IOReportSource.h"
#include "Sensors/Access/SourceStatus.h"

namespace varnel {

/// One part of a subscription: the channels of `group` (and `subgroup`, when given) whose names
/// `keeps` accepts.
struct IOReportChannelGroup {
    std::string group;
    std::optional<std::string> subgroup;
    std::function<bool(std::string_view name)> keeps;
};

/// A subscription of IOReport channels that turns each new sample into an `IOReportDelta` against
/// the previous one. The channel filter is applied once, at subscription. Sampling thread only.
class IOReportReader final : public IOReportSource {
public:
    using ChannelNames = std::set<std::string, std::less<>>;
    using Stamps = std::map<std::string, double, std::less<>>;

    /// CPU: the clusters' performance-state channels, then "CPU Energy", "ANE…" and "DRAM…".
    static const std::vector<IOReportChannelGroup>& cpuGroups();
    /// GPU: "GPUPH" of the GPU performance states, then "GPU Energy".
    static const std::vector<IOReportChannelGroup>& gpuGroups();
    static const ChannelNames& cpuRequired();
    static const ChannelNames& gpuRequired();
    static const std::vector<IOReportChannelGroup>& groups(IOReportKind kind);
    static const ChannelNames& required(IOReportKind kind);

    /// Subscribes the kept channels of `groups`. Errors: `missing` when the library does not know
    /// a group; `unexpectedResponse` when a group's channel list is not an array, nothing is kept,
    /// a name of `required` is not kept, or the library gives no subscription.
    static std::expected<std::unique_ptr<IOReportReader>, UnavailableReason> make(
        std::shared_ptr<const IOReportLibrary> library, const std::vector<IOReportChannelGroup>& groups,
        const ChannelNames& required, IOReportClock clock);

    bool takeReference() override;
    std::optional<IOReportDelta> readDelta() override;

    /// The cluster letter of a CPU state channel: an ASCII capital, then "CPU", then only ASCII
    /// digits ("ECPU" → 'E', "PCPU1" → 'P'); nullopt otherwise.
    static std::optional<char> clusterLetter(std::string_view name) noexcept;
    /// Whether `name` is `prefix` followed only by ASCII digits (none included).
    static bool isNumberedChannel(std::string_view name, std::string_view prefix) noexcept;
    /// Joules per counter unit of a unit label, after trimming horizontal white space: "J", "mJ",
    /// "uJ", "µJ" (U+00B5 only) and "nJ"; nullopt for any other label.
    static std::optional<double> joulesPerUnit(std::string_view unit) noexcept;
    /// The counter stamps of a sample's simple channels, in seconds: the unsigned 64-bit ticks at
    /// offset 24 of a "RawElements" data block of 64 bytes or more; 0 ticks give no stamp.
    static Stamps sampleTimestamps(const IOReportLibrary& library, const PropertyDictionary& sample,
                                   AbsoluteTimebase timebase);

private:
    IOReportReader(std::shared_ptr<const IOReportLibrary> library, IOReportClock clock) noexcept;
    AbsoluteTimebase timebase();

    std::shared_ptr<const IOReportLibrary> library_;
    IOReportClock clock_;
    std::optional<AbsoluteTimebase> timebase_;
    PlatformReference subscription_;
    PropertyDictionary channels_;
    std::shared_ptr<const PropertyDictionary> reference_;
    std::optional<Stamps> referenceStamps_;
};

}  // namespace varnel
