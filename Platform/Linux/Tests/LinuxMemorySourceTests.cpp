/*
 * Tests that LinuxMemorySource, sampled through MemoryProvider, turns the files of a fixture
 * directory tree into a memory sample. Sizes given in KiB come out as bytes, and paged KiB come
 * out as whole 4 KiB pages. Swap, compression and pressure figures come from files of their own.
 * Each test builds a FixtureTree from a named fixture, may overwrite or remove files in it, and
 * then samples. A missing optional file leaves its figure empty, while a missing vmstat or an
 * empty tree yields no sample at all.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/Readers/MemoryProvider.h"
#include "Platform/Linux/LinuxMemorySource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_memory_source_tests {

using test::FixtureTree;
// Fixture sizes are in KiB; multiplying by this gives the bytes the sample is expected to report.
constexpr std::uint64_t KiB = 1024;

// Builds a context dated at a fixed base plus `second` seconds, so a test can compare the sample's
// timestamp and step time between samples.
SampleContext at(int second) {
    SampleContext c;
    c.date = Date(std::chrono::seconds(1'800'000'000 + second));
    return c;
}

// The fixture shared by every test here; its only work is the page-size guard in SetUp.
struct LinuxMemorySourceTest : ::testing::Test {
    void SetUp() override {
        // The page counts below are worked out for 4 KiB pages.
        if (sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "page size is not 4 KiB";
    }
};

// Checks each figure against the machine8 fixture; app, wired and cachedFiles are expected as sums
// of several fixture values, and no swap still gives readable zeros.
TEST_F(LinuxMemorySourceTest, CapturedMachine) {
    FixtureTree tree("machine8");
    MemoryProvider provider(std::make_unique<LinuxMemorySource>(tree.root()));
    const std::optional<sampling::MemorySample> s = provider.sample(at(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timestamp, at(0).date);
    EXPECT_EQ(s->physical, 24682156 * KiB);
    EXPECT_EQ(s->app, (180 + 436476) * KiB);
    EXPECT_EQ(s->wired, (19280 + 30632 + 3536 + 4784 + 2976) * KiB);
    EXPECT_EQ(s->compressed, 0U);
    EXPECT_EQ(s->cachedFiles, (323696 + 216604) * KiB);
    EXPECT_EQ(s->free, 23470136 * KiB);
    EXPECT_EQ(s->swapTotal, 0U);  // no swap: readable, and zero
    EXPECT_EQ(s->swapUsed, 0U);
    EXPECT_EQ(s->pressure, sampling::MemoryPressure::normal);
    EXPECT_DOUBLE_EQ(*s->pressureFraction, 871172.0 / 24682156.0);  // 1 − 23810984 ÷ 24682156
    EXPECT_EQ(s->pageIns, 164294U);                                 // 657177 KiB ÷ 4, whole pages
    EXPECT_EQ(s->pageOuts, 181505U);                                // 726020 KiB ÷ 4
    EXPECT_EQ(s->swapIns, 0U);
    EXPECT_EQ(s->swapOuts, 0U);
}

// Rewrites vmstat between reads of one source: it reads a prefix that reached the four counters
// last time, and must read the whole file when that prefix no longer holds one.
TEST_F(LinuxMemorySourceTest, VmstatIsReadUpToItsCountersAndWhollyWhenThatPrefixLacksOne) {
    FixtureTree tree("machine8");
    // Builds vmstat from `linesBefore` filler lines (the first `longer` of them one digit longer),
    // then the four counters, then 150 trailing lines that a prefix read can skip.
    const auto vmstat = [&](int linesBefore, int longer, const std::string& pgpgin,
                            const std::string& pswpout) {
        std::string text;
        for (int i = 0; i < linesBefore; ++i)
            text += "nr_counter_" + std::to_string(i) + " " + std::to_string(i * 1000) +
                    std::string(i < longer ? 1 : 0, '7') + "\n";
        // pgpgout and pswpin stay at 8 and 12 in every step; only pgpgin and pswpout vary.
        text += "pgpgin " + pgpgin + "\npgpgout 8\npswpin 12\npswpout " + pswpout + "\n";
        for (int i = 0; i < 150; ++i)
            text += "pgsomething_" + std::to_string(i) + " 5\n";
        tree.write("proc/vmstat", text);
    };
    LinuxMemorySource source(tree.root());
    struct Step {
        const char* what;
        int linesBefore;
        int longer;  // earlier lines one digit longer
        std::uint64_t pgpgin;
        std::uint64_t pswpout;
    };
    // Step 4 adds 70 filler lines so that the counters lie past the learned prefix, and step 5
    // moves them to near the start.
    const Step steps[] = {
        {"the first read is whole", 70, 0, 4, 16},
        {"numbers that grew, within the prefix", 70, 0, 4000000, 16000000},
        // The prefix, from the first read, now ends after "pswpout 160" of "pswpout 16000000".
        {"earlier lines that grew: the prefix cuts the last counter's line", 70, 58, 4000000, 16000000},
        {"counters that moved past the prefix", 140, 0, 40, 160},
        {"back near the start", 2, 0, 44, 166},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        vmstat(step.linesBefore, step.longer, std::to_string(step.pgpgin), std::to_string(step.pswpout));
        MemoryCounters counters;
        // The same source is read in every step, so what earlier reads left behind shapes each
        // later read.
        source.read(counters);
        EXPECT_EQ(counters.pagedInKiB, step.pgpgin);
        EXPECT_EQ(counters.pagedOutKiB, 8U);
        EXPECT_EQ(counters.swappedIn, 12U);
        EXPECT_EQ(counters.swappedOut, step.pswpout);
    }
}

// The pressured fixture has swap, a zswap pool, a set-up zram0 and pressure stall figures.
TEST_F(LinuxMemorySourceTest, SwapCompressionAndPressure) {
    FixtureTree tree("pressured");
    MemoryProvider provider(std::make_unique<LinuxMemorySource>(tree.root()));
    const std::optional<sampling::MemorySample> s = provider.sample(at(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->physical, 8'000'000 * KiB);
    EXPECT_EQ(s->app, 5'700'000 * KiB);
    EXPECT_EQ(s->wired, 308'000 * KiB);
    // The zswap pool (50,000 KiB) and zram0's mem_used_total; zram1 is not set up.
    EXPECT_EQ(s->compressed, 51'200'000U + 270'000'000U);
    EXPECT_EQ(s->cachedFiles, 500'000 * KiB);
    EXPECT_EQ(s->free, 150'000 * KiB);
    EXPECT_EQ(s->swapTotal, 4'000'000 * KiB);
    EXPECT_EQ(s->swapUsed, 2'500'000 * KiB);
    EXPECT_EQ(s->pressure, sampling::MemoryPressure::warning);  // some 23.45 %, full 4.50 %
    EXPECT_DOUBLE_EQ(*s->pressureFraction, 0.925);
    EXPECT_EQ(s->pageIns, 2'000'000U);  // 8,000,003 KiB
    EXPECT_EQ(s->pageOuts, 500'000U);
    EXPECT_EQ(s->swapIns, 123'456U);
    EXPECT_EQ(s->swapOuts, 654'321U);

    // The files stay open and are read afresh each time.
    tree.write("proc/pressure/memory",
               "some avg10=40.00 avg60=1 avg300=1 total=1\nfull avg10=12.00 avg60=1 avg300=1 total=1\n");
    // The third mm_stat field becomes 1000, so compressed is expected to fall to the zswap pool
    // plus 1000.
    tree.write("sys/block/zram0/mm_stat", "1 2 1000 0 0 0 0 0 0\n");
    const std::optional<sampling::MemorySample> again = provider.sample(at(1));
    // Raising some to 40 % and full to 12 % moves pressure from warning to critical.
    EXPECT_EQ(again->pressure, sampling::MemoryPressure::critical);
    EXPECT_EQ(again->compressed, 51'200'000U + 1000U);
}

// hasCompressor is expected to be true only with zswap enabled ("Y") or a zram device that is set
// up; a zram0 with disksize 0 and zero counters does not count.
TEST_F(LinuxMemorySourceTest, CompressedMemoryIsAFigureOnlyWhereTheKernelCompresses) {
    struct Case {
        const char* fixture;
        const char* zswapEnabled;  // nullptr: the kernel has no zswap
        bool expected;
    };
    const Case cases[] = {
        {"machine8", nullptr, false},  // neither zswap nor a compressed RAM disk
        {"machine8", "N\n", false},
        {"machine8", "Y\n", true},
        {"pressured", "N\n", true},  // zram0 is set up
        {"machine8-unset-zram", "N\n", false},
    };
    for (const Case& c : cases) {
        const std::string_view fixture = c.fixture;
        // Any fixture name starting with machine8 begins from the machine8 tree; the unset-zram
        // case then adds its zram0 files.
        FixtureTree tree(fixture.starts_with("machine8") ? "machine8" : fixture);
        if (fixture == "machine8-unset-zram") {
            // A compressed RAM disk that was never set up: size 0, and zeros in its counters.
            tree.write("sys/block/zram0/disksize", "0\n");
            tree.write("sys/block/zram0/mm_stat",
                       "       0        0        0        0        0        0        0        0        0\n");
        }
        // With a null zswapEnabled the file is left as the fixture has it.
        if (c.zswapEnabled) tree.write("sys/module/zswap/parameters/enabled", c.zswapEnabled);
        MemoryProvider provider(std::make_unique<LinuxMemorySource>(tree.root()));
        const std::optional<sampling::MemorySample> s = provider.sample(at(0));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->hasCompressor, c.expected)
            << c.fixture << " " << (c.zswapEnabled ? c.zswapEnabled : "-");
    }
}

// Removes the pressure folder and replaces meminfo with a short one: pressure and swap figures
// become empty, while app (1 + 2 KiB) still comes through.
TEST_F(LinuxMemorySourceTest, MissingSourcesLeaveTheirFiguresAbsent) {
    FixtureTree tree("pressured");
    tree.remove("proc/pressure");
    tree.write("proc/meminfo",
               "MemTotal: 1000 kB\nMemFree: 100 kB\nActive(anon): 1 kB\nInactive(anon): 2 kB\n"
               "Active(file): 3 kB\nInactive(file): 4 kB\n");
    MemoryProvider provider(std::make_unique<LinuxMemorySource>(tree.root()));
    const std::optional<sampling::MemorySample> s = provider.sample(at(0));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->pressure);
    EXPECT_FALSE(s->pressureFraction);
    EXPECT_FALSE(s->swapTotal);
    EXPECT_FALSE(s->swapUsed);
    EXPECT_EQ(s->app, 3 * KiB);
    // Only zram0's figure remains once meminfo is replaced.
    EXPECT_EQ(s->compressed, 270'000'000U);

    // Without vmstat, or in an empty tree, sample returns nothing rather than a partial sample.
    tree.remove("proc/vmstat");
    EXPECT_FALSE(MemoryProvider(std::make_unique<LinuxMemorySource>(tree.root())).sample(at(0)));
    FixtureTree empty;
    EXPECT_FALSE(MemoryProvider(std::make_unique<LinuxMemorySource>(empty.root())).sample(at(0)));
}

}  // namespace linux_memory_source_tests
}  // namespace varnel
