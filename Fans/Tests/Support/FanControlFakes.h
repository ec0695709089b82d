#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fans/FanControlController.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"

namespace varnel::testing {

/// A request as text: "hello", "renewLease", "restoreAutomatic", "setFan 0 automatic",
/// "setFan 0 fixed 3000" or "setFan 0 curve 50:1200 70:2150" (°C:rpm).
std::string describe(const FanHelperRequest& request);

/// The system's registration as a script: the status it reports, what registering gives and the
/// status after it, and the calls it got ("register", "unregister", "unregisterAndWait",
/// "settings"). Unregistering leaves it `notRegistered`.
class FakeRegistration final : public FanHelperRegistration {
public:
    FanHelperRegistrationStatus currentStatus = FanHelperRegistrationStatus::notRegistered;
    std::expected<void, FanHelperRegistrationError> registerOutcome;
    /// The status a successful registration leaves.
    FanHelperRegistrationStatus statusAfterRegistering = FanHelperRegistrationStatus::enabled;
    std::vector<std::string> calls;

    FanHelperRegistrationStatus status() const override { return currentStatus; }
    std::expected<void, FanHelperRegistrationError> registerHelper() override;
    std::expected<void, FanHelperRegistrationError> unregister() override;
    Task<void> unregisterAndWait() override;
    void openSystemSettings() override { calls.push_back("settings"); }
};

/// A session that records each request with its reply closure; the test answers them.
class FakeSession final : public FanHelperSession {
public:
    struct Sent {
        FanHelperRequest request;
        std::function<void(Result)> reply;
        bool answered = false;
    };
    std::vector<Sent> sent;
    std::vector<std::string> waited;
    bool closed = false;
    /// A send then fails at once, its reply called before `send` returns.
    bool failsAtOnce = false;
    /// What `sendAndWait` gives.
    std::optional<FanHelperReply> waitReply;
    std::function<void()> onClose;

    void send(const FanHelperRequest& request, std::function<void(Result)> reply) override;
    std::optional<FanHelperReply> sendAndWait(const FanHelperRequest& request) override;
    void close() override { closed = true; }

    /// The requests as text, in order.
    std::vector<std::string> requests() const;
    /// Answers the oldest unanswered request; false when none is left.
    bool answer(Result result);
    /// Answers every unanswered request: hello with version 2, everything else ok.
    void answerAllOK();
};

/// Opens fake sessions, or fails while `available` is false.
class FakeConnector final : public FanHelperConnector {
public:
    bool available = true;
    /// Called on each new session before it is returned.
    std::function<void(FakeSession&)> prepare;
    std::vector<std::shared_ptr<FakeSession>> sessions;
    int attempts = 0;

    std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> connect(
        std::function<void()> onClose) override;

    FakeSession& last() { return *sessions.back(); }
    /// Every request of every session, as text, in order.
    std::vector<std::string> allRequests() const;
};

/// The stored keys under the application's names.
FanControlKeys fanControlTestKeys();

/// A fan with 1200…5000 rpm (or the limits given) in automatic mode.
FanReading fanReading(int index, std::optional<double> minimum = 1200, std::optional<double> maximum = 5000,
                      std::optional<FanMode> mode = FanMode::automatic);

/// The controller over fakes, a virtual clock, in-memory defaults and an instant pause.
struct FanControlHarness {
    ManualExecutor main;
    MemoryDefaults defaults;
    std::shared_ptr<FakeRegistration> registration = std::make_shared<FakeRegistration>();
    std::shared_ptr<FakeConnector> connector = std::make_shared<FakeConnector>();
    FanControlKeys keys = fanControlTestKeys();
    std::string appVersion = "2.1";
    bool chipIsVerified = true;
    bool machineHasFans = true;
    bool signedWithDeveloperID = true;
    int signatureQuestions = 0;
    int changes = 0;
    std::vector<Duration> pauses;
    std::unique_ptr<FanControlController> controller;

    /// Builds the controller from the defaults as they stand.
    FanControlController& make();
    /// Fan control switched on and approved in earlier runs: the key set, this version registered,
    /// the helper enabled; then the controller with the fans given.
    FanControlController& makeReady(std::vector<FanReading> fans = {fanReading(0)});
    void advance(Duration duration) { main.advance(duration); }
    bool stored(const std::string& key) const { return defaults.object(key).has_value(); }
    /// The data under a key as text.
    std::optional<std::string> storedText(const std::string& key) const;
};

}  // namespace varnel::testing
