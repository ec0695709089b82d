#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Platform/Linux/LinuxReaders.h"

namespace varnel {
namespace linux_readers_real_time_tests {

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

// The spinning thread is measured by its own CPU clock, which the kernel keeps: on a loaded machine
// it may share its core, and the core's figure must still hold at least the time it ran there.
TEST(LinuxReadersRealTimeTests, ThreadSpinningOnOnePinnedCore) {
    const std::int64_t cpu = quietestCPU();
    ASSERT_GE(cpu, 0);
    LinuxReaders readers = makeLinuxReaders();
    const SampleContext start = now();
    readers.cpu->takeBaseline(start);

    std::atomic<bool> pinned{false};
    std::atomic<double> spun{0};  // seconds of the thread's own CPU clock while pinned
    std::thread spinner([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(static_cast<int>(cpu), &set);
        pinned = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
        const auto threadCPU = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
        };
        const double from = threadCPU();
        const auto giveUp = ContinuousClock::now() + std::chrono::seconds(30);
        volatile std::uint64_t work = 0;
        while (threadCPU() - from < 1.0 && ContinuousClock::now() < giveUp)
            for (int i = 0; i < 1000; ++i)
                work = work + 1;
        spun = threadCPU() - from;
    });
    spinner.join();
    ASSERT_TRUE(pinned);
    ASSERT_GE(spun.load(), 1.0) << "the spinning thread did not get a second of its core in 30 s";

    const SampleContext end = now();
    const std::optional<sampling::CPUSample> s = readers.cpu->sample(end);
    ASSERT_TRUE(s);
    const double window = seconds(end.instant - start.instant);
    const double cpus = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    const auto core = std::find_if(s->cores.begin(), s->cores.end(),
                                   [&](const sampling::CoreUsage& c) { return c.id == cpu; });
    ASSERT_NE(core, s->cores.end());
    // Busy time is counted in ticks of a hundredth of a second.
    constexpr double tolerance = 0.05;
    EXPECT_GE(core->usage.total() * window, spun - tolerance) << "CPU " << cpu << " over " << window << " s";
    EXPECT_GE(s->total.total() * cpus * window, spun - tolerance) << "over " << window << " s";
}

}  // namespace linux_readers_real_time_tests
}  // namespace varnel
