/*
 * Tests how ApplicationUpdates decides whether to run an update controller, what it stores in
 * defaults, how it wires the updates view model, and how it repairs the login item after an
 * update. The fixture builds an AppBundle and copies its fields into an UpdateBundleInfo with a
 * fixed build of "200". Both go into an Environment that shares the fixture's executor, in-memory
 * defaults, view models and diagnostics recorder. Each test calls `start` with two callbacks;
 * these count dot requests and schedule requests, so tests can check which of them a change
 * triggers.
 */
#include "App/Updates/ApplicationUpdates.h"

#include <gtest/gtest.h>

#include "App/Updates/UpdateKeys.h"
#include "Foundation/DefaultsDocument.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Platform/Desktop/LoginItemService.h"
#include "Platform/Linux/Desktop/SystemProbes.h"

namespace varnel {
namespace application_updates_tests {

// A login item whose status the test sets; registering makes it enabled.
struct FakeLoginItem final : LoginItemService {
    // The status the fake reports. It starts as notRegistered and becomes enabled on registration;
    // a test can set notFound to model an item that has vanished.
    LoginItemStatus current = LoginItemStatus::notRegistered;
    // Counts `registerItem` calls, so a test can tell whether the repair registered the item
    // again.
    int registrations = 0;
    LoginItemStatus status() const override { return current; }
    bool registerItem() override {
        ++registrations;
        current = LoginItemStatus::enabled;
        return true;
    }
    bool unregisterItem() override { return true; }
    void openSystemSettingsLoginItems() override {}
};

class ApplicationUpdatesTest : public ::testing::Test {
protected:
    // A record whose short version is "2.1". With `withFeed` false, the feed and the key stay
    // empty, which is how the "no feed" case gets no controller.
    AppBundle bundle(bool withFeed = true) const {
        AppBundle record;
        record.identifier = "com.ostrand.VarnelZuvuz";
        record.shortVersion = "2.1";
        if (withFeed) {
            // An https feed. The last test shows that the same feed over http makes `wanted`
            // false.
            record.updateFeed = "https://updates.example/feed";
            record.updatePublicKey = key;
        }
        return record;
    }

    // The default folder lies in the Applications folder under the "/home/a" home. A folder
    // elsewhere, such as "/opt/VarnelZuvuz", leads to notInstallable.
    std::unique_ptr<ApplicationUpdates> make(AppBundle record, bool measurement = false, bool root = false,
                                             std::string folder = "/home/a/Applications/VarnelZuvuz") {
        UpdateBundleInfo info;
        info.folder = folder;
        info.identifier = record.identifier;
        info.shortVersion = record.shortVersion;
        info.build = "200";
        info.updateFeed = record.updateFeed;
        info.updatePublicKey = record.updatePublicKey;
        return std::make_unique<ApplicationUpdates>(
            ApplicationUpdates::Environment{.bundle = std::move(record),
                                            .bundleFolder = folder,
                                            .info = info,
                                            .main = main,
                                            .defaults = &defaults,
                                            .model = model,
                                            .preferences = preferences,
                                            .isMeasurement = measurement,
                                            .runsAsRoot = root,
                                            .home = "/home/a",
                                            .arguments = {"VarnelZuvuz"},
                                            .caFile = std::nullopt,
                                            .diagnostics = recorder.diagnostics(),
                                            .probes = std::make_shared<SystemProbes>()});
    }

    // A 32-byte key in base64, shared by every bundle built with a feed.
    const std::string key = base64Encoded(std::vector<std::uint8_t>(32, 1));
    ManualExecutor main;
    MemoryDefaults defaults;
    UpdatesViewModel model;
    PreferencesViewModel preferences;
    DiagnosticsRecorder recorder;
    // Incremented by the first `start` callback.
    int dots = 0;
    // Incremented by the second `start` callback each time a check is planned.
    int schedules = 0;
};

TEST_F(ApplicationUpdatesTest, NoControllerWithoutAFeedOrAsRoot) {
    struct Case {
        const char* name;
        bool feed;
        bool root;
    };
    // Both cases end without a controller: a bundle with no feed, and a bundle with a feed that
    // runs as root.
    for (const Case& c : {Case{"no feed", false, false}, Case{"root", true, true}}) {
        auto updates = make(bundle(c.feed), false, c.root);
        EXPECT_EQ(updates->controller(), nullptr) << c.name;
        // Every entry point is called without a controller; none may schedule, store or fail.
        updates->start([&] { ++dots; }, [&] { ++schedules; });
        updates->setConditions(SamplingConditions{});
        updates->systemDidWake();
        updates->popoverDidOpen();
        updates->runDueWork();
        updates->installAtQuit();
        updates->recordLoginItemState(true);
        EXPECT_EQ(updates->externalDeadline(), std::nullopt);
        EXPECT_EQ(model.manualCheck(), UpdatesViewModel::ManualCheck::unavailable) << c.name;
        // The settings' version row names the running version all the same.
        EXPECT_EQ(model.currentVersion(), "2.1") << c.name;
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty()) << c.name;
    }
    // Only the root case records a diagnostic; the bundle without a feed is turned off silently.
    EXPECT_EQ(recorder.messages(), std::vector<std::string>{"updates are off: the application runs as root"});
    // `wanted` rejects root even when a feed is present, and it also rejects a feed that is not
    // https.
    EXPECT_FALSE(ApplicationUpdates::wanted(bundle(), true));
    EXPECT_TRUE(ApplicationUpdates::wanted(bundle(), false));
    AppBundle plain = bundle();
    plain.updateFeed = "http://updates.example/feed";
    EXPECT_FALSE(ApplicationUpdates::wanted(plain, false));
}

TEST_F(ApplicationUpdatesTest, AMeasurementRunsControllerStoresNothing) {
    // The second argument makes this a measurement run.
    auto updates = make(bundle(), true);
    ASSERT_NE(updates->controller(), nullptr);
    updates->start([&] { ++dots; }, [&] { ++schedules; });
    updates->recordLoginItemState(true);
    EXPECT_EQ(model.manualCheck(), UpdatesViewModel::ManualCheck::available);
    EXPECT_FALSE(model.asksConsent());
    EXPECT_EQ(updates->externalDeadline(), std::nullopt);
    // A measurement run writes no launch count, no settings and no login item state.
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
}

TEST_F(ApplicationUpdatesTest, StartCopiesTheStateAndBindsTheActions) {
    auto updates = make(bundle());
    updates->start([&] { ++dots; }, [&] { ++schedules; });
    EXPECT_EQ(model.currentVersion(), "2.1");
    EXPECT_EQ(model.manualCheck(), UpdatesViewModel::ManualCheck::available);
    DefaultsUpdateValueStore values(defaults);
    // `start` counted this launch in the stored state, so the count is 1.
    EXPECT_EQ(UpdateStateStore(values, updateStateKeys).launchCount(), 1);
    // Accepting consent turns automatic checks on and plans a check through the schedule callback;
    // the external deadline then exists.
    model.actions().answerConsent(true);
    EXPECT_TRUE(model.checksAutomatically());
    EXPECT_EQ(schedules, 1);  // a check is planned now
    ASSERT_TRUE(updates->externalDeadline());
    // Turning automatic checks off and moving to weekly plans again, so the schedule count reaches
    // 2.
    model.actions().changeSettings(false, UpdatesViewModel::Frequency::weekly, true);
    EXPECT_FALSE(model.checksAutomatically());
    EXPECT_EQ(model.frequency(), UpdatesViewModel::Frequency::weekly);
    EXPECT_EQ(schedules, 2);
    // Neither consent nor a settings change asked for the bar dot.
    EXPECT_EQ(dots, 0);

    // Outside an Applications folder nothing can be installed.
    auto elsewhere = make(bundle(), false, false, "/opt/VarnelZuvuz");
    // Empty callbacks are accepted by `start`.
    elsewhere->start({}, {});
    EXPECT_EQ(elsewhere->controller()->state().manualCheck, ManualCheck::notInstallable);
}

TEST_F(ApplicationUpdatesTest, TheLoginItemAfterAnUpdate) {
    DefaultsUpdateValueStore values(defaults);
    UpdateStateStore store(values, updateStateKeys);
    // The stored build "100" differs from the bundle's "200", so this launch counts as one after
    // an update. Because the item was recorded as enabled, the repair registers it again.
    store.recordLaunchedBuild("100");
    store.setLoginItemWasEnabled(true);
    auto updates = make(bundle());
    updates->start({}, {});
    FakeLoginItem item;
    updates->repairLoginItemAfterUpdate(item);
    // One registration. The fake now reports enabled, so the preferences show launch at login and
    // the stored flag stays true.
    EXPECT_EQ(item.registrations, 1);
    EXPECT_TRUE(preferences.launchAtLogin());
    EXPECT_TRUE(store.loginItemWasEnabled());

    // The item gone for good: the note asks the user.
    store.recordLaunchedBuild("100");
    auto second = make(bundle());
    second->start({}, {});
    // With the item notFound, the repair does not register it; the count stays 1 and the
    // preferences ask the user to re-enable it instead.
    item.current = LoginItemStatus::notFound;
    second->repairLoginItemAfterUpdate(item);
    EXPECT_EQ(item.registrations, 1);
    EXPECT_TRUE(preferences.launchAtLoginNeedsReenabling());

    // Recording the state as off clears the stored flag.
    second->recordLoginItemState(false);
    EXPECT_FALSE(store.loginItemWasEnabled());
}

}  // namespace application_updates_tests
}  // namespace varnel
