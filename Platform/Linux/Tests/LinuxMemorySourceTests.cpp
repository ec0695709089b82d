#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/Readers/MemoryProvider.h"
#include "Platform/Linux/LinuxMemorySource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace {

using test::FixtureTree;
constexpr std::uint64_t KiB = 1024;

SampleContext at(int second) {
    SampleContext c;
    c.date = Date(std::chrono::seconds(1'800'000'000 + second));
    return c;
}

struct LinuxMemorySourceTest : ::testing::Test {
    void SetUp() override {
        // The page counts below are worked out for 4 KiB pages.
        if (sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "page size is not 4 KiB";
    }
};

TEST_F(LinuxMemorySourceTest, CapturedMachine) {
    FixtureTree tree("machine8");
    MemoryProvider provider(std::make_unique<LinuxMemorySource>(tree.root()));
    const std::optional<MemorySample> s = provider.sample(at(0));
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
    EXPECT_EQ(s->pressure, MemoryPressure::normal);
    EXPECT_DOUBLE_EQ(*s->pressureFraction, 871172.0 / 24682156.0);  // 1 − 23810984 ÷ 24682156
    EXPECT_EQ(s->pageIns, 164294U);                                 // 657177 KiB ÷ 4, whole pages
    EXPECT_EQ(s->pageOuts, 181505U);                                // 726020 KiB ÷ 4
    EXPECT_EQ(s->swapIns, 0U);
    EXPECT_EQ(s->swapOuts, 0U);
}

TEST_F(LinuxMemorySourceTest, SwapCompressionAndPressure) {
    FixtureTree tree("pressured");
    MemoryProvider provider(std::make_unique<LinuxMemorySource>(tree.root()));
    const std::optional<MemorySample> s = provider.sample(at(0));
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
    EXPECT_EQ(s->pressure, MemoryPressure::warning);  // some 23.45 %, full 4.50 %
    EXPECT_DOUBLE_EQ(*s->pressureFraction, 0.925);
    EXPECT_EQ(s->pageIns, 2'000'000U);  // 8,000,003 KiB
    EXPECT_EQ(s->pageOuts, 500'000U);
    EXPECT_EQ(s->swapIns, 123'456U);
    EXPECT_EQ(s->swapOuts, 654'321U);

    // The files stay open and are read afresh each time.
    tree.write("proc/pressure/memory",
               "some avg10=40.00 avg60=1 avg300=1 total=1\nfull avg10=12.00 avg60=1 avg300=1 total=1\n");
    tree.write("sys/block/zram0/mm_stat", "1 2 1000 0 0 0 0 0 0\n");
    const std::optional<MemorySample> again = provider.sample(at(1));
    EXPECT_EQ(again->pressure, MemoryPressure::critical);
    EXPECT_EQ(again->compressed, 51'200'000U + 1000U);
}

TEST_F(LinuxMemorySourceTest, MissingSourcesLeaveTheirFiguresAbsent) {
    FixtureTree tree("pressured");
    tree.remove("proc/pressure");
    tree.write("proc/meminfo",
               "MemTotal: 1000 kB\nMemFree: 100 kB\nActive(anon): 1 kB\nInactive(anon): 2 kB\n"
               "Active(file): 3 kB\nInactive(file): 4 kB\n");
    MemoryProvider provider(std::make_unique<LinuxMemorySource>(tree.root()));
    const std::optional<MemorySample> s = provider.sample(at(0));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->pressure);
    EXPECT_FALSE(s->pressureFraction);
    EXPECT_FALSE(s->swapTotal);
    EXPECT_FALSE(s->swapUsed);
    EXPECT_EQ(s->app, 3 * KiB);
    EXPECT_EQ(s->compressed, 270'000'000U);

    tree.remove("proc/vmstat");
    EXPECT_FALSE(MemoryProvider(std::make_unique<LinuxMemorySource>(tree.root())).sample(at(0)));
    FixtureTree empty;
    EXPECT_FALSE(MemoryProvider(std::make_unique<LinuxMemorySource>(empty.root())).sample(at(0)));
}

}  // namespace
}  // namespace varnel
