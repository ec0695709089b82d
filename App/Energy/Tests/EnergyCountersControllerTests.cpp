// The energy counters controller on fakes of the registration and the sessions, on a virtual clock
// with sampling batches every 2 s.
#include "App/Energy/EnergyCountersController.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "App/LinuxMachine.h"
#include "App/Sensors/SensorsViewValues.h"
#include "App/Settings/SettingsKeys.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "UI/Sensors/SensorsSections.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Settings/EnergyCountersSectionModel.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {
namespace energy_counters_controller_tests {

using namespace std::chrono_literals;
using State = EnergyCountersState;
using Unavailable = EnergyCountersState::Unavailable;
using Status = HelperServiceStatus;
using Reply = KeepEnergyCountersFreshReply;
using Suppression = EnergyCountersController::Suppression;

constexpr std::string_view enabledKey = SettingsKeys::energyCountersEnabled.name;
constexpr std::string_view versionKey = SettingsKeys::energyCountersRegisteredVersion.name;

/// The system's registration: `status` as set; registering gives the next queued outcome (success
/// by default) and, on success, `approveOnRegister` decides between enabled and requiresApproval.
struct FakeRegistration final : EnergyHelperRegistration {
    Status current = Status::notRegistered;
    bool approveOnRegister = true;
    std::deque<std::expected<void, std::int64_t>> outcomes;
    /// What happened, in order: "register", "unregister", "unregisterAndWait", "settings".
    std::vector<std::string> calls;
    std::vector<ContinuousInstant> when;
    ManualExecutor* clock = nullptr;

    Status status() const override { return current; }
    std::expected<void, std::int64_t> registerHelper() override {
        note("register");
        std::expected<void, std::int64_t> outcome;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        if (outcome) current = approveOnRegister ? Status::enabled : Status::requiresApproval;
        return outcome;
    }
    std::expected<void, std::int64_t> unregister() override {
        note("unregister");
        current = Status::notRegistered;
        return {};
    }
    Task<void> unregisterAndWait() override {
        note("unregisterAndWait");
        current = Status::notRegistered;
        co_return;
    }
    void openSystemSettings() override { note("settings"); }

    void note(const char* call) {
        calls.emplace_back(call);
        when.push_back(clock->now());
    }
};

/// One session: the requests it was sent (their reply closures) and whether it was closed. With
/// `failsAtOnce`, a send fails before it returns, as a send on a dead socket does.
struct FakeSession final : EnergyHelperSession {
    std::vector<std::function<void(Result)>> replies;
    std::vector<ContinuousInstant> sentAt;
    bool closed = false;
    bool failsAtOnce = false;
    ManualExecutor* clock = nullptr;
    std::function<void()> onClose;

    void send(const KeepEnergyCountersFresh& request, std::function<void(Result)> reply) override {
        EXPECT_EQ(request.protocolVersion, 1u);
        sentAt.push_back(clock->now());
        if (failsAtOnce) return reply(std::unexpected(EnergyHelperTransportFailure::failed));
        replies.push_back(std::move(reply));
    }
    void close() override { closed = true; }

    /// Answers the last request.
    void answer(Result result) { replies.back()(std::move(result)); }
};

struct FakeConnector final : EnergyHelperConnector {
    std::vector<std::shared_ptr<FakeSession>> sessions;
    /// Connections that fail before one succeeds.
    int failures = 0;
    bool sendsFailAtOnce = false;
    ManualExecutor* clock = nullptr;

    std::expected<std::shared_ptr<EnergyHelperSession>, std::string> connect(
        std::function<void()> onClose) override {
        if (failures > 0) {
            --failures;
            return std::unexpected("refused");
        }
        auto session = std::make_shared<FakeSession>();
        session->clock = clock;
        session->failsAtOnce = sendsFailAtOnce;
        session->onClose = std::move(onClose);
        sessions.push_back(session);
        return session;
    }
};

const Reply ok = Reply::ok("1.0", 1, 30);
Reply failure(EnergyHelperError error) { return Reply::failure(error); }

class EnergyCountersControllerTests : public ::testing::Test {
protected:
    /// A launch with the switch `enabled`, the helper registered by this version (`status`) and
    /// Developer ID signing as given.
    void launch(bool enabled = true, Status status = Status::enabled, bool signedCopy = true,
                std::optional<std::string> registeredVersion = "2.1", bool countersExist = true) {
        controller.reset();
        (void)defaults.removeObject(enabledKey);
        (void)defaults.removeObject(versionKey);
        if (enabled) (void)defaults.setBool(enabledKey, true);
        if (registeredVersion) (void)defaults.setObject(versionKey, DefaultsValue(*registeredVersion));
        auto registration = std::make_unique<FakeRegistration>();
        registration->current = status;
        registration->clock = &main;
        auto connector = std::make_unique<FakeConnector>();
        connector->clock = &main;
        system = registration.get();
        sessions = connector.get();
        controller = std::make_unique<EnergyCountersController>(EnergyCountersController::Parts{
            std::move(registration), std::move(connector), defaults, main, "2.1",
            [this, signedCopy] {
                ++signatureQuestions;
                return signedCopy;
            },
            countersExist});
        controller->bind(model);
    }

    /// One sampling batch 2 s after the last, with the counters wanted as given.
    void batch(bool wanted = true) {
        main.advance(2s);
        controller->setWanted(wanted);
        controller->tick();
        main.runUntilIdle();
    }
    void batches(int count, bool wanted = true) {
        for (int i = 0; i < count; ++i)
            batch(wanted);
    }

    FakeSession& session() { return *sessions->sessions.back(); }
    std::size_t sessionCount() const { return sessions->sessions.size(); }
    void setConditions(SamplingConditions conditions) {
        controller->conditions = conditions;
        controller->update();
    }
    /// The controller's state, and the model's copy of it.
    State state() const {
        const State state = controller->state();
        EXPECT_EQ(model.state(), std::optional(state)) << toString(state);
        return state;
    }

    ManualExecutor main;
    MemoryDefaults defaults;
    EnergyCountersViewModel model;
    FakeRegistration* system = nullptr;
    FakeConnector* sessions = nullptr;
    int signatureQuestions = 0;
    std::unique_ptr<EnergyCountersController> controller;

    ~EnergyCountersControllerTests() override {
        // A registration task cancelled with the controller ends at the executor's next turn.
        controller.reset();
        main.runUntilIdle();
    }
};

void PrintTo(const State& state, std::ostream* out) { *out << toString(state); }

TEST_F(EnergyCountersControllerTests, WantedOpensOneSessionAndTheOkReplyMakesItActive) {
    launch();
    EXPECT_EQ(state(), State::ready());
    EXPECT_EQ(sessionCount(), 0u);
    controller->reregisterIfVersionChanged();
    main.runUntilIdle();
    EXPECT_TRUE(system->calls.empty()) << "this version registered it";

    batch();
    ASSERT_EQ(sessionCount(), 1u);
    EXPECT_EQ(controller->approved(), true);
    EXPECT_EQ(controller->generation(), 1);
    EXPECT_EQ(session().sentAt.size(), 1u);
    EXPECT_EQ(state(), State::ready()) << "until the helper confirms";
    session().answer(ok);
    EXPECT_EQ(state(), State::active());
    EXPECT_EQ(signatureQuestions, 1) << "asked once per run";
    EXPECT_EQ(model.state(), EnergyCountersViewModel::State::active());

    // Not wanted any more: the session is closed, the state ready.
    batch(false);
    EXPECT_TRUE(session().closed);
    EXPECT_EQ(state(), State::ready());
    batches(10, false);
    EXPECT_EQ(sessionCount(), 1u);
}

TEST_F(EnergyCountersControllerTests, RenewalsGoOutOnTheFirstBatchEightSecondsOrMoreAfterTheLast) {
    launch();
    batch();
    const ContinuousInstant first = main.now();
    session().answer(ok);
    // Ten minutes of batches every 2 s; rateLimited and missing replies change nothing.
    for (int i = 0; i < 300; ++i) {
        batch();
        if (session().sentAt.back() == main.now() && session().sentAt.size() % 2 == 0)
            session().answer(failure(EnergyHelperError::rateLimited));
    }
    ASSERT_EQ(sessionCount(), 1u);
    const auto& sent = session().sentAt;
    EXPECT_EQ(sent.size(), 76u);
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], first + 8s * static_cast<int>(i)) << i;
    EXPECT_EQ(state(), State::active());

    // Batches that come late: the first one at 8 s or more sends.
    main.advance(11s);
    controller->tick();
    EXPECT_EQ(session().sentAt.back(), main.now());
}

TEST_F(EnergyCountersControllerTests, AwayAndShortOfEnergyCloseTheSessionAndANewOneOpensAfter) {
    launch();
    batch();
    session().answer(ok);

    // Locked: the session is closed (the connector's session closes with "no longer needed"), ready.
    setConditions({.isScreenLocked = true, .isSessionActive = true});
    EXPECT_TRUE(session().closed);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(state(), State::ready());
    batches(5);
    EXPECT_EQ(sessionCount(), 1u);
    setConditions({.isSessionActive = true});
    ASSERT_EQ(sessionCount(), 2u);
    EXPECT_EQ(controller->generation(), 2);
    session().answer(ok);
    EXPECT_EQ(state(), State::active());

    // Low Power Mode: paused; leaving it with the counters wanted opens a session, and the state
    // stays paused until the helper confirms.
    setConditions({.isSessionActive = true, .isLowPowerMode = true});
    EXPECT_TRUE(session().closed);
    EXPECT_EQ(state(), State::paused());
    batches(5);
    EXPECT_EQ(sessionCount(), 2u);
    setConditions({.isSessionActive = true, .isBatteryLow = true});
    EXPECT_EQ(sessionCount(), 2u);
    setConditions({.isSessionActive = true});
    ASSERT_EQ(sessionCount(), 3u);
    EXPECT_EQ(state(), State::paused());
    session().answer(ok);
    EXPECT_EQ(state(), State::active());
}

TEST_F(EnergyCountersControllerTests, RefusalsForNowWaitForTheNextUse) {
    for (const EnergyHelperError error :
         {EnergyHelperError::notConsoleUser, EnergyHelperError::unavailable}) {
        SCOPED_TRACE(toString(error));
        launch();
        batch();
        session().answer(failure(error));
        EXPECT_EQ(state(), State::unavailable(Unavailable::notNow));
        EXPECT_TRUE(session().closed);
        EXPECT_EQ(controller->suppressed(), Suppression::untilNextUse);
        batches(20);
        EXPECT_EQ(sessionCount(), 1u) << "not while the counters stay wanted";
        // The screen locked and unlocked is no new use.
        setConditions({.isScreenLocked = true, .isSessionActive = true});
        setConditions({.isSessionActive = true});
        EXPECT_EQ(sessionCount(), 1u);
        EXPECT_EQ(state(), State::unavailable(Unavailable::notNow));
        batch(false);
        batch(true);
        ASSERT_EQ(sessionCount(), 2u);
        session().answer(ok);
        EXPECT_EQ(state(), State::active());
    }
}

TEST_F(EnergyCountersControllerTests, AnUnsupportedSystemIsNotAskedAgainInThisRunWhateverTheUserDoes) {
    launch();
    batch();
    session().answer(failure(EnergyHelperError::unsupportedSystem));
    EXPECT_EQ(state(), State::unavailable(Unavailable::unsupportedSystem));
    EXPECT_EQ(controller->suppressed(), Suppression::forThisRun);
    batch(false);
    batch(true);
    controller->setEnabled(false);
    EXPECT_EQ(state(), State::off());
    controller->setEnabled(true);
    main.runUntilIdle();
    batches(10);
    controller->refreshStatus();
    setConditions({.isSessionActive = true, .isLowPowerMode = true});
    EXPECT_EQ(state(), State::paused());
    setConditions({.isSessionActive = true});
    EXPECT_EQ(sessionCount(), 1u);
    EXPECT_EQ(state(), State::unavailable(Unavailable::unsupportedSystem)) << "never off with the switch on";
    EXPECT_TRUE(defaults.boolValue(enabledKey));
}

// A machine without energy counters never reaches the helper, registered or not, switched on or
// off, whatever is wanted: the section says why instead of standing by for ever.
TEST_F(EnergyCountersControllerTests, AMachineWithoutCountersIsUnsupportedFromTheStart) {
    for (const bool enabled : {true, false}) {
        for (const Status status : {Status::enabled, Status::notRegistered}) {
            launch(enabled, status, true, "2.0", false);
            EXPECT_EQ(state(), State::unavailable(Unavailable::unsupportedSystem));
            controller->reregisterIfVersionChanged();
            controller->setEnabled(true);
            controller->refreshStatus();
            main.runUntilIdle();
            batches(6);
            EXPECT_EQ(sessionCount(), 0u);
            EXPECT_TRUE(system->calls.empty());
            EXPECT_EQ(defaults.boolValue(enabledKey), enabled) << "the switch is not stored as on";
            EXPECT_EQ(state(), State::unavailable(Unavailable::unsupportedSystem));
        }
    }
}

// What the CPU and GPU sources' notices and the exact power section say on a machine without
// powercap, for root and for a user with the helper on: that the computer exposes no counters, never
// that root or the helper would bring them. With counters, a user without the helper is told the
// next step, and root or the helper's snapshot leaves only "no figure".
TEST(EnergyCounterNotices, NameWhatStandsBetweenThisRunAndTheCounters) {
    const std::string root = ::testing::TempDir() + "/energy-counter-notices";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/sys/class");
    const SensorsAvailability missing{
        {SensorSource::ioReportCPU, SourceStatus::unavailable(UnavailableReason::missing)},
        {SensorSource::ioReportGPU, SourceStatus::unavailable(UnavailableReason::missing)}};
    const auto notices = [&](bool isRoot, std::optional<State> helper) {
        return SensorsViewValues::sourceNotices(
            missing, energyCounterAccess(energyCountersExist(root), isRoot, helper));
    };
    const std::vector<std::string> none{
        "CPU frequency and power: this computer exposes no energy counters to the system",
        "GPU frequency and power: this computer exposes no energy counters to the system"};
    EXPECT_EQ(notices(true, State::ready()), none) << "root, the helper approved";
    EXPECT_EQ(notices(false, State::unavailable(Unavailable::unsupportedSystem)), none) << "a user";
    const auto section = energyCountersSection(State::unavailable(Unavailable::unsupportedSystem));
    ASSERT_TRUE(section && section->status);
    EXPECT_EQ(section->status->title,
              "Not available: this computer exposes no energy counters to the system");
    EXPECT_FALSE(section->showsSwitch);
    EXPECT_TRUE(section->notes.empty()) << "nothing speaks of turning it on";

    std::filesystem::create_directories(root + "/sys/class/powercap/intel-rapl:0");
    std::ofstream(root + "/sys/class/powercap/intel-rapl:0/name") << "package-0\n";
    EXPECT_EQ(
        notices(false, State::off())[0],
        "CPU frequency and power: only an administrator may read the energy counters; turn on \u201CExact "
        "power\u201D in Settings \u2192 Performance");
    EXPECT_EQ(notices(false, State::active())[0], "CPU frequency and power: no energy counter gave a figure");
    EXPECT_EQ(notices(true, std::nullopt)[0], "CPU frequency and power: no energy counter gave a figure");
    std::filesystem::remove_all(root);
}

// What the sensors dropdown says and offers of the CPU's figures, the controller's state as each run
// finds it: without powercap, root with exact power on and a user alike are told the computer exposes
// no counters and are not offered "Show CPU Frequency and Power"; with counters it is offered, and a
// user without the helper is told where to turn exact power on.
TEST_F(EnergyCountersControllerTests, TheDropdownOffersTheCPUFiguresOnlyWhereCountersExist) {
    const std::string root = ::testing::TempDir() + "/energy-counter-offer";
    const SensorsAvailability missing{
        {SensorSource::ioReportCPU, SourceStatus::unavailable(UnavailableReason::missing)}};
    const std::string none =
        "CPU frequency and power: this computer exposes no energy counters to the system";
    const std::string administrator =
        "CPU frequency and power: only an administrator may read the energy counters; turn on \u201CExact "
        "power\u201D in Settings \u2192 Performance";
    const std::string noFigure = "CPU frequency and power: no energy counter gave a figure";
    const struct {
        const char* run;
        bool powercap, isRoot, exactPowerOn;
        const std::string& notice;
        bool offered;
    } cases[] = {
        {"no powercap, root, exact power on", false, true, true, none, false},
        {"no powercap, a user", false, false, false, none, false},
        {"powercap, a user, exact power off", true, false, false, administrator, true},
        {"powercap, a user, the helper reading", true, false, true, noFigure, true},
        {"powercap, root", true, true, false, noFigure, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/sys/class");
        if (c.powercap) {
            std::filesystem::create_directories(root + "/sys/class/powercap/intel-rapl:0");
            std::ofstream(root + "/sys/class/powercap/intel-rapl:0/name") << "package-0\n";
        }
        const bool exist = energyCountersExist(root);
        launch(c.exactPowerOn, Status::enabled, true, "2.1", exist);
        if (c.exactPowerOn && exist) {
            batch();
            session().answer(ok);
            ASSERT_EQ(state(), State::active());
        }
        SensorsViewModel sensors;
        sensors.setEnergyCounters(&model);
        EXPECT_EQ(
            SensorsViewValues::sourceNotices(missing, energyCounterAccess(exist, c.isRoot, model.state())),
            std::vector<std::string>{c.notice});
        EXPECT_EQ(frequencySection(sensors).showsShowButton, c.offered);
    }
    std::filesystem::remove_all(root);
}

TEST_F(EnergyCountersControllerTests, UnsupportedProtocolRegistersTheHelperAgainOnceThenFails) {
    launch();
    batch();
    session().answer(failure(EnergyHelperError::unsupportedProtocol));
    EXPECT_TRUE(session().closed);
    EXPECT_FALSE(defaults.string(versionKey));
    EXPECT_EQ(state(), State::ready()) << "unchanged";

    // The next batch: unregistered, 1 s later registered again, then a new session.
    batch();
    const ContinuousInstant unregistered = main.now();
    EXPECT_EQ(system->calls, (std::vector<std::string>{"unregisterAndWait"}));
    EXPECT_EQ(sessionCount(), 1u);
    main.advance(1s);
    EXPECT_EQ(system->calls, (std::vector<std::string>{"unregisterAndWait", "register"}));
    EXPECT_EQ(system->when[1] - unregistered, 1s);
    EXPECT_EQ(defaults.string(versionKey), "2.1");
    ASSERT_EQ(sessionCount(), 2u);
    session().answer(failure(EnergyHelperError::unsupportedProtocol));
    EXPECT_EQ(state(), State::unavailable(Unavailable::failed));
    batches(20);
    EXPECT_EQ(sessionCount(), 2u);
    EXPECT_EQ(system->calls.size(), 2u);
}

TEST_F(EnergyCountersControllerTests, LostSessionsReconnectTenSecondsApartThreeTimesInARow) {
    launch();
    batch();
    session().answer(ok);
    const auto lose = [&] {
        session().onClose();
        EXPECT_TRUE(session().closed);
    };
    lose();
    EXPECT_EQ(controller->reconnects(), 1);
    EXPECT_EQ(state(), State::ready()) << "was active";
    // An ok reply in between resets the count.
    const ContinuousInstant lost = main.now();
    batches(4);
    EXPECT_EQ(sessionCount(), 1u);
    batch();
    ASSERT_EQ(sessionCount(), 2u);
    EXPECT_EQ(main.now() - lost, 10s);
    session().answer(ok);
    EXPECT_EQ(controller->reconnects(), 0);

    // Four losses in a row: three reconnects 10 s apart (a failed connection, a transport failure
    // and an end of the session each count), then unavailable until the next use.
    lose();
    batches(5);
    ASSERT_EQ(sessionCount(), 3u);
    session().answer(std::unexpected(EnergyHelperTransportFailure::failed));
    EXPECT_EQ(controller->reconnects(), 2);
    sessions->failures = 1;
    batches(5);
    EXPECT_EQ(controller->reconnects(), 3);
    EXPECT_EQ(sessionCount(), 3u);
    batches(4);
    EXPECT_EQ(sessionCount(), 3u);
    batch();
    ASSERT_EQ(sessionCount(), 4u);
    EXPECT_EQ(state(), State::ready());
    lose();
    EXPECT_EQ(state(), State::unavailable(Unavailable::notNow));
    EXPECT_EQ(controller->suppressed(), Suppression::untilNextUse);
    batches(20);
    EXPECT_EQ(sessionCount(), 4u);
    batch(false);
    batch(true);
    EXPECT_EQ(sessionCount(), 5u);
    EXPECT_EQ(controller->reconnects(), 0);
}

TEST_F(EnergyCountersControllerTests, RepliesAndEndsOfAReplacedSessionAreIgnored) {
    launch();
    batch();
    std::shared_ptr<FakeSession> old = sessions->sessions.back();
    setConditions({.isScreenLocked = true, .isSessionActive = true});
    setConditions({.isSessionActive = true});
    ASSERT_EQ(sessionCount(), 2u);
    old->answer(ok);
    EXPECT_EQ(state(), State::ready());
    old->answer(failure(EnergyHelperError::unsupportedSystem));
    old->onClose();
    EXPECT_EQ(state(), State::ready());
    EXPECT_EQ(controller->reconnects(), 0);
    EXPECT_FALSE(session().closed);
    session().answer(ok);
    EXPECT_EQ(state(), State::active());
}

TEST_F(EnergyCountersControllerTests, ASendThatFailsAtOnceLeavesNoSessionBehind) {
    launch();
    sessions->sendsFailAtOnce = true;
    batch();
    ASSERT_EQ(sessionCount(), 1u);
    EXPECT_TRUE(session().closed);
    EXPECT_FALSE(controller->hasSession());
    EXPECT_EQ(controller->reconnects(), 1);
    EXPECT_EQ(controller->reconnectAfter(), main.now() + 10s);
    batches(10);
    EXPECT_EQ(sessionCount(), 3u) << "10 s apart";
    EXPECT_EQ(state(), State::ready());
}

TEST_F(EnergyCountersControllerTests, TurningTheSwitchOnAgainRetriesAFailure) {
    // A registration that fails for another reason than the signature or the user: unavailable
    // for the run, until the user turns the switch off and on again.
    launch(false, Status::notRegistered, true, std::nullopt);
    EXPECT_EQ(state(), State::off());
    system->outcomes = {std::unexpected(std::int64_t{1})};
    controller->setEnabled(true);
    EXPECT_EQ(state(), State::unavailable(Unavailable::failed));
    EXPECT_EQ(controller->suppressed(), Suppression::forThisRun);
    batches(5);
    EXPECT_EQ(sessionCount(), 0u);

    controller->setEnabled(false);
    EXPECT_EQ(state(), State::off());
    controller->setEnabled(true);
    EXPECT_EQ(system->calls, (std::vector<std::string>{"register", "register"}));
    EXPECT_NE(state(), State::off());
    EXPECT_EQ(controller->suppressed(), std::nullopt);
    batch();
    ASSERT_EQ(sessionCount(), 1u);
    session().answer(ok);
    EXPECT_EQ(state(), State::active());

    // A second loss of the registration in the run fails; turning the switch on again retries it.
    for (int loss = 0; loss < 2; ++loss) {
        system->current = Status::notFound;
        controller->refreshStatus();
        main.advance(1s);
    }
    EXPECT_EQ(state(), State::unavailable(Unavailable::failed));
    controller->setEnabled(false);
    controller->setEnabled(true);
    main.advance(1s);
    EXPECT_EQ(controller->suppressed(), std::nullopt);
    EXPECT_EQ(system->current, Status::enabled);
    batch();
    EXPECT_EQ(sessionCount(), 2u);
}

TEST_F(EnergyCountersControllerTests, RegistrationOutcomes) {
    // Not Developer ID signed: nothing is stored, nothing registered.
    launch(false, Status::notRegistered, false, std::nullopt);
    controller->setEnabled(true);
    EXPECT_EQ(state(), State::requiresDeveloperID());
    EXPECT_FALSE(defaults.object(enabledKey));
    EXPECT_TRUE(system->calls.empty());
    controller->refreshStatus();
    EXPECT_EQ(state(), State::requiresDeveloperID());

    // An invalid signature switches the feature off.
    launch(false, Status::notRegistered, true, std::nullopt);
    system->outcomes = {std::unexpected(HelperRegistrationError::invalidSignature)};
    controller->setEnabled(true);
    EXPECT_EQ(state(), State::requiresDeveloperID());
    EXPECT_FALSE(controller->isEnabled());
    EXPECT_FALSE(defaults.object(enabledKey));
    batch();
    EXPECT_EQ(state(), State::requiresDeveloperID());
    EXPECT_EQ(sessionCount(), 0u);

    // Denied by the user: waiting for approval, no version stored; once allowed, the status
    // refresh finds it enabled and the next session is preceded by a registration (unregister,
    // 1 s, register), since no version was stored.
    launch(false, Status::notRegistered, true, std::nullopt);
    system->outcomes = {std::unexpected(HelperRegistrationError::deniedByUser)};
    system->current = Status::notRegistered;
    controller->setEnabled(true);
    EXPECT_EQ(state(), State::requiresApproval(HelperApprovalState::denied));
    EXPECT_FALSE(defaults.object(versionKey));
    batches(3, false);
    EXPECT_EQ(sessionCount(), 0u);
    // The refused units stay unregistered: reading the status again (as the open page does every
    // 2 s) asks nobody again, and the refusal stands.
    model.actions().refreshStatus();
    EXPECT_EQ(state(), State::requiresApproval(HelperApprovalState::denied));
    EXPECT_EQ(system->calls, (std::vector<std::string>{"register"}));
    model.actions().openSystemSettings();
    EXPECT_EQ(system->calls.back(), "settings");
    system->current = Status::enabled;
    model.actions().refreshStatus();
    EXPECT_EQ(controller->approved(), true);
    EXPECT_EQ(state(), State::ready());
    batch();
    EXPECT_EQ(sessionCount(), 0u);
    EXPECT_EQ(system->calls, (std::vector<std::string>{"register", "settings", "unregisterAndWait"}));
    main.advance(1s);
    EXPECT_EQ(system->calls.back(), "register");
    EXPECT_EQ(defaults.string(versionKey), "2.1");
    ASSERT_EQ(sessionCount(), 1u);
    session().answer(ok);
    EXPECT_EQ(state(), State::active());

    // Registered, but waiting for approval.
    launch(false, Status::notRegistered, true, std::nullopt);
    system->approveOnRegister = false;
    controller->setEnabled(true);
    EXPECT_EQ(state(), State::requiresApproval());
    EXPECT_EQ(defaults.string(versionKey), "2.1");
    batch();
    EXPECT_EQ(state(), State::requiresApproval());
    EXPECT_EQ(sessionCount(), 0u);
    // Root refuses it, then approves it: the state follows each answer.
    system->current = Status::denied;
    model.actions().refreshStatus();
    EXPECT_EQ(state(), State::requiresApproval(HelperApprovalState::denied));
    system->current = Status::enabled;
    model.actions().refreshStatus();
    ASSERT_EQ(sessionCount(), 1u);
    session().answer(ok);
    EXPECT_EQ(state(), State::active());
}

TEST_F(EnergyCountersControllerTests, SwitchingOffWhileActiveUnregistersAndForgets) {
    launch();
    batch();
    session().answer(ok);
    model.actions().setEnabled(false);
    EXPECT_TRUE(session().closed);
    EXPECT_EQ(system->calls, (std::vector<std::string>{"unregister"}));
    EXPECT_FALSE(defaults.object(enabledKey));
    EXPECT_FALSE(defaults.object(versionKey));
    EXPECT_EQ(state(), State::off());
    batches(10);
    EXPECT_EQ(sessionCount(), 1u);
    EXPECT_EQ(model.state(), EnergyCountersViewModel::State::off());

    // Switching off cancels a registration under way.
    model.actions().setEnabled(true);
    EXPECT_EQ(system->calls.back(), "register");
    system->current = Status::notFound;
    controller->refreshStatus();
    EXPECT_TRUE(controller->isRegistering());
    main.runUntilIdle();
    model.actions().setEnabled(false);
    EXPECT_FALSE(controller->isRegistering());
    main.advance(5s);
    EXPECT_EQ(system->calls.back(), "unregisterAndWait");
    EXPECT_EQ(state(), State::off());
}

TEST_F(EnergyCountersControllerTests, ANewVersionReplacesTheOldRegistrationAtLaunch) {
    launch(true, Status::enabled, true, "2.0");
    controller->reregisterIfVersionChanged();
    main.runUntilIdle();
    EXPECT_EQ(system->calls, (std::vector<std::string>{"unregisterAndWait"}));
    controller->setWanted(true);
    EXPECT_EQ(sessionCount(), 0u) << "not while registering";
    main.advance(1s);
    EXPECT_EQ(system->calls.back(), "register");
    EXPECT_EQ(system->when.back() - system->when.front(), 1s);
    EXPECT_EQ(defaults.string(versionKey), "2.1");
    ASSERT_EQ(sessionCount(), 1u) << "the registration task's update opens it";

    // Without an old registration, it registers at once.
    launch(true, Status::notRegistered, true, "2.0");
    controller->reregisterIfVersionChanged();
    main.runUntilIdle();
    EXPECT_EQ(system->calls, (std::vector<std::string>{"register"}));
    EXPECT_EQ(defaults.string(versionKey), "2.1");

    // Off, or not signed: nothing.
    launch(false, Status::enabled, true, "2.0");
    controller->reregisterIfVersionChanged();
    launch(true, Status::enabled, false, "2.0");
    controller->reregisterIfVersionChanged();
    main.runUntilIdle();
    EXPECT_TRUE(system->calls.empty());
}

TEST_F(EnergyCountersControllerTests, TheModelFollowsTheStateAndItsActionsDieWithTheController) {
    launch(false);
    EXPECT_EQ(model.state(), EnergyCountersViewModel::State::off());
    model.actions().setEnabled(true);
    EXPECT_EQ(model.state(), EnergyCountersViewModel::State::ready());
    EXPECT_TRUE(defaults.boolValue(enabledKey));
    controller.reset();
    model.actions().setEnabled(false);
    model.actions().refreshStatus();
    model.actions().openSystemSettings();
    EXPECT_TRUE(defaults.boolValue(enabledKey));
}

}  // namespace energy_counters_controller_tests
}  // namespace varnel
