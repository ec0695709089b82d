// Own processor use on this machine's clocks. Bounds are one-sided and generous.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

#include "Core/Readers/OwnCPUUsage.h"

namespace varnel {
namespace own_cpu_usage_real_time_tests {

using namespace std::chrono_literals;

Duration processCPUClock() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(OwnCPUUsageRealTime, SeesTheProcessorTimeItBurns) {
    OwnCPUUsage usage;
    const auto before = OwnCPUUsage::Mark::now();
    usage.start(before);

    // Burn 300 ms of processor time as the kernel's own process clock counts it (at most 30 s).
    const Duration burnStart = processCPUClock();
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    volatile std::uint64_t sink = 0;
    while (processCPUClock() - burnStart < 300ms && std::chrono::steady_clock::now() < giveUp) {
        for (int i = 0; i < 100'000; ++i)
            sink = sink + static_cast<std::uint64_t>(i);
    }
    const Duration burnt = processCPUClock() - burnStart;
    ASSERT_GE(burnt, 300ms) << "the burn loop did not get the processor";

    usage.setActive(false, OwnCPUUsage::Mark::now);
    // The process's processor time agrees with the kernel's process clock (units and sources),
    // and one busy thread cannot use more processor time than time passed on the uptime clock.
    EXPECT_GE(usage.closedCPU(), burnt - 20ms);
    EXPECT_LT(usage.closedCPU(), 2 * burnt + 100ms);
    EXPECT_GE(usage.closedTime(), usage.closedCPU() - 20ms);
    EXPECT_EQ(std::get<OwnCPUUsage::NotYetReliable>(usage.average(OwnCPUUsage::Mark::now)),
              (OwnCPUUsage::NotYetReliable{usage.closedTime(), 600s}));
    EXPECT_GT(OwnCPUUsage::uptime(), before.uptime);
}

}  // namespace own_cpu_usage_real_time_tests
}  // namespace varnel
