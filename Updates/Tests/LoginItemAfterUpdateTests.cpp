/*
 * Tests the login-item decision over a table of build pairs, earlier switches and statuses,
 * running each row through both entry points, and tests that only one of several racing threads
 * can claim a OnceFlag.
 */
#include "Updates/LoginItemAfterUpdate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Updates/OnceFlag.h"

namespace varnel {
namespace login_item_after_update_tests {

TEST(LoginItemAfterUpdate, ByBuildsAndStatus) {
    using enum LoginItemStatus;
    struct Case {
        std::optional<std::string_view> previous;
        std::string_view current;
        bool wasEnabled;
        LoginItemStatus status;
        LoginItemAfterUpdate expected;
    };
    // The first four rows each trip one early out; then one row per status; the cast 7 stands
    // outside the named statuses; "341 " against "341" shows builds are compared as exact text,
    // with no trimming.
    const Case cases[] = {
        {std::nullopt, "341", true, notRegistered, LoginItemAfterUpdate::none},  // first launch
        {"341", "341", true, notRegistered, LoginItemAfterUpdate::none},
        {"340", "341", false, notRegistered, LoginItemAfterUpdate::none},
        {"340", "", true, notRegistered, LoginItemAfterUpdate::none},
        {"340", "341", true, notRegistered, LoginItemAfterUpdate::reRegister},
        {"340", "341", true, enabled, LoginItemAfterUpdate::none},
        {"340", "341", true, requiresApproval, LoginItemAfterUpdate::none},
        {"340", "341", true, notFound, LoginItemAfterUpdate::showNote},
        {"340", "341", true, static_cast<LoginItemStatus>(7), LoginItemAfterUpdate::showNote},
        {"", "341", true, notRegistered, LoginItemAfterUpdate::reRegister},  // empty previous is a change
        {"341 ", "341", true, notFound, LoginItemAfterUpdate::showNote},     // compared as texts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loginItemAfterUpdate(c.previous, c.current, c.wasEnabled, c.status), c.expected)
            << c.previous.value_or("(none)") << " → " << c.current << " " << c.wasEnabled << " "
            << static_cast<int>(c.status);
        // The version entry point forwards to the build one, so both must give the same answer for
        // every row.
        EXPECT_EQ(loginItemAfterVersionChange(c.previous, c.current, c.wasEnabled, c.status), c.expected);
    }
}

TEST(OnceFlag, ExactlyOneOfManyRacingClaimsWins) {
    // A race may not show in one run, so twenty rounds are run, each with a fresh flag.
    for (int round = 0; round < 20; ++round) {
        OnceFlag flag;
        std::atomic<int> winners{0};
        std::vector<std::thread> racers;
        // The four threads capture the flag and counter by reference, which is sound only because
        // every thread is joined before the round's locals end.
        for (int index = 0; index < 4; ++index)
            racers.emplace_back([&] {
                if (flag.claim()) ++winners;
            });
        for (std::thread& racer : racers)
            racer.join();
        // The counter is atomic so that, should more than one claim win, the count is still exact.
        EXPECT_EQ(winners.load(), 1);
        // Once the race is decided, any later claim also loses.
        EXPECT_FALSE(flag.claim());
    }
}

}  // namespace login_item_after_update_tests
}  // namespace varnel
