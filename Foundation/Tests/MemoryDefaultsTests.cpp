/*
 * Tests MemoryDefaults as an in-memory store: each instance holds its own values regardless of the
 * suite name passed in, and suiteName reports a fixed name instead of that argument. A second test
 * drives one store from four threads to check that concurrent set, register and read calls leave
 * each thread's last write in place.
 */
#include "Foundation/MemoryDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace varnel {
namespace memory_defaults_tests {

TEST(MemoryDefaults, StoresShareNothingWhateverTheirNames) {
    MemoryDefaults defaults("any.suite.name");
    // The constructor argument does not affect suiteName.
    EXPECT_EQ(defaults.suiteName(), "com.ostrand.VarnelZuvuz.memory-only");
    EXPECT_TRUE(defaults.setObject("set", DefaultsValue(false)));
    MemoryDefaults other("any.suite.name");  // two stores share nothing, whatever their names
    EXPECT_EQ(other.dictionaryRepresentation(), DefaultsDictionary{});
    EXPECT_TRUE(other.setInteger("set", 9));
    EXPECT_EQ(defaults.object("set"), DefaultsValue(false));
}

TEST(MemoryDefaults, MayBeUsedFromSeveralThreads) {
    MemoryDefaults defaults;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&defaults, thread] {
            const std::string own = "thread" + std::to_string(thread);
            for (int index = 0; index < 500; ++index) {
                EXPECT_TRUE(defaults.setInteger(own, index));
                // Each thread registers "shared" in turn, so its registered value depends on
                // timing and is never checked; only the per-thread keys are, each holding its last
                // value, 499.
                defaults.registerDefaults({{"shared", DefaultsValue(index)}});
                (void)defaults.integerValue("shared");
                (void)defaults.dictionaryRepresentation();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < 4; ++thread)
        EXPECT_EQ(defaults.integerValue("thread" + std::to_string(thread)), 499);
}

}  // namespace memory_defaults_tests
}  // namespace varnel
