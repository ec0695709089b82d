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
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* seatInterface = "org.freedesktop.login1.Seat";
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

// A session's properties a question reads, in the order of ConsoleWatch::Question::sessionCalls.
constexpr std::array<const char*, 3> sessionProperties = {"User", "Class", "State"};

/// Opens the system bus, each call on it given up after `consoleCallTimeout` (sd-bus waits 25 s).
int openSystemBus(sd_bus** bus) {
    const int opened = sd_bus_open_system(bus);
    if (opened < 0) return opened;
    const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(consoleCallTimeout);
    sd_bus_set_method_call_timeout(*bus, static_cast<std::uint64_t>(timeout.count()));
    return opened;
}

/// Closed without flushing: what is still queued for a bus that does not read goes unsent rather
/// than holding the close up.
struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_close_unref(bus); }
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
    if (openSystemBus(&bus.bus) < 0) return false;
    const auto active = activeSessionOf(bus.bus);
    if (!active || active->empty()) return false;
    const auto session = sessionAt(bus.bus, *active);
    return session && judge(*session, uid);
}

/// A question out to logind: its calls, the replies come so far, and its deadline.
struct ConsoleWatch::Question {
    sd_bus* bus = nullptr;
    // A bus of its own, when the watch follows none: closed with the question.
    bool ownBus = false;
    WatchID busWatch = 0;
    std::optional<TimerID> deadlineTimer;
    ContinuousInstant deadline;
    int attempt = 1;
    std::uint64_t changesBefore = 0;
    sd_bus_slot* seatCall = nullptr;
    std::array<sd_bus_slot*, sessionProperties.size()> sessionCalls{};
    int outstanding = 0;
    // seat0's active session: its path, "" for none.
    std::optional<std::string> active;
    std::optional<std::uint32_t> owner;
    std::optional<std::string> kind;
    std::optional<std::string> state;
    // logind answered a call with an error (or a call could not be sent): nobody is taken for the
    // user at the console.
    bool refused = false;
    // A call went unanswered (timed out, or the bus went away under it).
    bool silent = false;
};

ConsoleWatch::ConsoleWatch(RunLoop& loop) : loop_(loop) {
    if (openSystemBus(&bus_) < 0) {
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

ConsoleWatch::~ConsoleWatch() {
    *alive_ = false;
    dropQuestion();
    stopFollowing();
}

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
    // A question out on the followed bus is asked again on a bus of its own.
    if (question_ && !question_->ownBus) {
        dropQuestion();
        if (*alive_) settleLater();
    }
    if (busWatch_ != 0) loop_.unwatch(busWatch_);
    if (filesWatch_ != 0) loop_.unwatch(filesWatch_);
    busWatch_ = filesWatch_ = 0;
    for (auto*& match : matches_)
        match = sd_bus_slot_unref(match);
    bus_ = sd_bus_close_unref(bus_);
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
    // Replies of a question are judged once everything that arrived with them is taken in: a
    // change that came after them is then seen.
    if (question_ && !question_->ownBus && question_->outstanding == 0) replied();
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

std::optional<bool> ConsoleWatch::fromKept(uid_t uid) const {
    if (!following() || !activeSession_) return std::nullopt;
    if (activeSession_->empty()) return false;
    const auto found = sessions_.find(*activeSession_);
    if (found == sessions_.end()) return std::nullopt;
    return judge(found->second, uid);
}

std::optional<bool> ConsoleWatch::kept(uid_t uid) {
    if (!takeIn()) return std::nullopt;
    return fromKept(uid);
}

void ConsoleWatch::ask(uid_t uid, std::function<void(ConsoleAnswer)> done) {
    waiters_.push_back(Waiter{.uid = uid, .asked = loop_.now(), .done = std::move(done)});
    settleLater();
}

void ConsoleWatch::settleLater() {
    if (settlePosted_) return;
    settlePosted_ = true;
    loop_.post([this, alive = alive_] {
        if (!*alive) return;
        settlePosted_ = false;
        settle();
    });
}

void ConsoleWatch::settle() {
    if (question_ || telling_) return;
    takeIn();
    while (!waiters_.empty() && !question_ && !telling_) {
        const auto known = fromKept(waiters_.front().uid);
        if (!known) {
            // Within the patience of the question that waits longest.
            sendQuestion(1, waiters_.front().asked + patience);
            return;
        }
        auto waiter = std::move(waiters_.front());
        waiters_.pop_front();
        const auto alive = alive_;
        if (waiter.done) waiter.done(*known ? ConsoleAnswer::yes : ConsoleAnswer::no);
        if (!*alive) return;
    }
}

void ConsoleWatch::sendQuestion(int attempt, ContinuousInstant deadline) {
    if (!question_) {
        question_ = std::make_unique<Question>();
        if (loop_.now() >= deadline) {
            conclude(Finding{});
            return;
        }
        question_->deadline = deadline;
        if (following()) {
            question_->bus = bus_;
        } else {
            sd_bus* own = nullptr;
            if (openSystemBus(&own) < 0) {
                // No system bus: nobody sits at the console.
                conclude(Finding{.answered = true, .active = std::nullopt});
                return;
            }
            question_->bus = own;
            question_->ownBus = true;
            // Only this bus's replies are processed here; they are judged once all are in.
            question_->busWatch = loop_.watchReadable(sd_bus_get_fd(own), [this, own, alive = alive_] {
                while (sd_bus_process(own, nullptr) > 0) {
                }
                if (*alive && question_ && question_->bus == own && question_->outstanding == 0) replied();
            });
            if (question_->busWatch == 0) {
                conclude(Finding{});
                return;
            }
        }
        question_->deadlineTimer =
            loop_.scheduleAt(deadline, std::chrono::milliseconds(10), [this, alive = alive_](bool cancelled) {
                if (cancelled || !*alive || !question_) return;
                question_->deadlineTimer.reset();
                conclude(Finding{});
            });
    }
    auto& question = *question_;
    question.attempt = attempt;
    question.changesBefore = changes_;
    question.active.reset();
    question.owner.reset();
    question.kind.reset();
    question.state.reset();
    question.refused = question.silent = false;
    question.outstanding = 0;
    // seat0's active session, unless it is kept.
    if (!question.ownBus && activeSession_ && !activeSession_->empty()) {
        question.active = *activeSession_;
        if (!askSession(*activeSession_)) conclude(Finding{.answered = true, .active = std::nullopt});
        return;
    }
    if (sd_bus_call_method_async(question.bus, &question.seatCall, logind, consoleSeatPath,
                                 propertiesInterface, "Get", &ConsoleWatch::seatAnswered, this, "ss",
                                 seatInterface, "ActiveSession") < 0) {
        conclude(Finding{.answered = true, .active = std::nullopt});
        return;
    }
    question.outstanding = 1;
}

bool ConsoleWatch::askSession(const std::string& path) {
    auto& question = *question_;
    for (std::size_t index = 0; index < sessionProperties.size(); ++index) {
        if (sd_bus_call_method_async(question.bus, &question.sessionCalls[index], logind, path.c_str(),
                                     propertiesInterface, "Get", &ConsoleWatch::sessionAnswered, this, "ss",
                                     sessionInterface, sessionProperties[index]) < 0)
            return false;
        ++question.outstanding;
    }
    return true;
}

namespace {

/// Whether `reply` is an error, and then whether it tells that no answer came (a timeout, or the
/// bus ended under the call) rather than logind's own refusal.
std::optional<bool> replyError(sd_bus_message* reply) {
    if (sd_bus_message_is_method_error(reply, nullptr) <= 0) return std::nullopt;
    return sd_bus_message_is_method_error(reply, SD_BUS_ERROR_NO_REPLY) > 0 ||
           sd_bus_message_is_method_error(reply, SD_BUS_ERROR_TIMEOUT) > 0;
}

}  // namespace

int ConsoleWatch::seatAnswered(sd_bus_message* reply, void* watch, sd_bus_error*) {
    auto& self = *static_cast<ConsoleWatch*>(watch);
    if (!self.question_) return 0;
    auto& question = *self.question_;
    question.seatCall = sd_bus_slot_unref(question.seatCall);
    --question.outstanding;
    if (const auto error = replyError(reply)) {
        (*error ? question.silent : question.refused) = true;
        return 0;
    }
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_enter_container(reply, 'v', "(so)") < 0 ||
        sd_bus_message_read(reply, "(so)", &id, &path) < 0 || path == nullptr) {
        question.refused = true;
        return 0;
    }
    question.active = std::strcmp(path, "/") == 0 ? std::string() : std::string(path);
    if (!question.active->empty() && !self.askSession(*question.active)) question.refused = true;
    return 0;
}

int ConsoleWatch::sessionAnswered(sd_bus_message* reply, void* watch, sd_bus_error*) {
    auto& self = *static_cast<ConsoleWatch*>(watch);
    if (!self.question_) return 0;
    auto& question = *self.question_;
    sd_bus_slot* const current = sd_bus_get_current_slot(question.bus);
    std::size_t index = 0;
    while (index < question.sessionCalls.size() && question.sessionCalls[index] != current)
        ++index;
    if (index == question.sessionCalls.size()) return 0;
    question.sessionCalls[index] = sd_bus_slot_unref(question.sessionCalls[index]);
    --question.outstanding;
    if (const auto error = replyError(reply)) {
        (*error ? question.silent : question.refused) = true;
        return 0;
    }
    bool read = false;
    if (index == 0) {
        std::uint32_t owner = 0;
        const char* userPath = nullptr;
        read = sd_bus_message_enter_container(reply, 'v', "(uo)") >= 0 &&
               sd_bus_message_read(reply, "(uo)", &owner, &userPath) >= 0;
        if (read) question.owner = owner;
    } else {
        const char* text = nullptr;
        read = sd_bus_message_enter_container(reply, 'v', "s") >= 0 &&
               sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr;
        if (read) (index == 1 ? question.kind : question.state) = std::string(text);
    }
    if (!read) question.refused = true;
    return 0;
}

void ConsoleWatch::replied() {
    auto& question = *question_;
    if (question.silent) {
        conclude(Finding{});
        return;
    }
    Finding finding{.answered = true, .active = std::nullopt};
    const bool complete = !question.refused && question.active &&
                          (question.active->empty() || (question.owner && question.kind && question.state));
    if (complete && !question.active->empty())
        finding.active = Session{.owner = *question.owner,
                                 .user = *question.kind == "user",
                                 .active = *question.state == "active"};
    if (!question.ownBus && following()) {
        if (changes_ != question.changesBefore) {
            // The answer may be older than a change that arrived while it was asked: asked again
            // (within the same deadline); the third answer stands, not kept.
            forget();
            if (question.attempt < 3) {
                sendQuestion(question.attempt + 1, question.deadline);
                return;
            }
        } else if (complete) {
            activeSession_ = *question.active;
            if (finding.active) sessions_.insert_or_assign(*question.active, *finding.active);
        } else {
            forget();
        }
    }
    conclude(finding);
}

void ConsoleWatch::conclude(Finding finding) {
    dropQuestion();
    telling_ = true;
    loop_.post([this, alive = alive_, finding] {
        if (!*alive) return;
        telling_ = false;
        // Those asked before it was told share it: it is as new as any answer to be had.
        auto told = std::move(waiters_);
        waiters_.clear();
        for (auto& waiter : told) {
            const auto answer = !finding.answered ? ConsoleAnswer::unanswered
                                : finding.active && judge(*finding.active, waiter.uid) ? ConsoleAnswer::yes
                                                                                       : ConsoleAnswer::no;
            if (waiter.done) waiter.done(answer);
            if (!*alive) return;
        }
        settle();
    });
}

void ConsoleWatch::dropQuestion() noexcept {
    if (!question_) return;
    const auto question = std::move(question_);
    if (question->deadlineTimer) loop_.cancelTimer(*question->deadlineTimer);
    question->seatCall = sd_bus_slot_unref(question->seatCall);
    for (auto*& call : question->sessionCalls)
        call = sd_bus_slot_unref(call);
    // Never within that bus's processing: its replies only note what they bring.
    if (question->ownBus) {
        if (question->busWatch != 0) loop_.unwatch(question->busWatch);
        sd_bus_close_unref(question->bus);
    }
}

}  // namespace varnel
