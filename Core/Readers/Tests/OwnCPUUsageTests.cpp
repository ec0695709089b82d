#include "Core/Readers/OwnCPUUsage.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace varnel {
namespace own_cpu_usage_tests {

using namespace std::chrono_literals;
using Mark = OwnCPUUsage::Mark;
using Average = OwnCPUUsage::Average;
using NotYetReliable = OwnCPUUsage::NotYetReliable;

// Virtual time: marks in seconds of uptime and of processor time.
constexpr Mark mark(double uptimeSeconds, double cpuSeconds) {
    return Mark{Duration(static_cast<std::int64_t>(uptimeSeconds * 1e9)),
                Duration(static_cast<std::int64_t>(cpuSeconds * 1e9))};
}

// A `now` operation that hands out the given marks in order and counts its calls.
struct Clock {
    std::vector<Mark> marks;
    int calls = 0;
    Mark operator()() {
        EXPECT_LT(static_cast<std::size_t>(calls), marks.size()) << "now called more often than expected";
        return marks.at(static_cast<std::size_t>(calls++));
    }
};

TEST(OwnCPUUsageTests, StartsWithEveryFieldAtItsInitialValue) {
    const OwnCPUUsage usage;
    EXPECT_EQ(usage.closedCPU(), 0ns);
    EXPECT_EQ(usage.closedTime(), 0ns);
    EXPECT_EQ(usage.openStretch(), std::nullopt);
    EXPECT_FALSE(usage.hasStarted());
    EXPECT_EQ(OwnCPUUsage::startDelay, 60s);
    EXPECT_EQ(OwnCPUUsage::minimumActiveTime, 600s);
}

TEST(OwnCPUUsageTests, AveragesOnlyOverEnoughMeasuredTime) {
    struct Case {
        const char* name;
        Mark now;
        OwnCPUUsage::Result expected;
    };
    const Mark start = mark(1000, 50);
    const Case cases[] = {
        {"right after start", start, NotYetReliable{0s, 600s}},
        {"599 s", mark(1599, 53), NotYetReliable{599s, 600s}},
        {"exactly 600 s", mark(1600, 56), Average{0.01, 600s}},
        {"two cores for 1200 s", mark(2200, 2450), Average{2.0, 1200s}},
    };
    for (const auto& c : cases) {
        OwnCPUUsage usage;
        usage.start(start);
        const OwnCPUUsage before = usage;
        Clock clock{{c.now}};
        EXPECT_EQ(usage.average(clock), c.expected) << c.name;
        EXPECT_EQ(clock.calls, 1) << c.name;
        EXPECT_EQ(usage, before) << c.name << ": average changed the value";
    }
}

TEST(OwnCPUUsageTests, CountsOnlyTheActiveStretches) {
    OwnCPUUsage usage;
    usage.start(mark(100, 10));
    Clock clock{{mark(400, 13), mark(4000, 500), mark(4300, 503)}};
    usage.setActive(false, clock);  // 300 s, 3 s of processor time
    usage.setActive(true, clock);   // an hour later; what ran meanwhile does not count
    usage.setActive(false, clock);  // 300 s more, 3 s of processor time
    EXPECT_EQ(clock.calls, 3);
    EXPECT_EQ(usage.closedTime(), 600s);
    EXPECT_EQ(usage.closedCPU(), 6s);
    Clock unused;
    EXPECT_EQ(usage.average(unused), (OwnCPUUsage::Result{Average{0.01, 600s}}));
    EXPECT_EQ(unused.calls, 0) << "now is asked only while a stretch is open";
}

TEST(OwnCPUUsageTests, IgnoresCallsThatChangeNothingWithoutAskingTheTime) {
    OwnCPUUsage usage;
    Clock clock;
    usage.setActive(false, clock);
    usage.setActive(true, clock);
    EXPECT_EQ(usage, OwnCPUUsage{}) << "nothing happens before start";

    usage.start(mark(100, 10));
    usage.setActive(true, clock);  // already open
    usage.start(mark(500, 90));    // a second start neither reopens nor moves the stretch
    EXPECT_EQ(usage.openStretch(), mark(100, 10));
    EXPECT_EQ(clock.calls, 0);

    clock.marks = {mark(200, 11)};
    usage.setActive(false, clock);
    usage.setActive(false, clock);  // already closed
    EXPECT_EQ(clock.calls, 1);
    EXPECT_EQ(usage.closedTime(), 100s);
}

TEST(OwnCPUUsageTests, NegativeDifferencesCountAsZero) {
    OwnCPUUsage usage;
    usage.start(mark(100, 10));
    // The processor time could not be read (zero): the stretch adds its time but no processor time.
    Clock clock{{mark(400, 0), mark(500, 20), mark(450, 25)}};
    usage.setActive(false, clock);
    EXPECT_EQ(usage.closedCPU(), 0s);
    EXPECT_EQ(usage.closedTime(), 300s);
    // An uptime that went backwards adds no time.
    usage.setActive(true, clock);
    usage.setActive(false, clock);
    EXPECT_EQ(usage.closedCPU(), 5s);
    EXPECT_EQ(usage.closedTime(), 300s);
}

TEST(OwnCPUUsageTests, ReadsTheClockAndTheResourceUsageInTheirUnits) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Microseconds are 1000 ns, nanoseconds 1 ns; user and system time add up.
    rusage usage{};
    usage.ru_utime = {3, 250'000};
    usage.ru_stime = {1, 750'001};
    EXPECT_EQ(OwnCPUUsage::cpuTime(usage), 5'000'001'000ns);
    usage.ru_utime = {-1, 0};  // a negative part counts as zero
    EXPECT_EQ(OwnCPUUsage::cpuTime(usage), 1'750'001'000ns);
    usage.ru_utime = {largest / 1'000'000'000, 999'999};
    EXPECT_EQ(OwnCPUUsage::cpuTime(usage), Duration::max()) << "the sum is limited, not wrapped";
    usage.ru_utime = {largest, 0};
    usage.ru_stime = {};
    EXPECT_EQ(OwnCPUUsage::cpuTime(usage), Duration::max());

    EXPECT_EQ(OwnCPUUsage::uptime(timespec{12, 345}), 12'000'000'345ns);
    EXPECT_EQ(OwnCPUUsage::uptime(timespec{-5, 0}), 0ns);
    EXPECT_EQ(OwnCPUUsage::uptime(timespec{largest / 1'000'000'000, 999'999'999}), Duration::max());

    // Marks made of such readings: 6 s of processor time over 600 s of uptime.
    OwnCPUUsage measured;
    rusage atStart{};
    atStart.ru_utime = {40, 0};
    atStart.ru_stime = {10, 500'000};
    measured.start(Mark{OwnCPUUsage::uptime(timespec{1000, 0}), OwnCPUUsage::cpuTime(atStart)});
    rusage later = atStart;
    later.ru_utime = {44, 0};
    later.ru_stime = {12, 500'000};
    const auto now = [&] {
        return Mark{OwnCPUUsage::uptime(timespec{1600, 0}), OwnCPUUsage::cpuTime(later)};
    };
    EXPECT_EQ(measured.average(now), (OwnCPUUsage::Result{Average{0.01, 600s}}));
}

}  // namespace own_cpu_usage_tests
}  // namespace varnel
