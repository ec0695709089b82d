#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sensors/Access/HIDTemperatureSource.h"
#include "Sensors/Access/PropertyList.h"
#include "Sensors/Access/SourceStatus.h"
#include "Sensors/Access/SymbolLibrary.h"

namespace varnel {

/// The HID event system's temperature sensors: the services on usage page 0xFF00, usage 5, whose
/// "Product" is one of the names asked for at creation, read through type-15 (temperature) events.
/// The service list is fixed at creation. Sampling thread only; no locks.
class HIDTemperatureReader final : public HIDTemperatureSource {
public:
    // The entry points, in the order they are bound.
    using ClientCreate = PlatformReference();
    using ClientSetMatching = void(const PlatformReference& client, const PropertyDictionary& matching);
    /// nullopt stands for a null array.
    using ClientCopyServices = std::optional<std::vector<PlatformReference>>(const PlatformReference& client);
    /// nullopt when the service has no such property.
    using ServiceCopyProperty = std::optional<PropertyValue>(const PlatformReference& service,
                                                             std::string_view key);
    /// An empty reference when the service delivers no event.
    using ServiceCopyEvent = PlatformReference(const PlatformReference& service, std::int64_t type,
                                               std::int32_t options, std::int64_t flags);
    using EventGetFloatValue = double(const PlatformReference& event, std::int32_t field);

    static constexpr std::string_view clientCreateSymbol = "IOHIDEventSystemClientCreate";
    static constexpr std::string_view clientSetMatchingSymbol = "IOHIDEventSystemClientSetMatching";
    static constexpr std::string_view clientCopyServicesSymbol = "IOHIDEventSystemClientCopyServices";
    static constexpr std::string_view serviceCopyPropertySymbol = "IOHIDServiceClientCopyProperty";
    static constexpr std::string_view serviceCopyEventSymbol = "IOHIDServiceClientCopyEvent";
    static constexpr std::string_view eventGetFloatValueSymbol = "IOHIDEventGetFloatValue";

    static constexpr std::int64_t primaryUsagePage = 0xFF00;
    static constexpr std::int64_t primaryUsage = 5;
    static constexpr std::int64_t temperatureEventType = 15;
    /// The temperature level field: the event type shifted left by 16.
    static constexpr std::int32_t temperatureLevelField = 15 << 16;
    static constexpr double lowestPlausible = -20;
    static constexpr double highestPlausible = 150;

    /// A reader of the services named in `productNames`, bound from `library` (nullptr: the
    /// platform has no HID event system). Errors: `missing` when the set is empty (nothing is looked
    /// up), when there is no library or one of the six symbols is missing, when no client can be
    /// made, and when no service carries an asked-for name; `unexpectedResponse` when the client
    /// gives no service list at all.
    static std::expected<std::shared_ptr<HIDTemperatureReader>, UnavailableReason> make(
        const SymbolLibrary* library, const HIDProductNames& productNames);

    /// Per kept service whose name is in `productNames`: its temperature event's level, kept when it
    /// is finite, not 0, and within −20…150 °C.
    HIDTemperatures readTemperatures(const HIDProductNames& productNames) override;

    /// The kept services' product names, in the event system's order.
    std::vector<std::string> serviceNames() const;

private:
    HIDTemperatureReader() = default;

    std::function<ServiceCopyEvent> copyEvent_;
    std::function<EventGetFloatValue> floatValue_;
    PlatformReference client_;
    std::vector<std::pair<std::string, PlatformReference>> services_;
};

}  // namespace varnel
