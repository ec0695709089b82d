/*
 * Binds the HID event-system entry points from a symbol library, opens a client filtered to the
 * temperature usage, and keeps the services whose product name was asked for. Each later read
 * copies one temperature event per kept service and drops implausible levels. make must succeed
 * before any read; the bound functions, client and service list are set there and not changed
 * afterwards.
 */
#include "Sensors/Access/HIDTemperatureReader.h"

#include <cmath>

namespace varnel {

std::expected<std::shared_ptr<HIDTemperatureReader>, UnavailableReason> HIDTemperatureReader::make(
    const SymbolLibrary* library, const HIDProductNames& productNames) {
    const auto missing = std::unexpected(UnavailableReason::missing);
    if (productNames.empty() || library == nullptr) return missing;

    // Bound in this order; the first missing one ends the creation.
    const auto create = bindSymbol<ClientCreate>(*library, clientCreateSymbol);
    if (!create) return missing;
    const auto setMatching = bindSymbol<ClientSetMatching>(*library, clientSetMatchingSymbol);
    if (!setMatching) return missing;
    const auto copyServices = bindSymbol<ClientCopyServices>(*library, clientCopyServicesSymbol);
    if (!copyServices) return missing;
    const auto copyProperty = bindSymbol<ServiceCopyProperty>(*library, serviceCopyPropertySymbol);
    if (!copyProperty) return missing;
    auto copyEvent = bindSymbol<ServiceCopyEvent>(*library, serviceCopyEventSymbol);
    if (!copyEvent) return missing;
    auto floatValue = bindSymbol<EventGetFloatValue>(*library, eventGetFloatValueSymbol);
    if (!floatValue) return missing;

    PlatformReference client = (*create)();
    if (!client) return missing;
    // The constructor is private, so the shared_ptr is built with new rather than make_shared.
    std::shared_ptr<HIDTemperatureReader> reader(new HIDTemperatureReader());
    reader->copyEvent_ = std::move(*copyEvent);
    reader->floatValue_ = std::move(*floatValue);
    reader->client_ = std::move(client);

    const PropertyDictionary matching{{"PrimaryUsagePage", PropertyValue(primaryUsagePage)},
                                      {"PrimaryUsage", PropertyValue(primaryUsage)}};
    (*setMatching)(reader->client_, matching);
    // The matching is set on the client before services are asked for, so the list holds only
    // services on that usage page and usage.
    std::optional<std::vector<PlatformReference>> services = (*copyServices)(reader->client_);
    // An absent list is reported differently from a list with no wanted service, which falls to
    // missing below.
    if (!services) return std::unexpected(UnavailableReason::unexpectedResponse);

    for (PlatformReference& service : *services) {
        if (!service) continue;
        const std::optional<PropertyValue> product = (*copyProperty)(service, "Product");
        const std::string* name = product ? product->as<std::string>() : nullptr;
        // Services without a string Product, or whose name was not asked for, are dropped; a name
        // can appear more than once, each time with its own service.
        if (name == nullptr || !productNames.contains(*name)) continue;
        reader->services_.emplace_back(*name, std::move(service));
    }
    if (reader->services_.empty()) return missing;
    return reader;
}

HIDTemperatures HIDTemperatureReader::readTemperatures(const HIDProductNames& productNames) {
    HIDTemperatures temperatures;
    for (const auto& [name, service] : services_) {
        // productNames here may be narrower than at creation, so a read can skip kept services;
        // names that were never kept cannot be added back.
        if (!productNames.contains(name)) continue;
        const PlatformReference event = copyEvent_(service, temperatureEventType, 0, 0);
        if (!event) continue;
        const double value = floatValue_(event, temperatureLevelField);
        // A level of exactly 0 is skipped alongside out-of-range values; e.g. 45.5 is kept, while
        // 0 and 160 are not.
        if (value == 0 || !std::isfinite(value) || value < lowestPlausible || value > highestPlausible)
            continue;
        // Services sharing a product name append to the same list, in service order.
        temperatures[name].push_back(value);
    }
    return temperatures;
}

std::vector<std::string> HIDTemperatureReader::serviceNames() const {
    std::vector<std::string> names;
    names.reserve(services_.size());
    for (const auto& service : services_)
        names.push_back(service.first);
    return names;
}

}  // namespace varnel
