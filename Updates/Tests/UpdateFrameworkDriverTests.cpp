/*
 * Tests UpdateFrameworkDriver on its own: starting, reusing and releasing the fake updater,
 * refusing keys that are not 32 bytes, clearing stray feed addresses, the check policy, forwarding
 * the updater's delegate reports, and reading the last check date from host defaults.
 * RecordingEvents stands in for the controller, answering the policy's questions from two fields
 * and logging each report by name, so tests compare ordered call lists. The second half tests
 * QuietErrorsUserDriver, which rewrites no-update results and updater errors before passing them
 * to a RecordingUserDriver, and the display fallbacks of UpdateBundleInfo.
 */
#include "Updates/UpdateFrameworkDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/DefaultsDocument.h"
#include "Foundation/MemoryDefaults.h"
#include "Updates/Tests/Support/UpdateFakes.h"
#include "Updates/UpdateOutcome.h"

namespace varnel {
namespace update_framework_driver_tests {

using testing::FakeUpdater;
using testing::FakeUpdaterRecord;
using testing::RecordingUserDriver;

// Only the decoded length matters to the tests; 32 bytes is the size the driver accepts.
std::string keyOf(std::size_t bytes) { return base64Encoded(std::vector<std::uint8_t>(bytes, 7)); }

const std::string goodKey = keyOf(32);

// feedAndKey is pasted after the build entry, so it must be empty or begin with a comma.
UpdateBundleInfo bundleWith(const std::string& feedAndKey) {
    return UpdateBundleInfo::fromJSON(
        R"({"identifier": "com.ostrand.VarnelZuvuz", "name": "Varnel Zuvuz", "shortVersion": "2.1", "build": "312")" +
            feedAndKey + "}",
        "/home/a/Applications/VarnelZuvuz");
}

UpdateBundleInfo usableBundle(const std::string& key = goodKey) {
    return bundleWith(R"(, "updateFeed": "https://updates.example/feed", "updatePublicKey": ")" + key + "\"");
}

// The controller's side, as far as the driver reads and calls it.
struct RecordingEvents final : UpdaterEvents {
    InstallLocation where = InstallLocation::applications;
    UpdateConsent given = UpdateConsent::accepted;
    std::vector<std::string> calls;

    InstallLocation location() const override { return where; }
    UpdateConsent consent() const override { return given; }
    // Always false, so nothing in these tests looks like an update in progress.
    bool hasUpdateInProgress() const override { return false; }
    void setFoundThisCycle() override { calls.push_back("found this cycle"); }
    void updateFound(const UpdateInfo& update) override { calls.push_back("found " + update.build); }
    void attentionReceived() override { calls.push_back("attention"); }
    void updateReady(const UpdateInfo& update, std::function<void()>) override {
        calls.push_back("ready " + update.build);
    }
    void updateSessionWillFinish() override { calls.push_back("session ends"); }
    void updateCycleDidFinish(const ErrorInfo* error) override {
        calls.push_back(error ? "cycle failed" : "cycle done");
    }
    void recordProblem(const UpdateOutcome&, const ErrorInfo*) override { calls.push_back("problem"); }
    UpdateErrorText explainError(const ErrorInfo&) override {
        calls.push_back("explain");
        // Fixed texts; the driver's tests only check that explaining was asked for.
        return {"Title", "Detail", false};
    }
};

class DriverTest : public ::testing::Test {
protected:
    // The driver is returned as a prvalue, so it is built in place at the caller; every driver
    // shares the fixture's hostDefaults, windows and record.
    UpdateFrameworkDriver make(UpdateBundleInfo bundle = usableBundle()) {
        return UpdateFrameworkDriver(std::move(bundle), hostDefaults, windows,
                                     FakeUpdater::factory(record, hostDefaults), recorder.diagnostics());
    }

    MemoryDefaults hostDefaults;
    RecordingUserDriver windows;
    std::shared_ptr<FakeUpdaterRecord> record = std::make_shared<FakeUpdaterRecord>();
    DiagnosticsRecorder recorder;
};

TEST_F(DriverTest, CanStartNeedsTheFeedAndTheKeyAsStrings) {
    struct Case {
        const char* name;
        std::string entries;
        bool canStart;
    };
    // canStart only checks that feed and key are present and are strings; "abc" passes here, since
    // the key is decoded only when starting.
    const std::vector<Case> cases{
        {"both", R"(, "updateFeed": "https://u.example/feed", "updatePublicKey": "abc")", true},
        {"a numeric key", R"(, "updateFeed": "https://u.example/feed", "updatePublicKey": 42)", false},
        {"no key", R"(, "updateFeed": "https://u.example/feed")", false},
        {"no feed", R"(, "updatePublicKey": "abc")", false},
        {"a feed that is a list", R"(, "updateFeed": ["https://u.example"], "updatePublicKey": "abc")",
         false},
    };
    for (const Case& c : cases) {
        auto driver = make(bundleWith(c.entries));
        EXPECT_EQ(driver.canStart(), c.canStart) << c.name;
    }
    // Text that is not JSON gives a bundle that cannot start.
    EXPECT_FALSE(make(UpdateBundleInfo::fromJSON("not json", "/x")).canStart());
}

TEST_F(DriverTest, AKeyThatIsNotThirtyTwoBytesMakesNoUpdater) {
    // Each of these keys passes canStart but fails startUpdater with updaterErrorDomain before any
    // updater is made: 31 and 33 bytes, text that is not base64, and an empty string.
    for (const std::string& key : {keyOf(31), keyOf(33), std::string("not base64!"), std::string()}) {
        auto driver = make(usableBundle(key));
        EXPECT_TRUE(driver.canStart());
        const auto started = driver.startUpdater();
        ASSERT_FALSE(started) << key;
        EXPECT_EQ(started.error().domain, updaterErrorDomain);
        EXPECT_EQ(driver.updater(), nullptr);
    }
    EXPECT_EQ(record->made, 0);
}

TEST_F(DriverTest, StartsOnceAppliesTheDownloadWishAndReleases) {
    auto driver = make();
    EXPECT_FALSE(driver.wantsAutomaticDownloads());
    // The wish is stored before any updater exists and applied when one is started.
    driver.setWantsAutomaticDownloads(true);  // no updater yet: only the wish
    ASSERT_TRUE(driver.startUpdater());
    FrameworkUpdater* first = driver.updater();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->automaticallyDownloadsUpdates());
    // A second start reuses the updater, so made stays 1.
    ASSERT_TRUE(driver.startUpdater());
    EXPECT_EQ(driver.updater(), first);
    EXPECT_EQ(record->made, 1);
    driver.setWantsAutomaticDownloads(false);
    EXPECT_FALSE(first->automaticallyDownloadsUpdates());
    driver.releaseUpdater();
    EXPECT_EQ(driver.updater(), nullptr);
    EXPECT_EQ(record->alive, 0);
    // A second release is harmless and adds no call.
    driver.releaseUpdater();  // nothing to release
    EXPECT_EQ(record->calls,
              (std::vector<std::string>{"start", "downloads on", "downloads off", "released"}));
}

TEST_F(DriverTest, AFailedStartLeavesNoUpdater) {
    // The fake's start error is returned unchanged, and the failed updater is not kept.
    record->startError = ErrorInfo{.domain = "start",
                                   .code = 9,
                                   .description = {},
                                   .recoverySuggestion = {},
                                   .userInfo = {},
                                   .underlying = {}};
    auto driver = make();
    const auto started = driver.startUpdater();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().domain, "start");
    EXPECT_EQ(driver.updater(), nullptr);
    EXPECT_EQ(record->alive, 0);
}

TEST_F(DriverTest, AStrayFeedAddressIsRemovedAndLoggedAtCreationAndBeforeEachCheck) {
    RecordingEvents events;
    auto driver = make();
    driver.setEvents(&events);
    // A feed address in host defaults is removed at creation, and automatic checks and the system
    // profile are off.
    ASSERT_TRUE(hostDefaults.setObject(updaterFeedURLKey, std::string("http://elsewhere.example/feed")));
    ASSERT_TRUE(driver.startUpdater());
    EXPECT_FALSE(hostDefaults.object(updaterFeedURLKey));
    EXPECT_FALSE(driver.updater()->automaticallyChecksForUpdates());
    EXPECT_FALSE(driver.updater()->sendsSystemProfile());

    ASSERT_TRUE(hostDefaults.setObject(updaterFeedURLKey, std::string("https://stray.example/f?a=1")));
    driver.updater()->setAutomaticallyChecksForUpdates(true);
    driver.updater()->setSendsSystemProfile(true);
    // No refusal, since the events allow a background check, but the address written since is
    // removed again and both switches turned back off before the check; each removal is logged at
    // info with the address.
    EXPECT_FALSE(driver.mayPerformUpdateCheck(UpdateCheckKind::background));
    EXPECT_FALSE(hostDefaults.object(updaterFeedURLKey));
    EXPECT_FALSE(driver.updater()->automaticallyChecksForUpdates());
    EXPECT_FALSE(driver.updater()->sendsSystemProfile());

    std::vector<DiagnosticLine> logged;
    for (const DiagnosticLine& line : recorder.lines())
        if (line.level != DiagnosticLevel::debug) logged.push_back(line);
    EXPECT_EQ(
        logged,
        (std::vector<DiagnosticLine>{
            {DiagnosticLevel::info, "Removed a feed URL from the preferences: http://elsewhere.example/feed"},
            {DiagnosticLevel::info,
             "Removed a feed URL from the preferences: https://stray.example/f?a=1"}}));
}

TEST_F(DriverTest, TheCheckPolicy) {
    struct Case {
        InstallLocation where;
        UpdateConsent consent;
        UpdateCheckKind kind;
        bool allowed;
    };
    using enum UpdateConsent;
    const InstallLocation apps = InstallLocation::applications;
    const InstallLocation other = InstallLocation::elsewhere;
    const UpdateCheckKind background = UpdateCheckKind::background;
    const UpdateCheckKind user = UpdateCheckKind::userInitiated;
    // A background check needs the applications folder and accepted consent; a user check needs
    // only the applications folder; elsewhere and translocated refuse both.
    const std::vector<Case> cases{
        {apps, accepted, background, true},  {apps, notAsked, background, false},
        {apps, declined, background, false}, {apps, notAsked, user, true},
        {apps, declined, user, true},        {other, accepted, background, false},
        {other, accepted, user, false},      {InstallLocation::translocated, accepted, user, false},
    };
    RecordingEvents events;
    auto driver = make();
    driver.setEvents(&events);
    for (const Case& c : cases) {
        events.where = c.where;
        events.given = c.consent;
        const std::optional<ErrorInfo> refusal = driver.mayPerformUpdateCheck(c.kind);
        EXPECT_EQ(!refusal, c.allowed) << toString(c.consent) << " " << static_cast<int>(c.where);
        // Every refusal is the same updatesErrorDomain error, code 1, which maps to the
        // notAttempted outcome.
        if (refusal) {
            EXPECT_EQ(refusal->domain, updatesErrorDomain);
            EXPECT_EQ(refusal->code, 1);
            EXPECT_EQ(refusal->description, "Can’t check for updates right now.");
            EXPECT_EQ(updateProblem(&*refusal), UpdateOutcome::notAttempted());
        }
    }
    // With no events set, the policy does not refuse.
    driver.setEvents(nullptr);
    EXPECT_TRUE(driver.mayPerformUpdateCheck(UpdateCheckKind::userInitiated));
}

TEST_F(DriverTest, TheUpdatersReportsReachTheController) {
    RecordingEvents events;
    auto driver = make();
    const UpdateInfo update{"2.2", "400", std::nullopt, std::nullopt, 10, false};
    // Without a controller every report is dropped, and the installation at quit stands.
    bool installed = false;
    driver.willInstallUpdateOnQuit(update, [&] { installed = true; });
    driver.didFindValidUpdate(update);
    driver.didFinishUpdateCycle(UpdateCheckKind::background, nullptr);
    EXPECT_FALSE(installed);
    EXPECT_TRUE(hostDefaults.dictionaryRepresentation().empty());

    driver.setEvents(&events);
    // didFindValidUpdate reports only that something was found this cycle; the showing reports
    // carry the update itself.
    driver.didFindValidUpdate(update);
    // A scheduled update is handled by the driver only when shown immediately.
    EXPECT_FALSE(driver.shouldHandleShowingScheduledUpdate(update, false));
    EXPECT_TRUE(driver.shouldHandleShowingScheduledUpdate(update, true));
    // Of these three showing reports, only one reaches the events as found 400.
    driver.willHandleShowingUpdate(false, update, {UserUpdateState::Stage::notDownloaded, false});
    driver.willHandleShowingUpdate(true, update, {UserUpdateState::Stage::notDownloaded, false});
    driver.willHandleShowingUpdate(false, update, {UserUpdateState::Stage::notDownloaded, true});
    driver.didReceiveUserAttention(update);
    driver.willInstallUpdateOnQuit(update, [] {});
    const ErrorInfo failure{.domain = "x",
                            .code = 1,
                            .description = {},
                            .recoverySuggestion = {},
                            .userInfo = {},
                            .underlying = {}};
    driver.didFinishUpdateCycle(UpdateCheckKind::background, &failure);
    driver.didFinishUpdateCycle(UpdateCheckKind::userInitiated, nullptr);
    driver.willFinishUpdateSession();
    // The two cycle ends report failure or success from the error pointer, independent of the
    // check kind.
    EXPECT_EQ(events.calls,
              (std::vector<std::string>{"found this cycle", "found 400", "attention", "ready 400",
                                        "cycle failed", "cycle done", "session ends"}));
}

TEST_F(DriverTest, TheLastCheckDateWithAndWithoutAnUpdater) {
    auto driver = make();
    EXPECT_FALSE(driver.lastCheckDate());
    // A value that is not a stored date reads as no date.
    ASSERT_TRUE(hostDefaults.setObject(updaterLastCheckTimeKey, std::string("yesterday")));
    EXPECT_FALSE(driver.lastCheckDate());
    const Date when = Date(std::chrono::seconds(1'765'000'000));
    ASSERT_TRUE(hostDefaults.setObject(updaterLastCheckTimeKey, DefaultsDate::from(when)));
    EXPECT_EQ(driver.lastCheckDate(), when);
    // Starting the updater does not change the date read.
    ASSERT_TRUE(driver.startUpdater());
    EXPECT_EQ(driver.lastCheckDate(), when);
}

// MARK: The application's texts for errors and the no-update result

ErrorInfo noUpdate(std::optional<int> reason, std::optional<std::string> latestVersion = std::nullopt,
                   std::optional<std::string> latestBuild = std::nullopt) {
    // Builds the framework's no-update error; each optional detail is stored as a string in
    // userInfo under its shared key.
    ErrorInfo error{.domain = std::string(updaterErrorDomain),
                    .code = static_cast<std::int64_t>(UpdateOutcome::FrameworkCode::noUpdate),
                    .description = "No newer update is available.",
                    .recoverySuggestion = {},
                    .userInfo = {},
                    .underlying = {}};
    if (reason) error.userInfo[std::string(noUpdateReasonKey)] = std::to_string(*reason);
    if (latestVersion) error.userInfo[std::string(latestVersionKey)] = *latestVersion;
    if (latestBuild) error.userInfo[std::string(latestBuildKey)] = *latestBuild;
    return error;
}

TEST(QuietErrorsUserDriver, TheNoUpdateMessage) {
    struct Case {
        const char* name;
        ErrorInfo error;
        std::string bundleJSON;
        std::optional<std::string> message;  ///< none: passed on unchanged
    };
    const std::string app = R"({"name": "Varnel Zuvuz", "shortVersion": "2.1", "build": "312"})";
    const ErrorInfo other{.domain = "elsewhere",
                          .code = 3,
                          .description = "x",
                          .recoverySuggestion = {},
                          .userInfo = {},
                          .underlying = {}};
    // Reason 2 with a latest item names that version, adding build numbers when the versions are
    // equal; no reason or reason 1 says the running version is the latest; without name or short
    // version the folder name and build are used. Other cases pass through unchanged.
    const std::vector<Case> cases{
        {"newer than the latest, same version", noUpdate(2, "2.1", "310"), app,
         "Varnel Zuvuz 2.1 (310) is the latest version available.\n(You’re currently running version 2.1 "
         "(312).)"},
        {"newer than the latest, other version", noUpdate(2, "2.0", "300"), app,
         "Varnel Zuvuz 2.0 is the latest version available.\n(You’re currently running version 2.1.)"},
        {"undetermined", noUpdate(std::nullopt), app, "Varnel Zuvuz 2.1 is the latest version available."},
        {"running the latest", noUpdate(1, "2.1", "312"), app,
         "Varnel Zuvuz 2.1 is the latest version available."},
        {"no name, no short version", noUpdate(0), R"({"name": "", "build": "312"})",
         "VarnelZuvuz 312 is the latest version available."},
        {"newer without the latest item", noUpdate(2), app, std::nullopt},
        {"an unknown reason", noUpdate(7, "2.1", "310"), app, std::nullopt},
        {"another error", other, app, std::nullopt},
    };
    for (const Case& c : cases) {
        RecordingUserDriver windows;
        QuietErrorsUserDriver driver(
            windows, UpdateBundleInfo::fromJSON(c.bundleJSON, "/home/a/Applications/VarnelZuvuz"));
        int acknowledged = 0;
        driver.showUpdateNotFound(c.error, [&] { ++acknowledged; });
        ASSERT_EQ(windows.shown.size(), 1u) << c.name;
        EXPECT_EQ(windows.shown[0].presentation, "no update") << c.name;
        EXPECT_EQ(acknowledged, 1) << c.name;
        ErrorInfo expected = c.error;
        // Only the recovery suggestion is rewritten; every other field must arrive as given.
        if (c.message) expected.recoverySuggestion = *c.message;
        EXPECT_EQ(windows.shown[0].error, expected) << c.name;
    }
}

TEST(QuietErrorsUserDriver, ErrorsAreShownWithTheProblemsTexts) {
    RecordingUserDriver windows;
    QuietErrorsUserDriver driver(windows, UpdateBundleInfo{});
    const ErrorInfo failure{.domain = "x",
                            .code = 5,
                            .description = {},
                            .recoverySuggestion = {},
                            .userInfo = {},
                            .underlying = {}};
    int acknowledged = 0;
    // Without an explain function the generic texts are shown with the no-update presentation.
    driver.showUpdaterError(failure, [&] { ++acknowledged; });  // nobody explains
    std::optional<UpdateErrorText> texts = UpdateErrorText{"During", "Why", true};
    // The third field of the texts chooses the error presentation; a nullopt answer falls back to
    // the generic texts.
    driver.explain = [&](const ErrorInfo&) { return texts; };
    driver.showUpdaterError(failure, [&] { ++acknowledged; });
    texts = UpdateErrorText{"Checking", "Because", false};
    driver.showUpdaterError(failure, [&] { ++acknowledged; });
    texts.reset();
    driver.showUpdaterError(failure, [&] { ++acknowledged; });

    const auto shown = [](const std::string& title, const std::string& detail) {
        // Every shown error is rebuilt as updatesErrorDomain code 2 from title and detail,
        // dropping the original domain and code.
        return ErrorInfo{.domain = std::string(updatesErrorDomain),
                         .code = 2,
                         .description = title,
                         .recoverySuggestion = detail,
                         .userInfo = {},
                         .underlying = {}};
    };
    ASSERT_EQ(windows.shown.size(), 4u);
    EXPECT_EQ(acknowledged, 4);
    const std::vector<std::pair<std::string, ErrorInfo>> expected{
        {"no update", shown("Couldn’t check for updates", "An unexpected error occurred.")},
        {"error", shown("During", "Why")},
        {"no update", shown("Checking", "Because")},
        {"no update", shown("Couldn’t check for updates", "An unexpected error occurred.")},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(windows.shown[i].presentation, expected[i].first) << i;
        EXPECT_EQ(windows.shown[i].error, expected[i].second) << i;
    }
}

TEST(UpdateBundleInfo, TheDisplayNameFallsBackToTheFolder) {
    // The folder's last path component is used, with a ".app" suffix and a trailing slash removed.
    EXPECT_EQ(UpdateBundleInfo::fromJSON("{}", "/home/a/Applications/Varnel.app").displayName(), "Varnel");
    EXPECT_EQ(UpdateBundleInfo::fromJSON("{}", "/home/a/Applications/VarnelZuvuz/").displayName(),
              "VarnelZuvuz");
    // The display version falls back to the build, and to an empty string when neither is present.
    EXPECT_EQ(UpdateBundleInfo::fromJSON(R"({"build": "7"})", "/b").displayVersion(), "7");
    EXPECT_EQ(UpdateBundleInfo::fromJSON("{}", "/b").displayVersion(), "");
}

}  // namespace update_framework_driver_tests
}  // namespace varnel
