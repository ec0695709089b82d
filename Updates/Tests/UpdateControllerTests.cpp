// The update controller and its reactions to the updater, on virtual clocks, with the real driver
// over a fake updater, and fake probes.

#include "Updates/UpdateController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/DefaultsDocument.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Updates/Tests/Support/UpdateFakes.h"
#include "Updates/UpdateFrameworkDriver.h"
#include "Updates/UpdateValueStore.h"

namespace varnel {
namespace update_controller_tests {

using namespace std::chrono_literals;
using testing::FakeProbes;
using testing::FakeUpdater;
using testing::FakeUpdaterRecord;
using testing::RecordingUserDriver;
using testing::updateKeys;
using NetworkCost = UpdateProbes::NetworkCost;

// Exercises UpdateController wired to a real UpdateFrameworkDriver whose updater comes from
// FakeUpdater::factory, with fake battery and network probes, in-memory defaults and a
// ManualExecutor standing in for the main queue. Time is virtual: the fixture's now and
// continuousNow feed the controller's clocks and move only through advance or direct edits, so
// deadlines can be compared exactly. Each test builds controllers with make, drives them through
// start, user actions, runDueWork and main.runUntilIdle, and plays the updater's side through the
// delegate the fake recorded. Published states, schedule changes and finished cycles are caught by
// callbacks set in make, while the shared record counts updaters made and alive.
const std::string goodKey = base64Encoded(std::vector<std::uint8_t>(32, 1));

// Notes, format and size are fixed, so two results compare equal exactly when version, build and
// the critical flag match, which is what the notice assertions rely on.
UpdateInfo update(std::string version, std::string build, bool critical = false) {
    return UpdateInfo{std::move(version), std::move(build), "notes", "plain-text", 1000, critical};
}

// A fresh fixture per test; store wraps defaults and stateStore writes through store, so whatever
// a test saves before make is what the controller loads, and what one controller persists a later
// make in the same test sees.
class ControllerTest : public ::testing::Test {
protected:
    // The defaults give a usable controller: installed in the applications folder, not a
    // measurement run, a 32-byte key, and a feed present.
    struct Options {
        InstallLocation location = InstallLocation::applications;
        bool isMeasurement = false;
        std::string key = goodKey;
        bool hasFeed = true;
    };

    // When hasFeed is false, both the feed and the key entries are left out, which is the bundle
    // without a feed tested below.
    std::unique_ptr<UpdateController> make(Options options) {
        std::string json = R"({"name": "Varnel Zuvuz", "shortVersion": "2.1", "build": "312")";
        // The key is spliced into the JSON unescaped; base64 output contains no quote or
        // backslash, so the document stays valid.
        if (options.hasFeed)
            json += R"(, "updateFeed": "https://updates.example/feed", "updatePublicKey": ")" + options.key +
                    "\"";
        json += "}";
        // hostDefaults is handed to both the driver and the fake updater factory, so a last check
        // time a test writes there is what the driver later reads back.
        auto driver = std::make_unique<UpdateFrameworkDriver>(
            UpdateBundleInfo::fromJSON(json, "/home/a/Applications/VarnelZuvuz"), hostDefaults, windows,
            FakeUpdater::factory(record, hostDefaults), recorder.diagnostics());
        auto controller = std::make_unique<UpdateController>(UpdateController::Parts{
            .driver = std::move(driver),
            .probes = probes,
            .defaults = store,
            .keys = updateKeys,
            .main = main,
            .currentVersion = "2.1",
            .currentBuild = "312",
            .location = options.location,
            .isMeasurement = options.isMeasurement,
            .clocks = {.now = [this] { return now; }, .continuousNow = [this] { return continuousNow; }},
            .diagnostics = recorder.diagnostics(DiagnosticLevel::info)});
        controller->onChange = [this](const UpdateState& state) { published.push_back(state); };
        controller->onScheduleChange = [this] { ++scheduleChanges; };
        // Only a pointer arrives, so the error is copied into an optional; a null pointer, a cycle
        // without error, is stored as nullopt.
        controller->onCheckFinished = [this](const ErrorInfo* error) {
            finishedCycles.push_back(error ? std::optional<ErrorInfo>(*error) : std::nullopt);
        };
        return controller;
    }
    std::unique_ptr<UpdateController> make() { return make(Options{}); }

    /// A controller started with consent given and no check yet, 600 s later: due.
    std::unique_ptr<UpdateController> dueController(bool downloads = true) {
        stateStore.save({UpdateConsent::accepted, UpdateFrequency::daily, downloads});
        auto controller = make();
        controller->start();
        advance(600s);
        return controller;
    }

    // Both clocks move together here; a test that needs a wall-clock step alone changes now
    // directly.
    void advance(Duration duration) {
        now += std::chrono::duration_cast<Date::duration>(duration);
        continuousNow += duration;
    }

    /// How far ahead of now the controller's deadline lies; none when nothing is planned.
    std::optional<Duration> ahead(UpdateController& controller) {
        const auto deadline = controller.externalDeadline();
        if (!deadline) return std::nullopt;
        // Every deadline planned in these tests carries a 3600 s tolerance, so each use of ahead
        // checks that as well.
        EXPECT_EQ(deadline->tolerance, 3600s);
        // Measured on the continuous clock: a freshly accepted controller with no last check gives
        // 600 s.
        return deadline->instant - continuousNow;
    }

    // Debug lines are dropped so that tests pin only the info and error messages.
    std::vector<std::string> infoLines() const {
        std::vector<std::string> lines;
        for (const DiagnosticLine& line : recorder.lines())
            if (line.level != DiagnosticLevel::debug) lines.push_back(line.message);
        return lines;
    }

    // Dereferences the recorded delegate without a check, so tests call it only once a check has
    // made an updater.
    UpdaterDelegate& delegate() { return *record->delegate; }

    Date now = Date(1'765'000'000s);
    ContinuousInstant continuousNow = ContinuousInstant(5000s);
    // Work posted to main runs only inside runUntilIdle, which lets tests observe the state
    // between posting and running.
    ManualExecutor main;
    MemoryDefaults defaults;
    DefaultsUpdateValueStore store{defaults};
    UpdateStateStore stateStore{store, updateKeys};
    MemoryDefaults hostDefaults;
    RecordingUserDriver windows;
    // Shared with the factory, so calls, made and alive accumulate across every updater the driver
    // makes and releases.
    std::shared_ptr<FakeUpdaterRecord> record = std::make_shared<FakeUpdaterRecord>();
    std::shared_ptr<FakeProbes> probes = std::make_shared<FakeProbes>();
    DiagnosticsRecorder recorder;
    std::vector<UpdateState> published;
    int scheduleChanges = 0;
    std::vector<std::optional<ErrorInfo>> finishedCycles;
};

// MARK: Start, launches, consent and settings

TEST_F(ControllerTest, StartActsOnceAndCountsTheLaunch) {
    // start returns the version recorded by the previous launch: nullopt on the first, "2.1" once
    // the first controller has recorded it; a second start on the same controller does not count
    // again, so the count stays 1.
    auto controller = make();
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::unavailable);
    EXPECT_EQ(controller->state().currentVersion, "2.1");
    EXPECT_EQ(controller->start(), std::nullopt);  // the first launch: nothing recorded before
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::available);
    EXPECT_EQ(controller->start(), std::nullopt);
    EXPECT_EQ(stateStore.launchCount(), 1);
    EXPECT_FALSE(controller->state().asksConsent);

    auto second = make();
    EXPECT_EQ(second->start(), "2.1");
    EXPECT_EQ(stateStore.launchCount(), 2);
    EXPECT_EQ(record->made, 0);  // no updater until one is needed
}

TEST_F(ControllerTest, ConsentIsAskedOnTheSecondCountedLaunchUntilAnswered) {
    // The first controller counts launch 1; the second counts launch 2, which is when consent is
    // asked, and while asked nothing is planned.
    make()->start();
    auto second = make();
    second->start();
    EXPECT_TRUE(second->state().asksConsent);
    EXPECT_FALSE(ahead(*second));
    second->answerConsent(true);
    EXPECT_FALSE(second->state().asksConsent);
    EXPECT_EQ(stateStore.loadSettings().consent, UpdateConsent::accepted);
    // Accepting plans the 600 s settle delay because no check has happened, yet still makes no
    // updater.
    EXPECT_EQ(ahead(*second), 600s);  // no check yet, settled now
    EXPECT_EQ(record->made, 0);

    // A third launch does not ask again since the question was answered; answering false
    // afterwards still stores the decline and clears the deadline.
    auto third = make();
    third->start();
    EXPECT_FALSE(third->state().asksConsent);
    third->answerConsent(false);
    EXPECT_EQ(stateStore.loadSettings().consent, UpdateConsent::declined);
    EXPECT_FALSE(ahead(*third));
}

TEST_F(ControllerTest, ApplyingSettings) {
    struct Case {
        UpdateConsent before;
        UpdateSettings applied;
        UpdateConsent stored;
    };
    using enum UpdateConsent;
    // Applying a decline while the question was never asked leaves notAsked, so the question stays
    // wanted; any other change of consent is stored as applied. Frequency and downloads are always
    // stored as applied.
    const std::vector<Case> cases{
        {notAsked, {declined, UpdateFrequency::weekly, true}, notAsked},
        {notAsked, {accepted, UpdateFrequency::monthly, false}, accepted},
        {accepted, {declined, UpdateFrequency::daily, true}, declined},
        {declined, {accepted, UpdateFrequency::daily, true}, accepted},
    };
    for (const Case& c : cases) {
        // Empties the shared defaults so each case starts from only its own saved settings and
        // launch count.
        for (const auto& [key, value] : defaults.dictionaryRepresentation())
            (void)defaults.removeObject(key);
        stateStore.save({c.before, UpdateFrequency::daily, true});
        stateStore.countLaunch();  // this start is the second: the question is wanted
        auto controller = make();
        controller->start();
        controller->apply(c.applied);
        UpdateSettings expected = c.applied;
        expected.consent = c.stored;
        EXPECT_EQ(controller->state().settings, expected) << toString(c.before);
        EXPECT_EQ(stateStore.loadSettings(), expected) << toString(c.before);
        EXPECT_EQ(controller->state().asksConsent, c.stored == notAsked) << toString(c.before);
        // The updater is asked for automatic downloads only when consent ends up accepted and the
        // applied settings download automatically.
        EXPECT_EQ(controller->driver().wantsAutomaticDownloads(),
                  c.stored == accepted && c.applied.downloadsAutomatically);
    }
}

TEST_F(ControllerTest, AMeasurementRunLoadsSavesAndCountsNothing) {
    stateStore.save({UpdateConsent::accepted, UpdateFrequency::weekly, false});
    stateStore.countLaunch();
    // Snapshot compared at the end: a measurement run must leave the defaults exactly as they
    // were.
    const auto before = defaults.dictionaryRepresentation();
    auto controller = make({.isMeasurement = true});
    // The stored weekly, accepted settings are ignored; the controller shows the built-in settings
    // instead.
    EXPECT_EQ(controller->state().settings,
              (UpdateSettings{UpdateConsent::notAsked, UpdateFrequency::daily, true}));
    EXPECT_FALSE(controller->recordsLaunches());
    EXPECT_EQ(controller->start(), std::nullopt);
    EXPECT_FALSE(controller->state().asksConsent);
    EXPECT_FALSE(ahead(*controller));
    controller->apply({UpdateConsent::notAsked, UpdateFrequency::monthly, true});
    EXPECT_EQ(controller->loginItemAfterUpdate(LoginItemStatus::notRegistered), LoginItemAfterUpdate::none);
    // Not even consent makes it check by itself.
    controller->answerConsent(true);
    advance(86'400s);
    EXPECT_FALSE(ahead(*controller));
    controller->runDueWork();
    // Even a day later with consent given, runDueWork never asks the battery probe, because
    // nothing was planned.
    EXPECT_EQ(probes->batteryAsks, 0);
    EXPECT_EQ(defaults.dictionaryRepresentation(), before);
}

TEST_F(ControllerTest, OutsideAnApplicationsFolder) {
    // For every consent value: manual checks are notInstallable, nothing is planned and no launch
    // is recorded; only accepted consent shows the move notice, and declining removes it.
    for (const UpdateConsent consent : allUpdateConsents) {
        stateStore.save({consent, UpdateFrequency::daily, true});
        auto controller = make({.location = InstallLocation::elsewhere});
        controller->start();
        EXPECT_EQ(controller->state().manualCheck, ManualCheck::notInstallable);
        EXPECT_EQ(controller->state().notice, consent == UpdateConsent::accepted
                                                  ? std::optional(UpdateNotice::moveToApplications())
                                                  : std::nullopt);
        EXPECT_FALSE(ahead(*controller));
        EXPECT_FALSE(controller->recordsLaunches());
        // Declining removes the notice.
        controller->answerConsent(false);
        EXPECT_EQ(controller->state().notice, std::nullopt);
    }
    // No controller in the loop counted a launch.
    EXPECT_EQ(stateStore.launchCount(), 0);
}

TEST_F(ControllerTest, TheLoginItemAfterAnUpdate) {
    // The last launched build 300 differs from the current 312 and the login item had been
    // enabled, so this start counts as the first after an update.
    stateStore.recordLaunchedBuild("300");
    stateStore.setLoginItemWasEnabled(true);
    auto controller = make();
    controller->start();
    // notRegistered asks for a new registration, notFound shows a note, enabled needs nothing.
    EXPECT_EQ(controller->loginItemAfterUpdate(LoginItemStatus::notRegistered),
              LoginItemAfterUpdate::reRegister);
    EXPECT_EQ(controller->loginItemAfterUpdate(LoginItemStatus::notFound), LoginItemAfterUpdate::showNote);
    EXPECT_EQ(controller->loginItemAfterUpdate(LoginItemStatus::enabled), LoginItemAfterUpdate::none);
    // The first start recorded build 312, so this one is not after an update and the answer is
    // none.
    auto again = make();  // the same build now
    again->start();
    EXPECT_EQ(again->loginItemAfterUpdate(LoginItemStatus::notRegistered), LoginItemAfterUpdate::none);
}

// MARK: Planning and due work

TEST_F(ControllerTest, TheDeadlineIsTheIdenticalInstantWhileThePlanIsUnchanged) {
    stateStore.save({UpdateConsent::accepted, UpdateFrequency::daily, true});
    // A daily plan with the last check an hour ago gives 86 400 − 3600 = 82 800 s ahead.
    ASSERT_TRUE(hostDefaults.setObject(updaterLastCheckTimeKey, DefaultsDate::from(now - 3600s)));
    auto controller = make();
    controller->start();
    // start announced the plan once; apply below makes it two.
    EXPECT_EQ(scheduleChanges, 1);
    const auto first = controller->externalDeadline();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->instant, continuousNow + 82'800s);
    advance(1234s);
    // The instant is fixed on the continuous clock when planned and not recomputed, so 1234 s
    // later it is the identical value.
    EXPECT_EQ(controller->externalDeadline(), first);
    // A clock step under a second keeps the instant; the plan's change makes a new one.
    now += 400ms;
    EXPECT_EQ(controller->externalDeadline(), first);
    controller->apply({UpdateConsent::accepted, UpdateFrequency::weekly, true});
    EXPECT_EQ(scheduleChanges, 2);
    const auto weekly = controller->externalDeadline();
    ASSERT_TRUE(weekly);
    EXPECT_NE(weekly->instant, first->instant);
    EXPECT_EQ(controller->externalDeadline(), weekly);
}

TEST_F(ControllerTest, ADueBackgroundCheckRunsAndEndsWithTheCycle) {
    // Due right away: ahead is 0 s after dueController's 600 s.
    auto controller = dueController();
    EXPECT_EQ(ahead(*controller), 0s);
    controller->runDueWork();
    // The battery probe is asked synchronously and the check marks the manual check busy; the
    // network probe is only asked once main runs.
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::busy);
    EXPECT_FALSE(ahead(*controller));  // nothing planned while checking
    controller->runDueWork();          // a second due call finds nothing due
    EXPECT_EQ(probes->batteryAsks, 1);
    main.runUntilIdle();
    EXPECT_EQ(probes->networkAsks, 1);
    // The updater is started, told to download automatically, then asked for a background check.
    EXPECT_EQ(record->calls, (std::vector<std::string>{"start", "downloads on", "background check"}));

    // Plays the end of the cycle as the updater would: the session ends and the framework has
    // stored the new last check time.
    record->session = false;
    ASSERT_TRUE(hostDefaults.setObject(updaterLastCheckTimeKey, DefaultsDate::from(now)));
    delegate().didFinishUpdateCycle(UpdateCheckKind::background, nullptr);
    delegate().willFinishUpdateSession();
    EXPECT_EQ(controller->state().lastCheck, now);
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::available);
    EXPECT_EQ(finishedCycles.size(), 1u);
    // The next daily check is planned a full day from the stored last check.
    EXPECT_EQ(ahead(*controller), 86'400s);
    EXPECT_EQ(record->alive, 1);
    // The updater is still alive until main runs, since its release is posted rather than done at
    // once.
    main.runUntilIdle();
    EXPECT_EQ(record->alive, 0);  // released once the work is over
    // A later check makes a second updater, as made shows.
    controller->checkNow();       // made again when needed
    EXPECT_EQ(record->made, 2);
}

TEST_F(ControllerTest, Postponements) {
    struct Case {
        const char* name;
        bool battery;
        NetworkCost network;
        bool updaterCanCheck;
        Duration postponed;
    };
    // The case named battery, with probes->battery false, postpones by 21 600 s; a costly or
    // missing network and an updater that cannot check postpone by 3600 s. In each, the manual
    // check stays available and no updater is left alive.
    const std::vector<Case> cases{
        {"battery", false, NetworkCost::normal, true, 21'600s},
        {"costly network", true, NetworkCost::costly, true, 3600s},
        {"no network", true, NetworkCost::unavailable, true, 3600s},
        {"updater not ready", true, NetworkCost::normal, false, 3600s},
    };
    for (const Case& c : cases) {
        probes->battery = c.battery;
        probes->immediate = c.network;
        record->canCheck = c.updaterCanCheck;
        auto controller = dueController();
        controller->runDueWork();
        main.runUntilIdle();
        EXPECT_EQ(ahead(*controller), c.postponed) << c.name;
        EXPECT_EQ(controller->state().manualCheck, ManualCheck::available) << c.name;
        EXPECT_EQ(record->alive, 0) << c.name;
        // Kept by unchanged conditions and by a wake; cleared by changed conditions.
        controller->setConditions(SamplingConditions{.isSessionActive = true});
        EXPECT_EQ(ahead(*controller), c.postponed) << c.name;
        controller->systemDidWake();
        EXPECT_EQ(ahead(*controller), c.postponed) << c.name;
        controller->setConditions(SamplingConditions{.isSessionActive = true, .isLowPowerMode = true});
        controller->setConditions(SamplingConditions{.isSessionActive = true});
        // After the postponement is cleared, only the 600 s settle delay remains.
        EXPECT_EQ(ahead(*controller), 600s) << c.name;  // only the wake's settle delay is left
    }
}

TEST_F(ControllerTest, DueWorkWhenNothingIsDueChangesNothing) {
    stateStore.save({UpdateConsent::accepted, UpdateFrequency::daily, true});
    auto controller = make();
    controller->start();
    // Before the 600 s settle delay has passed, runDueWork probes nothing and publishes no change.
    const UpdateState before = controller->state();
    controller->runDueWork();
    main.runUntilIdle();
    EXPECT_EQ(probes->batteryAsks, 0);
    EXPECT_EQ(controller->state(), before);
    EXPECT_EQ(ahead(*controller), 600s);
}

TEST_F(ControllerTest, TheDueWorksWaitEndsQuietlyWhenTheControllerIsGone) {
    // With no immediate answer, the network probe waits until deliver is called.
    probes->immediate.reset();
    auto controller = dueController();
    controller->runDueWork();
    main.runUntilIdle();
    ASSERT_TRUE(probes->isWaiting());
    // The controller is destroyed while the probe waits; the later answer must not start a check,
    // so no updater is made.
    controller.reset();
    probes->deliver(NetworkCost::normal);
    main.runUntilIdle();
    EXPECT_EQ(record->made, 0);

    // The same answer with the controller still there begins the check.
    auto kept = dueController();
    kept->runDueWork();
    main.runUntilIdle();
    probes->deliver(NetworkCost::normal);
    main.runUntilIdle();
    EXPECT_EQ(record->calls.back(), "background check");
}

TEST_F(ControllerTest, TheDueTestIsRepeatedAfterTheNetworkAnswers) {
    probes->immediate.reset();
    auto controller = dueController();
    controller->runDueWork();
    main.runUntilIdle();
    // While the probe runs, the user declines: the check is no longer due.
    controller->answerConsent(false);
    probes->deliver(NetworkCost::normal);
    main.runUntilIdle();
    EXPECT_EQ(record->made, 0);
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::available);
}

// MARK: The user's actions

TEST_F(ControllerTest, CheckNow) {
    auto controller = make();
    controller->start();
    controller->checkNow();
    // A user check starts the updater and sends a user check without any automatic-download call;
    // a second checkNow while busy sends nothing.
    EXPECT_EQ(record->calls, (std::vector<std::string>{"start", "user check"}));
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::busy);
    controller->checkNow();  // busy: nothing
    EXPECT_EQ(record->calls.size(), 2u);

    // A waiting update is only shown again.
    delegate().willInstallUpdateOnQuit(update("2.2", "400"), [] {});
    controller->remindLater();
    EXPECT_EQ(controller->state().notice, std::nullopt);
    controller->checkNow();
    EXPECT_EQ(controller->state().notice, UpdateNotice::ready(update("2.2", "400")));
    EXPECT_FALSE(controller->state().showsBarDot);
    EXPECT_EQ(record->calls.size(), 2u);
}

TEST_F(ControllerTest, AFailedStartEndsUpdatesForTheRun) {
    struct Case {
        const char* name;
        std::string key;
        std::optional<ErrorInfo> startError;
        int made;
    };
    // A 31-byte key fails before any updater exists, while a refused start has made one; either
    // way updates end for the run: unavailable, failed, nothing planned, later actions ignored,
    // and exactly one error line logged.
    const std::vector<Case> cases{
        {"a 31-byte key", base64Encoded(std::vector<std::uint8_t>(31, 1)), std::nullopt, 0},
        {"the updater refuses", goodKey,
         ErrorInfo{.domain = "u",
                   .code = 1,
                   .description = "No way.",
                   .recoverySuggestion = {},
                   .userInfo = {},
                   .underlying = {}},
         1},
    };
    for (const Case& c : cases) {
        // A fresh record per case keeps made counting only this case's updaters; make reads the
        // member at call time.
        record = std::make_shared<FakeUpdaterRecord>();
        record->startError = c.startError;
        recorder.clear();
        stateStore.save({UpdateConsent::accepted, UpdateFrequency::daily, true});
        auto controller = make({.key = c.key});
        controller->start();
        controller->checkNow();
        EXPECT_EQ(controller->state().manualCheck, ManualCheck::unavailable) << c.name;
        EXPECT_EQ(controller->state().lastProblem, UpdateProblem::failed) << c.name;
        EXPECT_FALSE(ahead(*controller)) << c.name;
        advance(86'400s);
        controller->checkNow();
        controller->showUpdate();
        controller->runDueWork();
        main.runUntilIdle();
        EXPECT_EQ(record->made, c.made) << c.name;
        EXPECT_EQ(probes->batteryAsks, 0) << c.name;
        ASSERT_EQ(recorder.lines().size(), 1u) << c.name;
        EXPECT_EQ(recorder.lines()[0].level, DiagnosticLevel::error);
        EXPECT_TRUE(recorder.lines()[0].message.starts_with("The updater did not start: ")) << c.name;
    }
}

TEST_F(ControllerTest, ABundleWithoutAFeedOffersNothing) {
    stateStore.save({UpdateConsent::accepted, UpdateFrequency::daily, true});
    // Without a feed nothing is offered, but no problem is recorded either, unlike a failed start.
    auto controller = make({.hasFeed = false});
    controller->start();
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::unavailable);
    EXPECT_EQ(controller->state().lastProblem, std::nullopt);
    EXPECT_FALSE(ahead(*controller));
    controller->checkNow();
    EXPECT_EQ(record->made, 0);
}

TEST_F(ControllerTest, RemindLaterAndTheDropdownsReminder) {
    auto controller = make();
    controller->start();
    controller->checkNow();
    delegate().willInstallUpdateOnQuit(update("2.2", "400"), [] {});
    EXPECT_EQ(controller->state().notice, UpdateNotice::ready(update("2.2", "400")));
    EXPECT_TRUE(controller->state().showsBarDot);
    controller->remindLater();
    EXPECT_EQ(controller->state().notice, std::nullopt);
    EXPECT_FALSE(controller->state().showsBarDot);
    // The dismissal keeps the postponed version and the time it was put off.
    EXPECT_EQ(stateStore.dismissal(), (UpdateDismissal{"2.2", now}));

    struct Step {
        Duration after;
        bool shown;
    };
    // Popover openings at 3 days and at 7 days in total: the notice is still hidden at 3 days and
    // shown again at 7; the bar dot stays off either way.
    for (const Step step : {Step{3 * 86'400s, false}, Step{4 * 86'400s, true}}) {
        advance(step.after);
        controller->popoverDidOpen();
        EXPECT_EQ(controller->state().notice.has_value(), step.shown);
        EXPECT_FALSE(controller->state().showsBarDot);
    }
    // Another version than the postponed one is shown at once; a critical one despite it.
    controller->remindLater();
    // A newer version than the dismissed one is shown at once; after remindLater the same version
    // is suppressed again, but its critical form is shown with the dot.
    delegate().willInstallUpdateOnQuit(update("2.3", "500"), [] {});
    EXPECT_EQ(controller->state().notice, UpdateNotice::ready(update("2.3", "500")));
    controller->remindLater();
    delegate().willInstallUpdateOnQuit(update("2.3", "500"), [] {});
    EXPECT_EQ(controller->state().notice, std::nullopt);
    delegate().willInstallUpdateOnQuit(update("2.3", "500", true), [] {});
    EXPECT_EQ(controller->state().notice, UpdateNotice::ready(update("2.3", "500", true)));
    EXPECT_TRUE(controller->state().showsBarDot);
    const UpdateState critical = controller->state();
    // remindLater on a critical update changes no part of the state.
    controller->remindLater();  // a critical update is not put off
    EXPECT_EQ(controller->state(), critical);
}

TEST_F(ControllerTest, InstallAndRelaunchRunsTheWaitingInstall) {
    auto controller = make();
    controller->start();
    // With nothing waiting, installAndRelaunch does nothing.
    controller->installAndRelaunch();  // nothing waits
    controller->checkNow();
    int installs = 0;
    delegate().willInstallUpdateOnQuit(update("2.2", "400"), [&] { installs += 1; });
    // The second ready update replaces the first, so only its install callback runs: installs is
    // 10, not 11.
    delegate().willInstallUpdateOnQuit(update("2.2", "401"), [&] { installs += 10; });
    controller->installAndRelaunch();
    EXPECT_EQ(installs, 10);
    EXPECT_EQ(controller->state().notice, UpdateNotice::ready(update("2.2", "401")));
}

// MARK: The updater's events

TEST_F(ControllerTest, AFoundUpdateIsAnnouncedUntilTheSessionEnds) {
    auto controller = dueController(false);
    controller->runDueWork();
    main.runUntilIdle();
    const UpdateInfo found = update("2.2", "400");
    // Found in a background cycle: the update counts as in progress and the scheduled showing
    // becomes an available notice with the dot.
    delegate().didFindValidUpdate(found);
    EXPECT_TRUE(controller->hasUpdateInProgress());
    delegate().willHandleShowingUpdate(false, found, {UserUpdateState::Stage::notDownloaded, false});
    EXPECT_EQ(controller->state().notice, UpdateNotice::available(found));
    EXPECT_TRUE(controller->state().showsBarDot);
    // The manual check stays busy until the cycle ends.
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::busy);  // refreshed when the cycle ends
    record->session = false;
    delegate().didFinishUpdateCycle(UpdateCheckKind::background, nullptr);
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::available);
    // The session goes on after the cycle ends, so after main runs the updater is kept alive.
    record->session = true;  // the user driver still shows the update
    main.runUntilIdle();
    EXPECT_EQ(record->alive, 1);

    // The notice's action shows it; the user's attention takes the dot away and the notice too.
    controller->showUpdate();
    // Showing the found update starts a user check, which lets the updater present it.
    EXPECT_EQ(record->calls.back(), "user check");
    // The user's attention on the update clears both the notice and the dot; only the session's
    // end, once main runs, releases the updater.
    delegate().didReceiveUserAttention(found);
    EXPECT_EQ(controller->state().notice, std::nullopt);
    EXPECT_FALSE(controller->state().showsBarDot);
    record->session = false;
    delegate().willFinishUpdateSession();
    main.runUntilIdle();
    EXPECT_EQ(record->alive, 0);
}

TEST_F(ControllerTest, TheNoticeAcrossTheEvents) {
    const UpdateInfo found = update("2.2", "400");
    const UpdateInfo ready = update("2.2", "401");
    const auto available = UpdateNotice::available(found);
    // attention with a ready notice keeps it; the session's end keeps an available notice while
    // an update waits, but forgets the found one.
    auto controller = make();
    controller->start();
    controller->checkNow();
    controller->updateFound(found);
    controller->updateReady(ready, [] {});
    EXPECT_EQ(controller->state().notice, UpdateNotice::ready(ready));
    // Attention keeps a ready notice and only turns the dot off.
    controller->attentionReceived();
    EXPECT_EQ(controller->state().notice, UpdateNotice::ready(ready));
    EXPECT_FALSE(controller->state().showsBarDot);
    controller->updateFound(found);
    // At the session's end the newly found update's notice becomes available while the ready
    // update still waits, which keeps an update in progress.
    controller->updateSessionWillFinish();
    EXPECT_EQ(controller->state().notice, available);
    EXPECT_TRUE(controller->hasUpdateInProgress());  // the waiting one
    // A postponed, not critical ready update removes even an available notice.
    stateStore.setDismissal(UpdateDismissal{"2.2", now - 1s});
    controller->updateReady(ready, [] {});
    EXPECT_EQ(controller->state().notice, std::nullopt);
    EXPECT_FALSE(controller->state().showsBarDot);
    EXPECT_FALSE(ahead(*controller));  // a pending install plans no check
}

TEST_F(ControllerTest, AnErrorExplainedDuringTheCycleIsRecordedOnce) {
    auto controller = dueController(false);
    controller->runDueWork();
    main.runUntilIdle();
    delegate().didFindValidUpdate(update("2.2", "400"));
    ErrorInfo failure{.domain = std::string(updaterErrorDomain),
                      .code = static_cast<std::int64_t>(UpdateOutcome::FrameworkCode::downloadFailed),
                      .description = "The update could not be downloaded (503)",
                      .recoverySuggestion = {},
                      .userInfo = {},
                      .underlying = {}};
    // The driver's user driver asks the controller to explain the download failure, which maps to
    // serverNotResponding and shows the error presentation during an update with the application's
    // texts, keeping the framework's description as the cause.
    record->userDriver->showUpdaterError(failure, [] {});
    ASSERT_EQ(windows.shown.size(), 1u);
    EXPECT_EQ(windows.shown[0].presentation, "error");  // during an update
    EXPECT_EQ(windows.shown[0].error.description, "Couldn’t download the update");
    EXPECT_EQ(windows.shown[0].error.recoverySuggestion, "The update server isn’t responding.");
    EXPECT_EQ(controller->state().lastProblem, UpdateProblem::serverNotResponding);
    EXPECT_TRUE(controller->state().lastProblemDuringUpdate);
    EXPECT_EQ(controller->state().lastProblemCause, "The update could not be downloaded (503)");

    record->session = false;
    // The problem was explained during the cycle, so its end logs exactly one info line with the
    // problem, domain and code, and passes a copy of the error to onCheckFinished.
    delegate().didFinishUpdateCycle(UpdateCheckKind::background, &failure);
    EXPECT_EQ(infoLines(), (std::vector<std::string>{"Update check failed (serverNotResponding): "
                                                     "com.ostrand.VarnelZuvuz.updater 5"}));
    EXPECT_FALSE(controller->hasUpdateInProgress());
    EXPECT_EQ(controller->state().manualCheck, ManualCheck::available);
    ASSERT_EQ(finishedCycles.size(), 1u);
    EXPECT_EQ(finishedCycles[0], failure);
    main.runUntilIdle();
    EXPECT_EQ(record->alive, 0);

    // The next cycle's error was not explained: recorded when the cycle ends. Nothing found, so
    // its texts go to the no-update presentation with the title of a check.
    controller->checkNow();
    const ErrorInfo garbage{.domain = std::string(updaterErrorDomain),
                            .code = static_cast<std::int64_t>(UpdateOutcome::FrameworkCode::unreadableFeed),
                            .description = {},
                            .recoverySuggestion = {},
                            .userInfo = {},
                            .underlying = {}};
    // An unreadable feed in a user check where nothing was found goes to the no-update
    // presentation, and a check's problem keeps no cause.
    record->userDriver->showUpdaterError(garbage, [] {});
    EXPECT_EQ(windows.shown.back().presentation, "no update");
    EXPECT_EQ(windows.shown.back().error.description, "No update will be installed");
    EXPECT_FALSE(controller->state().lastProblemDuringUpdate);
    EXPECT_TRUE(controller->state().lastProblemCause.empty()) << "a check's problem has no install's cause";
    record->session = false;
    delegate().didFinishUpdateCycle(UpdateCheckKind::userInitiated, &garbage);
    // This error was not explained before, so the cycle's end adds a second log line.
    EXPECT_EQ(infoLines().size(), 2u);
    // A completed cycle clears the problem; a refusal of our own policy leaves it.
    controller->recordProblem(UpdateOutcome::notAttempted(), nullptr);
    EXPECT_EQ(controller->state().lastProblem, UpdateProblem::invalidFeed);
    controller->checkNow();
    delegate().didFinishUpdateCycle(UpdateCheckKind::userInitiated, nullptr);
    EXPECT_EQ(controller->state().lastProblem, std::nullopt);
}

}  // namespace update_controller_tests
}  // namespace varnel
