#include "Platform/Service/ConsoleUser.h"

#include <sys/inotify.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace varnel {
namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* consoleManagerPath = "/org/freedesktop/login1";
constexpr const char* consoleManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* consoleSeatPath = "/org/freedesktop/login1/seat/seat0";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr std::string_view consoleSessionPrefix = "/org/freedesktop/login1/session/";
constexpr const char* consoleSeatsFolder = "/run/systemd/seats";
constexpr const char* consoleSessionsFolder = "/run/systemd/sessions";

constexpr const char* consolePropertiesRule =
    "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',path_namespace='/org/freedesktop/login1'";
constexpr const char* consoleOwnerRule =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.login1'";

struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

struct Message {
    sd_bus_message* message = nullptr;
    ~Message() { sd_bus_message_unref(message); }
};

std::optional<std::string> stringProperty(sd_bus* bus, const char* path, const char* name) {
    char* text = nullptr;
    if (sd_bus_get_property_string(bus, logind, path, sessionInterface, name, nullptr, &text) < 0)
        return std::nullopt;
    std::string result = text;
    std::free(text);
    return result;
}

/// seat0's active session: its object path, "" when there is none.
std::optional<std::string> activeSessionOf(sd_bus* bus) {
    Message seat;
    if (sd_bus_get_property(bus, logind, consoleSeatPath, "org.freedesktop.login1.Seat", "ActiveSession",
                            nullptr, &seat.message, "(so)") < 0)
        return std::nullopt;
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_read(seat.message, "(so)", &id, &path) < 0 || path == nullptr) return std::nullopt;
    if (std::strcmp(path, "/") == 0) return std::string();
    return std::string(path);
}

std::optional<ConsoleWatch::Session> sessionAt(sd_bus* bus, const std::string& path) {
    Message user;
    if (sd_bus_get_property(bus, logind, path.c_str(), sessionInterface, "User", nullptr, &user.message,
                            "(uo)") < 0)
        return std::nullopt;
    std::uint32_t owner = 0;
    const char* userPath = nullptr;
    if (sd_bus_message_read(user.message, "(uo)", &owner, &userPath) < 0) return std::nullopt;
    const auto kind = stringProperty(bus, path.c_str(), "Class");
    const auto state = stringProperty(bus, path.c_str(), "State");
    if (!kind || !state) return std::nullopt;
    return ConsoleWatch::Session{.owner = owner, .user = *kind == "user", .active = *state == "active"};
}

bool judge(const ConsoleWatch::Session& session, uid_t uid) {
    return session.owner == uid && session.user && session.active;
}

}  // namespace

bool isConsoleUser(uid_t uid) {
    Bus bus;
    if (sd_bus_open_system(&bus.bus) < 0) return false;
    const auto active = activeSessionOf(bus.bus);
    if (!active || active->empty()) return false;
    const auto session = sessionAt(bus.bus, *active);
    return session && judge(*session, uid);
}

ConsoleWatch::ConsoleWatch(RunLoop& loop) : loop_(loop) {
    if (sd_bus_open_system(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    // Each match is in place when its call returns: no change after this goes unseen.
    if (sd_bus_add_match(bus_, &matches_[0], consolePropertiesRule, &ConsoleWatch::changed, this) < 0 ||
        sd_bus_match_signal(bus_, &matches_[1], logind, consoleManagerPath, consoleManagerInterface,
                            "SessionNew", &ConsoleWatch::changed, this) < 0 ||
        sd_bus_match_signal(bus_, &matches_[2], logind, consoleManagerPath, consoleManagerInterface,
                            "SessionRemoved", &ConsoleWatch::changed, this) < 0 ||
        sd_bus_add_match(bus_, &matches_[3], consoleOwnerRule, &ConsoleWatch::changed, this) < 0) {
        stopFollowing();
        return;
    }
    files_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (files_ < 0) {
        stopFollowing();
        return;
    }
    if (!watchFiles()) {
        stopFollowing();
        return;
    }
    busWatch_ = loop_.watchReadable(sd_bus_get_fd(bus_), [this] { takeIn(); });
    filesWatch_ = loop_.watchReadable(files_, [this] { takeIn(); });
    if (busWatch_ == 0 || filesWatch_ == 0) {
        stopFollowing();
        return;
    }
    // Messages that came with the matches' replies are already read from the socket.
    takeIn();
}

ConsoleWatch::~ConsoleWatch() { stopFollowing(); }

bool ConsoleWatch::watchFiles() {
    // Without logind's folders there is no logind writing them; it makes them before it takes its
    // name, and the change of its name's owner watches them again.
    constexpr std::uint32_t events = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE | IN_MODIFY;
    for (auto [folder, watch] :
         {std::pair{consoleSeatsFolder, &seatsWatch_}, std::pair{consoleSessionsFolder, &sessionsWatch_}}) {
        std::error_code error;
        if (*watch >= 0 || !std::filesystem::is_directory(folder, error)) continue;
        *watch = inotify_add_watch(files_, folder, events);
        if (*watch < 0) return false;
    }
    return true;
}

void ConsoleWatch::forget() noexcept {
    activeSession_.reset();
    sessions_.clear();
}

void ConsoleWatch::stopFollowing() noexcept {
    if (busWatch_ != 0) loop_.unwatch(busWatch_);
    if (filesWatch_ != 0) loop_.unwatch(filesWatch_);
    busWatch_ = filesWatch_ = 0;
    for (auto*& match : matches_)
        match = sd_bus_slot_unref(match);
    bus_ = sd_bus_flush_close_unref(bus_);
    if (files_ >= 0) close(files_);
    files_ = seatsWatch_ = sessionsWatch_ = -1;
    filesLost_ = false;
    forget();
}

int ConsoleWatch::changed(sd_bus_message* message, void* watch, sd_bus_error*) {
    auto& self = *static_cast<ConsoleWatch*>(watch);
    const char* pathText = sd_bus_message_get_path(message);
    const std::string_view path = pathText != nullptr ? pathText : "";
    if (sd_bus_message_is_signal(message, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
        if (path == consoleSeatPath) {
            self.activeSession_.reset();
        } else if (path.starts_with(consoleSessionPrefix)) {
            if (const auto found = self.sessions_.find(path); found != self.sessions_.end())
                self.sessions_.erase(found);
        } else {
            return 0;  // a user's or the manager's properties: none is kept
        }
    } else {
        self.forget();
        if (sd_bus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged") &&
            !self.watchFiles())
            self.filesLost_ = true;
    }
    ++self.changes_;
    return 0;
}

bool ConsoleWatch::takeIn() {
    if (!following()) return false;
    int processed = 0;
    while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (processed < 0 || sd_bus_is_open(bus_) <= 0 || filesLost_) {
        stopFollowing();
        return false;
    }
    alignas(inotify_event) std::array<char, 4096> events{};
    while (true) {
        const auto count = read(files_, events.data(), events.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) break;
        if (count <= 0) {
            stopFollowing();
            return false;
        }
        forget();
        ++changes_;
        for (std::size_t at = 0; at < static_cast<std::size_t>(count);) {
            inotify_event event{};
            std::memcpy(&event, events.data() + at, sizeof event);
            // A folder gone (or its watch lost) can no longer tell its changes.
            if ((event.mask & IN_IGNORED) != 0) {
                stopFollowing();
                return false;
            }
            at += sizeof event + event.len;
        }
    }
    return true;
}

std::optional<bool> ConsoleWatch::answer(uid_t uid) {
    if (!activeSession_) {
        auto active = activeSessionOf(bus_);
        if (!active) return std::nullopt;
        activeSession_ = std::move(*active);
    }
    if (activeSession_->empty()) return false;
    auto found = sessions_.find(*activeSession_);
    if (found == sessions_.end()) {
        const auto session = sessionAt(bus_, *activeSession_);
        if (!session) return std::nullopt;
        found = sessions_.emplace(*activeSession_, *session).first;
    }
    return judge(found->second, uid);
}

bool ConsoleWatch::isConsoleUser(uid_t uid) {
    // A change that arrived before this question is taken in before it is answered.
    if (!takeIn()) return varnel::isConsoleUser(uid);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = changes_;
        const auto result = answer(uid);
        if (!takeIn()) return varnel::isConsoleUser(uid);
        // The answer may be older than a change that arrived while it was asked: ask again.
        if (changes_ == before) {
            if (!result) forget();
            return result.value_or(false);
        }
        forget();
    }
    return varnel::isConsoleUser(uid);
}

}  // namespace varnel
