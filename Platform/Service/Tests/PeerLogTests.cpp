#include "Platform/Service/PeerLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace peer_log_tests {

using namespace std::chrono_literals;

TEST(PeerLogTests, LimitsEachUidAndSaysHowManyLinesItDropped) {
    DiagnosticsRecorder recorder;
    ContinuousInstant now{};
    PeerLog log(recorder.diagnostics(), 10, 60s, [&] { return now; });
    for (int i = 0; i < 25; ++i)
        log.warning(1000, "line " + std::to_string(i));
    // Another uid has its own allowance, and root is never limited.
    for (int i = 0; i < 12; ++i) {
        log.warning(1001, "other");
        log.warning(0, "root");
    }
    now += 59s;
    log.warning(1000, "still within the minute");
    now += 1s;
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
    ASSERT_EQ(of1000.size(), 12u);
    EXPECT_EQ(of1000[9], "line 9");
    EXPECT_EQ(of1000[10], "16 more lines from uid 1000 suppressed");
    EXPECT_EQ(of1000[11], "the next minute");
    EXPECT_EQ(of1001, 10u);
    EXPECT_EQ(ofRoot, 12u);
}

}  // namespace peer_log_tests
}  // namespace varnel
