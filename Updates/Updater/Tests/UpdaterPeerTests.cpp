// The updater against a loopback HTTPS peer: each way a check can end, as the user would be told.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/MemoryDefaults.h"
#include "Foundation/RunLoop.h"
#include "Updates/UpdateOutcome.h"
#include "Updates/Updater/BundleInstaller.h"
#include "Updates/Updater/Tests/Support/UpdatePeer.h"
#include "Updates/Updater/Updater.h"
#include "Updates/Updater/UpdaterError.h"

namespace varnel {
namespace updater_peer_tests {

using testing::UpdatePeer;
using Json = nlohmann::json;

// Used in the bundle's Info.json, in the host and in every feed. A feed naming anything else is
// refused as belonging to another application.
constexpr const char* identifier = "com.ostrand.VarnelZuvuz";

// Records what the updater tells the application and stops the loop at the end of each session.
struct Recorder : UpdaterDelegate, UpdaterUserDriver {
    RunLoop& loop;
    // Returned from mayPerformUpdateCheck. Left empty, checks are allowed; a value refuses the
    // check.
    std::optional<ErrorInfo> refusal;
    std::vector<std::string> calls;
    // Copied out of the pointer passed to didFinishUpdateCycle so it can be read once that call
    // has returned.
    std::optional<ErrorInfo> cycleError;
    bool cycleFinished = false;
    // Kept from willInstallUpdateOnQuit so a test can install at once instead of waiting for quit.
    std::function<void()> installNow;
    // The reply given to every shown update. With dismiss, nothing is installed after a user
    // check.
    UpdateChoice choice = UpdateChoice::dismiss;
    // When set, the cancel callback is called from inside showUserInitiatedUpdateCheck, before the
    // check can answer.
    bool cancelsChecks = false;
    // One (received, expected) pair for each progress report, kept in order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;

    explicit Recorder(RunLoop& runLoop) : loop(runLoop) {}

    std::optional<ErrorInfo> mayPerformUpdateCheck(UpdateCheckKind) override {
        calls.push_back("may check");
        return refusal;
    }
    void didFindValidUpdate(const UpdateInfo& update) override { calls.push_back("found " + update.build); }
    void willInstallUpdateOnQuit(const UpdateInfo& update, std::function<void()> install) override {
        calls.push_back("install on quit " + update.build);
        installNow = std::move(install);
    }
    void didFinishUpdateCycle(UpdateCheckKind, const ErrorInfo* error) override {
        calls.push_back("cycle finished");
        cycleFinished = true;
        cycleError = error != nullptr ? std::optional<ErrorInfo>(*error) : std::nullopt;
        // Stopping the loop here makes each loop.run in the tests return once one cycle has
        // finished.
        loop.stop();
    }
    bool shouldHandleShowingScheduledUpdate(const UpdateInfo&, bool immediateFocus) override {
        // A scheduled update is handled only when it comes with immediate focus. hasImmediateFocus
        // below is always false.
        return immediateFocus;
    }
    void willHandleShowingUpdate(bool handle, const UpdateInfo& update, const UserUpdateState&) override {
        calls.push_back(std::string(handle ? "will show " : "will not show ") + update.build);
    }
    void didReceiveUserAttention(const UpdateInfo&) override { calls.push_back("attention"); }
    void willFinishUpdateSession() override { calls.push_back("session finished"); }

    bool hasImmediateFocus() const override { return false; }
    void showUserInitiatedUpdateCheck(std::function<void()> cancel) override {
        calls.push_back("checking");
        if (cancelsChecks) cancel();
    }
    void dismissUserInitiatedUpdateCheck() override { calls.push_back("checking ends"); }
    void showDownloadProgress(std::uint64_t received, std::uint64_t expected) override {
        progress.emplace_back(received, expected);
    }
    void dismissDownloadProgress() override { calls.push_back("download ends"); }
    void showUpdateFound(const UpdateInfo& update, const UserUpdateState&,
                         std::function<void(UpdateChoice)> reply) override {
        calls.push_back("shown " + update.build);
        // The reply comes before this call returns, so the session goes on without waiting on the
        // loop.
        reply(choice);
    }
    void showUpdaterError(const ErrorInfo&, std::function<void()> acknowledgement) override {
        calls.push_back("shown error");
        // Acknowledged at once so the session can finish without a user.
        acknowledgement();
    }
    void showUpdateNotFound(const ErrorInfo&, std::function<void()> acknowledgement) override {
        calls.push_back("shown no update");
        acknowledgement();
    }
};

class UpdaterPeer : public ::testing::Test {
protected:
    // Skips when the loopback peer could not start. Otherwise it makes, under the peer's folder, a
    // bundle recording build 100 with the test identifier, plus an empty cache folder.
    void SetUp() override {
        if (!peer.isRunning()) GTEST_SKIP() << "python3 or openssl is missing";
        allowInstallingAsRootForTests();
        root = peer.folder() / "home";
        bundle = root / "Applications" / "VarnelZuvuz";
        std::filesystem::create_directories(bundle);
        std::filesystem::create_directories(root / "cache");
        std::ofstream(bundle / "Info.json") << Json{{"identifier", identifier}, {"build", "100"}}.dump();
    }

    // A feed given as a full https address is used as is, otherwise it is a path on the peer.
    // Version "1.0" and language "fr" are what the request test later finds in the headers.
    UpdaterHost host(const std::string& feedPath, int port = 0) const {
        UpdaterHost host;
        host.bundle = bundle;
        host.identifier = identifier;
        host.version = "1.0";
        host.build = "100";
        host.feedURL = feedPath.starts_with("https://") ? feedPath : peer.url(feedPath, port);
        host.publicKey = peer.publicKey();
        host.language = "fr";
        return host;
    }

    // A valid update archive of `build` served as /files/<name>; its feed item.
    Json archiveItem(const std::string& name, const std::string& build, Json entries = nullptr) const {
        // The default archive holds an Info.json naming the build, an executable copied from
        // /usr/bin/true with mode 755, a folder, and a file inside that folder.
        if (entries.is_null())
            entries = Json::array(
                {{{"name", "Info.json"}, {"data", Json{{"identifier", identifier}, {"build", build}}.dump()}},
                 {{"name", "VarnelZuvuz"}, {"from", "/usr/bin/true"}, {"mode", "755"}},
                 {{"name", "Resources"}, {"type", "folder"}},
                 {{"name", "Resources/notes.txt"}, {"data", "new resources"}}});
        // The item's length is the archive's size as written, and its signature covers the file
        // the peer serves, so the item matches its download exactly.
        const std::int64_t length = peer.archive(name, entries);
        return {{"version", build},      {"displayVersion", "2." + build},
                {"notes", "<p>New</p>"}, {"notesFormat", "html"},
                {"critical", false},     {"url", peer.url("/files/" + name)},
                {"length", length},      {"signature", peer.sign(peer.folder() / "www" / name)}};
    }

    void publish(const std::vector<Json>& items, const std::string& name = "feed") const {
        peer.publishFeed(name, Json{{"identifier", identifier}, {"items", items}}.dump());
    }

    // A feed stamped with `sequence`, signed `age` before now.
    void publishStamped(const std::vector<Json>& items, std::int64_t sequence, std::chrono::seconds age,
                        const std::string& name = "feed") const {
        // The stamp is now minus age in whole seconds, so hours(24 * 31) gives a feed 31 days old.
        const auto published = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch()) -
                               age;
        peer.publishFeed(name, Json{{"identifier", identifier},
                                    {"items", items},
                                    {"sequence", sequence},
                                    {"published", published.count()}}
                                   .dump());
    }

    struct Result {
        UpdateOutcome outcome;
        std::optional<ErrorInfo> error;
        std::vector<std::string> calls;
        std::optional<std::filesystem::path> staged;
    };

    // One background check with automatic downloads, run to its end; `then` runs with the updater
    // and the recorder before they go.
    Result check(UpdaterHost host, UpdateCheckKind kind = UpdateCheckKind::background,
                 const std::function<void(Updater&, Recorder&)>& then = {}) {
        // Each call makes its own loop, recorder and updater, but passes the fixture's defaults.
        // The last check date, the newest sequence and any failed-install record therefore carry
        // from one call to the next.
        RunLoop loop;
        Recorder recorder(loop);
        recorder.choice = choice;
        Updater updater(std::move(host), loop, defaults, recorder, recorder, root / "cache", peer.caFile());
        EXPECT_TRUE(updater.start().has_value());
        updater.setAutomaticallyDownloadsUpdates(true);
        if (kind == UpdateCheckKind::background)
            updater.checkForUpdatesInBackground();
        else
            updater.checkForUpdates();
        // Returns when didFinishUpdateCycle stops the loop.
        loop.run();
        // Runs while the updater still exists, so the staged update can be installed or installNow
        // called.
        if (then) then(updater, recorder);
        EXPECT_TRUE(recorder.cycleFinished);
        EXPECT_FALSE(updater.sessionInProgress());
        const ErrorInfo* error = recorder.cycleError ? &*recorder.cycleError : nullptr;
        return {updateProblem(error), recorder.cycleError, recorder.calls, updater.stagedUpdate()};
    }

    // The files and folders beside the bundle, but the bundle.
    std::vector<std::string> besideBundle() const {
        // Staging folders and other leftovers land beside the bundle, so an empty list means none
        // were left.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(bundle.parent_path()))
            if (entry.path() != bundle) names.push_back(entry.path().filename().string());
        return names;
    }

    UpdatePeer peer;
    /// The user's answer to a shown update.
    UpdateChoice choice = UpdateChoice::dismiss;
    std::filesystem::path root;
    std::filesystem::path bundle;
    MemoryDefaults defaults;
};

TEST_F(UpdaterPeer, ANewerSignedUpdateIsFoundDownloadedVerifiedAndStaged) {
    // The three items are out of order, and only build 200 is newer than the running 100.
    publish({archiveItem("old.tgz", "90"), archiveItem("new.tgz", "200"), archiveItem("mid.tgz", "150")});
    const Result result = check(host("/files/feed"));

    EXPECT_EQ(result.outcome, UpdateOutcome::completed());
    EXPECT_EQ(result.calls, (std::vector<std::string>{"may check", "found 200", "install on quit 200",
                                                      "cycle finished", "session finished"}));
    ASSERT_TRUE(result.staged);
    // The update is unpacked beside the bundle, not in the cache.
    EXPECT_EQ(result.staged->parent_path(), bundle.parent_path());
    std::ifstream notes(*result.staged / "Resources" / "notes.txt");
    std::string text;
    std::getline(notes, text);
    EXPECT_EQ(text, "new resources");
    struct stat status {};
    ASSERT_EQ(::stat((*result.staged / "VarnelZuvuz").c_str(), &status), 0);
    // Masking with 07777 keeps only the permission bits, so the archive's mode 755 must come
    // through unchanged.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    // The download is gone once staged; the cache folder is the user's alone.
    EXPECT_TRUE(std::filesystem::is_empty(root / "cache"));
    ASSERT_EQ(::stat((root / "cache").c_str(), &status), 0);
}

// The test program as the bundle's executable, with a record naming `build`.
Json programEntries(const std::string& build) {
    return Json::array(
        {{{"name", "Info.json"}, {"data", Json{{"identifier", identifier}, {"build", build}}.dump()}},
         {{"name", "VarnelZuvuz"}, {"from", VARNEL_TEST_BUNDLE_PROGRAM}, {"mode", "755"}}});
}

std::string buildOf(const std::filesystem::path& bundle) {
    std::ifstream file(bundle / "Info.json");
    // Reads the build recorded in a bundle's Info.json, or "?" when it has no build key.
    return Json::parse(file, nullptr, false).value("build", "?");
}

TEST_F(UpdaterPeer, AStagedUpdateIsInstalledAtQuit) {
    publish({archiveItem("new.tgz", "200", programEntries("200"))});
    // Before install the bundle still holds build 100. The first install succeeds, and the second
    // finds nothing left to install.
    check(host("/files/feed"), UpdateCheckKind::background, [&](Updater& updater, Recorder&) {
        EXPECT_EQ(buildOf(bundle), "100");
        EXPECT_TRUE(updater.installStagedUpdate());
        EXPECT_FALSE(updater.installStagedUpdate());
    });
    EXPECT_EQ(buildOf(bundle), "200");
    // After the install, no staging folder or old copy remains beside the bundle.
    EXPECT_TRUE(besideBundle().empty());
}

TEST_F(UpdaterPeer, InstallingNowQuitsThenRelaunchesTheNewBuild) {
    publish({archiveItem("new.tgz", "200", programEntries("200"))});
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    // The install quits and starts the new build, so it runs in a child whose standard output goes
    // into the pipe. The parent can then read what the child and the started program print.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        UpdaterHost relaunched = host("/files/feed");
        relaunched.arguments = {(bundle / "VarnelZuvuz").string(), "--after-update"};
        // Prints "quit " before handing on. That is the first word of the line the parent expects.
        relaunched.quitThen = [](std::function<void()> then) {
            std::cout << "quit ";
            std::cout.flush();
            then();
        };
        check(relaunched, UpdateCheckKind::background, [](Updater&, Recorder& recorder) {
            if (recorder.installNow) recorder.installNow();
        });
        ::_exit(1);
    }
    ::close(output[1]);
    std::string said;
    char c;
    // Reads one byte at a time until a newline or end of input, so only the first line counts.
    while (::read(output[0], &c, 1) == 1 && c != '\n')
        said.push_back(c);
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // "quit " comes from the hook, and the rest is the line printed by the build-200 program,
    // which is given "--after-update".
    EXPECT_EQ(said, "quit build 200 blocked 0000000000000000 --after-update");
    EXPECT_EQ(buildOf(bundle), "200");
}

TEST_F(UpdaterPeer, NoNewerItemCompletesWithItsReasonAndStagesNothing) {
    struct Case {
        std::vector<std::string> builds;
        const char* reason;
        const char* latest;
    };
    // In the first case, build 100 matches the newest item, giving reason "1". In the second, 100
    // is above the newest, 99.10, giving reason "2". 99.10 is the latest because it is above 90.
    for (const Case& c : {Case{{"100", "99.9"}, "1", "100"}, Case{{"90", "99.10"}, "2", "99.10"}}) {
        std::vector<Json> items;
        for (const std::string& build : c.builds)
            items.push_back(archiveItem("a" + build + ".tgz", build));
        publish(items);
        const Result result = check(host("/files/feed"));
        EXPECT_EQ(result.outcome, UpdateOutcome::completed());
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, static_cast<std::int64_t>(UpdaterErrorCode::noUpdate));
        EXPECT_EQ(result.error->userInfo.at(std::string(noUpdateReasonKey)), c.reason);
        EXPECT_EQ(result.error->userInfo.at(std::string(latestBuildKey)), c.latest);
        EXPECT_FALSE(result.staged);
        EXPECT_TRUE(besideBundle().empty());
    }
}

TEST_F(UpdaterPeer, FailuresReachTheUserAsTheirProblems) {
    publish({archiveItem("new.tgz", "200")});
    // A feed whose signature covers other bytes than its payload.
    peer.publishFeed(
        "forged",
        Json{{"identifier", identifier}, {"items", Json::array({archiveItem("f.tgz", "300")})}}.dump(), "{}");
    peer.put("garbage", "<html>not a feed</html>");
    peer.publishFeed("unsigned-json", "not json at all");
    // Binding to port 0 lets the system choose a free loopback port. Closing the socket at once
    // leaves that port with nobody listening.
    const int closedPort = [] {
        // A port nobody listens on: bound, then closed.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        return static_cast<int>(ntohs(address.sin_port));
    }();

    struct Case {
        std::string feed;
        int port;
        UpdateProblem problem;
    };
    // A missing feed means not published, and 503 or a refused connection means the server is not
    // responding. The peer's other port and a redirect to http count as insecure, and six
    // redirects count as not responding. A body that is not a signed feed is invalid, and a
    // signature over other bytes is an invalid signature.
    const std::vector<Case> cases{
        {"/status/404", 0, UpdateProblem::notPublished},
        {"/status/503", 0, UpdateProblem::serverNotResponding},
        {"/files/feed", closedPort, UpdateProblem::serverNotResponding},
        {"/files/feed", peer.otherPort(), UpdateProblem::insecureConnection},
        {"/redirect-http/feed", 0, UpdateProblem::insecureConnection},
        {"/redirect/6/feed", 0, UpdateProblem::serverNotResponding},
        {"/files/garbage", 0, UpdateProblem::invalidFeed},
        {"/files/unsigned-json", 0, UpdateProblem::invalidFeed},
        {"/files/forged", 0, UpdateProblem::invalidSignature},
    };
    for (const Case& c : cases) {
        const Result result = check(host(c.feed, c.port));
        EXPECT_EQ(result.outcome, UpdateOutcome::of(c.problem))
            << c.feed << " on " << c.port << ": " << (result.error ? result.error->description : "no error");
        EXPECT_FALSE(result.staged);
    }
    // Five redirects are followed.
    EXPECT_EQ(check(host("/redirect/5/feed")).outcome, UpdateOutcome::completed());
}

TEST_F(UpdaterPeer, BadArchivesAreRefusedBeforeAnythingIsInstalled) {
    const auto outside = bundle.parent_path() / "x";
    Json good = archiveItem("good.tgz", "200");
    // The cut copy is served from a path where the peer stops before the end of the body.
    Json cut = good;
    cut["url"] = peer.url("/cut/good.tgz");
    Json longer = good;
    // Claims 10 bytes more than the archive holds, so the download ends short of its length.
    longer["length"] = good["length"].get<std::int64_t>() + 10;
    Json badSignature = good;
    badSignature["signature"] = archiveItem("other.tgz", "201")["signature"];
    Json broken = good;
    // Four header bytes and 600 filler bytes, 604 in all. Length and signature both match, so only
    // unpacking can fail.
    peer.put("broken.tgz", std::string("\x1f\x8b\x08\x00", 4) + std::string(600, 'z'));
    broken["url"] = peer.url("/files/broken.tgz");
    broken["length"] = 604;
    broken["signature"] = peer.sign(peer.folder() / "www" / "broken.tgz");
    const Json escaping =
        archiveItem("escape.tgz", "200",
                    Json::array({{{"name", "../x"}, {"data", "outside"}},
                                 {{"name", "VarnelZuvuz"}, {"from", "/usr/bin/true"}, {"mode", "755"}}}));
    const Json linked = archiveItem(
        "link.tgz", "200", Json::array({{{"name", "VarnelZuvuz"}, {"type", "symlink"}, {"target", "../x"}}}));
    // An archive whose Info.json says 199, offered as version 200 by the misnamed copy below.
    const Json otherBuild = archiveItem("other-build.tgz", "199");
    Json misnamed = otherBuild;
    misnamed["version"] = "200";
    // The executable is a shell script, not the test program.
    const Json missingLibrary = archiveItem(
        "nolib.tgz", "200",
        Json::array(
            {{{"name", "Info.json"}, {"data", Json{{"identifier", identifier}, {"build", "200"}}.dump()}},
             {{"name", "VarnelZuvuz"}, {"data", "#!/bin/sh\necho not a program\n"}, {"mode", "755"}}}));

    struct Case {
        const char* what;
        Json item;
        UpdateProblem problem;
    };
    // A cut download is a lost connection. A length, signature, build or program that does not
    // match counts as an invalid signature, while archives that cannot be unpacked safely simply
    // fail.
    const std::vector<Case> cases{
        {"cut short by the server", cut, UpdateProblem::noConnection},
        {"shorter than its length", longer, UpdateProblem::invalidSignature},
        {"signed by no one", badSignature, UpdateProblem::invalidSignature},
        {"a broken archive", broken, UpdateProblem::failed},
        {"a name leaving the archive", escaping, UpdateProblem::failed},
        {"a symbolic link", linked, UpdateProblem::failed},
        {"another build inside", misnamed, UpdateProblem::invalidSignature},
        {"a program that does not run here", missingLibrary, UpdateProblem::invalidSignature},
    };
    for (const Case& c : cases) {
        publish({c.item});
        const Result result = check(host("/files/feed"));
        EXPECT_EQ(result.outcome, UpdateOutcome::of(c.problem))
            << c.what << ": " << (result.error ? result.error->description : "no error");
        EXPECT_FALSE(result.staged) << c.what;
        // After any refusal, nothing may remain beside the bundle, outside it or in the cache.
        EXPECT_TRUE(besideBundle().empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(outside)) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(root / "cache")) << c.what;
    }
}

TEST_F(UpdaterPeer, RequestsSayOnlyWhatTheConsentCardTells) {
    // An empty feed means the check ends after the single feed request.
    publish({});
    check(host("/files/feed"));
    const auto log = peer.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("GET /files/feed ")) << log[0];
    // The peer logs each header as name=value. The user agent carries the host's version and
    // Accept-Language carries its language.
    EXPECT_NE(log[0].find("User-Agent=VarnelZuvuz/1.0"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("Accept-Language=fr"), std::string::npos) << log[0];
    EXPECT_EQ(log[0].find("Cookie"), std::string::npos) << log[0];
}

TEST_F(UpdaterPeer, TheLastCheckDateIsWrittenAfterAFailingCycleToo) {
    EXPECT_FALSE(Updater::lastUpdateCheckDate(defaults));
    // One second of slack, so a stored date is not counted as earlier than the moment taken here.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(check(host("/status/500")).outcome, UpdateOutcome::of(UpdateProblem::serverNotResponding));
    const auto date = Updater::lastUpdateCheckDate(defaults);
    ASSERT_TRUE(date);
    EXPECT_GE(*date, before);
}

TEST_F(UpdaterPeer, ARefusedCheckSendsNothingAndWritesNoDate) {
    RunLoop loop;
    Recorder recorder(loop);
    recorder.refusal = checkRefusedError();
    Updater updater(host("/files/feed"), loop, defaults, recorder, recorder, root / "cache", peer.caFile());
    ASSERT_TRUE(updater.start());
    // A refused check ends before this call returns, so the recorder's error is read without
    // running the loop.
    updater.checkForUpdatesInBackground();
    EXPECT_EQ(updateProblem(recorder.cycleError ? &*recorder.cycleError : nullptr),
              UpdateOutcome::notAttempted());
    EXPECT_TRUE(peer.log().empty());
    EXPECT_FALSE(Updater::lastUpdateCheckDate(defaults));
}

TEST_F(UpdaterPeer, AUserCheckShowsTheUpdateAndStagesItOnlyWhenAsked) {
    publish({archiveItem("new.tgz", "200")});
    Result result = check(host("/files/feed"), UpdateCheckKind::userInitiated);
    // Dismiss is the fixture's default answer, so the update is found and shown but never
    // downloaded.
    EXPECT_EQ(result.calls,
              (std::vector<std::string>{"may check", "checking", "checking ends", "found 200",
                                        "will show 200", "shown 200", "cycle finished", "session finished"}));
    EXPECT_FALSE(result.staged);
    publish({});
    // The same user check against an empty feed ends by telling the user there is no update.
    result = check(host("/files/feed"), UpdateCheckKind::userInitiated);
    EXPECT_EQ(result.calls,
              (std::vector<std::string>{"may check", "checking", "checking ends", "shown no update",
                                        "cycle finished", "session finished"}));
}

TEST_F(UpdaterPeer, AnUpdateTheUserInstallsShowsItsDownloadThenRelaunches) {
    publish({archiveItem("new.tgz", "200", programEntries("200"))});
    UpdaterHost installing = host("/files/feed");
    std::vector<std::string> events;
    installing.quitThen = [&](std::function<void()> then) {
        events.push_back("quit");
        then();
    };
    // An empty string is taken as a successful start, while a message reports a start that failed.
    installing.relaunch = [&](const std::filesystem::path& executable, const std::vector<std::string>&) {
        events.push_back("relaunch " + executable.filename().string());
        return std::string();
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    choice = UpdateChoice::install;
    const Result result = check(installing, UpdateCheckKind::userInitiated,
                                [&](Updater&, Recorder& recorder) { progress = recorder.progress; });
    EXPECT_EQ(result.calls, (std::vector<std::string>{"may check", "checking", "checking ends", "found 200",
                                                      "will show 200", "shown 200", "download ends",
                                                      "cycle finished", "session finished"}));
    EXPECT_EQ(events, (std::vector<std::string>{"quit", "relaunch VarnelZuvuz"}));
    EXPECT_EQ(buildOf(bundle), "200");
    // The first report starts from 0 of the archive's length, the last equals that length, and
    // received never decreases in between.
    ASSERT_GE(progress.size(), 2u);
    const std::uint64_t length = progress.front().second;
    EXPECT_EQ(progress.front().first, 0u);
    EXPECT_EQ(progress.back(), std::make_pair(length, length));
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
}

TEST_F(UpdaterPeer, AReplayedOlderFeedIsRefusedAndTheNewestSequenceIsKept) {
    using std::chrono::hours;
    // The publisher's feeds over time: build 150 in feed 3, build 300 in feed 5.
    const Json build150 = archiveItem("b150.tgz", "150"), build300 = archiveItem("b300.tgz", "300");
    publishStamped({build150}, 3, hours(24 * 20), "feed3");
    publishStamped({build300}, 5, hours(1), "feed5");
    publishStamped({build300}, 5, hours(0), "feed5-resigned");
    publishStamped({build300}, 6, hours(24 * 31), "feed6-stale");
    publish({build150}, "unstamped");

    struct Step {
        const char* feed;
        UpdateCheckKind kind;
        std::optional<UpdateProblem> problem;  // none: taken
        std::int64_t newest;                   // the sequence kept afterwards
    };
    // Each step's newest is what the defaults must hold afterwards. The first step expects 0
    // because no stamped feed has been taken yet. An older or unstamped feed never lowers the
    // sequence, and a re-signed feed with the same sequence is taken.
    const std::vector<Step> steps{
        // Before any stamped feed, the earlier format is still taken.
        {"/files/unstamped", UpdateCheckKind::background, std::nullopt, 0},
        {"/files/feed3", UpdateCheckKind::background, std::nullopt, 3},
        {"/files/feed5", UpdateCheckKind::background, std::nullopt, 5},
        // Captured earlier and served again by whoever sits on the way.
        {"/files/feed3", UpdateCheckKind::background, UpdateProblem::outdatedFeed, 5},
        {"/files/feed3", UpdateCheckKind::userInitiated, UpdateProblem::outdatedFeed, 5},
        {"/files/unstamped", UpdateCheckKind::background, UpdateProblem::outdatedFeed, 5},
        {"/files/feed5-resigned", UpdateCheckKind::background, std::nullopt, 5},
        // Signed more than 30 days ago: only a check the user asked for takes it.
        {"/files/feed6-stale", UpdateCheckKind::background, UpdateProblem::outdatedFeed, 5},
        {"/files/feed6-stale", UpdateCheckKind::userInitiated, std::nullopt, 6},
    };
    for (const Step& step : steps) {
        const bool user = step.kind == UpdateCheckKind::userInitiated;
        // Each check is a new updater over the same defaults, as after a relaunch.
        const Result result = check(host(step.feed), step.kind);
        const std::string what = std::string(step.feed) + (user ? " (user)" : "");
        EXPECT_EQ(result.outcome,
                  step.problem ? UpdateOutcome::of(*step.problem) : UpdateOutcome::completed())
            << what << ": " << (result.error ? result.error->description : "no error");
        if (step.problem) {
            EXPECT_FALSE(result.staged) << what;
            // Only a check the user asked for shows the error. A background check reports it
            // through the cycle alone.
            EXPECT_EQ(std::ranges::count(result.calls, "shown error"), user ? 1 : 0) << what;
        }
        EXPECT_EQ(defaults.integerValue(updaterNewestFeedSequenceKey), step.newest) << what;
        std::error_code ignored;
        // Staged updates taken in one step are removed so the next step starts with nothing beside
        // the bundle.
        for (const std::string& name : besideBundle())
            std::filesystem::remove_all(bundle.parent_path() / name, ignored);
    }
}

// Settings in a folder that refuses writes, over `stored`, the file as it stands: a store that
// says so (`keeps` false), or one that keeps the write in memory for this run only and reports it
// unsaved, as the application's settings do.
class UnsavableDefaults final : public Defaults {
public:
    // Reads go to values kept in memory first, then to the stored settings. With keeps false every
    // write is refused, otherwise it is kept for this object's life only.
    UnsavableDefaults(const Defaults& stored, bool keeps) : stored_(stored), keeps_(keeps) {}
    std::optional<DefaultsValue> object(std::string_view key) const override {
        if (const auto found = kept_.find(std::string(key)); found != kept_.end()) return found->second;
        return stored_.object(key);
    }
    bool setObject(std::string_view key, std::optional<DefaultsValue> value) override {
        if (!keeps_) return false;
        kept_.insert_or_assign(std::string(key), std::move(value));
        return true;
    }
    // A removal keeps an empty value, which hides the stored one from later reads.
    bool removeObject(std::string_view key) override { return setObject(key, std::nullopt); }
    void registerDefaults(const DefaultsDictionary&) override {}
    DefaultsDictionary dictionaryRepresentation() const override {
        return stored_.dictionaryRepresentation();
    }
    // The updater adds this text to its error, which the test checks for.
    std::string lastWriteFailure() const override { return "EROFS (Read-only file system)"; }
    bool isUnsaved(std::string_view key) const override { return kept_.contains(std::string(key)); }

private:
    const Defaults& stored_;
    bool keeps_;
    // std::less<> lets the map be searched with other string types without a key conversion.
    std::map<std::string, std::optional<DefaultsValue>, std::less<>> kept_;
};

TEST_F(UpdaterPeer, NoSignedFeedIsTakenWhileItsSequenceCannotBeSaved) {
    using std::chrono::hours;
    const Json build150 = archiveItem("b150.tgz", "150"), build300 = archiveItem("b300.tgz", "300");
    publishStamped({build150}, 5, hours(2), "feed5");
    publishStamped({build300}, 6, hours(1), "feed6");
    const auto clean = [&] {
        std::error_code ignored;
        for (const std::string& name : besideBundle())
            std::filesystem::remove_all(bundle.parent_path() / name, ignored);
    };
    // The folder could be written: feed 5 is taken and its sequence stored.
    ASSERT_TRUE(check(host("/files/feed5")).staged);
    clean();
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "kept in memory" : "refused");
        // Feed 6 comes while the folder is read-only, then, after a restart, feed 5 again: neither is
        // taken, so no build of a newer feed the next start could not refuse a replay of is staged.
        for (const char* feed : {"/files/feed6", "/files/feed5"}) {
            // A fresh settings object each time stands for a restart, so nothing kept in memory by
            // the feed-6 check is seen by the feed-5 check.
            UnsavableDefaults settings(defaults, keeps);
            RunLoop loop;
            Recorder recorder(loop);
            Updater updater(host(feed), loop, settings, recorder, recorder, root / "cache", peer.caFile());
            ASSERT_TRUE(updater.start().has_value());
            updater.setAutomaticallyDownloadsUpdates(true);
            updater.checkForUpdatesInBackground();
            loop.run();
            EXPECT_FALSE(updater.stagedUpdate()) << feed;
            ASSERT_TRUE(recorder.cycleError) << feed;
            // Said as the settings that cannot be saved, with the store's reason, not as a feed too old.
            EXPECT_EQ(updateProblem(&*recorder.cycleError),
                      UpdateOutcome::of(UpdateProblem::settingsNotSaved))
                << feed;
            EXPECT_NE(
                recorder.cycleError->description.find("cannot be saved (EROFS (Read-only file system))"),
                std::string::npos)
                << recorder.cycleError->description;
            // Neither build was even found. The refusal comes before the feed's items are looked
            // at.
            EXPECT_EQ(std::ranges::count(recorder.calls, "found 300") +
                          std::ranges::count(recorder.calls, "found 150"),
                      0)
                << feed;
            // The stored settings still hold 5, so no newer sequence was written around the store.
            EXPECT_EQ(defaults.integerValue(updaterNewestFeedSequenceKey), 5) << feed;
            clean();
        }
    }
    // Writable again: feed 6 is taken.
    EXPECT_TRUE(check(host("/files/feed6")).staged);
    // With the fixture's defaults writable again, feed 6 is taken and its sequence stored.
    EXPECT_EQ(defaults.integerValue(updaterNewestFeedSequenceKey), 6);
}

TEST_F(UpdaterPeer, AFailedInstallRelaunchesTheRunningBuildAndRecordsWhy) {
    publish({archiveItem("new.tgz", "200", programEntries("200"))});
    using Step = BundleInstaller::Step;
    // What stands in the install's way besides a failing step.
    enum class Obstacle : std::uint8_t {
        none,
        bundleBecameALink,  // between the download and the quit
        puttingBackFails,   // after the update could not move in
    };
    struct Case {
        const char* what;
        std::optional<Step> failing;
        bool twoRenames;
        Obstacle obstacle;
        const char* installed;  // the build in the bundle afterwards, which is started
        const char* reason;     // in the record the relaunched build 100 takes
    };
    const std::vector<Case> cases{
        {"the check before the swap", std::nullopt, false, Obstacle::bundleBecameALink, "100",
         "the bundle is a symbolic link"},
        {"the exchange", Step::exchanged, false, Obstacle::none, "100", "Input/output error"},
        {"moving the bundle aside", Step::movedAside, true, Obstacle::none, "100", "Input/output error"},
        {"moving the update in", Step::movedIn, true, Obstacle::none, "100", "Input/output error"},
        // The bundle stays aside until the tidying before the relaunch puts it back.
        {"moving the update in, then putting the bundle back", Step::movedIn, true,
         Obstacle::puttingBackFails, "100", "Input/output error"},
        // The new build is in and the old one gone: nothing is left to start; build 200 refuses to run.
        {"starting the new build", std::nullopt, false, Obstacle::none, "200", ""},
    };
    const std::filesystem::path elsewhere = root / "elsewhere";
    for (const Case& c : cases) {
        // Every case starts with the bundle recording build 100, since an earlier case may have
        // installed 200.
        std::ofstream(bundle / "Info.json", std::ios::trunc)
            << Json{{"identifier", identifier}, {"build", "100"}}.dump();
        UpdaterHost installing = host("/files/feed");
        std::vector<std::string> events;
        installing.quitThen = [&](std::function<void()> then) {
            events.push_back("quit");
            // The bundle is replaced by a link to a folder elsewhere for the length of the
            // install, then put back, so the next case starts from a real folder.
            if (c.obstacle == Obstacle::bundleBecameALink) {
                std::filesystem::rename(bundle, elsewhere);
                std::filesystem::create_directory_symlink(elsewhere, bundle);
            }
            then();
            if (c.obstacle == Obstacle::bundleBecameALink) {
                std::filesystem::remove(bundle);
                std::filesystem::rename(elsewhere, bundle);
            }
        };
        // Build 100 starts. Build 200 is refused with a message, standing for a new build that
        // cannot run.
        installing.relaunch = [&](const std::filesystem::path& executable, const std::vector<std::string>&) {
            events.push_back("relaunch " + buildOf(executable.parent_path()));
            if (buildOf(executable.parent_path()) != "200") return std::string();
            events.back() += " refused";
            return std::string("the program cannot run: Exec format error");
        };
        // The test switches stay set only for this check and are reset right after it, so later
        // cases and tests install normally.
        refuseExchangeForTests(c.twoRenames);
        failInstallStepForTests(c.failing);
        failPuttingBackForTests(c.obstacle == Obstacle::puttingBackFails);
        choice = UpdateChoice::install;
        check(installing, UpdateCheckKind::userInitiated);
        refuseExchangeForTests(false);
        failInstallStepForTests(std::nullopt);
        failPuttingBackForTests(false);

        // Every path quits, then starts whichever build is in the bundle.
        EXPECT_EQ(events,
                  (std::vector<std::string>{
                      "quit", std::string(c.installed) == "100" ? "relaunch 100" : "relaunch 200 refused"}))
            << c.what;
        EXPECT_EQ(buildOf(bundle), c.installed) << c.what;
        EXPECT_TRUE(besideBundle().empty()) << c.what;
        // The relaunched build 100 is told once; build 200, started by hand, drops the record.
        const auto recorded = defaults.object(updaterFailedInstallKey);
        ASSERT_TRUE(recorded) << c.what;
        // The record is returned only to the build that is running again, 100. Called with 200 it
        // is still dropped, as the check below shows.
        const auto failed = takeFailedInstall(defaults, c.installed);
        EXPECT_EQ(failed.has_value(), std::string(c.installed) == "100") << c.what;
        if (failed) {
            EXPECT_EQ(failed->build, "200");
            EXPECT_EQ(failed->version, "2.200");
            EXPECT_NE(failed->reason.find(c.reason), std::string::npos) << c.what << ": " << failed->reason;
        }
        EXPECT_FALSE(defaults.object(updaterFailedInstallKey)) << c.what;
    }
}

TEST_F(UpdaterPeer, AFailedInstallAtQuitIsRecordedAndTheBundleStays) {
    publish({archiveItem("new.tgz", "200", programEntries("200"))});
    // The update is staged by the check, then installed at quit with the exchange step made to
    // fail.
    check(host("/files/feed"), UpdateCheckKind::background, [&](Updater& updater, Recorder&) {
        failInstallStepForTests(BundleInstaller::Step::exchanged);
        EXPECT_FALSE(updater.installStagedUpdate());
        failInstallStepForTests(std::nullopt);
    });
    EXPECT_EQ(buildOf(bundle), "100");
    EXPECT_TRUE(besideBundle().empty());
    // The failure is recorded for the next start of build 100.
    const auto failed = takeFailedInstall(defaults, "100");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->build, "200");
}

TEST_F(UpdaterPeer, ACancelledUserCheckEndsAtOnceAndItsAnswerIsDropped) {
    publish({archiveItem("new.tgz", "200")});
    RunLoop loop;
    Recorder recorder(loop);
    Updater updater(host("/files/feed"), loop, defaults, recorder, recorder, root / "cache", peer.caFile());
    ASSERT_TRUE(updater.start());
    recorder.cancelsChecks = true;
    // With cancelsChecks set, the whole cycle runs and ends inside this call, before the loop has
    // run.
    updater.checkForUpdates();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"may check", "checking", "checking ends",
                                                        "cycle finished", "session finished"}));
    EXPECT_FALSE(recorder.cycleError);
    EXPECT_FALSE(updater.sessionInProgress());
    loop.run();  // takes the stop of the cycle's end

    // The next check's cycle is its own: the cancelled one's answer, which comes first, is dropped.
    recorder.calls.clear();
    updater.checkForUpdatesInBackground();
    loop.run();
    // The background check finds 200 without showing it, because focus is never given and
    // downloads are not automatic here.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"may check", "found 200", "will not show 200",
                                                        "cycle finished", "session finished"}));
}

TEST_F(UpdaterPeer, AnUpdaterThatGoesEndsItsTransferRatherThanWaitingForIt) {
    // The server sends a little of the archive, then nothing, for as long as the test runs: the
    // updater's end must not wait on it.
    Json item = archiveItem("new.tgz", "200");
    item["url"] = peer.url("/stall/new.tgz");
    publish({item});
    RunLoop loop;
    Recorder recorder(loop);
    {
        Updater updater(host("/files/feed"), loop, defaults, recorder, recorder, root / "cache",
                        peer.caFile());
        ASSERT_TRUE(updater.start());
        updater.setAutomaticallyDownloadsUpdates(true);
        updater.checkForUpdatesInBackground();
        // The log reaches two entries once the feed and the stalled archive have been requested.
        // The loop is then stopped from this thread while the download is still open.
        std::thread watcher([&] {
            while (peer.log().size() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            loop.stop();
        });
        loop.run();
        watcher.join();
        // The session is still open when the updater goes out of scope, so its end has to close
        // the transfer.
        EXPECT_TRUE(updater.sessionInProgress());
    }
    // The cycle is never reported finished, and the download leaves nothing beside the bundle.
    EXPECT_FALSE(recorder.cycleFinished);
    EXPECT_TRUE(besideBundle().empty());
}

TEST_F(UpdaterPeer, LeftoversOfAnEarlierRunAreRemovedAtStart) {
    // A staging folder beside the bundle and a partial download in the cache, as an interrupted
    // run would leave them.
    std::filesystem::create_directories(bundle.parent_path() / ".VarnelZuvuz.staging-abc123" / "Resources");
    std::ofstream(root / "cache" / "update-abc123") << "half an archive";
    RunLoop loop;
    Recorder recorder(loop);
    Updater updater(host("/files/feed"), loop, defaults, recorder, recorder, root / "cache", peer.caFile());
    ASSERT_TRUE(updater.start());
    // Both are removed by start itself, before any check.
    EXPECT_TRUE(besideBundle().empty());
    EXPECT_TRUE(std::filesystem::is_empty(root / "cache"));
}

TEST_F(UpdaterPeer, TheSystemsAuthoritiesAreNeverTakenFromTheEnvironment) {
    // Only the constructor names another authority than the system's.
    publish({});
    ::setenv("SSL_CERT_FILE", peer.caFile().c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", peer.caFile().c_str(), 1);
    ::setenv("SSL_CERT_DIR", peer.folder().c_str(), 1);
    RunLoop loop;
    Recorder recorder(loop);
    {
        // No certificate file is passed. The peer's certificate is then trusted only if the
        // environment were read, and it must not be.
        Updater updater(host("/files/feed"), loop, defaults, recorder, recorder, root / "cache");
        ASSERT_TRUE(updater.start());
        updater.checkForUpdatesInBackground();
        loop.run();
    }
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("CURL_CA_BUNDLE");
    ::unsetenv("SSL_CERT_DIR");
    ASSERT_TRUE(recorder.cycleError);
    EXPECT_EQ(updateProblem(&*recorder.cycleError), UpdateOutcome::of(UpdateProblem::insecureConnection));
}

TEST(Updater, AFeedAddressInTheDefaultsIsRemovedAndAnswered) {
    MemoryDefaults defaults;
    RunLoop loop;
    Recorder recorder(loop);
    UpdaterHost host;
    host.bundle = "/nonexistent/VarnelZuvuz";
    // The bundle does not exist and the host has no feed address or key.
    Updater updater(host, loop, defaults, recorder, recorder, {});
    // Nothing is stored under the key yet, so there is nothing to remove.
    EXPECT_FALSE(updater.clearFeedURLFromUserDefaults());
    ASSERT_TRUE(defaults.setObject(updaterFeedURLKey, "https://elsewhere.test/feed"));
    // The stored address is returned and removed in one call.
    EXPECT_EQ(updater.clearFeedURLFromUserDefaults(), "https://elsewhere.test/feed");
    EXPECT_FALSE(defaults.object(updaterFeedURLKey));
    // Without a secure feed and a key it never starts.
    EXPECT_FALSE(updater.start());
    EXPECT_FALSE(updater.canCheckForUpdates());
}

TEST_F(UpdaterPeer, WithoutANetworkTheFeedOnARemoteAddressIsNoConnection) {
    // In a network namespace of its own, where only a loopback that is down exists.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new network namespace needs privileges. Failing that, a user namespace is tried as
        // well, and 77 tells the parent the test cannot run here.
        if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(77);
        // Unreachable, and a name with no route to resolve it.
        const Result remote = check(host("https://192.0.2.1/feed"));
        const Result named = check(host("https://updates.invalid/feed"));
        const UpdateOutcome none = UpdateOutcome::of(UpdateProblem::noConnection);
        // Any other outcome is written to standard error with its underlying cause, since the
        // child's assertions do not reach the parent.
        for (const Result* result : {&remote, &named})
            if (result->outcome != none && result->error)
                std::cerr << result->error->description << " / "
                          << (result->error->underlying ? result->error->underlying->description : "")
                          << '\n';
        ::_exit(remote.outcome == none && named.outcome == none ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 77 is the child's signal that no namespace could be made, so the test is skipped rather than
    // failed.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace updater_peer_tests
}  // namespace varnel
