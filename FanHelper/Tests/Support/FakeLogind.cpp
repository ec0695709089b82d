/*
 * Runs a private dbus-daemon in a child process, connects to it with sd-bus and serves logind-like
 * seat, session and manager objects from one background thread. Test code on other threads steers
 * that thread only through eventfds: each request (sleep, switch, freeze, thaw, stop) is a counter
 * write that wakes the thread's poll, and switchUser and freeze then block on a second eventfd
 * until the thread has done the work. The property callbacks read the atomic fields the test sets,
 * so a change shows on the next read. Inhibit hands out a pipe's write end and keeps the read end,
 * whose readiness tells the thread that every holder has closed it.
 */
#include "FanHelper/Tests/Support/FakeLogind.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

namespace varnel::test {
namespace {

// The callbacks compare a requested path only with secondSession, so any other path served by
// sessionTable answers as the first session.
constexpr const char* firstSession = "/org/freedesktop/login1/session/_31";
constexpr const char* secondSession = "/org/freedesktop/login1/session/_32";

// Every getter bumps propertyReads_ once per property, so a GetAll on a session counts three
// reads.
int seatActiveSession(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* logind,
                      sd_bus_error*) {
    auto& self = *static_cast<FakeLogind*>(logind);
    ++self.propertyReads_;
    return self.secondActive_ ? sd_bus_message_append(reply, "(so)", "2", secondSession)
                              : sd_bus_message_append(reply, "(so)", "1", firstSession);
}

int sessionUser(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* logind,
                sd_bus_error*) {
    auto& self = *static_cast<FakeLogind*>(logind);
    ++self.propertyReads_;
    // The first session's owner is fixed at construction; the second's is whatever switchUser last
    // gave it.
    const uid_t owner = std::string_view(path) == secondSession ? self.secondOwner_ : self.firstOwner_;
    return sd_bus_message_append(reply, "(uo)", static_cast<std::uint32_t>(owner),
                                 "/org/freedesktop/login1/user/_0");
}

int sessionText(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply,
                void* logind, sd_bus_error*) {
    auto& self = *static_cast<FakeLogind*>(logind);
    ++self.propertyReads_;
    // Class is the same for both sessions; only State depends on which one is active.
    if (std::string_view(property) == "Class") return sd_bus_message_append(reply, "s", "user");
    // A session is active when "is it the second" matches secondActive_: with secondActive_ true,
    // firstSession gives false == true, so it answers "online".
    const bool active = (std::string_view(path) == secondSession) == self.secondActive_;
    // closing_ changes only the active session's state.
    return sd_bus_message_append(reply, "s", !active ? "online" : self.closing_ ? "closing" : "active");
}

int inhibit(sd_bus_message* message, void* logind, sd_bus_error*) {
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    // A negative return makes sd-bus answer the call with an error.
    if (sd_bus_message_read(message, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
    const int fd = static_cast<FakeLogind*>(logind)->takeInhibitor();
    // Appending an "h" duplicates the descriptor into the message, so closing the local write end
    // here leaves the caller's copy as the pipe's only writer.
    const int result = sd_bus_reply_method_return(message, "h", fd);
    close(fd);
    return result;
}

const sd_bus_vtable managerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, 0),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

// EMITS_CHANGE lets the PropertiesChanged sent by switchUser carry ActiveSession's new value.
const sd_bus_vtable seatTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ActiveSession", "(so)", seatActiveSession, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable sessionTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("User", "(uo)", sessionUser, 0, 0),
    SD_BUS_PROPERTY("Class", "s", sessionText, 0, 0),
    SD_BUS_PROPERTY("State", "s", sessionText, 0, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

FakeLogind::FakeLogind(const std::filesystem::path& folder, uid_t uid) {
    firstOwner_ = uid;
    const auto socket = folder / "system_bus_socket";
    address_ = "unix:path=" + socket.string();
    const auto configuration = folder / "bus.conf";
    // The policy allows every user to own names and send and receive, so this process can take
    // logind's name on a system-type bus.
    std::ofstream(configuration) << "<busconfig><type>system</type><listen>" << address_
                                 << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                                    "<allow receive_sender=\"*\"/></policy></busconfig>";
    const std::string option = "--config-file=" + configuration.string();
    // The child becomes the daemon; 127 is its exit status when the exec fails.
    daemon_ = fork();
    if (daemon_ == 0) {
        execl("/usr/bin/dbus-daemon", "dbus-daemon", option.c_str(), "--nofork", "--nopidfile", nullptr);
        _exit(127);
    }
    // The socket's file appears before the bus listens on it: try until it answers.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Retries for up to 5 s in 20 ms steps; on timeout the constructor returns with ready_ still
    // false and no thread started.
    while (true) {
        if (sd_bus_new(&bus_) >= 0 && sd_bus_set_address(bus_, address_.c_str()) >= 0 &&
            sd_bus_set_bus_client(bus_, 1) >= 0 && sd_bus_start(bus_) >= 0)
            break;
        // Returns null, so the next attempt starts from a fresh sd_bus_new.
        bus_ = sd_bus_flush_close_unref(bus_);
        if (std::chrono::steady_clock::now() > end) return;
        usleep(20'000);
    }
    // The objects are registered before the name is requested, so a client that sees logind's name
    // already finds them.
    if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1/seat/seat0",
                                 "org.freedesktop.login1.Seat", seatTable, this) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, firstSession, "org.freedesktop.login1.Session", sessionTable,
                                 this) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, secondSession, "org.freedesktop.login1.Session", sessionTable,
                                 this) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                 managerTable, this) < 0 ||
        sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0)
        return;
    // The counters the thread reads after poll are non-blocking so a read never stalls it;
    // switched_ and frozen_ stay blocking because test threads wait on them.
    stop_ = eventfd(0, EFD_CLOEXEC);
    sleep_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    switch_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    switched_ = eventfd(0, EFD_CLOEXEC);
    freeze_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    frozen_ = eventfd(0, EFD_CLOEXEC);
    thaw_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Set before the thread starts; switchUser and freeze do nothing unless it is set.
    ready_ = true;
    thread_ = std::thread([this] {
        bool connected = true;
        while (true) {
            int processed = 0;
            // Drains all pending bus work before sleeping in poll.
            while (connected && (processed = sd_bus_process(bus_, nullptr)) > 0) {
            }
            // The bus gone (stopBus): only the stop is waited for.
            if (processed < 0) connected = false;
            // poll ignores a negative descriptor, so once the bus is lost only the eventfds and
            // the inhibitor wake the thread.
            pollfd entries[6] = {{.fd = connected ? sd_bus_get_fd(bus_) : -1,
                                  .events = static_cast<short>(sd_bus_get_events(bus_)),
                                  .revents = 0},
                                 {.fd = stop_, .events = POLLIN, .revents = 0},
                                 {.fd = sleep_, .events = POLLIN, .revents = 0},
                                 {.fd = inhibitor_, .events = POLLIN, .revents = 0},
                                 {.fd = switch_, .events = POLLIN, .revents = 0},
                                 {.fd = freeze_, .events = POLLIN, .revents = 0}};
            // The one-second timeout re-runs bus processing; a poll error or a stop request ends
            // the thread.
            if (poll(entries, 6, 1000) < 0 || entries[1].revents != 0) return;
            std::uint64_t count = 0;
            // A freeze is handled before everything else and its continue skips the rest, so calls
            // stay queued in the daemon; writing frozen_ lets freeze() return.
            if (entries[5].revents != 0 && read(freeze_, &count, sizeof count) > 0) {
                // Nothing is read from the bus until the thaw (or the end).
                const std::uint64_t one = 1;
                (void)!write(frozen_, &one, sizeof one);
                pollfd waits[2] = {{.fd = stop_, .events = POLLIN, .revents = 0},
                                   {.fd = thaw_, .events = POLLIN, .revents = 0}};
                // Retries the wait when a signal interrupts it.
                while (poll(waits, 2, -1) < 0 && errno == EINTR) {
                }
                if (waits[0].revents != 0) return;
                (void)!read(thaw_, &count, sizeof count);
                continue;
            }
            // Reading an eventfd resets its counter, so several prepareForSleep calls between two
            // polls give one signal.
            if (entries[2].revents != 0 && read(sleep_, &count, sizeof count) > 0)
                sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "PrepareForSleep", "b", 1);
            if (entries[4].revents != 0 && read(switch_, &count, sizeof count) > 0) {
                sd_bus_emit_properties_changed(bus_, "/org/freedesktop/login1/seat/seat0",
                                               "org.freedesktop.login1.Seat", "ActiveSession", nullptr);
                // A call answered by the bus after the signal: the bus has routed the signal.
                sd_bus_message* reply = nullptr;
                // The reply is only read to wait for the round trip; its result is not checked.
                sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetId", nullptr, &reply, "");
                sd_bus_message_unref(reply);
                // Wakes switchUser, which is blocked reading switched_.
                const std::uint64_t one = 1;
                (void)!write(switched_, &one, sizeof one);
            }
            if (entries[3].revents != 0) {
                // Every write end closed: the holder allowed the sleep.
                close(inhibitor_);
                inhibitor_ = -1;
                if (released_) released_();
            }
        }
    });
}

// The thread is stopped and joined before any descriptor it polls is closed.
FakeLogind::~FakeLogind() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        thread_.join();
    }
    if (stop_ >= 0) close(stop_);
    if (sleep_ >= 0) close(sleep_);
    if (switch_ >= 0) close(switch_);
    if (switched_ >= 0) close(switched_);
    for (const int fd : {freeze_, frozen_, thaw_})
        if (fd >= 0) close(fd);
    if (inhibitor_ >= 0) close(inhibitor_);
    // Closed only after the join, as the thread no longer uses the connection.
    sd_bus_flush_close_unref(bus_);
    if (daemon_ > 0) {
        // Terminates the daemon and reaps it so no zombie outlives the test.
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
}

// Returns -1 when no pipe can be made; a new pipe replaces the previous read end, so a release of
// an earlier inhibitor is no longer reported.
int FakeLogind::takeInhibitor() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    if (inhibitor_ >= 0) close(inhibitor_);
    inhibitor_ = ends[0];
    ++inhibitors_;
    return ends[1];
}

// Reaps the killed daemon and clears daemon_ so the destructor does not signal it again; the bus
// thread drops the connection once sd_bus_process fails.
void FakeLogind::stopBus() {
    if (daemon_ <= 0) return;
    kill(daemon_, SIGKILL);
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
}

// The owner fields change before the signal goes out, so a client reacting to it reads the new
// state. With firstOwner_ 501, switchUser(502) makes session 2 owned by 502 active;
// switchUser(501) then reactivates session 1 and leaves secondOwner_ at 502.
void FakeLogind::switchUser(uid_t uid) {
    if (!ready_) return;
    if (uid != firstOwner_) secondOwner_ = uid;
    secondActive_ = uid != firstOwner_;
    const std::uint64_t one = 1;
    (void)!write(switch_, &one, sizeof one);
    std::uint64_t done = 0;
    (void)!read(switched_, &done, sizeof done);
}

// Blocks until the thread sits in its frozen wait.
void FakeLogind::freeze() {
    if (!ready_) return;
    const std::uint64_t one = 1;
    (void)!write(freeze_, &one, sizeof one);
    std::uint64_t done = 0;
    (void)!read(frozen_, &done, sizeof done);
}

void FakeLogind::thaw() {
    const std::uint64_t one = 1;
    (void)!write(thaw_, &one, sizeof one);
}

// Only queues the request; the signal is sent on the bus thread.
void FakeLogind::prepareForSleep() {
    const std::uint64_t one = 1;
    (void)!write(sleep_, &one, sizeof one);
}

}  // namespace varnel::test
