#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/RunLoop.h"

namespace varnel {

/// How long one call to logind may take before it counts as unanswered.
inline constexpr std::chrono::milliseconds consoleCallTimeout{1000};

/// Whether the user `uid` sits at the console: logind's active session of seat0, on the system
/// bus, is of class "user" (a greeter's session stands for the login window), in state "active",
/// and belongs to `uid`. No system bus, no logind or no seat0 means nobody sits there: the
/// helpers fail closed, as they do when logind does not answer a call within
/// `consoleCallTimeout`. Blocks on the bus (a few round trips); call it outside any lock.
bool isConsoleUser(uid_t uid);

/// What logind said of a uid: it sits at the console, it does not (nobody does, or there is no
/// logind to ask), or logind did not answer in time, which says nothing of the user.
enum class ConsoleAnswer { yes, no, unanswered };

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
///
/// A question is either waited for (`isConsoleUser`, each call to logind bounded by
/// `consoleCallTimeout`) or asked without waiting (`ask`): the loop goes on while logind answers,
/// and a question logind leaves unanswered for `patience` is answered `unanswered`.
class ConsoleWatch {
public:
    /// The longest an asked question waits for logind, from when it was asked.
    static constexpr std::chrono::milliseconds patience{750};

    explicit ConsoleWatch(RunLoop& loop);
    /// Drops the questions still asked: their `done` is never called.
    ~ConsoleWatch();
    ConsoleWatch(const ConsoleWatch&) = delete;
    ConsoleWatch& operator=(const ConsoleWatch&) = delete;

    bool isConsoleUser(uid_t uid);
    /// Whether answers are kept: the change signals and files are followed.
    bool following() const noexcept { return bus_ != nullptr; }

    /// The answer for `uid` from what is kept, once the changes already arrived are taken in;
    /// none when it is not kept (ask then). Never waits.
    std::optional<bool> kept(uid_t uid);
    /// Asks whether `uid` sits at the console without waiting: `done` is called later on the
    /// loop's thread (never within this call) with logind's answer, or `unanswered` at most
    /// `patience` after this call. Questions are answered in the order they were asked; those
    /// asked while one is out share its calls to logind.
    void ask(uid_t uid, std::function<void(ConsoleAnswer)> done);
    /// Whether an asked question is not answered yet: a later one is answered after it.
    bool asking() const noexcept { return !waiters_.empty(); }

    /// What is kept of one session.
    struct Session {
        uid_t owner = 0;
        bool user = false;    ///< class "user"
        bool active = false;  ///< state "active"
    };

private:
    struct Question;
    struct Waiter {
        uid_t uid = 0;
        ContinuousInstant asked;
        std::function<void(ConsoleAnswer)> done;
    };
    /// What a question found: seat0's active session (none when it has none), or no answer.
    struct Finding {
        bool answered = false;
        std::optional<Session> active;
    };

    static int changed(sd_bus_message* message, void* watch, sd_bus_error* error);
    static int seatAnswered(sd_bus_message* reply, void* watch, sd_bus_error* error);
    static int sessionAnswered(sd_bus_message* reply, void* watch, sd_bus_error* error);
    void forget() noexcept;
    void stopFollowing() noexcept;
    /// Takes in every signal and file change already arrived. False once the bus is lost.
    bool takeIn();
    /// Watches the folders of logind that exist. False when one cannot be watched.
    bool watchFiles();
    /// Asks logind what is not kept. Empty when logind does not answer.
    std::optional<bool> answer(uid_t uid);
    /// The answer for `uid` from what is kept, without taking anything in.
    std::optional<bool> fromKept(uid_t uid) const;

    /// Answers the waiting questions from what is kept, in order, until one needs logind: then
    /// asks it, unless a question is already out or its finding is about to be told.
    void settle();
    /// Has `settle` run from the loop (once, however often this is called before it runs).
    void settleLater();
    /// Sends the calls of a new question, or of the same one again (`attempt` > 1).
    void sendQuestion(int attempt, ContinuousInstant deadline);
    /// Sends the calls for the session at `path`.
    bool askSession(const std::string& path);
    /// A reply of the question came: once all are in, the finding is kept and told.
    void replied();
    /// Ends the question out, with `finding` told to every waiting question from the loop.
    void conclude(Finding finding);
    /// Drops the question out: its calls, its deadline and its own bus.
    void dropQuestion() noexcept;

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

    std::deque<Waiter> waiters_;
    std::unique_ptr<Question> question_;
    // A finding waiting to be told from the loop: no new question goes out before it is.
    bool telling_ = false;
    bool settlePosted_ = false;
    // False once the watch is gone, for what it posted to the loop.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace varnel
