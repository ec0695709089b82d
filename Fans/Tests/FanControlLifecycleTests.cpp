// Fan control's helper lifecycle on fakes of the registration, connector and sessions, a virtual
// clock and an instant pause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "Fans/FanControlController.h"
#include "Fans/Tests/Support/FanControlFakes.h"

namespace varnel {
namespace fan_control_lifecycle_tests {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FanControlHarness;
using testing::fanReading;
using ::testing::IsEmpty;
using Status = FanHelperRegistrationStatus;

// Shared canned replies: a plain success, a hello whose version matches the registeredVersion the
// controller stores after registering in these tests, and a transport failure that a session
// reports in place of any reply.
const auto ok = FanHelperReply::ok(30);
const auto hello2 = FanHelperReply::hello("2.1", 2);
const FanHelperSession::Result transportFailure = std::unexpected(FanHelperTransportFailure::failed);

// Wraps an error kind in a failure reply, so a test can answer a pending request with any helper
// error.
FanHelperReply failure(FanHelperError::Kind kind) { return FanHelperReply::failure(FanHelperError(kind)); }

// Fan control switched on and its helper registered by the version before this one.
FanControlController& launchAfterAnUpdate(FanControlHarness& h) {
    (void)h.defaults.setBool(h.keys.enabled, true);
    (void)h.defaults.setObject(h.keys.registeredVersion, DefaultsValue("2.0"));
    // The stored version differs from the one the controller registers, so recoverAtLaunch treats
    // the helper as another version's. AnotherVersionsHelperIsUnregisteredAndRegisteredAfterAPause
    // checks the unregister, pause and register that follow.
    h.registration->currentStatus = Status::enabled;
    return h.make();
}

// --- Registration ------------------------------------------------------------------------------------

TEST(FanControlRegistration, ApprovalGivenLaterIsPickedUpByRefreshStatus) {
    FanControlHarness h;
    // Registering succeeds but reports that approval is still needed, so setEnabled ends in
    // requiresApproval rather than ready.
    h.registration->statusAfterRegistering = Status::requiresApproval;
    FanControlController& controller = h.make();
    controller.setEnabled(true);
    ASSERT_EQ(controller.state(), FanControlState::requiresApproval());
    // While the status still reads requiresApproval, a refresh changes nothing and registers
    // nothing.
    controller.refreshStatus();
    EXPECT_EQ(controller.state(), FanControlState::requiresApproval());
    controller.openSystemSettings();
    // The user approving in the system's settings shows up only as a new status, which the next
    // refreshStatus reads.
    h.registration->currentStatus = Status::enabled;
    controller.refreshStatus();
    EXPECT_EQ(controller.state(), FanControlState::ready());
    // Registration ran once; refreshing reads the status and never registers again, and opening
    // the settings is recorded as its own call.
    EXPECT_THAT(h.registration->calls, ElementsAre("register", "settings"));
}

TEST(FanControlRegistration, RefusalsEndInTheirStatesAndAreNotRetriedInTheRun) {
    struct Case {
        FanHelperRegistrationError error;
        FanControlState state;
        bool staysEnabled;
    };
    // Each refusal maps to a state. Only an invalid signature switches fan control off, which also
    // writes false under the enabled key. No refusal stores a registered version.
    const Case cases[] = {
        {FanHelperRegistrationError::invalidSignature, FanControlState::requiresDeveloperID(), false},
        {FanHelperRegistrationError::deniedByUser,
         FanControlState::requiresApproval(FanControlState::Approval::denied), true},
        {FanHelperRegistrationError::other,
         FanControlState::unavailable(FanControlState::Unavailable::failed), true},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        h.registration->registerOutcome = std::unexpected(c.error);
        FanControlController& controller = h.make();
        // Gives the controller one fan, so the later tick and drained queue have a fan they could
        // act on.
        controller.update(std::vector{fanReading(0)});
        controller.setEnabled(true);
        EXPECT_EQ(controller.state(), c.state);
        EXPECT_EQ(controller.isEnabled(), c.staysEnabled);
        EXPECT_EQ(h.stored(h.keys.enabled), c.staysEnabled);
        EXPECT_FALSE(h.stored(h.keys.registeredVersion));
        // Nothing registers again by itself, however often a session is wanted.
        controller.tick();
        // Draining the main queue would run any deferred registration or connection; the checks
        // below prove none was queued.
        h.main.runUntilIdle();
        EXPECT_THAT(h.registration->calls, ElementsAre("register"));
        EXPECT_EQ(h.connector->attempts, 0);
    }
    // Switching on again is a new try; an invalid signature is remembered for the run.
    FanControlHarness h;
    h.registration->registerOutcome = std::unexpected(FanHelperRegistrationError::invalidSignature);
    FanControlController& controller = h.make();
    controller.setEnabled(true);
    // Registering would now succeed, yet switching on again still ends in requiresDeveloperID.
    h.registration->registerOutcome = {};
    controller.setEnabled(true);
    EXPECT_EQ(controller.state(), FanControlState::requiresDeveloperID());
    // The signature was asked about only once, so the second setEnabled relied on the answer
    // remembered for the run.
    EXPECT_EQ(h.signatureQuestions, 1);
}

TEST(FanControlRegistration, AnotherVersionsHelperIsUnregisteredAndRegisteredAfterAPause) {
    FanControlHarness h;
    FanControlController& controller = launchAfterAnUpdate(h);
    // recoverAtLaunch only marks the registration as under way; the calls wait on the main queue
    // until it is drained.
    controller.recoverAtLaunch();
    EXPECT_TRUE(controller.isRegistering());
    EXPECT_THAT(h.registration->calls, IsEmpty());
    h.main.runUntilIdle();
    // The old helper is unregistered and awaited before the new one registers. The pause between
    // them is recorded as one second, and the new version is stored only once registering
    // succeeds.
    EXPECT_THAT(h.registration->calls, ElementsAre("unregisterAndWait", "register"));
    EXPECT_THAT(h.pauses, ElementsAre(Duration(1s)));
    EXPECT_EQ(h.defaults.string(h.keys.registeredVersion), "2.1");
    EXPECT_FALSE(controller.isRegistering());
    EXPECT_EQ(controller.state(), FanControlState::ready());
    EXPECT_EQ(h.signatureQuestions, 1);
}

TEST(FanControlRegistration, ASessionWantedDuringRegistrationFollowsItsEnd) {
    FanControlHarness h;
    FanControlController& controller = launchAfterAnUpdate(h);
    controller.update(std::vector{fanReading(0)});
    controller.recoverAtLaunch();
    // A choice made while registering neither connects nor counts as applied. It waits for the
    // registration to end.
    controller.setChoice(FanChoice::fixed(2000), 0);
    EXPECT_EQ(h.connector->attempts, 0);
    EXPECT_FALSE(controller.fans()[0].isApplied);
    h.main.runUntilIdle();
    ASSERT_EQ(h.connector->sessions.size(), 1u);
    // After the queue drains, one session opens and sends hello, then the pending choice.
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 0 fixed 2000"));
}

TEST(FanControlRegistration, SwitchingOffCancelsTheRegistration) {
    FanControlHarness h;
    (void)h.defaults.setBool(h.keys.enabled, true);
    h.registration->currentStatus = Status::enabled;
    FanControlController& controller = h.make();
    controller.recoverAtLaunch();
    ASSERT_TRUE(controller.isRegistering());
    // Switching off before the queued registration runs leaves only an unregister: no register
    // call follows, and the state ends off.
    controller.setEnabled(false);
    h.main.runUntilIdle();
    EXPECT_THAT(h.registration->calls, ElementsAre("unregister"));
    EXPECT_EQ(controller.state(), FanControlState::off());
}

TEST(FanControlRegistration, AServiceNotFoundIsRegisteredOnceAgainPerRun) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    h.registration->currentStatus = Status::notFound;
    // A notFound status makes a refresh queue an unregister and a fresh register, which bring the
    // controller back to ready.
    controller.refreshStatus();
    h.main.runUntilIdle();
    EXPECT_THAT(h.registration->calls, ElementsAre("unregisterAndWait", "register"));
    EXPECT_EQ(controller.state(), FanControlState::ready());
    h.registration->currentStatus = Status::notFound;
    // A second notFound in the same run registers nothing more; the state becomes
    // unavailable(failed), and the call count stays at two.
    controller.refreshStatus();
    h.main.runUntilIdle();
    EXPECT_EQ(controller.state(), FanControlState::unavailable(FanControlState::Unavailable::failed));
    EXPECT_EQ(h.registration->calls.size(), 2u);
}

// The literal text keeps `registrationFailedThisRun` after the user approved a denied helper, so no
// session would ever open and every choice would stay unapplied until fan control is switched off
// and on. An approval found later clears it: the next session registers again.
TEST(FanControlRegistration, AnApprovalAfterADenialLetsTheHelperBeRegisteredAgain) {
    FanControlHarness h;
    // The user denies the helper at registration, so the controller lands in the denied approval
    // state.
    h.registration->registerOutcome = std::unexpected(FanHelperRegistrationError::deniedByUser);
    FanControlController& controller = h.make();
    controller.update(std::vector{fanReading(0)});
    controller.setEnabled(true);
    ASSERT_EQ(controller.state(), FanControlState::requiresApproval(FanControlState::Approval::denied));
    // The refused units stay unregistered: reading the status again (as the open page does every
    // 2 s) asks nobody again, and the refusal stands.
    controller.refreshStatus();
    EXPECT_EQ(controller.state(), FanControlState::requiresApproval(FanControlState::Approval::denied));
    EXPECT_THAT(h.registration->calls, ElementsAre("register"));
    // The user approves in the system's settings.
    h.registration->registerOutcome = {};
    h.registration->currentStatus = Status::enabled;
    controller.refreshStatus();
    ASSERT_EQ(controller.state(), FanControlState::ready());
    // The first choice after the approval makes the session path register again:
    // unregisterAndWait, then register, then the session that carries the choice.
    controller.setChoice(FanChoice::fixed(2000), 0);
    h.main.runUntilIdle();
    EXPECT_THAT(h.registration->calls, ElementsAre("register", "unregisterAndWait", "register"));
    EXPECT_EQ(h.defaults.string(h.keys.registeredVersion), "2.1");
    ASSERT_EQ(h.connector->sessions.size(), 1u);
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 0 fixed 2000"));
}

// --- Sessions and replies -------------------------------------------------------------------------------

// The literal text returns the session from ensureSession even when its hello failed at once and
// closed it, and the callers then send on it. The session is held across its send, returned only
// while it is still the open one, and nothing is sent without one.
TEST(FanControlSession, AHelloThatFailsAtOnceLeavesNoSessionToSendOn) {
    FanControlHarness h;
    // prepare runs on each new fake session before use; here every session fails its hello at
    // once.
    h.connector->prepare = [](testing::FakeSession& session) { session.failsAtOnce = true; };
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    ASSERT_EQ(h.connector->sessions.size(), 1u);
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello"));
    EXPECT_TRUE(h.connector->last().closed);
    EXPECT_FALSE(controller.hasSession());
    // The failed hello schedules a reconnect two seconds later on the virtual clock, and the
    // choice stays unapplied.
    EXPECT_EQ(controller.reconnectAt(), h.main.now() + 2s);
    EXPECT_FALSE(controller.fans()[0].isApplied);
    // The same for a restore asked at launch.
    FanControlHarness launch;
    launch.connector->prepare = [](testing::FakeSession& session) { session.failsAtOnce = true; };
    (void)launch.defaults.setBool(launch.keys.engaged, true);
    launch.makeReady().recoverAtLaunch();
    EXPECT_THAT(launch.connector->last().requests(), ElementsAre("hello"));
    // The restore never reached the helper, so the engaged flag stays stored.
    EXPECT_TRUE(launch.stored(launch.keys.engaged));
}

TEST(FanControlSession, FailuresEndAsTheirTableSays) {
    using E = FanHelperError::Kind;
    struct Case {
        E error;
        std::optional<FanControlIssue> issue;
        FanControlState state;
        bool restoreSent;
    };
    const auto ready = FanControlState::ready();
    const auto mismatch = FanControlState::unavailable(FanControlState::Unavailable::hardwareMismatch);
    const Case cases[] = {
        {E::unsupportedHardware, std::nullopt, mismatch, true},
        {E::noFans, std::nullopt, mismatch, true},
        {E::invalidIndex, std::nullopt, mismatch, true},
        {E::thermalProtection, FanControlIssue::thermalProtection, ready, true},
        {E::invalidCurve, FanControlIssue::rejected, ready, true},
        {E::outOfRange, FanControlIssue::rejected, ready, true},
        {E::smcError, FanControlIssue::rejected, ready, true},
        {E::notConsoleUser, FanControlIssue::notAtConsole, ready, true},
        {E::busy, FanControlIssue::busy, ready, false},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        // Two fans with different choices show that one failure resets every fan, not only the one
        // whose request failed.
        FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
        controller.setChoice(FanChoice::fixed(2000), 0);
        controller.setChoice(FanChoice::curve(FanCurvePreset::quiet), 1);
        testing::FakeSession& session = h.connector->last();
        session.answer(hello2);
        // The first answer is taken as the hello's reply; the failure answers the next request.
        session.answer(failure(c.error));
        const std::string name(toString(c.error));
        for (const FanControlFan& fan : controller.fans()) {
            EXPECT_EQ(fan.choice, FanChoice::automatic()) << name;
            EXPECT_EQ(fan.issue, c.issue) << name;
            // Each fan is back on automatic and counted as applied, so nothing is left waiting to
            // be resent.
            EXPECT_TRUE(fan.isApplied) << name;
        }
        EXPECT_EQ(controller.state(), c.state) << name;
        EXPECT_EQ(session.requests().back() == "restoreAutomatic", c.restoreSent) << name;
        if (!c.restoreSent) {
            EXPECT_TRUE(session.closed) << name;
            EXPECT_FALSE(h.stored(h.keys.engaged)) << name;
        }
    }
}

TEST(FanControlSession, ARateLimitedFanIsSentAgainByTheNextTickInsteadOfARenewal) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    controller.setChoice(FanChoice::fixed(2000), 1);
    testing::FakeSession& session = h.connector->last();
    session.answer(hello2);
    // A rateLimited reply neither restores nor schedules a renewal; the refused fan stays marked
    // for sending.
    session.answer(failure(FanHelperError::Kind::rateLimited));
    h.advance(10s);
    controller.tick();
    // After ten seconds, one tick resends the same setFan.
    EXPECT_THAT(session.requests(), ElementsAre("hello", "setFan 1 fixed 2000", "setFan 1 fixed 2000"));
    controller.tick();
    // A second tick at the same moment sends nothing more, so the resend is not repeated while its
    // reply is pending.
    EXPECT_EQ(session.sent.size(), 3u);
}

TEST(FanControlSession, NoManualControlReappliesOnceThenGivesUp) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    testing::FakeSession& session = h.connector->last();
    session.answerAllOK();
    // Each round waits the eight seconds that trigger a renewLease, then the helper answers that
    // it has no manual control.
    const auto renewAndRefuse = [&] {
        h.advance(8s);
        controller.tick();
        EXPECT_EQ(session.requests().back(), "renewLease");
        session.answer(failure(FanHelperError::Kind::noManualControl));
    };
    renewAndRefuse();
    // The first refusal re-applies the fixed speed once.
    EXPECT_EQ(session.requests().back(), "setFan 0 fixed 2000");
    session.answerAllOK();
    renewAndRefuse();
    // A second refusal gives up: restoreAutomatic is sent, and the fan shows restoredElsewhere on
    // automatic.
    EXPECT_EQ(session.requests().back(), "restoreAutomatic");
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic());
    EXPECT_EQ(controller.fans()[0].issue, FanControlIssue::restoredElsewhere);
    // A new choice gives the re-apply back.
    session.answerAllOK();
    controller.setChoice(FanChoice::fixed(2500), 0);
    h.connector->last().answerAllOK();
    h.advance(8s);
    controller.tick();
    h.connector->last().answer(failure(FanHelperError::Kind::noManualControl));
    // After a new choice, a refusal re-applies again, so one re-apply is allowed per choice.
    EXPECT_EQ(h.connector->last().requests().back(), "setFan 0 fixed 2500");
}

TEST(FanControlSession, ThreeReconnectsTwoSecondsApartThenNotResponding) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    h.connector->last().answer(hello2);
    // The helper closes the session after its hello; the controller drops the session but keeps
    // sampling, since a reconnect is pending.
    h.connector->last().onClose();  // the helper went away
    EXPECT_FALSE(controller.hasSession());
    EXPECT_TRUE(controller.needsSamplingCycles());
    h.connector->available = false;
    // The connector now refuses. Each of the three reconnects fires exactly two seconds after the
    // previous loss: nothing at 1.9 s, an attempt at 2.0 s.
    for (int loss = 2; loss <= 4; ++loss) {
        const int attempts = h.connector->attempts;
        h.advance(1900ms);
        controller.tick();
        EXPECT_EQ(h.connector->attempts, attempts) << loss;
        h.advance(100ms);
        controller.tick();
        EXPECT_GT(h.connector->attempts, attempts) << loss;
    }
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic());
    EXPECT_EQ(controller.fans()[0].issue, FanControlIssue::notResponding);
    // After the third failed reconnect, the fan goes automatic and is marked notResponding, no
    // reconnect is scheduled, and sampling cycles are no longer needed.
    EXPECT_EQ(controller.reconnectAt(), std::nullopt);
    EXPECT_FALSE(controller.needsSamplingCycles());
    EXPECT_EQ(h.connector->attempts, 5);  // the first, three reconnects, the restore
    // The count started again: the next loss is reconnected.
    h.connector->available = true;
    controller.setChoice(FanChoice::fixed(2000), 0);
    h.connector->last().answer(transportFailure);
    // A new loss schedules a reconnect two seconds later again, showing the loss counter was
    // reset.
    EXPECT_EQ(controller.reconnectAt(), h.main.now() + 2s);
}

// Root refused the helper (or took its approval back) while a fan was fixed: the helper is gone and
// is not started again. The fan goes back to automatic at once, without the reconnects and their
// "isn't responding", and the state says the helper waits for approval.
TEST(FanControlSession, AHelperWhoseApprovalIsRefusedIsNotReachedAgain) {
    struct Case {
        const char* loss;
        bool closed;
        FanHelperRegistrationStatus status;
        FanControlState::Approval approval;
    };
    using Approval = FanControlState::Approval;
    // Each case loses the helper in a different way: the session closes, or a request gets a
    // transport failure. The registration status then reads requiresApproval or denied, and the
    // state must follow it.
    for (const Case c :
         {Case{"the session closed", true, FanHelperRegistrationStatus::requiresApproval, Approval::waiting},
          Case{"the speed found no helper", false, FanHelperRegistrationStatus::requiresApproval,
               Approval::waiting},
          Case{"root refused it", true, FanHelperRegistrationStatus::denied, Approval::denied}}) {
        FanControlHarness h;
        FanControlController& controller = h.makeReady();
        controller.setChoice(FanChoice::fixed(2000), 0);
        h.connector->last().answer(hello2);
        h.registration->currentStatus = c.status;
        if (c.closed)
            h.connector->last().onClose();
        else
            h.connector->last().answer(transportFailure);
        // Every connection attempt from here on would raise this count, which the later tick
        // checks against.
        const int attempts = h.connector->attempts;
        EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic()) << c.loss;
        EXPECT_TRUE(controller.fans()[0].isApplied) << c.loss;
        EXPECT_EQ(controller.fans()[0].issue, std::nullopt) << c.loss;
        EXPECT_EQ(controller.state(), FanControlState::requiresApproval(c.approval)) << c.loss;
        EXPECT_EQ(controller.reconnectAt(), std::nullopt) << c.loss;
        EXPECT_FALSE(controller.hasSession()) << c.loss;
        h.advance(10s);
        controller.tick();
        // Ten seconds and a tick later there is still no attempt: no reconnect was scheduled for a
        // helper that needs approval.
        EXPECT_EQ(h.connector->attempts, attempts) << c.loss;
        // Approved again, it is offered again.
        h.registration->currentStatus = FanHelperRegistrationStatus::enabled;
        // Once the status reads enabled, a refresh returns the controller to ready.
        controller.refreshStatus();
        EXPECT_EQ(controller.state(), FanControlState::ready()) << c.loss;
    }
}

TEST(FanControlSession, AnOKBetweenLossesStartsTheCountAgain) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    // Six losses in a row, each after an ok, never reach the three-loss limit, because every ok
    // resets the count; each loss reconnects after two seconds.
    for (int loss = 0; loss < 6; ++loss) {
        h.connector->last().answer(hello2);
        h.connector->last().answer(ok);
        h.connector->last().onClose();
        h.advance(2s);
        controller.tick();
    }
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::fixed(2000));
    // The last session still re-sends hello and the fixed choice, so the fan was never given up.
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 0 fixed 2000"));
}

TEST(FanControlSession, RepliesAndEndsOfEarlierSessionsChangeNothing) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    testing::FakeSession& first = h.connector->last();
    // Sleeping closes the first session at once; anything it reports afterwards belongs to a
    // session that is no longer current.
    controller.systemWillSleep();
    EXPECT_TRUE(first.closed);
    first.answer(hello2);
    first.answer(ok);  // the setFan's confirmation comes too late
    // A late ok from the closed session does not mark the fan applied.
    EXPECT_FALSE(controller.fans()[0].isApplied);
    controller.systemDidWake();
    ASSERT_EQ(h.connector->sessions.size(), 2u);
    first.onClose();
    // The old session's close, and a hello of another version from it, neither drop the new
    // session nor clear the stored registration.
    first.answer(FanHelperReply::hello("9", 3));
    EXPECT_TRUE(controller.hasSession());
    EXPECT_TRUE(h.stored(h.keys.registeredVersion));
    h.connector->last().answerAllOK();
    // Only the current session's answers apply the choice.
    EXPECT_TRUE(controller.fans()[0].isApplied);
}

TEST(FanControlSession, AnotherProtocolIsReregisteredForOnceAndThenGivenUp) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    // A hello with another protocol closes the session, withholds the version, and asks for an
    // immediate reconnect.
    h.connector->last().answer(FanHelperReply::hello("3.0", 3));
    EXPECT_TRUE(h.connector->last().closed);
    EXPECT_FALSE(h.stored(h.keys.registeredVersion));
    EXPECT_EQ(controller.reconnectAt(), h.main.now());
    controller.tick();
    // That reconnect first queues a re-registration; no session opens until the main queue drains.
    EXPECT_EQ(h.connector->sessions.size(), 1u);  // it registers first
    h.main.runUntilIdle();
    EXPECT_THAT(h.registration->calls, ElementsAre("unregisterAndWait", "register"));
    ASSERT_EQ(h.connector->sessions.size(), 2u);
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 0 fixed 2000"));
    h.connector->last().answer(failure(FanHelperError::Kind::unsupportedProtocol));
    // unsupportedProtocol from the re-registered helper gives up: state unavailable(failed), the
    // fan automatic with notResponding, and no third registration call.
    EXPECT_EQ(controller.state(), FanControlState::unavailable(FanControlState::Unavailable::failed));
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic());
    EXPECT_EQ(controller.fans()[0].issue, FanControlIssue::notResponding);
    EXPECT_EQ(h.registration->calls.size(), 2u);
}

TEST(FanControlSession, TheLeaseIsRenewedEightSecondsAfterTheLastSendForEngagedFansOnly) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    controller.setChoice(FanChoice::fixed(2000), 0);
    controller.setChoice(FanChoice::curve(FanCurvePreset::balanced), 1);
    testing::FakeSession& session = h.connector->last();
    session.answerAllOK();
    h.advance(5s);
    controller.tick();
    // Five seconds after the last send nothing is renewed: hello plus two setFans make three
    // requests.
    EXPECT_EQ(session.sent.size(), 3u);
    h.advance(3s);
    controller.tick();
    // At eight seconds one renewLease goes out; the second tick at the same instant sends nothing.
    controller.tick();
    EXPECT_EQ(session.requests().back(), "renewLease");
    EXPECT_EQ(session.sent.size(), 4u);
    // A curve fan whose trigger waits is not engaged: with no other, nothing is renewed.
    controller.setChoice(FanChoice::automatic(), 0);
    // With fan 0 automatic and fan 1's curve waiting on its trigger, no fan is engaged, so even
    // thirty seconds bring no renewal.
    controller.setGPUTrigger(true, 0.5);
    session.answerAllOK();
    const std::size_t sent = session.sent.size();
    h.advance(30s);
    controller.tick();
    EXPECT_EQ(session.sent.size(), sent);
}

TEST(FanControlSession, SleepClosesTheSessionAndWakeSendsTheFansAgain) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    h.connector->last().answerAllOK();
    // The helper closed after the fan was applied, so a reconnect is pending when sleep comes.
    h.connector->last().onClose();
    ASSERT_TRUE(controller.reconnectAt());
    controller.systemWillSleep();
    // Sleep cancels the pending reconnect and marks the fan unapplied, while keeping its fixed
    // choice for the wake.
    EXPECT_EQ(controller.reconnectAt(), std::nullopt);
    EXPECT_FALSE(controller.fans()[0].isApplied);
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::fixed(2000));
    controller.systemDidWake();
    // Wake opens a new session that sends hello and then the kept choice.
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 0 fixed 2000"));
}

TEST(FanControlTermination, AConfirmedRestoreClearsTheKeyAndAnUnansweredOneLeavesItForTheNextLaunch) {
    for (const bool answered : {true, false}) {
        FanControlHarness h;
        FanControlController& controller = h.makeReady();
        controller.setGPUTrigger(true, 0.5);
        controller.setChoice(FanChoice::fixed(2000), 0);
        testing::FakeSession& session = h.connector->last();
        session.answerAllOK();
        // waitReply is what the fake returns for a request sent and waited on; without it the
        // restore goes unanswered.
        if (answered) session.waitReply = ok;
        controller.applicationWillTerminate();
        // Terminating sends restoreAutomatic as a waited request and then closes the session.
        EXPECT_THAT(session.waited, ElementsAre("restoreAutomatic"));
        EXPECT_TRUE(session.closed);
        EXPECT_FALSE(controller.hasSession());
        EXPECT_EQ(controller.state(), FanControlState::ready());
        EXPECT_FALSE(controller.fans()[0].isApplied);
        EXPECT_FALSE(controller.needsGPUUsage());
        // The engaged key is cleared only when the restore is confirmed; an unanswered restore
        // leaves it for the next launch.
        EXPECT_EQ(h.stored(h.keys.engaged), !answered);
        // Choices made while terminating only mark the rows.
        controller.setChoice(FanChoice::fixed(3000), 0);
        // A choice made during termination opens no new session.
        EXPECT_EQ(h.connector->sessions.size(), 1u);
        if (answered) continue;

        // The next launch puts the fans back through a new session.
        FanControlHarness next;
        // Copies every stored default into a new harness, so it launches as the next run would.
        for (const auto& [key, value] : h.defaults.dictionaryRepresentation())
            (void)next.defaults.setObject(key, value);
        next.registration->currentStatus = Status::enabled;
        FanControlController& relaunched = next.make();
        relaunched.recoverAtLaunch();
        // The carried engaged key makes the relaunch open a session that sends hello and
        // restoreAutomatic, before any choice.
        EXPECT_THAT(next.connector->last().requests(), ElementsAre("hello", "restoreAutomatic"));
        next.connector->last().answerAllOK();
        EXPECT_FALSE(next.stored(next.keys.engaged));
        // And the fan in manual mode it then reads is not restored a second time.
        next.advance(20s);
        relaunched.update(std::vector{fanReading(0, 1200, 5000, FanMode::manual)});
        // Twenty seconds later a reading of fan 0 in manual mode opens no session, so the restore
        // is not repeated.
        EXPECT_EQ(next.connector->sessions.size(), 1u);
    }
}

TEST(FanControlTermination, AtLaunchWithFanControlOffTheKeyIsDropped) {
    FanControlHarness h;
    (void)h.defaults.setBool(h.keys.engaged, true);
    // The enabled key was never set, so recoverAtLaunch only drops the engaged key and connects to
    // nothing.
    h.make().recoverAtLaunch();
    EXPECT_FALSE(h.stored(h.keys.engaged));
    EXPECT_EQ(h.connector->attempts, 0);
}

}  // namespace fan_control_lifecycle_tests
}  // namespace varnel
