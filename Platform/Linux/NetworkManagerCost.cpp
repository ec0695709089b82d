#include "Platform/Linux/NetworkManagerCost.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

namespace varnel {

namespace {

constexpr const char* service = "org.freedesktop.NetworkManager";
constexpr const char* path = "/org/freedesktop/NetworkManager";
constexpr const char* diagnosticSource = "NetworkManager metered state";

struct BusClose {
    void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;

// A client connection to `address`, or to the system bus when none; the negative errno on failure.
int openBus(const std::optional<std::string>& address, Bus& bus) {
    sd_bus* raw = nullptr;
    if (!address) {
        const int result = sd_bus_open_system(&raw);
        bus.reset(raw);
        return result;
    }
    int result = sd_bus_new(&raw);
    bus.reset(raw);
    if (result < 0) return result;
    if ((result = sd_bus_set_address(raw, address->c_str())) < 0) return result;
    if ((result = sd_bus_set_bus_client(raw, 1)) < 0) return result;
    return sd_bus_start(raw);
}

}  // namespace

NetworkManagerCost::NetworkManagerCost(std::optional<std::string> busAddress, Diagnostics diagnostics,
                                       std::chrono::milliseconds timeout)
    : busAddress_(std::move(busAddress)), diagnostics_(std::move(diagnostics)), timeout_(timeout) {}

std::optional<std::uint32_t> NetworkManagerCost::metered() {
    Bus bus;
    int result = openBus(busAddress_, bus);
    if (result >= 0) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout_).count();
        result = sd_bus_set_method_call_timeout(bus.get(), static_cast<std::uint64_t>(micros));
    }
    if (result < 0) {
        diagnostics_.report(diagnosticSource, DiagnosticLevel::info,
                            std::string("no bus (") + std::strerror(-result) +
                                "): automatic weather requests take the network as unmetered");
        return std::nullopt;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t value = 0;
    result = sd_bus_get_property_trivial(bus.get(), service, path, service, "Metered", &error, 'u', &value);
    if (result < 0) {
        const std::string reason = error.message != nullptr ? error.message : std::strerror(-result);
        sd_bus_error_free(&error);
        diagnostics_.report(diagnosticSource, DiagnosticLevel::info,
                            "NetworkManager not reachable (" + reason +
                                "): automatic weather requests take the network as unmetered");
        return std::nullopt;
    }
    diagnostics_.reset(diagnosticSource);
    return value;
}

bool NetworkManagerCost::isConstrainedOrExpensive() {
    const std::optional<std::uint32_t> value = metered();
    return value == 1u || value == 3u;
}

}  // namespace varnel
