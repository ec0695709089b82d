/*
 * Tests the bridge between UpdateController and UpdatesViewModel in both directions. The
 * `applyUpdateState` tests check that every field of an UpdateState reaches the model and that the
 * result reports only a bar-dot change. They also check that applying a value that is already
 * there announces nothing; the count comes from `announcementsOf`, with `readAll` as the
 * observation. The `bindUpdateActions` test drives a real controller over a fake updater and then
 * shows that the actions do nothing once the controller is released.
 */
#include "App/Updates/UpdatesBridge.h"

#include <gtest/gtest.h>

#include "Foundation/DefaultsDocument.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"
#include "Updates/Tests/Support/UpdateFakes.h"
#include "Updates/UpdateFrameworkDriver.h"
#include "Updates/UpdateValueStore.h"

namespace varnel {
namespace updates_bridge_tests {

using testing::announcementsOf;
using Notice = UpdatesViewModel::Notice;

// Every observed value of the model, read in one observation.
void readAll(const UpdatesViewModel& model) {
    (void)model.asksConsent();
    (void)model.notice();
    (void)model.showsBarDot();
    (void)model.checksAutomatically();
    (void)model.frequency();
    (void)model.downloadsAutomatically();
    (void)model.lastCheck();
    (void)model.manualCheck();
    (void)model.lastProblem();
    (void)model.lastProblemDuringUpdate();
    (void)model.currentVersion();
}

// A state that differs from a fresh model in every field except `showsBarDot`, which stays false;
// that is why the first apply answers false.
UpdateState someState() {
    UpdateState state;
    state.settings = {UpdateConsent::accepted, UpdateFrequency::weekly, false};
    state.asksConsent = true;
    // An available notice for "2.2" of size 1234. The model's available notice keeps only the
    // version and the size.
    state.notice = UpdateNotice::available(UpdateInfo{"2.2", "400", "notes", "html", 1234, true});
    state.lastCheck = Date(std::chrono::seconds(1'765'000'000));
    state.manualCheck = ManualCheck::busy;
    state.lastProblem = UpdateProblem::invalidFeed;
    state.lastProblemDuringUpdate = true;
    state.currentVersion = "2.1";
    return state;
}

TEST(UpdatesBridge, AStateIsCopiedWhereItDiffers) {
    UpdatesViewModel model;
    const UpdateState state = someState();
    // False, because `showsBarDot` is the same before and after.
    EXPECT_FALSE(applyUpdateState(state, model));
    EXPECT_TRUE(model.asksConsent());
    EXPECT_EQ(model.notice(), Notice::available("2.2", 1234));
    EXPECT_TRUE(model.checksAutomatically());
    EXPECT_EQ(model.frequency(), UpdatesViewModel::Frequency::weekly);
    EXPECT_FALSE(model.downloadsAutomatically());
    EXPECT_EQ(model.lastCheck(), state.lastCheck);
    EXPECT_EQ(model.manualCheck(), UpdatesViewModel::ManualCheck::busy);
    EXPECT_EQ(model.lastProblem(), UpdatesViewModel::Problem::invalidFeed);
    EXPECT_TRUE(model.lastProblemDuringUpdate());
    EXPECT_EQ(model.currentVersion(), "2.1");

    // The identical state changes and announces nothing.
    bool answer = true;
    // `announcementsOf` runs the first closure as an observer and counts the announcements the
    // second closure causes. Zero shows that setters with equal values stay quiet.
    EXPECT_EQ(announcementsOf([&] { readAll(model); }, [&] { answer = applyUpdateState(state, model); }), 0);
    EXPECT_FALSE(answer);

    struct Case {
        const char* label;
        std::function<void(UpdateState&)> change;
        bool dotChanged;
    };
    // Each case changes one field and expects exactly one announcement; only the dot case expects
    // the answer true.
    const std::vector<Case> cases{
        {"the dot alone", [](UpdateState& s) { s.showsBarDot = true; }, true},
        {"the notice alone",
         [](UpdateState& s) {
             s.notice = UpdateNotice::ready(UpdateInfo{"2.3", "5", "n", "html", 9, true});
         },
         false},
        {"the notice moves", [](UpdateState& s) { s.notice = UpdateNotice::moveToApplications(); }, false},
        {"not asked", [](UpdateState& s) { s.settings.consent = UpdateConsent::notAsked; }, false},
        {"declined", [](UpdateState& s) { s.settings.consent = UpdateConsent::declined; }, false},
    };
    for (const Case& c : cases) {
        UpdatesViewModel fresh;
        // The fresh model first takes the unchanged state, so only the case's change differs.
        applyUpdateState(state, fresh);
        UpdateState changed = state;
        c.change(changed);
        EXPECT_EQ(
            announcementsOf([&] { readAll(fresh); }, [&] { answer = applyUpdateState(changed, fresh); }), 1)
            << c.label;
        EXPECT_EQ(answer, c.dotChanged) << c.label;
        // Automatic checks are on only for accepted consent, so both notAsked and declined give
        // false.
        EXPECT_EQ(fresh.checksAutomatically(), changed.settings.consent == UpdateConsent::accepted)
            << c.label;
    }
    UpdateState ready = state;
    ready.notice = UpdateNotice::ready(UpdateInfo{"2.3", "5", "n", "html", 9, true});
    applyUpdateState(ready, model);
    // A ready notice keeps the notes, their format and the critical flag but not the size, and the
    // model derives `readyVersion` from it.
    EXPECT_EQ(model.notice(), Notice::ready("2.3", "n", "html", true));
    EXPECT_EQ(model.readyVersion(), "2.3");
}

TEST(UpdatesBridge, TheActionsReachTheControllerWhileItExists) {
    ManualExecutor main;
    MemoryDefaults defaults;
    DefaultsUpdateValueStore store(defaults);
    MemoryDefaults hostDefaults;
    testing::RecordingUserDriver windows;
    const auto record = std::make_shared<testing::FakeUpdaterRecord>();
    const std::string key = base64Encoded(std::vector<std::uint8_t>(32, 1));
    // A real framework driver over a fake updater. The feed JSON carries an https feed and the
    // key, and the location is the Applications folder, so manual checks can run.
    auto controller = std::make_shared<UpdateController>(UpdateController::Parts{
        .driver = std::make_unique<UpdateFrameworkDriver>(
            UpdateBundleInfo::fromJSON(
                R"({"updateFeed": "https://u.example/f", "updatePublicKey": ")" + key + "\"}",
                "/home/a/Applications/VarnelZuvuz"),
            hostDefaults, windows, testing::FakeUpdater::factory(record, hostDefaults),
            Diagnostics::discarding()),
        .probes = std::make_shared<testing::FakeProbes>(),
        .defaults = store,
        .keys = testing::updateKeys,
        .main = main,
        .currentVersion = "2.1",
        .currentBuild = "312",
        .location = InstallLocation::applications,
        .isMeasurement = false,
        .clocks = {},
        .diagnostics = Diagnostics::discarding()});
    // The controller is started before the model's actions are bound to it.
    controller->start();
    UpdatesViewModel model;
    bindUpdateActions(model, controller);

    // The frequency and the download switch are applied even while consent stays notAsked.
    model.actions().changeSettings(false, UpdatesViewModel::Frequency::weekly, true);
    // Not asked yet: a "no" to automatic checks keeps the question open.
    EXPECT_EQ(controller->state().settings,
              (UpdateSettings{UpdateConsent::notAsked, UpdateFrequency::weekly, true}));
    model.actions().answerConsent(true);
    // Once consent has been answered, false maps to declined.
    model.actions().changeSettings(false, UpdatesViewModel::Frequency::monthly, true);
    EXPECT_EQ(controller->state().settings,
              (UpdateSettings{UpdateConsent::declined, UpdateFrequency::monthly, true}));
    model.actions().checkNow();
    // `checkNow` reaches the updater as a user check.
    EXPECT_EQ(record->calls.back(), "user check");
    record->session = false;
    model.actions().showUpdate();
    // The record holds three calls at this point.
    EXPECT_EQ(record->calls.size(), 3u);

    // This drops the only strong reference, so the weak pointers held by the actions expire.
    controller.reset();
    model.actions().answerConsent(true);
    model.actions().changeSettings(true, UpdatesViewModel::Frequency::daily, false);
    model.actions().checkNow();
    model.actions().installAndRelaunch();
    model.actions().showUpdate();
    model.actions().remindLater();
    // None of the six actions adds a call after the release.
    EXPECT_EQ(record->calls.size(), 4u);  // "released" with the controller, nothing after
}

}  // namespace updates_bridge_tests
}  // namespace varnel
