// The update controller with its driver over the real updater, against the loopback HTTPS peer:
// the schedule's clock is virtual, the transfers and the install are real.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/MemoryDefaults.h"
#include "Foundation/RunLoop.h"
#include "Foundation/StandardDefaults.h"
#include "Foundation/Tests/Support/MountNamespace.h"
#include "Foundation/UpdateProblemTexts.h"
#include "Updates/Tests/Support/UpdateFakes.h"
#include "Updates/UpdateController.h"
#include "Updates/UpdateFrameworkDriver.h"
#include "Updates/UpdateValueStore.h"
#include "Updates/Updater/BundleInstaller.h"
#include "Updates/Updater/Tests/Support/UpdatePeer.h"
#include "Updates/Updater/Updater.h"

namespace varnel {
namespace update_controller_peer_tests {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::FakeProbes;
using testing::RecordingUserDriver;
using testing::updateKeys;
using testing::UpdatePeer;

constexpr const char* identifier = "com.ostrand.VarnelZuvuz";

// Reads the installed build from Info.json; "?" when the parsed object has no "build" key.
std::string buildOf(const std::filesystem::path& bundle) {
    std::ifstream file(bundle / "Info.json");
    return Json::parse(file, nullptr, false).value("build", "?");
}

// Each test gets its own peer. The bundle lives under the peer's folder at
// home/Applications/VarnelZuvuz with build 100, so removing the peer also removes the bundle and
// cache.
class UpdateControllerPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // UpdatePeer leaves port 0 when a tool is missing or the script did not report "ready".
        if (!peer.isRunning()) GTEST_SKIP() << "python3 or openssl is missing";
        allowInstallingAsRootForTests();
        root = peer.folder() / "home";
        bundle = root / "Applications" / "VarnelZuvuz";
        std::filesystem::create_directories(bundle);
        std::filesystem::create_directories(root / "cache");
        // The installed bundle starts at build 100, the one an update to 200 must replace.
        std::ofstream(bundle / "Info.json") << Json{{"identifier", identifier}, {"build", "100"}}.dump();
        // Gives up rather than hanging when a cycle never ends.
        (void)loop.scheduleAt(loop.now() + 60s, Duration(0), [this](bool cancelled) {
            if (!cancelled) loop.stop();
        });
    }

    // A signed archive of build 200 as /files/new.tgz, offered by the feed /files/<name>; with
    // `sequence`, the feed carries it and a publication an hour ago.
    void publishUpdate(const std::string& name = "feed", std::optional<std::int64_t> sequence = {}) const {
        // The archive spec that update_peer.py turns into /files/new.tgz: Info.json naming build
        // 200, and an executable with mode 755.
        const Json entries = Json::array(
            {{{"name", "Info.json"}, {"data", Json{{"identifier", identifier}, {"build", "200"}}.dump()}},
             {{"name", "VarnelZuvuz"}, {"from", "/usr/bin/true"}, {"mode", "755"}}});
        // The archive size the peer reports, which the feed item states as its length.
        const std::int64_t length = peer.archive("new.tgz", entries);
        const Json item{{"version", "200"},  {"displayVersion", "2.0"},
                        {"notes", "New"},    {"notesFormat", "plain-text"},
                        {"critical", false}, {"url", peer.url("/files/new.tgz")},
                        {"length", length},  {"signature", peer.sign(peer.folder() / "www" / "new.tgz")}};
        Json feed{{"identifier", identifier}, {"items", Json::array({item})}};
        // With a sequence, the feed also carries `published`, one hour before the real now, since
        // the updater checks against the wall clock.
        if (sequence) {
            feed["sequence"] = *sequence;
            feed["published"] = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch() - 1h)
                                    .count();
        }
        // publishFeed base64-encodes this JSON as the payload and signs it with the peer's key,
        // the key `make` gives the updater.
        peer.publishFeed(name, feed.dump());
    }

    // The controller over the real updater; `settings` (the updater's and the driver's store) is
    // `hostDefaults` unless given.
    std::unique_ptr<UpdateController> make(const std::string& feedPath, Defaults* settings = nullptr) {
        // The factory captures this reference, so the Defaults must outlive the controller.
        // hostDefaults is a fixture member, and the read-only test's local settings stay alive
        // until its lambda returns.
        Defaults& updaterDefaults = settings != nullptr ? *settings : hostDefaults;
        UpdateBundleInfo info;
        info.folder = bundle;
        info.identifier = identifier;
        info.name = "Varnel Zuvuz";
        info.shortVersion = "1.0";
        info.build = "100";
        info.updateFeed = peer.url(feedPath);
        info.updatePublicKey = peer.publicKey();
        // The driver calls this to get an updater. The last test shows it holds none once a cycle
        // ends, so the factory must build a fresh one each time.
        auto factory = [this, info, &updaterDefaults](
                           UpdaterDelegate& delegate,
                           UpdaterUserDriver& userDriver) -> std::unique_ptr<FrameworkUpdater> {
            UpdaterHost host;
            host.bundle = info.folder;
            host.identifier = identifier;
            host.version = "1.0";
            host.build = "100";
            // The optional feed URL and key were both set on `info` above, so these dereferences
            // are filled.
            host.feedURL = *info.updateFeed;
            host.publicKey = *info.updatePublicKey;
            host.language = "en";
            host.arguments = {(bundle / "VarnelZuvuz").string(), "--after-update"};
            // Records "quit" and runs `then` at once, so installAndRelaunch finishes before it
            // returns and tests can check the bundle on the next line.
            host.quitThen = [this](std::function<void()> then) {
                events.push_back("quit");
                then();
            };
            // Records the executable and only the last argument, which the tests expect to be
            // "--after-update".
            host.relaunch = [this](const std::filesystem::path& executable,
                                   const std::vector<std::string>& arguments) {
                events.push_back("relaunch " + executable.string() + " " + arguments.back());
                return std::string();
            };
            return std::make_unique<Updater>(std::move(host), loop, updaterDefaults, delegate, userDriver,
                                             root / "cache", peer.caFile());
        };
        auto driver = std::make_unique<UpdateFrameworkDriver>(info, updaterDefaults, windows,
                                                              std::move(factory), Diagnostics::discarding());
        // The controller's clocks read the fixture's `now` and `continuousNow`, which only the
        // tests advance. The updater's transfers run on the real loop.
        auto controller = std::make_unique<UpdateController>(UpdateController::Parts{
            .driver = std::move(driver),
            .probes = probes,
            .defaults = store,
            .keys = updateKeys,
            .main = loop,
            .currentVersion = "1.0",
            .currentBuild = "100",
            .location = InstallLocation::applications,
            .isMeasurement = false,
            .clocks = {.now = [this] { return now; }, .continuousNow = [this] { return continuousNow; }},
            .diagnostics = Diagnostics::discarding()});
        // Every finished check stops the loop, so each loop.run() in the tests ends with a check.
        controller->onCheckFinished = [this](const ErrorInfo*) { loop.stop(); };
        return controller;
    }

    // Starts with consent and automatic downloads, lets the settle delay pass and runs the due
    // check to its end.
    std::unique_ptr<UpdateController> runDueCheck(const std::string& feedPath) {
        // Saved before `make`, so start() finds consent given, daily checks and automatic
        // downloads on.
        UpdateStateStore(store, updateKeys).save({UpdateConsent::accepted, UpdateFrequency::daily, true});
        auto controller = make(feedPath);
        controller->start();
        now += 600s;
        continuousNow += 600s;
        // The check is due exactly when the settle delay ends. Worked: continuousNow goes from
        // 5000 s to 5600 s, and the deadline must be 5600 s.
        EXPECT_EQ(controller->externalDeadline()->instant, continuousNow);
        controller->runDueWork();
        // Runs until onCheckFinished stops the loop, or until the 60 s guard does.
        loop.run();
        return controller;
    }

    // Declared first, so it is destroyed last. Its folder, which holds root, the bundle and the
    // cache, outlasts everything that uses it.
    UpdatePeer peer;
    std::filesystem::path root;
    std::filesystem::path bundle;
    RunLoop loop;
    MemoryDefaults defaults;
    // The controller's state goes through this store into `defaults`. The updater and driver use
    // hostDefaults instead.
    DefaultsUpdateValueStore store{defaults};
    MemoryDefaults hostDefaults;
    RecordingUserDriver windows;
    std::shared_ptr<FakeProbes> probes = std::make_shared<FakeProbes>();
    // The wall clock starts at the real date: the updater stamps its checks with it.
    Date now = std::chrono::system_clock::now();
    // An arbitrary starting point for the continuous clock, independent of the wall clock.
    ContinuousInstant continuousNow = ContinuousInstant(5000s);
    std::vector<std::string> events;
};

TEST_F(UpdateControllerPeer, ADueCheckDownloadsTheUpdateAndInstallsItOnRequest) {
    publishUpdate();
    auto controller = runDueCheck("/files/feed");
    const UpdateState& state = controller->state();
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->kind, UpdateNotice::Kind::ready);
    EXPECT_EQ(state.notice->info->build, "200");
    EXPECT_EQ(state.notice->info->version, "2.0");
    EXPECT_TRUE(state.showsBarDot);
    EXPECT_EQ(state.lastProblem, std::nullopt);
    EXPECT_TRUE(state.lastCheck);
    EXPECT_FALSE(controller->externalDeadline());  // a waiting install plans no check
    // A background check that finds an update shows no window.
    EXPECT_TRUE(windows.shown.empty());

    EXPECT_EQ(buildOf(bundle), "100");
    // The install runs synchronously: the build is 200 by the next line, and events show quit,
    // then relaunch with "--after-update".
    controller->installAndRelaunch();
    EXPECT_EQ(buildOf(bundle), "200");
    EXPECT_EQ(events, (std::vector<std::string>{
                          "quit", "relaunch " + (bundle / "VarnelZuvuz").string() + " --after-update"}));
}

TEST_F(UpdateControllerPeer, AFailedInstallRelaunchesTheRunningBuildWhichTellsOfItOnce) {
    publishUpdate();
    auto controller = runDueCheck("/files/feed");
    ASSERT_TRUE(controller->state().notice);
    // The install is made to fail at its exchanged step, and the hook is reset right after so
    // later installs run normally.
    failInstallStepForTests(BundleInstaller::Step::exchanged);
    controller->installAndRelaunch();
    failInstallStepForTests(std::nullopt);
    EXPECT_EQ(buildOf(bundle), "100");
    EXPECT_EQ(events, (std::vector<std::string>{
                          "quit", "relaunch " + (bundle / "VarnelZuvuz").string() + " --after-update"}));
    // Dropping the controller before `make` runs again mimics the quit; the relaunched run reads
    // the failure from the same stores.
    controller.reset();

    // The relaunched run: no notice, the failure as its last problem, during an update.
    auto relaunched = make("/files/feed");
    relaunched->start();
    EXPECT_EQ(relaunched->state().notice, std::nullopt);
    EXPECT_EQ(relaunched->state().lastProblem, UpdateProblem::failed);
    EXPECT_TRUE(relaunched->state().lastProblemDuringUpdate);
    EXPECT_FALSE(relaunched->state().lastProblemCause.empty()) << "what stood in the way is told";
    EXPECT_EQ(title(UpdateProblem::failed, true), "Couldn’t install the update");
    relaunched.reset();
    // Told once: the run after it starts clean.
    auto next = make("/files/feed");
    next->start();
    EXPECT_EQ(next->state().lastProblem, std::nullopt);
    EXPECT_TRUE(next->state().lastProblemCause.empty());
}

// The settings folder is a read-only mount: a signed feed is refused, since its sequence could not
// be kept, and what the user reads says so, with the settings file, the errno and what to do.
TEST_F(UpdateControllerPeer, AReadOnlySettingsFolderIsToldWithTheFileTheErrnoAndWhatToDo) {
    // A feed with sequence 7. Accepting it means saving the sequence, which the read-only settings
    // prevent.
    publishUpdate("stamped", 7);
    const std::filesystem::path folder = root / "settings" / identifier;
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "defaults.json").string();
    std::string why;
    const std::optional<std::string> answer = inMountNamespace(
        [&]() -> std::string {
            // Binds the folder onto itself and remounts it read-only. Only this mount namespace
            // sees the change, so cleanup outside still works.
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return "skip: cannot bind the folder read-only";
            // Settings live in defaults.json inside the read-only folder, so saving them fails
            // with EROFS.
            StandardDefaults settings(file);
            std::string faults;
            // Misses are gathered as text into the returned string, which must come back empty.
            const auto expect = [&](bool holds, const std::string& what) {
                if (!holds) faults += what + "\n";
            };
            // Consent goes to the in-memory store, not to the read-only settings, so the check
            // still runs.
            UpdateStateStore(store, updateKeys).save({UpdateConsent::accepted, UpdateFrequency::daily, true});
            auto controller = make("/files/stamped", &settings);
            controller->start();
            now += 600s;
            continuousNow += 600s;
            controller->runDueWork();
            loop.run();
            // The Updates section's line: the state's problem and cause, as the application shows them.
            const UpdateState& state = controller->state();
            expect(
                state.lastProblem == UpdateProblem::settingsNotSaved,
                "the problem is " + std::string(state.lastProblem ? toString(*state.lastProblem) : "none"));
            // The cause must name both the settings file and the errno with its text.
            expect(state.lastProblemCause.find(file) != std::string::npos &&
                       state.lastProblemCause.find("EROFS (Read-only file system)") != std::string::npos,
                   "the cause: " + state.lastProblemCause);
            // Built the way the Updates section shows it: the title, a period, then the detail
            // made from the cause.
            const std::string line = title(UpdateProblem::settingsNotSaved, false) + ". " +
                                     settingsNotSavedDetail(state.lastProblemCause);
            expect(line.starts_with("No update will be installed. Varnel can\u2019t save its settings (") &&
                       line.find("Make sure the settings folder can be written") != std::string::npos,
                   "the line: " + line);
            expect(!controller->state().notice && windows.shown.empty(),
                   "a background check showed something");
            // A check the user asks for shows the same words in its window.
            controller->checkNow();
            loop.run();
            expect(windows.shown.size() == 1 &&
                       windows.shown[0].error.description == "No update will be installed" &&
                       windows.shown[0].error.recoverySuggestion ==
                           settingsNotSavedDetail(state.lastProblemCause),
                   "the window: " + (windows.shown.empty()
                                         ? std::string("none")
                                         : windows.shown.back().error.description + " / " +
                                               windows.shown.back().error.recoverySuggestion.value_or("")));
            // No update was installed: the bundle is still build 100.
            expect(buildOf(bundle) == "100", "an update was installed");
            return faults;
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    EXPECT_EQ(*answer, "");
}

TEST_F(UpdateControllerPeer, AServerErrorIsRecordedAndTheNextCheckIsADayLater) {
    // The peer's /status/503 path gives the updater a server error instead of a feed.
    auto controller = runDueCheck("/status/503");
    EXPECT_EQ(controller->state().lastProblem, UpdateProblem::serverNotResponding);
    EXPECT_FALSE(controller->state().lastProblemDuringUpdate);
    EXPECT_EQ(controller->state().notice, std::nullopt);
    EXPECT_TRUE(windows.shown.empty());  // a background check shows no error
    const auto deadline = controller->externalDeadline();
    ASSERT_TRUE(deadline);
    // A day after the check, which happened (on the real clock) just before the virtual now.
    EXPECT_GE(deadline->instant - continuousNow, 86'400s - 600s - 60s);
    EXPECT_LE(deadline->instant - continuousNow, 86'400s);
    // The updater goes once the cycle is over.
    loop.post([this] { loop.stop(); });
    loop.run();
    EXPECT_EQ(controller->driver().updater(), nullptr);
}

}  // namespace update_controller_peer_tests
}  // namespace varnel
