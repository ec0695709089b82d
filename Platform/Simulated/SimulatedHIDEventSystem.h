#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/PropertyList.h"
#include "Sensors/Access/SymbolLibrary.h"

namespace varnel {

/// The HID event system in memory: the six entry points `HIDTemperatureReader` binds, over a list
/// of services loaded from JSON:
///
///     {"services": [{"product": "NAND CH0 temp", "value": 41.5},
///                   {"product": "gas gauge battery", "value": null},
///                   {"product": 7, "value": 30},
///                   {"value": "nan"}]}
///
/// "product" is any JSON value (text normally; absent means the service has no such property);
/// "value" is the temperature the service's type-15 event carries: a number, "nan", "inf" or
/// "-inf", or null for a service that delivers no event. The matching dictionary the client is
/// given is recorded, not applied: every service answers.
///
/// Knobs remove a symbol, make client creation give null, or make the service list null; every
/// symbol lookup is recorded in order. One thread at a time.
class SimulatedHIDEventSystem final : public SymbolLibrary {
public:
    struct Service {
        std::optional<PropertyValue> product;
        /// The temperature of the service's event; nullopt: no event.
        std::optional<double> value;
    };

    explicit SimulatedHIDEventSystem(std::vector<Service> services = {});

    static std::expected<SimulatedHIDEventSystem, std::string> fromJSON(std::string_view text);
    /// The fixture `name` of Platform/Simulated/Fixtures (<name>.json).
    static std::expected<SimulatedHIDEventSystem, std::string> fixture(std::string_view name);

    // Knobs.
    void removeSymbol(std::string_view name);
    void setClientCreationFails(bool fails) noexcept { state_->clientFails = fails; }
    void setServicesNull(bool null) noexcept { state_->servicesNull = null; }
    /// Changes the value service `index` delivers from now on.
    void setValue(std::size_t index, std::optional<double> value) {
        state_->services.at(index).value = value;
    }

    // What happened.
    const std::vector<std::string>& lookups() const noexcept { return lookups_; }
    std::optional<PropertyDictionary> matching() const { return state_->matching; }
    std::uint64_t eventCopies() const noexcept { return state_->eventCopies; }
    /// Clients made and still referenced by someone.
    long liveClients() const noexcept { return state_->liveClients; }

    const std::any* symbol(std::string_view name) const override;

private:
    struct State {
        std::vector<Service> services;
        bool clientFails = false;
        bool servicesNull = false;
        std::optional<PropertyDictionary> matching;
        std::uint64_t eventCopies = 0;
        long liveClients = 0;
    };

    std::shared_ptr<State> state_;
    std::map<std::string, std::any, std::less<>> symbols_;
    mutable std::vector<std::string> lookups_;
};

}  // namespace varnel
