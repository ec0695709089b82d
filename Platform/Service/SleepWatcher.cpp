#include "Platform/Service/SleepWatcher.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>

namespace varnel {
namespace {

constexpr const char* logindService = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* manager = "org.freedesktop.login1.Manager";
constexpr std::chrono::microseconds inhibitorPatience = std::chrono::seconds(1);

}  // namespace

SleepWatcher::SleepWatcher(RunLoop& loop, std::function<void()> beforeSleep)
    : loop_(loop), beforeSleep_(std::move(beforeSleep)) {
    if (sd_bus_open_system(&bus_) < 0) return;
    // A login manager that does not answer (stopped, hung) holds the start up for a second at most,
    // not sd-bus's 25: the fans then go without the delay before sleep, never without their restore.
    sd_bus_set_method_call_timeout(bus_, inhibitorPatience.count());
    // The match first, so that no announcement falls between the two.
    if (sd_bus_match_signal(bus_, &match_, logindService, managerPath, manager, "PrepareForSleep",
                            &SleepWatcher::prepareForSleep, this) < 0)
        return;
    sd_bus_message* reply = nullptr;
    int fd = -1;
    if (sd_bus_call_method(bus_, logindService, managerPath, manager, "Inhibit", nullptr, &reply, "ssss",
                           "sleep", "Varnel Zuvuz fan helper",
                           "Fans go back to automatic control before sleep", "delay") >= 0 &&
        sd_bus_message_read(reply, "h", &fd) >= 0)
        inhibitor_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);  // the reply owns `fd`
    sd_bus_message_unref(reply);
    if (inhibitor_ < 0) return;
    watch_ = loop_.watchReadable(sd_bus_get_fd(bus_), [this] {
        int processed = 0;
        while (bus_ != nullptr && (processed = sd_bus_process(bus_, nullptr)) > 0) {
        }
        // A lost bus closes its descriptor: the watch ends before the number is another file's.
        if (processed < 0 && watch_ != 0) {
            loop_.unwatch(watch_);
            watch_ = 0;
        }
    });
    // Messages that came with the reply are already read from the socket: the watch would miss them.
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
}

SleepWatcher::~SleepWatcher() {
    if (watch_ != 0) loop_.unwatch(watch_);
    allowSleep();
    sd_bus_slot_unref(match_);
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
}

void SleepWatcher::allowSleep() {
    if (inhibitor_ >= 0) close(inhibitor_);
    inhibitor_ = -1;
}

int SleepWatcher::prepareForSleep(sd_bus_message* message, void* watcher, sd_bus_error*) {
    int sleeping = 0;
    if (sd_bus_message_read(message, "b", &sleeping) >= 0 && sleeping != 0) {
        auto& self = *static_cast<SleepWatcher*>(watcher);
        if (self.beforeSleep_) self.beforeSleep_();
    }
    return 0;
}

}  // namespace varnel
