/*
 * Asks NetworkManager over D-Bus, through sd-bus, whether the network is metered and what state
 * its connection is in. NetworkManagerCost opens a fresh bus for each metered() call, reads
 * Metered synchronously within its timeout, and reports a diagnostic on failure that it clears on
 * success. NetworkManagerConnectionQuery works on its own serial queue: start opens the bus and
 * sends GetAll without waiting, pump drives sd_bus_process whenever the descriptor is readable,
 * and Callbacks::receive hands the reply to answer, which runs onAnswer_ at most once and drops
 * the watch.
 */
#include "Platform/Linux/NetworkManagerCost.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>
#include <utility>

namespace varnel {

namespace {

constexpr const char* service = "org.freedesktop.NetworkManager";
constexpr const char* managerPath = "/org/freedesktop/NetworkManager";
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
    // Builds the connection step by step; the unique_ptr takes the object at once, so an early
    // return after any failing step still releases it.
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
    // A failed open and a failed timeout setting both end here; -result is the errno given to
    // strerror.
    if (result < 0) {
        diagnostics_.report(diagnosticSource, DiagnosticLevel::info,
                            std::string("no bus (") + std::strerror(-result) +
                                "): automatic weather requests take the network as unmetered");
        return std::nullopt;
    }
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, which is a C compound literal
    std::uint32_t value = 0;
    result =
        sd_bus_get_property_trivial(bus.get(), service, managerPath, service, "Metered", &error, 'u', &value);
    if (result < 0) {
        // The bus error's own message is preferred, and strerror covers failures that produced
        // none; the error is freed before the report.
        const std::string reason = error.message != nullptr ? error.message : std::strerror(-result);
        sd_bus_error_free(&error);
        diagnostics_.report(diagnosticSource, DiagnosticLevel::info,
                            "NetworkManager not reachable (" + reason +
                                "): automatic weather requests take the network as unmetered");
        return std::nullopt;
    }
    // Success clears the repeat filter for this source, so the next failure is reported again.
    diagnostics_.reset(diagnosticSource);
    return value;
}

bool NetworkManagerCost::isConstrainedOrExpensive() {
    const std::optional<std::uint32_t> value = metered();
    return value == 1u || value == 3u;
}

namespace {

// The manager's State and Metered from the a{sv} of a GetAll answer; a member of another type
// is left out, the rest of a malformed answer too.
NetworkManagerConnection connectionOf(sd_bus_message* reply) {
    NetworkManagerConnection connection;
    // An answer that is not an a{sv} array gives a connection with both fields empty.
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return connection;
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* name = nullptr;
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_read_basic(reply, SD_BUS_TYPE_STRING, &name) < 0 ||
            sd_bus_message_peek_type(reply, &type, &contents) < 0)
            return connection;
        // Only State and Metered get a target; a repeated name overwrites the earlier value.
        std::optional<std::uint32_t>* field = nullptr;
        if (std::strcmp(name, "State") == 0) field = &connection.state;
        if (std::strcmp(name, "Metered") == 0) field = &connection.metered;
        std::uint32_t value = 0;
        // A variant whose contents are not u is skipped whole, leaving its field none; a read
        // failure midway returns what was gathered so far.
        if (field != nullptr && contents != nullptr && std::strcmp(contents, "u") == 0) {
            if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "u") <= 0 ||
                sd_bus_message_read_basic(reply, SD_BUS_TYPE_UINT32, &value) < 0 ||
                sd_bus_message_exit_container(reply) < 0)
                return connection;
            *field = value;
        } else if (sd_bus_message_skip(reply, "v") < 0) {
            return connection;
        }
        if (sd_bus_message_exit_container(reply) < 0) return connection;
    }
    return connection;
}

}  // namespace

struct NetworkManagerConnectionQuery::Callbacks {
    // sd-bus passes the query registered in start as userdata; returning 0 reports no error from
    // the handler.
    static int receive(sd_bus_message* reply, void* query, sd_bus_error*) {
        auto& self = *static_cast<NetworkManagerConnectionQuery*>(query);
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            self.answer(std::nullopt);
        } else {
            self.answer(connectionOf(reply));
        }
        return 0;
    }
};

NetworkManagerConnectionQuery::NetworkManagerConnectionQuery(const std::string& threadName,
                                                             std::optional<std::string> busAddress,
                                                             Answer onAnswer)
    : onAnswer_(std::move(onAnswer)), queue_(threadName) {
    queue_.post([this, address = std::move(busAddress)]() mutable { start(std::move(address)); });
}

NetworkManagerConnectionQuery::Connection::~Connection() {
    // The pending call's slot is dropped before the bus it belongs to is closed; neither step
    // waits for the bus.
    if (call != nullptr) sd_bus_slot_unref(call);
    if (bus != nullptr) sd_bus_close_unref(bus);
}

void NetworkManagerConnectionQuery::answer(std::optional<NetworkManagerConnection> connection) {
    if (answered_) return;
    answered_ = true;
    // Nothing more is read: a connection that stays readable (closed, say) would wake the queue
    // again and again.
    if (watch_ != 0) queue_.unwatch(std::exchange(watch_, 0));
    onAnswer_(std::move(connection));
}

void NetworkManagerConnectionQuery::start(std::optional<std::string> busAddress) {
    Bus bus;
    if (openBus(busAddress, bus) < 0) return answer(std::nullopt);
    // Ownership moves from the temporary to connection_, whose destructor closes the bus when the
    // query is destroyed.
    sd_bus* const opened = connection_.bus = bus.release();
    // this is the userdata for Callbacks::receive; the slot kept in connection_.call holds the
    // call until it is dropped.
    if (sd_bus_call_method_async(opened, &connection_.call, service, managerPath,
                                 "org.freedesktop.DBus.Properties", "GetAll", &Callbacks::receive, this, "s",
                                 service) < 0)
        return answer(std::nullopt);
    const int descriptor = sd_bus_get_fd(opened);
    // A negative descriptor or a failed watch leaves watch_ at 0, and the question fails.
    if (descriptor >= 0) watch_ = queue_.watchReadable(descriptor, [this] { pump(); });
    if (watch_ == 0) return answer(std::nullopt);
    pump();
}

void NetworkManagerConnectionQuery::pump() {
    int result = 0;
    // sd_bus_process returns a positive value while it makes progress and 0 when it must wait for
    // the next readable wake; the loop also stops as soon as receive has answered.
    while (!answered_ && (result = sd_bus_process(connection_.bus, nullptr)) > 0) {
    }
    // A lost connection fails the question (sd-bus answers pending calls with an error first).
    if (result < 0) answer(std::nullopt);
}

}  // namespace varnel
