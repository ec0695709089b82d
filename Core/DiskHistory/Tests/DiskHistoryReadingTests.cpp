/*
 * Tests reading saved history back. DiskHistory::slotStarts splits a 7- or 30-day range into
 * local-time slots, longHistory averages saved quarter hours into those slots, and savedSlots
 * returns raw quarter hours since a given time. The fixture writes day files with F::encodeHeader
 * and F::encodeRecord into a temporary folder and builds a DiskHistory with a fixed wall clock. It
 * drives the store's tasks by pumping two ManualExecutors, main for coordination and worker for
 * file reads. ZoneScope sets TZ so local slot boundaries are predictable.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "Core/DiskHistory/DiskHistory.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace disk_history_reading_tests {

namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;
using namespace std::chrono_literals;

// Builds a UTC Date from civil fields via F::daysFromCivil, with no time zone involved.
Date utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    return Date(std::chrono::days(F::daysFromCivil(year, month, day)) + std::chrono::hours(hour) +
                std::chrono::minutes(minute));
}

// Quarter-hour key of a date, as stored in records.
std::uint32_t minuteOf(Date date) { return F::bucketMinute(date); }
// Turns a minute count since the epoch back into a Date.
Date dateOfMinuteForTest(std::uint32_t minute) { return Date(std::chrono::minutes(minute)); }

/// Sets TZ for one test and puts the old value back.
class ZoneScope {
public:
    // tzset runs after each change so local-time conversions pick up the new TZ.
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset, so the destructor unsets it again instead of leaving some value
    // behind.
    std::optional<std::string> saved_;
};

// Stores a task's result in *out when it finishes, so tests can see whether it has completed yet.
template <typename T>
Task<void> capture(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

class DiskHistoryReadingTests : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX with a unique name and creates the folder.
        char pattern[] = "/tmp/varnel-reading-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    DiskHistoryDirectory folder() const { return DiskHistoryDirectory(root / "History"); }

    // The wall clock always returns now, so slot boundaries and the range depend only on the
    // argument.
    std::unique_ptr<DiskHistory> store(Date now) {
        return std::make_unique<DiskHistory>(
            folder(), 3600s, DiskHistoryRetention::thirtyDays, [] { return ContinuousInstant(1s); },
            [now] { return now; }, LocalCalendar(), main, DiskHistoryReadWorker(worker));
    }

    // Runs `task` to its end with main-thread work on `main` and file work on `worker`.
    template <typename T>
    T run(Task<T> task) {
        std::optional<T> out;
        TaskHandle handle = spawn(main, capture(std::move(task), &out));
        // Pumps main and then worker until the result appears. A round where neither ran anything
        // means the task is stuck, so the loop stops and the expectation below fails instead of
        // hanging.
        while (!out) {
            const std::size_t ran = main.runUntilIdle() + worker.runUntilIdle();
            if (ran == 0) break;
        }
        EXPECT_TRUE(out.has_value());
        return std::move(*out);
    }

    // Writes a part of `day` with the given columns and records.
    void writePart(std::int64_t day, std::int64_t part, const std::vector<F::Column>& columns,
                   const std::vector<F::Record>& records) {
        // prepare must succeed before create; each part is a whole file named for its day and part
        // number.
        ASSERT_TRUE(folder().prepare());
        std::vector<std::uint8_t> bytes = F::encodeHeader(day, columns);
        for (const F::Record& r : records)
            F::encodeRecord(r.minute, r.spans, bytes);
        ASSERT_TRUE(folder().create(F::fileName(day, part), bytes));
    }

    fs::path root;
    ManualExecutor main;
    ManualExecutor worker;
};

const HistorySeriesID cpu("cpu.user");
const HistorySeriesID net("network.in");
const std::vector<F::Column> cpuAndNet{{cpu, HistoryUnit::fraction}, {net, HistoryUnit::bytesPerSecond}};

TEST_F(DiskHistoryReadingTests, SlotStartsFollowLocalHoursAndDays) {
    ZoneScope zone("UTC");
    const LocalCalendar calendar;
    // Seven days are 84 slots of two hours. At 00:30 the newest slot starts at 00:00, and the
    // oldest 83 × 2 h earlier.
    auto starts = DiskHistory::slotStarts(calendar, utc(2024, 10, 4, 0, 30), DiskHistoryRange::sevenDays);
    ASSERT_EQ(starts.size(), 84u);
    EXPECT_EQ(starts.back(), utc(2024, 10, 4, 0));
    EXPECT_EQ(starts.front(), utc(2024, 10, 4, 0) - 83 * 2h);
    starts = DiskHistory::slotStarts(calendar, utc(2024, 10, 4, 13), DiskHistoryRange::sevenDays);
    EXPECT_EQ(starts.back(), utc(2024, 10, 4, 12));
    // Thirty days are 90 slots of eight hours from local midnight, so at 13:00 the newest starts
    // at 08:00.
    starts = DiskHistory::slotStarts(calendar, utc(2024, 10, 4, 13), DiskHistoryRange::thirtyDays);
    ASSERT_EQ(starts.size(), 90u);
    EXPECT_EQ(starts.back(), utc(2024, 10, 4, 8));
    EXPECT_EQ(starts.front(), utc(2024, 10, 4, 8) - 89 * 8h);
    EXPECT_TRUE(std::ranges::is_sorted(starts));
}

TEST_F(DiskHistoryReadingTests, SlotStartsHandleClockChanges) {
    {
        ZoneScope zone("Europe/Berlin");
        const LocalCalendar calendar;
        // Spring forward at 02:00: that slot starts at 03:00 CEST.
        auto starts = DiskHistory::slotStarts(calendar, utc(2024, 3, 31, 10), DiskHistoryRange::sevenDays);
        EXPECT_NE(std::ranges::find(starts, utc(2024, 3, 31, 1)), starts.end());
        EXPECT_NE(std::ranges::find(starts, utc(2024, 3, 30, 23)), starts.end());  // local midnight
        EXPECT_EQ(starts.back(), utc(2024, 3, 31, 10));                            // 12:00 CEST
        // Fall back: 02:00 happens twice; the slot starts at the first one (CEST).
        starts = DiskHistory::slotStarts(calendar, utc(2024, 10, 27, 10), DiskHistoryRange::sevenDays);
        EXPECT_NE(std::ranges::find(starts, utc(2024, 10, 27, 0)), starts.end());
        // No slot starts at the repeated hour, and the count stays 84.
        EXPECT_EQ(std::ranges::find(starts, utc(2024, 10, 27, 1)), starts.end());
        EXPECT_EQ(starts.size(), 84u);
    }
    {
        ZoneScope zone("America/Santiago");
        const LocalCalendar calendar;
        // Midnight is skipped: the day starts at 01:00 local.
        const auto starts =
            DiskHistory::slotStarts(calendar, utc(2024, 9, 8, 4, 30), DiskHistoryRange::sevenDays);
        // The newest slot starts where the local day starts.
        EXPECT_EQ(starts.back(), utc(2024, 9, 8, 4));
        EXPECT_EQ(starts[starts.size() - 2], utc(2024, 9, 8, 2));  // 22:00 -04 the evening before
    }
}

TEST_F(DiskHistoryReadingTests, NothingSavedGivesAllGapSlots) {
    ZoneScope zone("UTC");
    const Date now = utc(2024, 10, 4, 13);
    auto history = store(now);
    const auto result = run(history->longHistory(cpu, DiskHistoryRange::thirtyDays));
    ASSERT_TRUE(result);
    // With no files every slot is a gap and firstSaved stays empty; the result still names the
    // series and range asked for.
    EXPECT_EQ(result->slots.size(), 90u);
    EXPECT_TRUE(std::ranges::all_of(result->slots, [](const auto& s) { return s.isGap(); }));
    EXPECT_FALSE(result->firstSaved.has_value());
    EXPECT_EQ(result->series, cpu);
    EXPECT_EQ(result->range, DiskHistoryRange::thirtyDays);
}

TEST_F(DiskHistoryReadingTests, LongHistoryAveragesQuarterHoursIntoSlotsWithinTheRange) {
    ZoneScope zone("UTC");
    const Date now = utc(2024, 10, 4, 13);
    const std::int64_t today = F::daysFromCivil(2024, 10, 4);
    const auto starts = DiskHistory::slotStarts(LocalCalendar(), now, DiskHistoryRange::sevenDays);
    // The oldest slot starts 166 hours before today's 12:00 slot, at 14:00 seven days back, so
    // that day's file is read.
    const std::int64_t firstDay = today - 7;
    ASSERT_EQ(starts.front(), utc(2024, 9, 27, 14));
    writePart(
        firstDay, 1, cpuAndNet,
        {{minuteOf(utc(2024, 9, 27, 13, 45)), {F::Span{0.9, 0.9, 0.9}, std::nullopt}},  // before the range
         {minuteOf(utc(2024, 9, 27, 14)), {F::Span{0.25, 0.5, 0.125}, std::nullopt}}});
    writePart(today, 1, cpuAndNet,
              {{minuteOf(utc(2024, 10, 4, 12)), {F::Span{0.25, 0.5, 0.25}, F::Span{1, 1, 1}}},
               {minuteOf(utc(2024, 10, 4, 12, 15)), {F::Span{0.75, 1.0, 0.0}, std::nullopt}},
               {minuteOf(utc(2024, 10, 4, 13, 15)), {F::Span{1, 1, 1}, std::nullopt}}});  // after now
    auto history = store(now);
    const auto result = run(history->longHistory(cpu, DiskHistoryRange::sevenDays));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->slots.size(), 84u);
    EXPECT_EQ(result->firstSaved, utc(2024, 9, 27, 14));
    // The 13:45 record falls before the oldest slot, so the first slot holds only the 14:00
    // record, and firstSaved is its time.
    EXPECT_EQ(result->slots.front(), (HistorySpan<double>{utc(2024, 9, 27, 14), 0.25, 0.5, 0.125}));
    // The 12:00 slot merges two quarter hours. Means 0.25 and 0.75 average to 0.5, the largest is
    // 1.0 and the smallest 0.0.
    EXPECT_EQ(result->slots.back(), (HistorySpan<double>{utc(2024, 10, 4, 12), 0.5, 1.0, 0.0}));
    EXPECT_EQ(std::ranges::count_if(result->slots, [](const auto& s) { return !s.isGap(); }), 2);
}

TEST_F(DiskHistoryReadingTests, TheLowerPartWinsAndTheHigherFillsWhatItLacks) {
    ZoneScope zone("UTC");
    const Date now = utc(2024, 10, 4, 13);
    const std::int64_t today = F::daysFromCivil(2024, 10, 4);
    const std::uint32_t m = minuteOf(utc(2024, 10, 4, 9));
    // Parts are written out of order so only their numbers can decide which one wins.
    writePart(today, 2, cpuAndNet, {{m, {F::Span{0.75, 0.75, 0.75}, F::Span{8, 8, 8}}}});
    writePart(today, 1, cpuAndNet, {{m, {F::Span{0.25, 0.25, 0.25}, std::nullopt}}});
    writePart(today, 3, {{net, HistoryUnit::bytesPerSecond}}, {{m, {F::Span{9, 9, 9}}}});
    auto history = store(now);
    const SavedSlots saved = run(history->savedSlots({cpu, net, HistorySeriesID("gpu.device")}, now - 24h));
    ASSERT_EQ(saved.size(), 2u);  // nothing for gpu.device: absent, not empty
    // cpu comes from part 1. net is absent there, so it comes from part 2 and not part 3: lower
    // parts are tried first.
    EXPECT_EQ(saved.at(cpu), (std::vector<HistorySpan<double>>{{dateOfMinuteForTest(m), 0.25, 0.25, 0.25}}));
    EXPECT_EQ(saved.at(net), (std::vector<HistorySpan<double>>{{dateOfMinuteForTest(m), 8, 8, 8}}));
}

TEST_F(DiskHistoryReadingTests, FilesAreReadOnTheWorkerAndEmptyAsksSkipIt) {
    ZoneScope zone("UTC");
    const Date now = utc(2024, 10, 4, 13);
    writePart(F::daysFromCivil(2024, 10, 4), 1, cpuAndNet,
              {{minuteOf(utc(2024, 10, 4, 9)), {F::Span{1, 1, 1}, std::nullopt}}});
    auto history = store(now);

    std::optional<SavedSlots> out;
    // The first main pass stops at the hand-off to the worker; the result appears once the worker
    // reads and main resumes.
    TaskHandle handle = spawn(main, capture(history->savedSlots({cpu}, now - 1h * 24), &out));
    main.runUntilIdle();
    EXPECT_FALSE(out.has_value());  // waiting for the worker
    EXPECT_GT(worker.runUntilIdle(), 0u);
    main.runUntilIdle();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), 1u);

    // An empty id list, or a since after now, gives an empty map on main without queuing any
    // worker job.
    const std::vector<std::pair<std::vector<HistorySeriesID>, Date>> asks{{{}, now - 24h}, {{cpu}, now + 1s}};
    for (const auto& [ids, since] : asks) {
        auto task = history->savedSlots(ids, since);
        std::optional<SavedSlots> empty;
        TaskHandle h = spawn(main, capture(std::move(task), &empty));
        main.runUntilIdle();
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->empty());
        EXPECT_EQ(worker.runUntilIdle(), 0u);
    }
}

TEST_F(DiskHistoryReadingTests, AnUnusableFolderReadsAsNothingSaved) {
    ZoneScope zone("UTC");
    const Date now = utc(2024, 10, 4, 13);
    writePart(F::daysFromCivil(2024, 10, 4), 1, cpuAndNet,
              {{minuteOf(utc(2024, 10, 4, 9)), {F::Span{1, 1, 1}, std::nullopt}}});
    // With 0755 permissions on the folder the store treats it as unusable. Both reads then come
    // back empty or all gaps rather than failing.
    fs::permissions(root / "History", fs::perms(0755));
    auto history = store(now);
    EXPECT_TRUE(run(history->savedSlots({cpu}, now - 24h)).empty());
    const auto result = run(history->longHistory(cpu, DiskHistoryRange::sevenDays));
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::ranges::all_of(result->slots, [](const auto& s) { return s.isGap(); }));
}

}  // namespace disk_history_reading_tests
}  // namespace varnel
