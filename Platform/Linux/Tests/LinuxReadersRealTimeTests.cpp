#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Platform/Linux/LinuxReaders.h"

namespace varnel {
namespace {

SampleContext now() {
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.demand = Demand{Demand::menuBar, Demand::perCore};
    c.maxBaselineAge = std::chrono::seconds(10);
    return c;
}

/// The CPU this process may run on that was the most idle over a short look.
std::int64_t quietestCPU() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    LinuxReaders readers = makeLinuxReaders();
    readers.cpu->takeBaseline(now());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::optional<sampling::CPUSample> s = readers.cpu->sample(now());
    std::int64_t best = -1;
    double bestBusy = 2;
    if (s) {
        for (const sampling::CoreUsage& core : s->cores) {
            if (core.id >= CPU_SETSIZE || !CPU_ISSET(static_cast<int>(core.id), &allowed)) continue;
            if (core.usage.total() < bestBusy) {
                bestBusy = core.usage.total();
                best = core.id;
            }
        }
    }
    return best;
}

// Waits for the kernel to count ticks between two reads, so it runs with the serial tests.
TEST(LinuxReadersRealTimeTests, CPUTopologyAndBootTimeOfThisMachine) {
    LinuxReaders readers = makeLinuxReaders();
    CPUProvider& cpu = *readers.cpu;
    cpu.takeBaseline(now());
    usleep(50'000);
    std::optional<sampling::CPUSample> s = cpu.sample(now());
    for (int attempt = 0; !s && attempt < 20; ++attempt) {  // no tick may have passed yet
        usleep(50'000);
        s = cpu.sample(now());
    }
    ASSERT_TRUE(s);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(std::ssize(s->cores), online);
    std::int64_t counted = 0;
    for (const sampling::PerformanceLevel& level : s->performanceLevels)
        counted += level.logicalCPUCount;
    EXPECT_EQ(counted, online);
    EXPECT_GT(s->uptime(), 0);
    double loads[3] = {};
    if (getloadavg(loads, 3) == 3) {
        EXPECT_TRUE(s->loadAverage);
    }
    EXPECT_GE(s->total.user, 0);
    EXPECT_LE(s->total.total(), 1);
}

TEST(LinuxReadersRealTimeTests, ThreadSpinningOnOnePinnedCore) {
    const std::int64_t cpu = quietestCPU();
    ASSERT_GE(cpu, 0);
    LinuxReaders readers = makeLinuxReaders();
    readers.cpu->takeBaseline(now());

    std::atomic<bool> pinned{false};
    std::thread spinner([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(static_cast<int>(cpu), &set);
        pinned = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
        const auto end = ContinuousClock::now() + std::chrono::seconds(2);
        volatile std::uint64_t work = 0;
        while (ContinuousClock::now() < end)
            for (int i = 0; i < 1000; ++i)
                work = work + 1;
    });
    spinner.join();
    ASSERT_TRUE(pinned);

    const std::optional<sampling::CPUSample> s = readers.cpu->sample(now());
    ASSERT_TRUE(s);
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const auto core = std::find_if(s->cores.begin(), s->cores.end(),
                                   [&](const sampling::CoreUsage& c) { return c.id == cpu; });
    ASSERT_NE(core, s->cores.end());
    EXPECT_GE(core->usage.total(), 0.9) << "CPU " << cpu;
    EXPECT_GE(s->total.total(), 1.0 / static_cast<double>(cpus) - 0.03);
}

}  // namespace
}  // namespace varnel
