#include "Platform/Simulated/SimulatedHIDEventSystem.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "Sensors/Access/HIDTemperatureReader.h"

namespace varnel {
namespace {

struct Client final : PlatformObject {
    explicit Client(std::shared_ptr<long> count) : live(std::move(count)) { ++*live; }
    ~Client() override { --*live; }
    std::shared_ptr<long> live;
};

struct ServiceObject final : PlatformObject {
    explicit ServiceObject(std::size_t i) : index(i) {}
    std::size_t index;
};

struct Event final : PlatformObject {
    explicit Event(double v) : value(v) {}
    double value;
};

std::optional<PropertyValue> propertyFromJSON(const nlohmann::json& value) {
    if (value.is_string()) return PropertyValue(value.get<std::string>());
    if (value.is_boolean()) return PropertyValue(value.get<bool>());
    if (value.is_number_integer()) return PropertyValue(value.get<std::int64_t>());
    if (value.is_number()) return PropertyValue(value.get<double>());
    return std::nullopt;
}

}  // namespace

SimulatedHIDEventSystem::SimulatedHIDEventSystem(std::vector<Service> services)
    : state_(std::make_shared<State>()) {
    state_->services = std::move(services);
    // Client lifetimes are counted through a shared counter the clients hold, so a client outliving
    // this object stays safe.
    auto live = std::shared_ptr<long>(state_, &state_->liveClients);
    using Reader = HIDTemperatureReader;

    symbols_[std::string(Reader::clientCreateSymbol)] =
        std::function<Reader::ClientCreate>([state = state_, live]() -> PlatformReference {
            if (state->clientFails) return nullptr;
            return std::make_shared<Client>(live);
        });
    symbols_[std::string(Reader::clientSetMatchingSymbol)] = std::function<Reader::ClientSetMatching>(
        [state = state_](const PlatformReference&, const PropertyDictionary& matching) {
            state->matching = matching;
        });
    symbols_[std::string(Reader::clientCopyServicesSymbol)] = std::function<Reader::ClientCopyServices>(
        [state = state_](const PlatformReference& client) -> std::optional<std::vector<PlatformReference>> {
            if (state->servicesNull || dynamic_cast<Client*>(client.get()) == nullptr) return std::nullopt;
            std::vector<PlatformReference> handles;
            for (std::size_t i = 0; i < state->services.size(); ++i)
                handles.push_back(std::make_shared<ServiceObject>(i));
            return handles;
        });
    symbols_[std::string(Reader::serviceCopyPropertySymbol)] = std::function<Reader::ServiceCopyProperty>(
        [state = state_](const PlatformReference& service,
                         std::string_view key) -> std::optional<PropertyValue> {
            const auto* object = dynamic_cast<ServiceObject*>(service.get());
            if (object == nullptr || key != "Product") return std::nullopt;
            return state->services.at(object->index).product;
        });
    symbols_[std::string(Reader::serviceCopyEventSymbol)] = std::function<Reader::ServiceCopyEvent>(
        [state = state_](const PlatformReference& service, std::int64_t type, std::int32_t,
                         std::int64_t) -> PlatformReference {
            ++state->eventCopies;
            const auto* object = dynamic_cast<ServiceObject*>(service.get());
            if (object == nullptr || type != Reader::temperatureEventType) return nullptr;
            const std::optional<double> value = state->services.at(object->index).value;
            if (!value) return nullptr;
            return std::make_shared<Event>(*value);
        });
    symbols_[std::string(Reader::eventGetFloatValueSymbol)] =
        std::function<Reader::EventGetFloatValue>([](const PlatformReference& event, std::int32_t field) {
            const auto* object = dynamic_cast<Event*>(event.get());
            if (object == nullptr || field != Reader::temperatureLevelField) return 0.0;
            return object->value;
        });
}

void SimulatedHIDEventSystem::removeSymbol(std::string_view name) {
    if (const auto found = symbols_.find(name); found != symbols_.end()) symbols_.erase(found);
}

const std::any* SimulatedHIDEventSystem::symbol(std::string_view name) const {
    lookups_.emplace_back(name);
    const auto found = symbols_.find(name);
    return found == symbols_.end() ? nullptr : &found->second;
}

std::expected<SimulatedHIDEventSystem, std::string> SimulatedHIDEventSystem::fromJSON(std::string_view text) {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");
    const auto list = document.find("services");
    if (list == document.end() || !list->is_array()) return std::unexpected("no \"services\" array");
    std::vector<Service> services;
    for (const nlohmann::json& entry : *list) {
        if (!entry.is_object()) return std::unexpected("a service is not an object");
        Service service;
        if (const auto product = entry.find("product"); product != entry.end()) {
            service.product = propertyFromJSON(*product);
            if (!service.product) return std::unexpected("unsupported \"product\": " + product->dump());
        }
        const auto value = entry.find("value");
        if (value == entry.end()) return std::unexpected("a service has no \"value\"");
        if (value->is_number()) {
            service.value = value->get<double>();
        } else if (value->is_string()) {
            const std::string word = value->get<std::string>();
            constexpr double infinity = std::numeric_limits<double>::infinity();
            if (word == "nan")
                service.value = std::numeric_limits<double>::quiet_NaN();
            else if (word == "inf")
                service.value = infinity;
            else if (word == "-inf")
                service.value = -infinity;
            else
                return std::unexpected("unknown value \"" + word + "\"");
        } else if (!value->is_null()) {
            return std::unexpected("unsupported \"value\": " + value->dump());
        }
        services.push_back(std::move(service));
    }
    return SimulatedHIDEventSystem(std::move(services));
}

std::expected<SimulatedHIDEventSystem, std::string> SimulatedHIDEventSystem::fixture(std::string_view name) {
    const std::filesystem::path path =
        std::filesystem::path(VARNEL_SIMULATED_FIXTURES) / (std::string(name) + ".json");
    std::ifstream file(path);
    if (!file) return std::unexpected("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return fromJSON(text.str());
}

}  // namespace varnel
