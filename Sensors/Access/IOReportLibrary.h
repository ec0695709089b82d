#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Sensors/Access/PropertyList.h"
#include "Sensors/Access/SymbolLibrary.h"

namespace varnel {

/// The eleven entry points of the IOReport library, bound by name. Samples and deltas are
/// dictionaries holding their channel list under "IOReportChannels"; a channel is a dictionary the
/// accessors read. Values returned as `const PropertyValue*` belong to the channel passed in
/// (nullptr stands for the library's null).
struct IOReportLibrary {
    /// Group, subgroup (nullopt: all), then three zeros → an owned dictionary of the group's
    /// channels, or nullopt.
    using CopyChannelsInGroup = std::optional<PropertyDictionary>(std::string_view group,
                                                                  std::optional<std::string_view> subgroup,
                                                                  std::uint64_t, std::uint64_t,
                                                                  std::uint64_t);
    /// Channels to subscribe, out: the subscribed channels, then 0 → the subscription, or empty.
    using CreateSubscription = PlatformReference(const PropertyDictionary& channels,
                                                 std::optional<PropertyDictionary>& subscribedChannels,
                                                 std::uint64_t options);
    /// A sample of the subscribed channels, or nullptr.
    using CreateSamples = std::shared_ptr<const PropertyDictionary>(
        const PlatformReference& subscription, const PropertyDictionary& subscribedChannels);
    /// The change from an earlier to a later sample, or nullptr.
    using CreateSamplesDelta = std::shared_ptr<const PropertyDictionary>(const PropertyDictionary& earlier,
                                                                         const PropertyDictionary& later);
    using ChannelText = const PropertyValue*(const PropertyValue& channel);
    using ChannelFormat = std::int64_t(const PropertyValue& channel);
    using SimpleIntegerValue = std::int64_t(const PropertyValue& channel, std::int32_t index);
    using StateCount = std::int32_t(const PropertyValue& channel);
    using StateName = const PropertyValue*(const PropertyValue& channel, std::int32_t state);
    using StateResidency = std::int64_t(const PropertyValue& channel, std::int32_t state);

    /// The symbol that was not found.
    struct MissingSymbol {
        std::string name;

        friend bool operator==(const MissingSymbol&, const MissingSymbol&) = default;
    };

    /// The symbols in the order they are bound.
    static constexpr std::string_view symbolNames[] = {
        "IOReportCopyChannelsInGroup",  "IOReportCreateSubscription",    "IOReportCreateSamples",
        "IOReportCreateSamplesDelta",   "IOReportChannelGetChannelName", "IOReportChannelGetUnitLabel",
        "IOReportChannelGetFormat",     "IOReportSimpleGetIntegerValue", "IOReportStateGetCount",
        "IOReportStateGetNameForIndex", "IOReportStateGetResidency"};

    std::function<CopyChannelsInGroup> copyChannelsInGroup;
    std::function<CreateSubscription> createSubscription;
    std::function<CreateSamples> createSamples;
    std::function<CreateSamplesDelta> createSamplesDelta;
    std::function<ChannelText> channelName;
    std::function<ChannelText> channelUnit;
    std::function<ChannelFormat> channelFormat;
    std::function<SimpleIntegerValue> simpleInteger;
    std::function<StateCount> stateCount;
    std::function<StateName> stateName;
    std::function<StateResidency> stateResidency;

    /// Binds the eleven symbols in the order of `symbolNames`; the first one missing (or of another
    /// signature) ends the binding and is named in the error; later ones are not looked up.
    static std::expected<IOReportLibrary, MissingSymbol> bind(const SymbolLibrary& library);
};

}  // namespace varnel
