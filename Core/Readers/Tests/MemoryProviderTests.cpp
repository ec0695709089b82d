/*
 * Tests memorySample, which maps kernel MemoryCounters to a MemorySample, and memoryPressure,
 * which turns stall averages into a level. Also tests MemoryProvider, which reads counters from a
 * MemorySource. counters() gives a full baseline whose byte figures are whole KiB, and each test
 * changes or removes fields from it.
 */
#include <gtest/gtest.h>

#include "Core/Readers/MemoryProvider.h"

namespace varnel {
namespace memory_provider_tests {

constexpr std::uint64_t KiB = 1024;

MemoryCounters counters() {
    MemoryCounters c;
    c.total = 16'000'000 * KiB;
    c.free = 2'000'000 * KiB;
    c.available = 12'000'000 * KiB;
    c.activeAnon = 1'000'000 * KiB;
    c.inactiveAnon = 500'000 * KiB;
    c.activeFile = 3'000'000 * KiB;
    c.inactiveFile = 4'000'000 * KiB;
    c.unevictable = 100 * KiB;
    c.slabUnreclaimable = 200 * KiB;
    c.kernelStack = 30 * KiB;
    c.pageTables = 40 * KiB;
    c.perCPU = 5 * KiB;
    c.zswap = 7'000 * KiB;
    c.compressedDisks = 3'000 * KiB;
    c.swapTotal = 8'000'000 * KiB;
    c.swapFree = 6'500'000 * KiB;
    // The paging totals are given in KiB rather than bytes and are turned into page counts using
    // pageSize.
    c.pagedInKiB = 1'000'002;
    c.pagedOutKiB = 400;
    c.swappedIn = 17;
    c.swappedOut = 23;
    c.someStalled10s = 1.5;
    c.fullStalled10s = 0.25;
    c.pageSize = 4096;
    return c;
}

TEST(MemoryProviderTests, MapsTheKernelFigures) {
    const std::optional<sampling::MemorySample> s = memorySample(counters());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->physical, 16'000'000 * KiB);
    // Anonymous memory: 1,000,000 active plus 500,000 inactive KiB.
    EXPECT_EQ(s->app, 1'500'000 * KiB);
    // 100 + 200 + 30 + 40 + 5 KiB from unevictable, slab, kernel stack, page tables and per-CPU.
    EXPECT_EQ(s->wired, 375 * KiB);
    // zswap 7,000 plus compressed disks 3,000 KiB.
    EXPECT_EQ(s->compressed, 10'000 * KiB);
    // Active 3,000,000 plus inactive 4,000,000 KiB of file pages.
    EXPECT_EQ(s->cachedFiles, 7'000'000 * KiB);
    EXPECT_EQ(s->free, 2'000'000 * KiB);
    EXPECT_EQ(s->swapTotal, 8'000'000 * KiB);
    // Swap total 8,000,000 minus swap free 6,500,000 KiB.
    EXPECT_EQ(s->swapUsed, 1'500'000 * KiB);
    // Stall averages of 1.5 and 0.25 are both under 10, so pressure is normal.
    EXPECT_EQ(s->pressure, sampling::MemoryPressure::normal);
    // One minus available over total: 1 - 12,000,000/16,000,000 = 0.25.
    EXPECT_DOUBLE_EQ(*s->pressureFraction, 0.25);
    EXPECT_EQ(s->pageIns, 250'000U);  // 1,000,002 KiB in 4 KiB pages, whole pages only
    // 400 KiB in 4 KiB pages.
    EXPECT_EQ(s->pageOuts, 100U);
    EXPECT_EQ(s->swapIns, 17U);
    EXPECT_EQ(s->swapOuts, 23U);
}

TEST(MemoryProviderTests, PageCountsFollowThePageSize) {
    MemoryCounters c = counters();
    c.pageSize = 16384;
    EXPECT_EQ(memorySample(c)->pageIns, 62'500U);  // 1,000,002 ÷ 16
    c.pageSize = 0;                                // unknown: 4 KiB
    EXPECT_EQ(memorySample(c)->pageIns, 250'000U);
}

TEST(MemoryProviderTests, PressureLevelsFromStallAverages) {
    struct Case {
        std::optional<double> some, full;
        std::optional<sampling::MemoryPressure> level;
    };
    // A full stall of 10 or more gives critical, else a some stall of 10 or more gives warning,
    // else normal. An absent some stall gives no level even when full is 50, while an absent full
    // stall still allows warning.
    const Case cases[] = {
        {0, 0, sampling::MemoryPressure::normal},
        {9.99, 9.99, sampling::MemoryPressure::normal},
        {10, 0, sampling::MemoryPressure::warning},
        {45.5, 9.99, sampling::MemoryPressure::warning},
        {10, 10, sampling::MemoryPressure::critical},
        {12, 30, sampling::MemoryPressure::critical},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 50, std::nullopt},
        {20, std::nullopt, sampling::MemoryPressure::warning},
    };
    for (const Case& c : cases) {
        // -1 labels an absent input in failure output.
        EXPECT_EQ(memoryPressure(c.some, c.full), c.level)
            << c.some.value_or(-1) << " " << c.full.value_or(-1);
    }
}

TEST(MemoryProviderTests, OptionalPartsAreAbsentOnTheirOwn) {
    MemoryCounters c = counters();
    c.swapFree.reset();
    c.available.reset();
    c.someStalled10s.reset();
    c.zswap.reset();
    c.compressedDisks.reset();
    c.perCPU.reset();
    // Missing swap free removes both swap figures, missing available removes the fraction, and a
    // missing some stall removes the level. Compressed falls to 0 and wired to 370 KiB without the
    // 5 KiB per-CPU part.
    const std::optional<sampling::MemorySample> s = memorySample(c);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->swapTotal);
    EXPECT_FALSE(s->swapUsed);
    EXPECT_FALSE(s->pressureFraction);
    EXPECT_FALSE(s->pressure);
    EXPECT_EQ(s->compressed, 0U);
    EXPECT_EQ(s->wired, 370 * KiB);
    EXPECT_EQ(s->app, 1'500'000 * KiB);
}

TEST(MemoryProviderTests, PressureFractionAndSwapStayInRange) {
    MemoryCounters c = counters();
    c.available = 20'000'000 * KiB;  // more than MemTotal
    c.swapFree = 9'000'000 * KiB;    // more than SwapTotal
    std::optional<sampling::MemorySample> s = memorySample(c);
    // Available above total and swap free above swap total are clamped so the results stay at 0
    // and do not wrap around.
    EXPECT_EQ(s->pressureFraction, 0.0);
    EXPECT_EQ(s->swapUsed, 0U);
    c.available = 0;
    // No available memory gives a fraction of 1.0.
    EXPECT_EQ(memorySample(c)->pressureFraction, 1.0);
    c.total = 0;
    // A total of zero gives no fraction rather than a division by zero.
    EXPECT_FALSE(memorySample(c)->pressureFraction);
}

TEST(MemoryProviderTests, NoSampleWithoutTheEssentialFigures) {
    using Member = std::optional<std::uint64_t> MemoryCounters::*;
    for (Member m :
         {&MemoryCounters::total, &MemoryCounters::free, &MemoryCounters::activeAnon,
          &MemoryCounters::inactiveFile, &MemoryCounters::pagedInKiB, &MemoryCounters::swappedOut}) {
        MemoryCounters c = counters();
        (c.*m).reset();
        // Any one essential field missing means no sample at all.
        EXPECT_FALSE(memorySample(c));
    }
}

class FixedMemorySource final : public MemorySource {
public:
    explicit FixedMemorySource(MemoryCounters c) : counters_(c) {}
    // Each read copies the stored counters into the caller's struct.
    void read(MemoryCounters& c) override { c = counters_; }

private:
    MemoryCounters counters_;
};

TEST(MemoryProviderTests, ProviderStampsTheContextDateAndNeedsNoBaseline) {
    MemoryProvider provider(std::make_unique<FixedMemorySource>(counters()));
    SampleContext context;
    context.date = Date(std::chrono::seconds(1'800'000'123));
    // Memory figures need no earlier reading, and the sample carries the context's date as its
    // timestamp.
    EXPECT_FALSE(provider.needsBaseline(context));
    const std::optional<sampling::MemorySample> s = provider.sample(context);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timestamp, context.date);
    EXPECT_EQ(s->free, 2'000'000 * KiB);
}

}  // namespace memory_provider_tests
}  // namespace varnel
