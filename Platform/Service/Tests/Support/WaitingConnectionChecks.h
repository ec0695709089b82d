#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel::testing {

/// A helper's checks of a console user's connection that waited past the full room for logind's
/// answer, left unanswered: the connection (`ends`, the only one of its `IdleConnections`) is
/// refused as another user's once logind's `patience` ran out, after root was served (`served`);
/// the user's further connection (made by the process `another`) was refused while it waited.
/// `log` reads the helper's log lines, where the refusals stand in that order.
template <typename Log>
void expectRefusedOnceLogindLeftItUnanswered(const IdleConnections::Ends& ends,
                                             std::chrono::steady_clock::time_point served,
                                             std::chrono::milliseconds patience, pid_t another, Log&& log) {
    EXPECT_EQ(ends.connected, 1);
    ASSERT_TRUE(ends.last);
    // Judged once logind's patience ran out, not at once (its close is read in whole milliseconds).
    EXPECT_GE(*ends.last, patience / 2) << "refused before logind's patience ran out";
    ASSERT_TRUE(ends.lastAt);
    // Both instants on the one clock: root's last reply read, and the waiting connection closed.
    EXPECT_LT(served, *ends.lastAt) << "root was served only once the waiting connection was judged";
    std::cout << "root served "
              << std::chrono::duration_cast<std::chrono::milliseconds>(*ends.lastAt - served).count()
              << " ms before the waiting connection was refused, " << ends.last->count()
              << " ms after it connected\n";
    // In order: the further connection of the user refused while the first waited, then the first
    // judged. The lines are written just after the connections are closed.
    const std::string refused = "<5>refused peer: uid 4242, pid ";
    const std::string unanswered =
        "<5>the login manager did not answer whether uid 4242 is the user at the console";
    const auto refusals = [&](const std::vector<std::string>& lines) {
        return std::ranges::count_if(lines,
                                     [&](const std::string& line) { return line.starts_with(refused); });
    };
    std::vector<std::string> lines;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         refusals(lines = log()) < 2 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> seen;
    std::ranges::copy_if(lines, std::back_inserter(seen), [&](const std::string& line) {
        return line.starts_with(refused) || line.starts_with(unanswered);
    });
    ASSERT_EQ(seen.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(seen[0].starts_with(refused + std::to_string(another) + ",")) << seen[0];
    EXPECT_TRUE(seen[1].starts_with(unanswered)) << seen[1];
    EXPECT_TRUE(seen[2].starts_with(refused)) << seen[2];
    EXPECT_TRUE(seen[0].ends_with(": too many sessions")) << seen[0];
    EXPECT_TRUE(seen[2].ends_with(": too many sessions")) << seen[2];
}

}  // namespace varnel::testing
