/*
 * Checks the Linux memory and battery readers against the kernel's own files, which are read here
 * with plain parsing that shares no code with the readers. Memory figures that other processes
 * change are compared with /proc/meminfo reads taken just before and just after a sample, so each
 * reader figure must fall between the two. Battery presence is compared with a direct scan of
 * /sys/class/power_supply.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Platform/Linux/LinuxReaders.h"

namespace varnel {
namespace linux_readers_tests {

/// /proc/meminfo read the plain way, independently of the reader's parser: key → bytes.
std::map<std::string, std::uint64_t> meminfo() {
    std::map<std::string, std::uint64_t> values;
    std::ifstream file("/proc/meminfo");
    std::string line;
    while (std::getline(file, line)) {
        char key[64] = {};
        unsigned long long kib = 0;
        // The key stops at the colon and is capped at 63 characters so it fits with its
        // terminator; the value is taken as KiB and scaled to bytes, so "MemTotal: 16384 kB"
        // stores 16777216.
        if (std::sscanf(line.c_str(), "%63[^:]: %llu kB", key, &kib) == 2) values[key] = kib * 1024;
    }
    return values;
}

SampleContext now(Demand demand = Demand::menuBar) {
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.demand = demand;
    c.maxBaselineAge = std::chrono::seconds(5);
    return c;
}

TEST(LinuxReadersTests, MemoryMatchesTheKernelSummary) {
    LinuxReaders readers = makeLinuxReaders();
    const auto before = meminfo();
    const std::optional<sampling::MemorySample> s = readers.memory->sample(now());
    const auto after = meminfo();
    ASSERT_TRUE(s);
    ASSERT_TRUE(before.contains("MemTotal") && before.contains("SwapTotal"));

    // MemTotal does not change while the machine runs, so the reader's figure must match it
    // exactly rather than within a bracket.
    EXPECT_EQ(s->physical, before.at("MemTotal"));
    // Other processes (parallel tests, the build) allocate and free between the reads, so the free
    // figure must lie between the two plain reads around the sample; a few tries find a quiet moment.
    bool freeBracketed = false;
    // Each attempt brackets its own sample with a fresh pair of MemFree reads; the 1% slack
    // absorbs small moves, e.g. with 8 GiB free it allows about 82 MiB either side.
    for (int attempt = 0; attempt < 10 && !freeBracketed; ++attempt) {
        const auto freeBefore = static_cast<double>(meminfo().at("MemFree"));
        const std::optional<sampling::MemorySample> again = readers.memory->sample(now());
        const auto freeAfter = static_cast<double>(meminfo().at("MemFree"));
        ASSERT_TRUE(again);
        const double slack = 0.01 * std::max(freeBefore, freeAfter);
        const auto free = static_cast<double>(again->free);
        freeBracketed = free >= std::min(freeBefore, freeAfter) - slack &&
                        free <= std::max(freeBefore, freeAfter) + slack;
    }
    EXPECT_TRUE(freeBracketed) << "the reader's free memory never matched /proc/meminfo's MemFree";
    EXPECT_EQ(s->swapTotal, before.at("SwapTotal"));
    ASSERT_TRUE(s->swapUsed);
    // Used swap is derived as SwapTotal minus SwapFree on each side of the sample, and the
    // reader's figure must lie between the two results.
    const std::uint64_t usedBefore = before.at("SwapTotal") - before.at("SwapFree");
    const std::uint64_t usedAfter = after.at("SwapTotal") - after.at("SwapFree");
    EXPECT_GE(*s->swapUsed, std::min(usedBefore, usedAfter));
    EXPECT_LE(*s->swapUsed, std::max(usedBefore, usedAfter));
    ASSERT_TRUE(s->pressureFraction);
    EXPECT_GE(*s->pressureFraction, 0);
    EXPECT_LE(*s->pressureFraction, 1);
    EXPECT_LE(s->used(), s->physical);
}

/// Whether this machine has a battery of its own, looked up the plain way.
bool hasOwnBattery() {
    std::error_code error;
    // The error_code overload turns a missing or unreadable directory into an empty loop, so the
    // function answers false instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", error)) {
        auto text = [&](const char* name) {
            std::ifstream file(entry.path() / name);
            std::string line;
            std::getline(file, line);
            return line;
        };
        // A file that cannot be read yields an empty string, so a supply without a scope or
        // present file still counts; only type Battery is required.
        if (text("type") == "Battery" && text("scope") != "Device" && text("present") != "0") return true;
    }
    return false;
}

TEST(LinuxReadersTests, BatteryPresenceOfThisMachine) {
    LinuxReaders readers = makeLinuxReaders();
    // The change source must exist whether or not the machine has a battery.
    ASSERT_TRUE(readers.batteryChanges);
    const std::optional<sampling::BatterySample> s = readers.battery->sample(now());
    EXPECT_EQ(readers.battery->hasBattery(), hasOwnBattery());
    // Without a battery of its own the reader must give no sample; with one, the sample is not
    // checked.
    if (!hasOwnBattery()) {
        EXPECT_FALSE(s);
    }
}

}  // namespace linux_readers_tests
}  // namespace varnel
