/*
 * Drives FanControlController through the harness's fake defaults, registration, signature check
 * and helper connector. Each test checks the controller's state, the stored keys, the change count
 * and the exact request texts each fake session receives. The cases cover when fan control is
 * offered, switching on and off, clamping, rounding and sending fixed speeds and curves, updating
 * rows from readings, restoring fans left manual, the battery condition, custom curves and the GPU
 * trigger. Time moves only through advance, and helper replies arrive only when a test calls
 * answer or answerAllOK on a fake session, so every step happens in the order written.
 */
#include "Fans/FanControlController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "Fans/Tests/Support/FanControlFakes.h"

namespace varnel {
namespace fan_control_controller_tests {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeSession;
using testing::FanControlHarness;
using testing::fanReading;
using ::testing::IsEmpty;
using Kind = FanControlState::Kind;

// --- Construction and the switch ---------------------------------------------------------------

TEST(FanControlConstruction, StartsFromTheStoredSwitchOnAVerifiedChipOnly) {
    // hasFans defaults to true, so only the case that needs a machine without fans sets it.
    struct Case {
        bool chipIsVerified;
        bool storedOn;
        FanControlState state;
        std::optional<SensorsDemand::FanDetail> demand;
        bool hasFans = true;
    };
    // Only a verified chip with the switch stored on starts ready and asks for full fan detail.
    // Stored off gives off with no demand, and an unverified chip is notOffered whatever is
    // stored, with the noFans reason when the machine has none.
    const Case cases[] = {
        {false, true, FanControlState::notOffered(), std::nullopt},
        {false, false, FanControlState::notOffered(), std::nullopt},
        {false, true, FanControlState::notOffered(FanControlState::NotOffered::noFans), std::nullopt, false},
        {true, true, FanControlState::ready(), SensorsDemand::FanDetail::full},
        {true, false, FanControlState::off(), std::nullopt},
    };
    // Each case builds a fresh harness, so stored keys and counters never carry over between
    // cases.
    for (const Case& c : cases) {
        FanControlHarness h;
        h.chipIsVerified = c.chipIsVerified;
        h.machineHasFans = c.hasFans;
        if (c.storedOn) (void)h.defaults.setBool(h.keys.enabled, true);
        FanControlController& controller = h.make();
        EXPECT_EQ(controller.state(), c.state);
        EXPECT_EQ(controller.sensorsDemand(), c.demand);
        // Nothing is asked of the registration, the signature or the helper.
        EXPECT_THAT(h.registration->calls, IsEmpty());
        EXPECT_EQ(h.signatureQuestions, 0);
        EXPECT_EQ(h.connector->attempts, 0);
        // Switching on where fan control is not offered must change nothing and ask no signature
        // question; cases on a verified chip are not checked after this call.
        controller.setEnabled(true);
        if (!c.chipIsVerified) {
            EXPECT_EQ(controller.state(), c.state);
            EXPECT_EQ(controller.sensorsDemand(), std::nullopt);
            EXPECT_EQ(h.signatureQuestions, 0);
        }
    }
}

TEST(FanControlOffer, TheHelpersFansDecideOnceItReportsThem) {
    using Fans = FanHelperReply::Fans;
    struct Case {
        const char* name;
        bool machineVerified;
        bool machineHasFans;
        std::optional<Fans> helper;
        FanControlOffer offer;
    };
    // Without a helper reply, the machine's two flags pass through unchanged. Once the helper
    // reports Fans, a count of 0 gives {false, false} whatever it drives; otherwise the pair is
    // {whether it drives, true}.
    const Case cases[] = {
        {"no helper: the machine's allowed fans", true, true, std::nullopt, {true, true}},
        {"no helper: fans of another driver", false, true, std::nullopt, {false, true}},
        {"no helper: no fans", false, false, std::nullopt, {false, false}},
        {"a helper driving its fans on a machine without", false, false, Fans{2, true}, {true, true}},
        {"a helper that does not drive the machine's allowed fans",
         true,
         true,
         Fans{2, false},
         {false, true}},
        {"a helper without fans", true, true, Fans{0, false}, {false, false}},
        {"no fans whatever the helper would drive", false, true, Fans{0, true}, {false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fanControlOffer(c.machineVerified, c.machineHasFans, c.helper), c.offer) << c.name;
}

TEST(FanControlOffer, AnApprovedHelperIsAskedWhereTheMachineOffersNoFanControl) {
    using Status = FanHelperRegistrationStatus;
    using Fans = FanHelperReply::Fans;
    const auto noFans = FanControlState::notOffered(FanControlState::NotOffered::noFans);
    struct Case {
        const char* name;
        Status status;
        bool storedOn;
        std::optional<FanHelperReply> reply;
        int attempts;
        FanControlState state;
    };
    // Only an `enabled` registration is asked. A hello counts only with protocol 2 and a Fans
    // part, so a 2.0 hello without one, protocol 3 and a busy failure all leave noFans.
    const Case cases[] = {
        {"not approved: not asked", Status::requiresApproval, false, std::nullopt, 0, noFans},
        {"not registered: not asked", Status::notRegistered, true, std::nullopt, 0, noFans},
        {"drives its fans, switched off", Status::enabled, false,
         FanHelperReply::hello("2.1", 2, Fans{2, true}), 1, FanControlState::off()},
        {"drives its fans, switched on", Status::enabled, true,
         FanHelperReply::hello("2.1", 2, Fans{2, true}), 1, FanControlState::ready()},
        {"fans it does not drive", Status::enabled, false, FanHelperReply::hello("2.1", 2, Fans{2, false}), 1,
         FanControlState::notOffered()},
        {"no fans", Status::enabled, false, FanHelperReply::hello("2.1", 2, Fans{0, false}), 1, noFans},
        {"an older helper that does not say", Status::enabled, false, FanHelperReply::hello("2.0", 2), 1,
         noFans},
        {"another protocol", Status::enabled, false, FanHelperReply::hello("3.0", 3, Fans{2, true}), 1,
         noFans},
        {"refused", Status::enabled, false, FanHelperReply::failure(FanHelperError::Kind::busy), 1, noFans},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        h.chipIsVerified = false;
        h.machineHasFans = false;
        h.registration->currentStatus = c.status;
        // Switched-on cases also store the registered version as the application's own, which the
        // controller needs before it will call the helper ready.
        if (c.storedOn) {
            (void)h.defaults.setBool(h.keys.enabled, true);
            (void)h.defaults.setObject(h.keys.registeredVersion, DefaultsValue(h.appVersion));
        }
        FanControlController& controller = h.make();
        // recoverAtLaunch is the call that opens the question session; construction alone asked
        // nothing.
        controller.recoverAtLaunch();
        EXPECT_EQ(h.connector->attempts, c.attempts) << c.name;
        if (c.attempts > 0) {
            ASSERT_TRUE(c.reply) << c.name;
            EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello")) << c.name;
            h.connector->last().answer(*c.reply);
            // The question's session ends with its answer; no session of fan control is left.
            EXPECT_TRUE(h.connector->last().closed) << c.name;
            EXPECT_FALSE(controller.hasSession()) << c.name;
        }
        EXPECT_EQ(controller.state(), c.state) << c.name;
        // Asked once: the dropdown opening again asks no more once the helper reported its fans.
        controller.refreshStatus();
        const bool reported = c.reply && std::holds_alternative<FanHelperReply::Hello>(c.reply->value()) &&
                              std::get<FanHelperReply::Hello>(c.reply->value()).protocolVersion == 2 &&
                              std::get<FanHelperReply::Hello>(c.reply->value()).fans;
        // A question that got no usable report is asked once more by refreshStatus. Cases never
        // asked stay at 0, and reported cases add no attempt.
        EXPECT_EQ(h.connector->attempts, c.attempts + (c.attempts > 0 && !reported ? 1 : 0)) << c.name;
        EXPECT_THAT(h.registration->calls, IsEmpty()) << c.name;
    }
}

TEST(FanControlOffer, SwitchedOnWhereOnlyTheHelperDrivesTheFansAFixedSpeedReachesIt) {
    FanControlHarness h;
    h.chipIsVerified = false;
    h.machineHasFans = false;
    h.registration->currentStatus = FanHelperRegistrationStatus::enabled;
    (void)h.defaults.setObject(h.keys.registeredVersion, DefaultsValue(h.appVersion));
    FanControlController& controller = h.make();
    // The row for fan 0 exists before launch, so the later fixed speed has a fan to go to.
    controller.update(std::vector{fanReading(0)});
    controller.recoverAtLaunch();
    h.connector->last().answer(FanHelperReply::hello("2.1", 2, FanHelperReply::Fans{1, true}));
    ASSERT_EQ(controller.state(), FanControlState::off());
    controller.setEnabled(true);
    EXPECT_EQ(controller.state(), FanControlState::ready());
    EXPECT_EQ(controller.sensorsDemand(), SensorsDemand::FanDetail::full);
    controller.setChoice(FanChoice::fixed(2000), 0);
    // The first session was the launch question, already closed; the fixed speed opens a second
    // session that greets with hello before the command.
    ASSERT_EQ(h.connector->sessions.size(), 2u);
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 0 fixed 2000"));
}

/// Two fans of 1200…6000 rpm turning at `rpm` and 0, as the helper reads them.
FanHelperReply::Fans helperFans(bool drives, float rpm) {
    return FanHelperReply::Fans{2, drives, {{0, 1200.0f, 6000.0f, rpm}, {1, 1200.0f, 6000.0f, 0.0f}}};
}

/// Fan control on a machine whose own fans are `machineHasFans`, switched on when `on`, after the
/// helper asked at launch answered `reply`.
FanControlController& launchedWithHelper(FanControlHarness& h, bool machineHasFans, bool on,
                                         const FanHelperReply& reply) {
    // An enabled registration and the application's version stored as registered are what let
    // recoverAtLaunch ask the helper.
    h.chipIsVerified = false;
    h.machineHasFans = machineHasFans;
    h.registration->currentStatus = FanHelperRegistrationStatus::enabled;
    if (on) (void)h.defaults.setBool(h.keys.enabled, true);
    (void)h.defaults.setObject(h.keys.registeredVersion, DefaultsValue(h.appVersion));
    FanControlController& controller = h.make();
    controller.recoverAtLaunch();
    h.connector->last().answer(reply);
    return controller;
}

TEST(FanControlOffer, TheHelpersFansStandInOnlyWhereTheMachineHasNoneAndFanControlIsOn) {
    // These are the readings helperFans(true, 2400) should yield: fan 0 at 2400 and fan 1 at 0,
    // both on 1200…6000.
    FanReading first{0, std::nullopt, 2400, 1200, 6000, std::nullopt, std::nullopt};
    FanReading second{1, std::nullopt, 0, 1200, 6000, std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        bool machineHasFans;
        bool on;
        FanHelperReply reply;
        bool shown;
    };
    // Figures are shown only when all of these hold: the machine has no fans of its own, fan
    // control is on, the helper drives its fans, and its reply carries per-fan readings.
    const Case cases[] = {
        {"a machine without fans, switched on", false, true,
         FanHelperReply::hello("2.1", 2, helperFans(true, 2400)), true},
        {"the machine's own fans", true, true, FanHelperReply::hello("2.1", 2, helperFans(true, 2400)),
         false},
        {"switched off", false, false, FanHelperReply::hello("2.1", 2, helperFans(true, 2400)), false},
        {"fans the helper does not drive", false, true,
         FanHelperReply::hello("2.1", 2, helperFans(false, 2400)), false},
        {"an older helper that reads no fans", false, true,
         FanHelperReply::hello("2.1", 2, FanHelperReply::Fans{2, true}), false},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        FanControlController& controller = launchedWithHelper(h, c.machineHasFans, c.on, c.reply);
        if (!c.shown) {
            EXPECT_THAT(controller.helperFanReadings(), IsEmpty()) << c.name;
            // Nothing is asked for figures that are not shown.
            const int attempts = h.connector->attempts;
            controller.refreshStatus();
            // Five seconds is past the two-second spacing between reads, so a read would be due if
            // the figures were shown.
            h.advance(5s);
            controller.readHelperFans();
            EXPECT_EQ(h.connector->attempts, attempts) << c.name;
            continue;
        }
        EXPECT_THAT(controller.helperFanReadings(), ElementsAre(first, second)) << c.name;
        // The rows of fan control follow them as they follow the sensors' fans.
        controller.update(controller.helperFanReadings());
        ASSERT_EQ(controller.fans().size(), 2u) << c.name;
        // The maximum comes from the helper's reading, not from a machine sensor.
        EXPECT_EQ(controller.fans()[1].maximumRPM, 6000) << c.name;
        // A speed nobody read again for ten seconds is no longer shown; the limits are.
        h.advance(11s);
        // Only the speeds expire; the expected limits stay as they were.
        first.rpm.reset();
        second.rpm.reset();
        EXPECT_THAT(controller.helperFanReadings(), ElementsAre(first, second)) << c.name;
    }
}

TEST(FanControlOffer, TheHelpersFansAreReadAgainOverTheSessionElseByAQuestionWithoutDelayingTheLease) {
    FanControlHarness h;
    FanControlController& controller =
        launchedWithHelper(h, false, true, FanHelperReply::hello("2.1", 2, helperFans(true, 2400)));
    // The dropdown's opening reads the approval.
    controller.refreshStatus();
    ASSERT_EQ(controller.state(), FanControlState::ready());
    // Rows built from the helper's readings give setChoice a fan 0 to act on later.
    controller.update(controller.helperFanReadings());

    // No session: a question of its own, closed with its answer; none again within two seconds.
    controller.readHelperFans();
    ASSERT_EQ(h.connector->sessions.size(), 2u);
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello"));
    // The answer's 3100 replaces the 2400 read at launch, as the check below shows.
    h.connector->last().answer(FanHelperReply::hello("2.1", 2, helperFans(true, 3100)));
    EXPECT_TRUE(h.connector->last().closed);
    EXPECT_EQ(controller.helperFanReadings()[0].rpm, 3100);
    // One second is inside the two-second spacing, so no new question session opens.
    h.advance(1s);
    controller.readHelperFans();
    EXPECT_EQ(h.connector->sessions.size(), 2u);

    // A fixed speed opens fan control's session: the figures are asked over it from then on.
    controller.setChoice(FanChoice::fixed(2000), 0);
    ASSERT_EQ(h.connector->sessions.size(), 3u);
    FakeSession& session = h.connector->last();
    // This answers both the opening hello and the fixed speed, leaving the session idle before the
    // loop.
    session.answerAllOK();
    // Eight one-second steps: a hello goes out every other step, four in all, and only hellos get
    // readings back. The renewLease comes on the eighth step, eight seconds after the fixed speed.
    for (int second = 0; second < 8; ++second) {
        h.advance(1s);
        controller.readHelperFans();
        controller.tick();
        if (session.requests().back() == "hello")
            session.answer(FanHelperReply::hello("2.1", 2, helperFans(true, 2000)));
    }
    // No question session opened during the loop: every read went over fan control's own session.
    EXPECT_EQ(h.connector->sessions.size(), 3u);
    // Hellos every two seconds, and the lease renewed eight seconds after the fixed speed.
    EXPECT_THAT(session.requests(), ElementsAre("hello", "setFan 0 fixed 2000", "hello", "hello", "hello",
                                                "hello", "renewLease"));
    // The last hello was answered with a speed of 2000, which the readings now show.
    EXPECT_EQ(controller.helperFanReadings()[0].rpm, 2000);
}

TEST(FanControlOffer, AHelperThatDoesNotDriveItsFansTakesBackWhatTheMachineOffered) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    // The helper reports one fan it does not drive, which withdraws the offer the verified machine
    // had made.
    h.connector->last().answer(FanHelperReply::hello("2.1", 2, FanHelperReply::Fans{1, false}));
    EXPECT_EQ(controller.state(), FanControlState::notOffered());
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic());
    EXPECT_FALSE(controller.hasSession());
    EXPECT_EQ(controller.sensorsDemand(), std::nullopt);
    // Once withdrawn, a new choice opens no session and sends nothing.
    controller.setChoice(FanChoice::fixed(2500), 0);
    EXPECT_EQ(h.connector->sessions.size(), 1u);
}

TEST(FanControlOffer, AFanLeftManualWaitsForTheHelpersAnswer) {
    for (const bool drives : {true, false}) {
        FanControlHarness h;
        h.chipIsVerified = false;
        h.registration->currentStatus = FanHelperRegistrationStatus::enabled;
        (void)h.defaults.setBool(h.keys.enabled, true);
        (void)h.defaults.setObject(h.keys.registeredVersion, DefaultsValue(h.appVersion));
        (void)h.defaults.setBool(h.keys.engaged, true);
        // The engaged key stands for a fan that an earlier run left manual.
        FanControlController& controller = h.make();
        controller.recoverAtLaunch();
        // The key must survive until the helper's answer decides what to do about it.
        EXPECT_TRUE(h.stored(h.keys.engaged)) << drives;
        h.connector->last().answer(FanHelperReply::hello("2.1", 2, FanHelperReply::Fans{2, drives}));
        if (drives) {
            ASSERT_EQ(h.connector->sessions.size(), 2u);
            // A helper that drives its fans gets a second session with only restoreAutomatic after
            // its hello.
            EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "restoreAutomatic"));
        } else {
            EXPECT_EQ(h.connector->sessions.size(), 1u);
            // A helper that does not drive its fans is not told anything, and the key is simply
            // removed.
            EXPECT_FALSE(h.stored(h.keys.engaged));
        }
    }
}

TEST(FanControlConstruction, UnreadableStoredCurvesAndTriggerFallBackWithoutRewriting) {
    FanControlHarness h;
    // An empty object lacks both common and separate, and an isOn of 1 is not a JSON boolean, so
    // both decoders fail.
    const DefaultsValue badCurves(DefaultsData{{'{', '}'}});
    const DefaultsValue badTrigger(DefaultsData{{'{', '"', 'i', 's', 'O', 'n', '"', ':', '1', '}'}});
    (void)h.defaults.setObject(h.keys.customCurves, badCurves);
    (void)h.defaults.setObject(h.keys.gpuTrigger, badTrigger);
    FanControlController& controller = h.make();
    EXPECT_EQ(controller.customCurves(), FanCustomCurves{});
    EXPECT_EQ(controller.customCurves().common, FanCurve::balanced());
    EXPECT_EQ(controller.gpuTrigger(), (FanGPUTrigger{false, 0.5}));
    // The unreadable bytes stay stored exactly as they were; falling back to defaults writes
    // nothing.
    EXPECT_EQ(h.defaults.object(h.keys.customCurves), badCurves);
    EXPECT_EQ(h.defaults.object(h.keys.gpuTrigger), badTrigger);

    FanControlHarness stored;
    // 0.3 is none of the three offered thresholds, yet it loads as stored: only setGPUTrigger
    // narrows the threshold to the three.
    const std::string trigger = R"({"isOn":true,"threshold":0.3})";
    (void)stored.defaults.setObject(stored.keys.gpuTrigger,
                                    DefaultsValue(DefaultsData{{trigger.begin(), trigger.end()}}));
    EXPECT_EQ(stored.make().gpuTrigger(), (FanGPUTrigger{true, 0.3}));
}

TEST(FanControlSwitch, SwitchingOnRegistersAHelperThatIsNotRegistered) {
    struct Case {
        FanHelperRegistrationStatus afterRegistering;
        FanControlState state;
    };
    const Case cases[] = {
        {FanHelperRegistrationStatus::enabled, FanControlState::ready()},
        {FanHelperRegistrationStatus::requiresApproval, FanControlState::requiresApproval()},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        // Registering moves the fake's status to the case's value, which decides ready or
        // requiresApproval.
        h.registration->statusAfterRegistering = c.afterRegistering;
        FanControlController& controller = h.make();
        controller.setEnabled(true);
        EXPECT_THAT(h.registration->calls, ElementsAre("register"));
        EXPECT_EQ(controller.state(), c.state);
        // The stored version "2.1" is compared as the harness's application version.
        EXPECT_EQ(h.defaults.string(h.keys.registeredVersion), "2.1");
        EXPECT_EQ(h.defaults.object(h.keys.enabled), DefaultsValue(true));
        // Even while approval is pending, switching on asks for full fan detail.
        EXPECT_EQ(controller.sensorsDemand(), SensorsDemand::FanDetail::full);
        // Registering, storing and the state change together count as a single change.
        EXPECT_EQ(h.changes, 1);
    }
}

TEST(FanControlSwitch, AnApplicationWithoutTheSignatureCannotSwitchOn) {
    FanControlHarness h;
    h.signedWithDeveloperID = false;
    FanControlController& controller = h.make();
    controller.setEnabled(true);
    // The second attempt asks the signature question no more: the count below stays at 1.
    controller.setEnabled(true);
    EXPECT_EQ(controller.state(), FanControlState::requiresDeveloperID());
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(h.stored(h.keys.enabled));
    EXPECT_EQ(h.signatureQuestions, 1);
    EXPECT_THAT(h.registration->calls, IsEmpty());
    EXPECT_FALSE(controller.state().isOn());
}

TEST(FanControlSwitch, SwitchingOffUnregistersAndRemovesTheKeysWithoutWritingFalse) {
    struct Case {
        FanHelperRegistrationStatus status;
        bool unregisters;
    };
    const Case cases[] = {
        {FanHelperRegistrationStatus::enabled, true},
        {FanHelperRegistrationStatus::requiresApproval, true},
        {FanHelperRegistrationStatus::notRegistered, false},
        {FanHelperRegistrationStatus::notFound, false},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        FanControlController& controller = h.makeReady();
        // The status is set after makeReady, so only the status at switch-off decides whether
        // unregister is called.
        h.registration->currentStatus = c.status;
        controller.setEnabled(false);
        EXPECT_EQ(controller.state(), FanControlState::off());
        EXPECT_EQ(h.registration->calls,
                  c.unregisters ? std::vector<std::string>{"unregister"} : std::vector<std::string>{});
        // Both keys are removed, not set to false.
        EXPECT_FALSE(h.stored(h.keys.enabled));
        EXPECT_FALSE(h.stored(h.keys.registeredVersion));
        EXPECT_EQ(h.connector->attempts, 0);  // no manual fan, no session: nothing to tell
        EXPECT_EQ(controller.sensorsDemand(), std::nullopt);
    }
}

// --- Choices --------------------------------------------------------------------------------------

TEST(FanControlChoice, FixedSpeedsAreHeldWithinTheLimitsAndRoundedHalfAwayFromZero) {
    struct Case {
        double requested;
        std::optional<double> taken;
    };
    // The fan's limits are taken as 1200…5000. Values are clamped to them and rounded half away
    // from zero: 2999.5 becomes 3000 and 3000.5 becomes 3001. Infinity clamps to 5000, while NaN
    // is refused and the fan stays automatic.
    const Case cases[] = {
        {12345, 5000},
        {100, 1200},
        {3000.5, 3001},
        {2999.4, 2999},
        {2999.5, 3000},
        {-5, 1200},
        {std::numeric_limits<double>::infinity(), 5000},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        FanControlController& controller = h.makeReady();
        controller.setChoice(FanChoice::fixed(c.requested), 0);
        if (!c.taken) {
            EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic()) << c.requested;
            EXPECT_EQ(h.connector->attempts, 0);
            continue;
        }
        EXPECT_EQ(controller.fans()[0].choice, FanChoice::fixed(*c.taken)) << c.requested;
        EXPECT_THAT(h.connector->last().requests(),
                    ElementsAre("hello", "setFan 0 fixed " + std::to_string(static_cast<int>(*c.taken))));
    }
}

TEST(FanControlChoice, ChoicesThatCannotBeHonouredAreNotTaken) {
    struct Case {
        const char* name;
        std::optional<double> minimum, maximum;
        FanChoice choice;
        bool switchOff;
    };
    // A fixed speed needs both limits with the minimum below the maximum. A curve needs limits
    // that isValid accepts, and a minimum of 0 fails that. Any choice made while switched off is
    // ignored.
    const Case cases[] = {
        {"fixed, no limits", std::nullopt, std::nullopt, FanChoice::fixed(2000), false},
        {"fixed, no maximum", 1200, std::nullopt, FanChoice::fixed(2000), false},
        {"fixed, minimum = maximum", 2000, 2000, FanChoice::fixed(2000), false},
        {"curve, minimum 0", 0, 4000, FanChoice::curve(FanCurvePreset::balanced), false},
        {"curve, no limits", std::nullopt, std::nullopt, FanChoice::curve(FanCurvePreset::quiet), false},
        {"fixed while off", 1200, 5000, FanChoice::fixed(2000), true},
    };
    for (const Case& c : cases) {
        FanControlHarness h;
        FanControlController& controller = h.makeReady({fanReading(0, c.minimum, c.maximum)});
        if (c.switchOff) controller.setEnabled(false);
        // Resetting the count leaves only the refused choices to be counted.
        h.changes = 0;
        controller.setChoice(c.choice, 0);
        // An index with no row is ignored in the same way.
        controller.setChoice(c.choice, 5);  // no such fan
        EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic()) << c.name;
        // A refused choice leaves the row marked as applied, with no pending command.
        EXPECT_TRUE(controller.fans()[0].isApplied) << c.name;
        EXPECT_EQ(h.connector->attempts, 0) << c.name;
        EXPECT_EQ(h.changes, 0) << c.name;
    }
    FanControlHarness approval;
    // While approval is pending the controller is not ready, so a fixed speed is not taken either.
    approval.registration->statusAfterRegistering = FanHelperRegistrationStatus::requiresApproval;
    FanControlController& waiting = approval.make();
    waiting.update(std::vector{fanReading(0)});
    waiting.setEnabled(true);
    waiting.setChoice(FanChoice::fixed(2000), 0);
    EXPECT_EQ(waiting.fans()[0].choice, FanChoice::automatic());
}

TEST(FanControlChoice, AFixedSpeedIsSentConfirmedAndNotSentAgain) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    controller.setChoice(FanChoice::fixed(3000), 1);
    // One fan with a fixed speed makes the state active and stores the engaged key before any
    // reply.
    EXPECT_EQ(controller.state(), FanControlState::active());
    EXPECT_EQ(h.defaults.object(h.keys.engaged), DefaultsValue(true));
    // The row counts as applied only once the helper confirms it.
    EXPECT_FALSE(controller.fans()[1].isApplied);
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 1 fixed 3000"));
    h.connector->last().answerAllOK();
    EXPECT_TRUE(controller.fans()[1].isApplied);
    const int changes = h.changes;
    // 3000.2 rounds to the same 3000, so the choice is unchanged, nothing more is sent, and no
    // change is reported.
    controller.setChoice(FanChoice::fixed(3000.2), 1);  // the same speed once rounded
    EXPECT_EQ(h.connector->last().sent.size(), 2u);
    EXPECT_EQ(h.changes, changes);
}

TEST(FanControlChoice, CurvesAreSentInTheFansSpeedsOrAutomaticWhileTheTriggerWaits) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(2, 1234, 4321)});
    controller.setChoice(FanChoice::curve(FanCurvePreset::balanced), 0);
    controller.setChoice(FanChoice::curve(FanCurvePreset::performance), 2);
    // Fan 2 is on 1234…4321. Performance's 0.5 gives 2777.5, rounded up to 2800, and its 1 gives
    // 4350, held at 4321. Fan 0's balanced 0.25 gives exactly 2150.
    EXPECT_THAT(h.connector->last().requests(),
                ElementsAre("hello", "setFan 0 curve 50:1200 70:2150 85:3100 95:4050",
                            "setFan 2 curve 45:1900 65:2800 80:3750 90:4321"));
    h.connector->last().answerAllOK();

    // Beside an engaged fan, a curve fan whose trigger waits is sent to automatic.
    FanControlHarness waiting;
    FanControlController& triggered = waiting.makeReady({fanReading(0), fanReading(1)});
    // With the trigger on and no GPU samples yet, curve fans wait.
    triggered.setGPUTrigger(true, 0.5);
    triggered.setChoice(FanChoice::fixed(2000), 1);
    triggered.setChoice(FanChoice::curve(FanCurvePreset::quiet), 0);
    EXPECT_THAT(waiting.connector->last().requests(),
                ElementsAre("hello", "setFan 1 fixed 2000", "setFan 0 automatic"));
}

TEST(FanControlChoice, WithNothingEngagedTheHelperIsToldOnlyWhenAFanMayBeLeftManual) {
    // A curve fan whose trigger waits is not engaged: applying it needs the helper only to undo.
    for (const bool keySet : {false, true}) {
        FanControlHarness h;
        if (keySet) (void)h.defaults.setBool(h.keys.engaged, true);
        FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
        controller.setGPUTrigger(true, 0.5);
        controller.setChoice(FanChoice::curve(FanCurvePreset::quiet), 0);
        EXPECT_EQ(controller.state(), FanControlState::ready());
        if (!keySet) {
            // Without that key, nothing is engaged and nothing was left manual, so the helper is
            // never contacted and the row is applied at once.
            EXPECT_EQ(h.connector->attempts, 0);
            EXPECT_TRUE(controller.fans()[0].isApplied);
            continue;
        }
        // With the key, a session is opened just to restore automatic control, and the row waits
        // for its answer.
        EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "restoreAutomatic"));
        EXPECT_FALSE(controller.fans()[0].isApplied);
        h.connector->last().answerAllOK();
        EXPECT_FALSE(h.stored(h.keys.engaged));
        // The confirmed restore also closes the session, since nothing stays engaged.
        EXPECT_FALSE(controller.hasSession());
        EXPECT_TRUE(controller.fans()[0].isApplied);
    }
    // With a session open, a fan set back to automatic is told over it.
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    controller.setChoice(FanChoice::automatic(), 0);
    // With no fan left engaged, the helper gets restoreAutomatic instead of a per-fan automatic
    // command.
    EXPECT_THAT(h.connector->last().requests(),
                ElementsAre("hello", "setFan 0 fixed 2000", "restoreAutomatic"));
    h.connector->last().answerAllOK();
    EXPECT_EQ(controller.state(), FanControlState::ready());
    EXPECT_FALSE(h.stored(h.keys.engaged));
    // The restore went over the session the fixed speed had opened; no new one was opened.
    EXPECT_EQ(h.connector->sessions.size(), 1u);
}

TEST(FanControlChoice, AFanIndexBeyondOneByteIsNeverCommanded) {
    FanControlHarness h;
    // A row with index 256 still exists, but no command can name it.
    FanControlController& controller = h.makeReady({fanReading(256)});
    controller.setChoice(FanChoice::fixed(2000), 256);
    EXPECT_EQ(h.connector->attempts, 0);
    EXPECT_FALSE(h.stored(h.keys.engaged));
}

// --- Fan readings ----------------------------------------------------------------------------------

TEST(FanControlFans, RowsFollowTheReadingsSortedAndKeepTheirChoices) {
    FanControlHarness h;
    // The readings come unsorted; the rows come out in index order.
    FanControlController& controller = h.makeReady({fanReading(1), fanReading(0)});
    ASSERT_EQ(controller.fans().size(), 2u);
    EXPECT_EQ(controller.fans()[0].index, 0);
    EXPECT_EQ(controller.fans()[1].index, 1);
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::automatic());
    EXPECT_TRUE(controller.fans()[0].isApplied);
    EXPECT_EQ(controller.fans()[0].issue, std::nullopt);
    controller.setChoice(FanChoice::fixed(2500), 1);

    // Neither target nor mode read: the last target stays while fan control is on.
    FanReading lighter = fanReading(1);
    lighter.targetRPM.reset();
    lighter.mode.reset();
    lighter.rpm = 2400;
    // Fan 0 is no longer read, so its row goes, and a row for fan 2 appears.
    controller.update(std::vector{lighter, fanReading(2)});
    ASSERT_EQ(controller.fans().size(), 2u);
    EXPECT_EQ(controller.fans()[0].index, 1);
    EXPECT_EQ(controller.fans()[0].choice, FanChoice::fixed(2500));
    // 1500 is the target that fan 1's earlier reading carried; it is held because fan control is
    // on.
    EXPECT_EQ(controller.fans()[0].targetRPM, 1500);
    EXPECT_EQ(controller.fans()[0].rpm, 2400);
    EXPECT_EQ(controller.fans()[1].index, 2);

    controller.setEnabled(false);
    controller.update(std::vector{lighter});
    // Switched off, a target that was not read is no longer held.
    EXPECT_EQ(controller.fans()[0].targetRPM, std::nullopt);
}

TEST(FanControlFans, AnUnchangedListChangesNothing) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    const std::vector readings{fanReading(0), fanReading(1)};
    // The first identical update changes nothing either, since makeReady took the same readings.
    controller.update(readings);
    controller.update(readings);
    EXPECT_EQ(h.changes, 0);
    auto faster = readings;
    faster[1].rpm = 1600;
    controller.update(faster);
    // A single changed speed is one change.
    EXPECT_EQ(h.changes, 1);
}

TEST(FanControlFans, AFanLeftManualByAnEarlierRunIsRestoredOncePerRunAfterTheQuietTime) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    // A session closed by the controller itself: a confirmed restore with nothing engaged.
    controller.setChoice(FanChoice::fixed(2000), 0);
    controller.setChoice(FanChoice::automatic(), 0);
    h.connector->last().answerAllOK();
    ASSERT_FALSE(controller.hasSession());
    // From here on, a new restore shows up as one more session.
    const std::size_t sessions = h.connector->sessions.size();

    const std::vector manual{fanReading(0, 1200, 5000, FanMode::manual)};
    // Nine seconds is still inside the quiet time, so the manual mode is not acted on yet.
    h.advance(9s);
    controller.update(manual);  // the helper may still be putting it back
    EXPECT_EQ(h.connector->sessions.size(), sessions);
    // At ten seconds the manual fan earns its own session with hello and restoreAutomatic.
    h.advance(1s);
    controller.update(manual);
    ASSERT_EQ(h.connector->sessions.size(), sessions + 1);
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "restoreAutomatic"));
    h.connector->last().answerAllOK();
    // Twenty seconds later, still manual, nothing more is sent: the restore happens only once per
    // run.
    h.advance(20s);
    controller.update(manual);
    EXPECT_EQ(h.connector->sessions.size(), sessions + 1);
}

TEST(FanControlFans, AManualFanExplainedByAChoiceIsLeftAlone) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady();
    controller.setChoice(FanChoice::fixed(2000), 0);
    h.connector->last().answerAllOK();
    controller.update(std::vector{fanReading(0, 1200, 5000, FanMode::manual)});
    // The manual mode matches fan 0's fixed choice, so no restore follows the setFan.
    EXPECT_THAT(h.connector->last().requests(), ElementsAre("hello", "setFan 0 fixed 2000"));
}

// --- Conditions ------------------------------------------------------------------------------------

TEST(FanControlConditions, ACriticalBatteryPutsManualFansBackWithLowBattery) {
    for (const bool withManualFan : {false, true}) {
        FanControlHarness h;
        FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
        if (withManualFan) {
            controller.setChoice(FanChoice::fixed(2000), 1);
            h.connector->last().answerAllOK();
        }
        h.changes = 0;
        controller.setConditions(SamplingConditions{.isSessionActive = true, .isBatteryLow = true});
        // Low battery and low power mode alone change nothing.
        controller.setConditions(SamplingConditions{.isSessionActive = true, .isLowPowerMode = true});
        EXPECT_EQ(h.changes, 0);
        controller.setConditions(SamplingConditions{.isSessionActive = true, .isBatteryCritical = true});
        if (!withManualFan) {
            // With no manual fan, a critical battery changes nothing and contacts no helper.
            EXPECT_EQ(h.changes, 0);
            EXPECT_EQ(h.connector->attempts, 0);
            continue;
        }
        EXPECT_EQ(controller.fans()[1].choice, FanChoice::automatic());
        // Only the fan that was fixed is put back to automatic and marked lowBattery; the other
        // row has no issue.
        EXPECT_EQ(controller.fans()[1].issue, FanControlIssue::lowBattery);
        EXPECT_EQ(controller.fans()[0].issue, std::nullopt);
        EXPECT_EQ(controller.state(), FanControlState::ready());
        EXPECT_EQ(h.connector->last().requests().back(), "restoreAutomatic");
        // Putting the fan back, marking the issue and sending the restore count as one change.
        EXPECT_EQ(h.changes, 1);
    }
}

// --- Custom curves --------------------------------------------------------------------------------

const FanCurve steep({{40, 0.1}, {60, 0.4}, {90, 1}});

TEST(FanControlCustomCurves, APresetsCurveOrTheFansCustomCurve) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    ASSERT_TRUE(controller.setCustomCurve(steep, 1));
    // For `custom`, curve() gives the fan's own curve when it has one, else the common one, which
    // defaults to balanced.
    EXPECT_EQ(controller.curve(FanCurvePreset::custom, 1), steep);
    EXPECT_EQ(controller.curve(FanCurvePreset::custom, 0), FanCurve::balanced());
    // A preset ignores custom curves and gives its factory curve.
    EXPECT_EQ(controller.curve(FanCurvePreset::quiet, 1), FanCurve::quiet());
}

TEST(FanControlCustomCurves, ACurveThatDoesNotFitEveryKnownFanIsRefusedWhole) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1, 0, 4000)});
    // A common curve must fit every fan, and fan 1's minimum of 0 makes isValid false, so the
    // whole curve is refused.
    EXPECT_FALSE(controller.setCustomCurve(steep, std::nullopt));
    // FanCurveRules reject this curve for fan 0's limits, and nothing is stored or reported.
    EXPECT_FALSE(controller.setCustomCurve(FanCurve({{50, 0}, {95, 0.3}}), 0));
    EXPECT_EQ(controller.customCurves(), FanCustomCurves{});
    EXPECT_FALSE(h.stored(h.keys.customCurves));
    EXPECT_EQ(h.changes, 0);
    // Only the fan named is examined; a fan without limits is skipped.
    EXPECT_TRUE(controller.setCustomCurve(steep, 0));
    FanControlHarness unknown;
    FanControlController& other = unknown.makeReady({fanReading(0, std::nullopt, std::nullopt)});
    // A fan whose limits were not read is skipped, so the common curve is accepted.
    EXPECT_TRUE(other.setCustomCurve(steep, std::nullopt));
}

TEST(FanControlCustomCurves, CurvesAreStoredAsJSONThatPythonReads) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0)});
    // Fan 1 has no row: nothing to examine, and the curve is its own.
    EXPECT_TRUE(controller.setCustomCurve(steep, 1));
    // Fan 1 has no row, yet the curve is kept as its own.
    EXPECT_EQ(controller.customCurves().separate.at(1), steep);
    EXPECT_EQ(h.changes, 1);
    const auto text = h.storedText(h.keys.customCurves);
    ASSERT_TRUE(text);
    // The stored text decodes back to exactly what the controller holds.
    EXPECT_EQ(FanCustomCurves::fromJSON(*text), controller.customCurves());

    // When python3 is not installed, the test skips here instead of failing, after the C++ checks
    // above have already run.
    if (std::system("test -x /usr/bin/python3") != 0) GTEST_SKIP() << "no /usr/bin/python3";
    char path[] = "/tmp/fan-curves-XXXXXX";
    // mkstemp creates the file and fills in the XXXXXX part of path.
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    // The descriptor is only needed to create the file; the ofstream reopens it by path.
    close(descriptor);
    std::ofstream(path) << *text;
    const std::string command = std::string(
                                    "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                                    "print(sorted(d)); print([(p[\"celsius\"], p[\"fraction\"]) for p in "
                                    "d[\"common\"][\"points\"]]); "
                                    "print({k: [(p[\"celsius\"], p[\"fraction\"]) for p in v[\"points\"]] "
                                    "for k, v in d[\"separate\"].items()})' ") +
                                path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    // fread returns 0 at the end of the output, which ends the loop.
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // A status of 0 means Python parsed the stored file and exited normally.
    EXPECT_EQ(pclose(pipe), 0);
    std::remove(path);
    // Python's printed floats show that the stored numbers parse as floats, that only the two keys
    // exist, and that the separate key is the string "1".
    EXPECT_EQ(output,
              "['common', 'separate']\n"
              "[(50.0, 0.0), (70.0, 0.25), (85.0, 0.5), (95.0, 0.75)]\n"
              "{'1': [(40.0, 0.1), (60.0, 0.4), (90.0, 1.0)]}\n");
}

TEST(FanControlCustomCurves, WithoutAFanEveryOwnCurveIsDroppedAndJoiningFollowsTheCommonOne) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    ASSERT_TRUE(controller.setCustomCurve(steep, 0));
    ASSERT_TRUE(controller.setCustomCurve(steep, 1));
    // Joining drops fan 0's own curve, so the fan follows the common curve again.
    controller.joinCustomCurve(0);
    EXPECT_EQ(controller.customCurves().separate.count(0), 0u);
    const int changes = h.changes;
    // A second join finds no own curve and reports no change.
    controller.joinCustomCurve(0);
    EXPECT_EQ(h.changes, changes);
    ASSERT_TRUE(controller.setCustomCurve(FanCurve::performance(), std::nullopt));
    // Setting the common curve for all fans drops every own curve, leaving separate empty.
    EXPECT_EQ(controller.customCurves(), (FanCustomCurves{FanCurve::performance(), {}}));
    EXPECT_EQ(FanCustomCurves::fromJSON(*h.storedText(h.keys.customCurves)), controller.customCurves());
}

TEST(FanControlCustomCurves, ANewCustomCurveIsSentToTheFansThatFollowIt) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    controller.setChoice(FanChoice::curve(FanCurvePreset::custom), 0);
    controller.setChoice(FanChoice::curve(FanCurvePreset::quiet), 1);
    h.connector->last().answerAllOK();
    ASSERT_TRUE(controller.setCustomCurve(steep, std::nullopt));
    // Only fan 0 follows the custom curve, so only its row waits on a resend; fan 1 on quiet is
    // untouched.
    EXPECT_FALSE(controller.fans()[0].isApplied);
    EXPECT_TRUE(controller.fans()[1].isApplied);
    EXPECT_EQ(h.connector->last().requests().back(), "setFan 0 curve 40:1600 60:2750 90:5000");
    h.connector->last().answerAllOK();
    // Fan 0 has no own curve, so joining sends nothing, and the row stays applied.
    controller.joinCustomCurve(0);  // no own curve: nothing
    EXPECT_TRUE(controller.fans()[0].isApplied);
}

// --- GPU trigger ----------------------------------------------------------------------------------

TEST(FanControlGPUTrigger, ThresholdsOtherThanTheThreeBecomeHalf) {
    // Each threshold other than the three offered becomes 0.5, NaN included.
    const std::pair<double, double> cases[] = {{0.25, 0.25},
                                               {0.5, 0.5},
                                               {0.75, 0.75},
                                               {0.6, 0.5},
                                               {0, 0.5},
                                               {1, 0.5},
                                               {std::numeric_limits<double>::quiet_NaN(), 0.5}};
    for (const auto& [given, kept] : cases) {
        FanControlHarness h;
        FanControlController& controller = h.makeReady();
        controller.setGPUTrigger(true, given);
        EXPECT_EQ(controller.gpuTrigger(), (FanGPUTrigger{true, kept})) << given;
        EXPECT_EQ(FanGPUTrigger::fromJSON(*h.storedText(h.keys.gpuTrigger)), controller.gpuTrigger());
        const int changes = h.changes;
        // Setting the value just kept again reports no change.
        controller.setGPUTrigger(true, kept);
        EXPECT_EQ(h.changes, changes);
    }
}

// A controller with one fan on the balanced curve and the trigger on at 0.5, its session answered.
struct TriggerHarness : FanControlHarness {
    FanControlController& start() {
        FanControlController& made = makeReady();
        // The trigger goes on before the curve, so the balanced curve waits and is not sent yet.
        made.setGPUTrigger(true, 0.5);
        made.setChoice(FanChoice::curve(FanCurvePreset::balanced), 0);
        return made;
    }
    // Feeds a sample `after` the previous one and returns whether the trigger is active.
    bool sample(std::optional<double> usage, Duration after = 5s) {
        advance(after);
        // This feeds the GPU use, an optional double, not fan readings.
        controller->update(usage);
        return controller->gpuStatus().isActive;
    }
    std::string lastRequest() { return connector->last().requests().back(); }
};

TEST(FanControlGPUTrigger, TwoBusySamplesWithinTenSecondsSwitchItOnButOneDoesNot) {
    TriggerHarness h;
    FanControlController& controller = h.start();
    EXPECT_TRUE(controller.needsGPUUsage());
    // A single busy sample is not enough, but it is still shown as the latest use.
    EXPECT_FALSE(h.sample(0.9));
    EXPECT_EQ(controller.gpuStatus(), (FanGPUStatus{0.9, false, false}));
    // Twenty seconds puts the 0.9 outside the ten-second window.
    EXPECT_FALSE(h.sample(0.1, 20s));  // the busy one is now too old; this one is idle
    EXPECT_FALSE(h.sample(0.9, 20s));
    // 0.6 is above 0.5, but it has no busy partner within ten seconds.
    EXPECT_FALSE(h.sample(0.6, 20s));
    // The 0.7 five seconds after the 0.6 makes two busy samples in the window, which switches the
    // trigger on.
    EXPECT_TRUE(h.sample(0.7, 5s));
    EXPECT_EQ(controller.gpuStatus(), (FanGPUStatus{0.7, true, false}));
    // Once active, the waiting curve is sent and the engaged key is stored.
    EXPECT_EQ(h.lastRequest(), "setFan 0 curve 50:1200 70:2150 85:3100 95:4050");
    EXPECT_EQ(h.defaults.object(h.keys.engaged), DefaultsValue(true));
}

TEST(FanControlGPUTrigger, ItStaysOnAMinuteAndGoesOffTenPointsBelowTheThreshold) {
    TriggerHarness h;
    FanControlController& controller = h.start();
    h.sample(0.8);
    // Samples every five seconds: the second 0.8, at ten seconds, switches it on.
    ASSERT_TRUE(h.sample(0.8));
    // Idle for the first minute: it holds.
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(h.sample(0.0)) << i;
    // 55 s after it switched on; the window holds 0.8 (50 s before) and idles.
    const std::size_t sent = h.connector->last().sent.size();
    // Switching off needs both a full minute of activity and a mean below 0.5 − 0.1 = 0.4; at
    // sixty seconds both hold.
    EXPECT_FALSE(h.sample(0.0));  // 60 s: mean well below 0.4
    EXPECT_EQ(controller.gpuStatus(), (FanGPUStatus{0.0, false, false}));
    EXPECT_GT(h.connector->last().sent.size(), sent);
    // The curve fan is put back to automatic control.
    EXPECT_EQ(h.lastRequest(), "restoreAutomatic");
}

TEST(FanControlGPUTrigger, AMeanJustAboveTheMarginKeepsItOn) {
    TriggerHarness h;
    h.start();
    h.sample(0.45);
    h.sample(0.55);
    ASSERT_TRUE(h.controller->gpuStatus().isActive);
    // A steady 0.45 stays above the 0.4 margin, so the trigger holds for 150 seconds and more.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(h.sample(0.45)) << i;
}

TEST(FanControlGPUTrigger, NothingSwitchesItOnWhileTheUserIsAway) {
    TriggerHarness h;
    FanControlController& controller = h.start();
    controller.setConditions(SamplingConditions{.isDisplayAsleep = true, .isSessionActive = true});
    // While the display sleeps and the trigger is not active, GPU use is not wanted.
    EXPECT_FALSE(controller.needsGPUUsage());
    EXPECT_FALSE(h.sample(0.9));
    EXPECT_FALSE(h.sample(0.9));
    EXPECT_FALSE(h.sample(1.0));
    controller.setConditions(SamplingConditions{.isSessionActive = true});
    EXPECT_TRUE(controller.needsGPUUsage());
    // One sample after waking is enough: the 1.0 taken five seconds earlier, while away, still
    // counts toward the window.
    EXPECT_TRUE(h.sample(0.9));
    // Active while away: still wanted, so that it can switch off.
    controller.setConditions(SamplingConditions{.isScreenLocked = true, .isSessionActive = true});
    EXPECT_TRUE(controller.needsGPUUsage());
}

TEST(FanControlGPUTrigger, AnUnreadableGPUEndsTheActivityAndReappliesTheCurveFans) {
    for (const double unreadable :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        TriggerHarness h;
        FanControlController& controller = h.start();
        h.sample(0.8);
        ASSERT_TRUE(h.sample(0.8));
        h.connector->last().answerAllOK();
        h.advance(1s);
        // Both NaN and infinity count as unreadable.
        controller.update(std::optional<double>(unreadable));
        // The usage is cleared, the unreadable flag is set and activity ends at once, without the
        // one-minute hold.
        EXPECT_EQ(controller.gpuStatus(), (FanGPUStatus{std::nullopt, false, true}));
        EXPECT_EQ(h.lastRequest(), "restoreAutomatic");
        // The samples are gone: one new busy sample is not enough.
        EXPECT_FALSE(h.sample(0.9));
        EXPECT_EQ(controller.gpuStatus(), (FanGPUStatus{0.9, false, false}));
        // A reading that is absent also sets the unreadable flag.
        controller.update(std::nullopt);
        EXPECT_TRUE(controller.gpuStatus().isUnreadable);
    }
}

TEST(FanControlGPUTrigger, OnlyCurveFansWithTheTriggerOnNeedTheGPU) {
    FanControlHarness h;
    FanControlController& controller = h.makeReady({fanReading(0), fanReading(1)});
    EXPECT_FALSE(controller.needsGPUUsage());
    controller.setGPUTrigger(true, 0.25);
    controller.setChoice(FanChoice::fixed(2000), 0);
    // A fixed fan does not depend on the trigger, so no GPU use is needed.
    EXPECT_FALSE(controller.needsGPUUsage());
    controller.setChoice(FanChoice::curve(FanCurvePreset::quiet), 1);
    EXPECT_TRUE(controller.needsGPUUsage());
    controller.setGPUTrigger(false, 0.25);
    EXPECT_FALSE(controller.needsGPUUsage());
    // Readings while off are not taken.
    controller.update(std::optional<double>(0.9));
    // With the trigger off, a reading is dropped and the status stays at its defaults.
    EXPECT_EQ(controller.gpuStatus(), FanGPUStatus{});
}

TEST(FanControlGPUTrigger, ChangingOnlyTheThresholdKeepsTheActivity) {
    TriggerHarness h;
    FanControlController& controller = h.start();
    h.sample(0.8);
    ASSERT_TRUE(h.sample(0.8));
    controller.setGPUTrigger(true, 0.75);
    // A new threshold alone does not end an activity already running.
    EXPECT_TRUE(controller.gpuStatus().isActive);
    controller.setGPUTrigger(false, 0.75);
    // Turning the trigger off resets the status to its defaults.
    EXPECT_EQ(controller.gpuStatus(), FanGPUStatus{});
    // Off: every curve fan follows its curve again.
    EXPECT_EQ(h.lastRequest(), "setFan 0 curve 50:1200 70:2150 85:3100 95:4050");
}

}  // namespace fan_control_controller_tests
}  // namespace varnel
