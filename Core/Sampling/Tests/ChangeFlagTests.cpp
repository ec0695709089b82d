/*
 * Tests a flag that starts raised, reports and clears itself on take, merges repeated raises into
 * one take, and loses no raise made by another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Core/Sampling/ChangeFlag.h"

namespace varnel {
namespace change_flag_tests {

TEST(ChangeFlagTests, StartsRaisedAndTakeClearsIt) {
    ChangeFlag flag;
    EXPECT_TRUE(flag.isRaised());
    EXPECT_TRUE(flag.take());
    EXPECT_FALSE(flag.take());
    flag.raise();
    flag.raise();
    EXPECT_TRUE(flag.take());
    EXPECT_FALSE(flag.isRaised());
}

TEST(ChangeFlagTests, NoRaiseFromAnotherThreadIsLost) {
    ChangeFlag flag;
    flag.take();
    constexpr int rounds = 10'000;
    std::atomic<int> raised{0};
    std::thread notifier([&] {
        for (int i = 0; i < rounds; ++i) {
            flag.raise();
            raised.fetch_add(1, std::memory_order_release);
            // Waits until the main thread has taken this round's raise, so each round can be
            // matched by one take; after the last raise the count test ends the wait at once.
            while (flag.isRaised() && raised.load() < rounds)
                std::this_thread::yield();
        }
    });
    int taken = 0;
    while (taken < rounds) {
        if (flag.take()) ++taken;
    }
    notifier.join();
    EXPECT_EQ(taken, rounds);
}

}  // namespace change_flag_tests
}  // namespace varnel
