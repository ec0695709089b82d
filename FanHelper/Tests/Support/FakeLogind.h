#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

typedef struct sd_bus sd_bus;

namespace varnel::test {

/// A private system bus (dbus-daemon on a socket in `folder`) with a stand-in for logind on it:
/// seat0's active session "1" of class "user", state "active", owned by `uid`; a second session
/// "2" that `switchUser` makes the active one; Inhibit, which hands out one end of a pipe; and
/// PrepareForSleep on request. Point a process at it with DBUS_SYSTEM_BUS_ADDRESS = `address()`.
class FakeLogind {
public:
    FakeLogind(const std::filesystem::path& folder, uid_t uid);
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    const std::string& address() const noexcept { return address_; }
    /// Whether the bus runs and logind's name is taken.
    bool ready() const noexcept { return ready_; }
    /// Announces sleep: PrepareForSleep(true).
    void prepareForSleep();
    /// Called on logind's thread when every holder has closed the inhibitor it handed out.
    void onInhibitorReleased(std::function<void()> released) { released_ = std::move(released); }
    /// The number of inhibitors handed out.
    int inhibitors() const noexcept { return inhibitors_; }
    /// Makes a session of `uid` seat0's active one, as a switch of user at the console does: session
    /// "1" when `uid` owns it, else session "2", now owned by `uid`; announces the seat's new
    /// ActiveSession (PropertiesChanged). Returns once the bus has taken the announcement.
    void switchUser(uid_t uid);
    /// Puts the active session in state "closing", as a logout does, announcing nothing: logind
    /// tells that change only in its session's file.
    void closeActiveSession() { closing_ = true; }
    /// Ends the bus at once (SIGKILL of the bus daemon): every connection to it is dropped.
    void stopBus();
    /// Stops answering, as a logind stopped by SIGSTOP: the bus keeps the calls to it, which wait.
    /// Returns once nothing is answered any more. Call nothing else of it before `thaw`.
    void freeze();
    /// Answers again, the calls that waited first.
    void thaw();
    /// The number of properties of the seat and its sessions read so far (Get and GetAll count
    /// one per property).
    int propertyReads() const noexcept { return propertyReads_; }

    // For the bus callbacks.
    std::atomic<int> propertyReads_{0};
    std::atomic<uid_t> firstOwner_{0};
    std::atomic<uid_t> secondOwner_{0};
    std::atomic<bool> secondActive_{false};
    std::atomic<bool> closing_{false};

    // For the bus callbacks.
    int takeInhibitor();

private:
    std::string address_;
    pid_t daemon_ = -1;
    sd_bus* bus_ = nullptr;
    int stop_ = -1;
    int sleep_ = -1;
    int switch_ = -1;
    int switched_ = -1;
    int freeze_ = -1;
    int frozen_ = -1;
    int thaw_ = -1;
    int inhibitor_ = -1;  // the read end of the last pipe handed out
    std::atomic<int> inhibitors_{0};
    std::function<void()> released_;
    bool ready_ = false;
    std::thread thread_;
};

}  // namespace varnel::test
