/*
 * Tests the text parsers for /proc and /sys: CPU ticks and boot time from /proc/stat, load
 * averages, meminfo, vmstat, memory pressure, zram mm_stat and CPU list ranges. Some inputs are
 * files captured on real machines, read whole by fixture from under VARNEL_FIXTURES. The rest are
 * inline strings in case tables, each paired with its expected result or std::nullopt. Several
 * tests first fill the output with a stale value to check that the parser replaces or clears it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/Linux/ProcParsers.h"

namespace varnel {
namespace proc_parsers_tests {

// Reads the captured file in binary mode so its bytes arrive unchanged.
std::string fixture(const std::string& relative) {
    std::ifstream file(std::filesystem::path(VARNEL_FIXTURES) / relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Builds the expected CPUTicks in the order user, system, idle, nice. This differs from the column
// order of /proc/stat (user, nice, system, idle).
CPUTicks ticks(std::uint32_t user, std::uint32_t system, std::uint32_t idle, std::uint32_t nice) {
    return CPUTicks{.user = user, .system = system, .idle = idle, .nice = nice};
}

TEST(ProcStatTests, CapturedMachineFoldsEveryLine) {
    const std::string text = fixture("machine8/proc/stat");
    std::vector<CoreTicks> cores;
    const std::optional<CPUTicks> total = parseProcStat(text, &cores);
    // cpu  38525 0 15858 285909 135 0 512 0 0 0: system 15858 + 512, idle 285909 + 135.
    EXPECT_EQ(total, ticks(38525, 16370, 286044, 0));
    // Eight cores. cpu0 folds like the total: system 1967 + 238 = 2205 and idle 35686 + 13 =
    // 35699.
    ASSERT_EQ(cores.size(), 8U);
    // cpu0 4882 0 1967 35686 13 0 238 0 0 0
    EXPECT_EQ(cores[0], (CoreTicks{0, ticks(4882, 2205, 35699, 0)}));
    // Each core's id is the number after "cpu" on its line, which in this capture runs 0 to 7.
    for (std::size_t i = 0; i < cores.size(); ++i)
        EXPECT_EQ(cores[i].id, static_cast<std::int64_t>(i));
    // Taken from the btime line of the same capture.
    EXPECT_EQ(parseBootTime(text), 1797045376);
    // Without a list for the cores, only the total is read.
    EXPECT_EQ(parseProcStat(text, nullptr), total);
}

TEST(ProcStatTests, FoldsFieldsAndKeepsTheLow32Bits) {
    struct Case {
        const char* line;
        std::optional<CPUTicks> ticks;
    };
    // System gathers system, irq and softirq (3 + 6 + 7 = 16), idle gathers idle and iowait (4 + 5
    // = 17), and steal and guest columns are dropped. Only the low 32 bits are kept: 4294967496 is
    // 2^32 + 200 and gives 200. Fewer than four columns, any non-number, or a sign fails the whole
    // line.
    const Case cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice
        {"1 2 3 4 5 6 7 8 9 10", ticks(1, 16, 17, 2)},
        {"1 2 3 4", ticks(1, 3, 4, 2)},                       // an old kernel's four columns
        {"1 2 3 4 5 6 7 8 9 10 11 12", ticks(1, 16, 17, 2)},  // columns a later kernel may add
        {"4294967496 0 0 0 0 0 0 0 0 0", ticks(200, 0, 0, 0)},
        {"0 0 4294967295 0 0 0 2 0 0 0", ticks(0, 1, 0, 0)},  // the sum passes 2³² too
        {"1 2 3", std::nullopt},
        {"1 2 3 x 5", std::nullopt},
        {"1 2 3 4 5 six", std::nullopt},
        {"", std::nullopt},
        {"1 2 3 -4", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldProcStatTicks(c.line), c.ticks) << c.line;
}

// cores starts with a sentinel entry 99, which every case expects gone. Ids must rise strictly but
// may skip numbers, and the whole-machine line must come first. Any per-CPU failure leaves the
// list empty while the total may still be read.
TEST(ProcStatTests, PerCPULinesAreNumberedByTheKernelAndCheckedWhole) {
    struct Case {
        const char* name;
        std::string text;
        bool total;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {"offline CPU 2 leaves a gap",
         "cpu  3 0 0 3\ncpu0 1 0 0 1\ncpu1 1 0 0 1\ncpu3 1 0 0 1\nintr 5\n",
         true,
         {0, 1, 3}},
        {"no trailing newline", "cpu  2 0 0 2\ncpu0 1 0 0 1\ncpu1 1 0 0 1", true, {0, 1}},
        {"a damaged CPU line fails the per-CPU read only",
         "cpu  2 0 0 2\ncpu0 1 0 0 1\ncpu1 1 0 x\n",
         true,
         {}},
        {"numbers that do not ascend", "cpu  2 0 0 2\ncpu1 1 0 0 1\ncpu0 1 0 0 1\n", true, {}},
        {"a repeated number", "cpu  2 0 0 2\ncpu0 1 0 0 1\ncpu0 1 0 0 1\n", true, {}},
        {"no CPU line at all", "cpu  2 0 0 2\nintr 0\n", true, {}},
        {"no whole-machine line", "cpu0 1 0 0 1\n", false, {}},
        {"a truncated first line", "cpu  1 2", false, {}},
        {"empty", "", false, {}},
        {"'cpu' glued to the figures", "cpu0 1 0 0 1\ncpu  1 0 0 1\n", false, {}},
    };
    for (const Case& c : cases) {
        // The sentinel shows whether the list is cleared before being filled.
        std::vector<CoreTicks> cores{{99, {}}};
        EXPECT_EQ(parseProcStat(c.text, &cores).has_value(), c.total) << c.name;
        std::vector<std::int64_t> ids;
        for (const CoreTicks& core : cores)
            ids.push_back(core.id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

// 256 per-CPU lines, so no limit lower than that is accepted.
TEST(ProcStatTests, ManyCPUs) {
    std::string text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (int i = 0; i < 256; ++i)
        text += "cpu" + std::to_string(i) + " " + std::to_string(i) + " 0 1 2 0 0 0 0 0 0\n";
    std::vector<CoreTicks> cores;
    ASSERT_TRUE(parseProcStat(text, &cores));
    ASSERT_EQ(cores.size(), 256U);
    EXPECT_EQ(cores[255], (CoreTicks{255, ticks(255, 1, 2, 0)}));
}

// Only a line whose first word is exactly btime counts, and it may end without a newline.
TEST(ProcStatTests, BootTimeLine) {
    EXPECT_EQ(parseBootTime("cpu  1 2 3 4\nbtime 1700000000\nprocesses 3\n"), 1700000000);
    EXPECT_EQ(parseBootTime("btime 42"), 42);
    EXPECT_FALSE(parseBootTime("cpu  1 2 3 4\nprocesses 3\n"));
    EXPECT_FALSE(parseBootTime("btime x\n"));
    // "btimes" is another key, not btime.
    EXPECT_FALSE(parseBootTime("btimes 12\n"));
}

// The first three fields must all be whole numbers. Trailing junk in any of them, as in 0.3x,
// rejects the line, and text after the three is not required.
TEST(LoadAverageTests, ThreeAveragesOrNothing) {
    EXPECT_EQ(parseLoadAverage(fixture("machine8/proc/loadavg")), (sampling::LoadAverage{4.71, 1.48, 0.54}));
    EXPECT_EQ(parseLoadAverage("0.00 0.01 12.50\n"), (sampling::LoadAverage{0, 0.01, 12.5}));
    EXPECT_FALSE(parseLoadAverage("0.10 0.20\n"));
    EXPECT_FALSE(parseLoadAverage("0.10 0.20 x 1/2 3\n"));
    EXPECT_FALSE(parseLoadAverage("0.10 0.20 0.3x 1/2 3\n"));
    EXPECT_FALSE(parseLoadAverage(""));
}

// /proc/meminfo figures are in kB and are stored in bytes, so each expected value is the captured
// figure times 1024.
TEST(MeminfoTests, CapturedMachine) {
    MemoryCounters c;
    parseMeminfo(fixture("machine8/proc/meminfo"), c);
    EXPECT_EQ(c.total, 24682156ULL * 1024);
    EXPECT_EQ(c.free, 23470136ULL * 1024);
    EXPECT_EQ(c.available, 23810984ULL * 1024);
    EXPECT_EQ(c.activeAnon, 180ULL * 1024);
    EXPECT_EQ(c.inactiveAnon, 436476ULL * 1024);
    EXPECT_EQ(c.activeFile, 323696ULL * 1024);
    EXPECT_EQ(c.inactiveFile, 216604ULL * 1024);
    EXPECT_EQ(c.unevictable, 19280ULL * 1024);
    EXPECT_EQ(c.slabUnreclaimable, 30632ULL * 1024);
    EXPECT_EQ(c.kernelStack, 3536ULL * 1024);
    EXPECT_EQ(c.pageTables, 4784ULL * 1024);
    EXPECT_EQ(c.perCPU, 2976ULL * 1024);
    // This machine has no zswap and no swap, so these are present but zero.
    EXPECT_EQ(c.zswap, 0U);
    EXPECT_EQ(c.swapTotal, 0U);
    EXPECT_EQ(c.swapFree, 0U);
}

TEST(MeminfoTests, MissingAndMalformedLinesStayAbsent) {
    MemoryCounters c;
    c.zswap = 5;  // from an earlier read: must not survive
    // Each key is matched exactly, and a figure is taken only when nothing but a kB unit or no
    // unit follows it.
    parseMeminfo(
        "MemTotal:       1000 kB\n"
        "MemFree:        abc kB\n"
        "MemAvailable:   20 kB extra\n"
        "Active(anon):   7 MB\n"
        "Inactive(anon): 30\n"
        "Active(file) :  40 kB\n"
        "SwapTotal:      18446744073709551615 kB\n"
        "Percpu:         8 kB",
        c);
    // 1000 kB is 1,024,000 bytes.
    EXPECT_EQ(c.total, 1024000U);
    EXPECT_FALSE(c.free);
    // Text after the unit rejects the line.
    EXPECT_FALSE(c.available);
    EXPECT_FALSE(c.activeAnon);      // an unknown unit
    EXPECT_EQ(c.inactiveAnon, 30U);  // no unit: a count as given
    // A blank before the colon means the key does not match.
    EXPECT_FALSE(c.activeFile);
    EXPECT_FALSE(c.swapTotal);   // would overflow as bytes
    EXPECT_EQ(c.perCPU, 8192U);  // no trailing newline
    EXPECT_FALSE(c.zswap);
}

// The paging figures are kept as given, with no scaling.
TEST(VmstatTests, PagingCountersInTheirOwnUnits) {
    MemoryCounters c;
    parseVmstat(fixture("machine8/proc/vmstat"), c);
    EXPECT_EQ(c.pagedInKiB, 657177U);
    EXPECT_EQ(c.pagedOutKiB, 726020U);
    EXPECT_EQ(c.swappedIn, 0U);
    EXPECT_EQ(c.swappedOut, 0U);

    // A second read into the same counters. The exact key pgpgin wins over pgpgin_extra, and a bad
    // pswpin and a missing pswpout clear the swap counts left by the first read.
    parseVmstat("pgpgin 5\npgpgin_extra 9\npswpin x\npgpgout 7", c);
    EXPECT_EQ(c.pagedInKiB, 5U);
    EXPECT_EQ(c.pagedOutKiB, 7U);
    EXPECT_FALSE(c.swappedIn);
    EXPECT_FALSE(c.swappedOut);
}

// Only avg10 of the "some" and "full" lines is taken, wherever it sits among the fields. A bad or
// negative figure leaves that value absent, and fullStalled10s, preset to 99, must be cleared
// whenever no full line is read.
TEST(MemoryPressureTests, TenSecondAverages) {
    struct Case {
        const char* text;
        std::optional<double> some, full;
    };
    const Case cases[] = {
        {"some avg10=23.45 avg60=10.00 avg300=2.00 total=1\nfull avg10=4.50 avg60=1.00 avg300=0.20 total=2\n",
         23.45, 4.5},
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 0.0, std::nullopt},  // a kernel without "full"
        {"some avg60=1.00 avg10=2.50 total=0\nfull avg10=x total=0\n", 2.5, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"some avg10=-1.00\n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        MemoryCounters counters;
        counters.fullStalled10s = 99;
        parseMemoryPressure(c.text, counters);
        EXPECT_EQ(counters.someStalled10s, c.some) << c.text;
        EXPECT_EQ(counters.fullStalled10s, c.full) << c.text;
    }
}

TEST(ZramTests, MemoryUsedIsTheThirdField) {
    // The third whitespace-separated field of mm_stat is the memory used, in bytes as given.
    EXPECT_EQ(parseZramMemoryUsed(fixture("pressured/sys/block/zram0/mm_stat")), 270000000U);
    EXPECT_FALSE(parseZramMemoryUsed(""));
    // Fewer than three fields give nothing.
    EXPECT_FALSE(parseZramMemoryUsed("1 2\n"));
}

// Entries are single ids or inclusive ranges separated by commas. A range must not descend, ids
// must rise across entries (0-3,2 fails), empty entries and dangling commas or dashes fail, and a
// range ending at 4294967295 is rejected. A bare newline is a valid, empty list.
TEST(CPUListTests, RangesAndSingles) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {"0-7\n", true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"0-1,3\n", true, {0, 1, 3}},
        {"0,2,4-5", true, {0, 2, 4, 5}},
        {"5\n", true, {5}},
        {"\n", true, {}},
        {"3-1\n", false, {}},
        {"0-3,2\n", false, {}},
        {"0,,1\n", false, {}},
        {"0-\n", false, {}},
        {"a\n", false, {}},
        {"0-4294967295\n", false, {}},
        {"1,\n", false, {}},
    };
    for (const Case& c : cases) {
        // ids is preloaded with 42. Success must replace it with exactly the listed ids, and
        // failure must leave it empty.
        std::vector<std::int64_t> ids{42};
        EXPECT_EQ(parseCPUList(c.text, ids), c.ok) << c.text;
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

}  // namespace proc_parsers_tests
}  // namespace varnel
