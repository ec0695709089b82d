#include "Platform/Service/ConsoleUser.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace varnel {
namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

struct Message {
    sd_bus_message* message = nullptr;
    ~Message() { sd_bus_message_unref(message); }
};

std::string stringProperty(sd_bus* bus, const char* path, const char* name) {
    char* text = nullptr;
    if (sd_bus_get_property_string(bus, logind, path, sessionInterface, name, nullptr, &text) < 0) return {};
    std::string result = text;
    std::free(text);
    return result;
}

}  // namespace

bool isConsoleUser(uid_t uid) {
    Bus bus;
    if (sd_bus_open_system(&bus.bus) < 0) return false;

    Message seat;
    if (sd_bus_get_property(bus.bus, logind, "/org/freedesktop/login1/seat/seat0",
                            "org.freedesktop.login1.Seat", "ActiveSession", nullptr, &seat.message,
                            "(so)") < 0)
        return false;
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_read(seat.message, "(so)", &id, &path) < 0 || path == nullptr ||
        std::strcmp(path, "/") == 0)
        return false;
    const std::string session = path;

    Message user;
    if (sd_bus_get_property(bus.bus, logind, session.c_str(), sessionInterface, "User", nullptr,
                            &user.message, "(uo)") < 0)
        return false;
    std::uint32_t owner = 0;
    const char* userPath = nullptr;
    if (sd_bus_message_read(user.message, "(uo)", &owner, &userPath) < 0 || owner != uid) return false;
    return stringProperty(bus.bus, session.c_str(), "Class") == "user" &&
           stringProperty(bus.bus, session.c_str(), "State") == "active";
}

}  // namespace varnel
