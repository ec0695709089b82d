/*
 * Tests PeerLog, which passes lines on to diagnostics but limits how many each uid, and separately
 * the lifecycle lines, may write per time window. Time comes from a clock function that the tests
 * advance by hand. Lines past the allowance are dropped and counted. The count appears as a
 * "suppressed" line when the next line opens a new window, or when reportSuppressed is called.
 * keepIn ties a log to a file, so successive PeerLog objects, standing for successive processes,
 * share windows and counts.
 */
#include "Platform/Service/PeerLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace peer_log_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PeerLogTests, LimitsEachUidAndSaysHowManyLinesItDropped) {
    DiagnosticsRecorder recorder;
    ContinuousInstant now{};
    // The allowance is 10 lines per 60 s window, and the clock returns `now`.
    PeerLog log(recorder.diagnostics(), 10, 60s, [&] { return now; });
    for (int i = 0; i < 25; ++i)
        log.warning(1000, "line " + std::to_string(i));
    // Another uid has its own allowance, and root is never limited.
    for (int i = 0; i < 12; ++i) {
        log.warning(1001, "other");
        log.warning(0, "root");
    }
    // At 59 s the first window still runs, so this is the 16th line from uid 1000 that is dropped.
    now += 59s;
    log.warning(1000, "still within the minute");
    now += 1s;
    // At 60 s a new window opens. The count of dropped lines is written first, then this line.
    log.info(1000, "the next minute");

    std::vector<std::string> of1000;
    std::size_t of1001 = 0;
    std::size_t ofRoot = 0;
    for (const auto& line : recorder.lines()) {
        if (line.message == "other")
            ++of1001;
        else if (line.message == "root")
            ++ofRoot;
        else
            of1000.push_back(line.message);
    }
    // The 12 lines are the 10 kept lines, the note (15 dropped in the loop plus the one at 59 s),
    // and the line of the next minute.
    ASSERT_EQ(of1000.size(), 12u);
    EXPECT_EQ(of1000[9], "line 9");
    EXPECT_EQ(of1000[10], "16 more lines from uid 1000 suppressed");
    EXPECT_EQ(of1000[11], "the next minute");
    // Uid 1001 sent 12 lines and kept 10. It wrote nothing in a later window, so no note about it
    // appears.
    EXPECT_EQ(of1001, 10u);
    EXPECT_EQ(ofRoot, 12u);
}

TEST(PeerLogTests, AKeptFileCarriesTheLimitAndTheCountFromOneProcessToTheNext) {
    testing::TemporaryFolder folder;
    // The limits file sits in a subfolder that does not exist yet, and keepIn still succeeds.
    const std::string file = (folder.path() / "run/limits").string();
    DiagnosticsRecorder recorder;
    ContinuousInstant now{std::chrono::hours(5)};
    // Each process of a helper has its own PeerLog; three in a row, seven bad lines each.
    for (int process = 0; process < 3; ++process) {
        PeerLog log(recorder.diagnostics(), 10, 60s, [&] { return now; });
        ASSERT_TRUE(log.keepIn(file)) << process;
        for (int i = 0; i < 7; ++i)
            log.warning(1000, "bad " + std::to_string(process * 7 + i));
        now += 10s;
    }
    // The three logs wrote at 0, 10 and 20 s into one window, and the file carried the count
    // across them. Only the first 10 of the 21 lines passed, bad 0 to bad 9.
    EXPECT_EQ(recorder.messages().size(), 10u);
    EXPECT_EQ(recorder.messages().back(), "bad 9");
    // The minute over, the next process says how many the others dropped.
    now += 31s;
    PeerLog next(recorder.diagnostics(), 10, 60s, [&] { return now; });
    ASSERT_TRUE(next.keepIn(file));
    next.warning(1000, "next minute");
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 12u);
    EXPECT_EQ(messages[10], "11 more lines from uid 1000 suppressed");
    EXPECT_EQ(messages[11], "next minute");
}

TEST(PeerLogTests, TheRunsLinesShareOneWindowAcrossProcessesBesideTheUids) {
    testing::TemporaryFolder folder;
    const std::string file = (folder.path() / "run/limits").string();
    DiagnosticsRecorder recorder;
    ContinuousInstant now{std::chrono::hours(5)};
    // Four runs in a row, each its own process writing three lines of its run, and a peer's line.
    for (int run = 0; run < 4; ++run) {
        PeerLog log(recorder.diagnostics(), 10, 60s, [&] { return now; });
        ASSERT_TRUE(log.keepIn(file)) << run;
        log.lifecycle(DiagnosticLevel::info, "started " + std::to_string(run));
        log.warning(1000, "bad " + std::to_string(run));
        log.lifecycle(DiagnosticLevel::info, "restored " + std::to_string(run));
        log.lifecycle(DiagnosticLevel::info, "leaving " + std::to_string(run));
        now += 1s;
    }
    auto messages = recorder.messages();
    // Lifecycle lines share one allowance of 10 across the runs. Runs 0 to 2 use 9, "started 3"
    // uses the 10th, and "restored 3" and "leaving 3" are dropped. The four uid lines pass on
    // their own allowance: 10 + 4 = 14.
    ASSERT_EQ(messages.size(), 14u);
    EXPECT_EQ(messages[12], "started 3");
    EXPECT_EQ(messages[13], "bad 3");
    // The clock moves to 64 s after the first line, so the next lifecycle line opens a new window
    // and reports the 2 dropped.
    now += 60s;
    PeerLog next(recorder.diagnostics(), 10, 60s, [&] { return now; });
    ASSERT_TRUE(next.keepIn(file));
    next.lifecycle(DiagnosticLevel::info, "started 4");
    messages = recorder.messages();
    ASSERT_EQ(messages.size(), 16u);
    EXPECT_EQ(messages[14], "2 more lifecycle lines suppressed");
    EXPECT_EQ(messages[15], "started 4");
}

TEST(PeerLogTests, ALogThatEndsWritesWhatItLeftOutOnceAndStillLimitsTheWindow) {
    DiagnosticsRecorder recorder;
    ContinuousInstant now{};
    // With an allowance of 2, each kind keeps two of its five lines and drops 3.
    PeerLog log(recorder.diagnostics(), 2, 60s, [&] { return now; });
    for (int i = 0; i < 5; ++i) {
        log.lifecycle(DiagnosticLevel::info, "run");
        log.warning(1000, "bad");
    }
    log.warning(1001, "within its allowance");
    // The first call writes the uid's count and then the lifecycle count. The second call finds
    // nothing left to report and writes nothing.
    log.reportSuppressed();
    log.reportSuppressed();
    // The windows go on: what comes within them is still left out, and counted anew.
    log.lifecycle(DiagnosticLevel::info, "run");
    now += 60s;
    log.lifecycle(DiagnosticLevel::info, "the next minute");
    std::vector<std::string> expected = {"run",
                                         "bad",
                                         "run",
                                         "bad",
                                         "within its allowance",
                                         "3 more lines from uid 1000 suppressed",
                                         "3 more lifecycle lines suppressed",
                                         "1 more lifecycle lines suppressed",
                                         "the next minute"};
    EXPECT_EQ(recorder.messages(), expected);
}

TEST(PeerLogTests, KeepsNoLimitsInAFileOthersCouldWrite) {
    testing::TemporaryFolder folder;
    DiagnosticsRecorder recorder;
    PeerLog log(recorder.diagnostics());
    const auto limits = folder.path() / "limits";
    std::ofstream(limits).put('\n');
    fs::permissions(limits, fs::perms(0644));
    // A limits file of mode 0644 is refused.
    EXPECT_FALSE(log.keepIn(limits.string()));
    fs::permissions(limits, fs::perms(0600));
    ASSERT_EQ(chown(limits.c_str(), 65534, 65534), 0);
    // Mode 0600 is still refused when the file belongs to uid 65534 rather than to the test's
    // user.
    EXPECT_FALSE(log.keepIn(limits.string()));
    fs::remove(limits);
    fs::create_symlink(folder.path() / "elsewhere", limits);
    // A symlink at the path is refused.
    EXPECT_FALSE(log.keepIn(limits.string()));
    fs::permissions(folder.path(), fs::perms(0777));
    // A new file in a folder that everyone may write is refused.
    EXPECT_FALSE(log.keepIn((folder.path() / "other").string()));
}

}  // namespace peer_log_tests
}  // namespace varnel
