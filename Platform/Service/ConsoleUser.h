#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Foundation/RunLoop.h"

namespace varnel {

/// Whether the user `uid` sits at the console: logind's active session of seat0, on the system
/// bus, is of class "user" (a greeter's session stands for the login window), in state "active",
/// and belongs to `uid`. No system bus, no logind or no seat0 means nobody sits there: the
/// helpers fail closed. Blocks on the bus (a few round trips); call it outside any lock.
bool isConsoleUser(uid_t uid);

/// The same question, answered from logind's answers kept between requests: seat0's active
/// session, and the owner, class and state of each session asked about. An answer is dropped when
/// logind says it changed (PropertiesChanged on the seat or the session, SessionNew,
/// SessionRemoved, logind's name changing owner) or when logind rewrites its files of seats and
/// sessions (/run/systemd/seats, /run/systemd/sessions: the session's state, which logind changes
/// without a signal, is in them). Every question first takes in what has arrived of both, so a
/// change logind made before the question is never judged by the older answer.
///
/// When the signals cannot be followed (no bus, a match refused, the bus lost, a folder of logind
/// that cannot be watched), every question asks logind as `isConsoleUser` does. Built and used on
/// the loop's thread.
class ConsoleWatch {
public:
    explicit ConsoleWatch(RunLoop& loop);
    ~ConsoleWatch();
    ConsoleWatch(const ConsoleWatch&) = delete;
    ConsoleWatch& operator=(const ConsoleWatch&) = delete;

    bool isConsoleUser(uid_t uid);
    /// Whether answers are kept: the change signals and files are followed.
    bool following() const noexcept { return bus_ != nullptr; }

    /// What is kept of one session.
    struct Session {
        uid_t owner = 0;
        bool user = false;    ///< class "user"
        bool active = false;  ///< state "active"
    };

private:
    static int changed(sd_bus_message* message, void* watch, sd_bus_error* error);
    void forget() noexcept;
    void stopFollowing() noexcept;
    /// Takes in every signal and file change already arrived. False once the bus is lost.
    bool takeIn();
    /// Watches the folders of logind that exist. False when one cannot be watched.
    bool watchFiles();
    /// Asks logind what is not kept. Empty when logind does not answer.
    std::optional<bool> answer(uid_t uid);

    RunLoop& loop_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* matches_[4] = {};
    int files_ = -1;
    int seatsWatch_ = -1;
    int sessionsWatch_ = -1;
    bool filesLost_ = false;
    WatchID busWatch_ = 0;
    WatchID filesWatch_ = 0;
    // Counts the changes seen, so that an answer asked while one arrived is not kept.
    std::uint64_t changes_ = 0;
    // seat0's active session: its object path, "" for none; empty when not kept.
    std::optional<std::string> activeSession_;
    std::map<std::string, Session, std::less<>> sessions_;
};

}  // namespace varnel
