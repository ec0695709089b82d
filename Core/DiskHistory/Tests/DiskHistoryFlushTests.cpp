/*
 * Checks how DiskHistory moves recorded buckets to disk. flush or flushIfDue takes the pending
 * buckets on the home executor. A worker executor writes them as per-day part files. The outcome
 * comes back to onFlush on the home executor. The fixture drives both ManualExecutors by hand and
 * keeps a temporary root holding a History folder. It feeds clock and wall to the store through
 * lambdas that read its own fields, so a test moves time by assigning them. FaultyFileSystem fails
 * chosen system calls, so tests can check that a failed write leaves the folder unchanged and its
 * buckets pending.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "Core/DiskHistory/DiskHistory.h"
#include "Core/Samples/MetricsStore.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace disk_history_flush_tests {

namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;
using namespace std::chrono_literals;
using Reason = DiskHistory::Reason;
using Failure = DiskHistoryDirectory::Failure;
using V = WeatherObservationVariable;

// Dividing by 1440 and then multiplying rounds down to a whole number of 1440-minute days. day0 is
// therefore the minute count at the start of a day, and dayNumber is that day's index as used in
// part file names.
constexpr std::uint32_t day0 = 28'800'000 / 1440 * 1440;  // midnight UTC starting a day
constexpr std::int64_t dayNumber = day0 / 1440;

// minute counts minutes from the Date epoch, and plus adds seconds inside that minute. For
// example, atMinute(day0 + 570, 10s) is ten seconds into minute day0 + 570.
Date atMinute(std::int64_t minute, std::chrono::seconds plus = 0s) {
    return Date(std::chrono::minutes(minute)) + plus;
}

// Stores the awaited result in *out so run can poll for completion; out must stay alive until the
// task finishes, which run ensures by looping until it is set.
template <typename T>
Task<void> capture(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

class DiskHistoryFlushTests : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in the buffer itself, so pattern then holds the new
        // directory's path; a null return stops the test before root is used.
        char pattern[] = "/tmp/varnel-flush-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        history = makeStore();
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions are restored first because a test may leave History with another mode
        // that could block remove_all. The error is ignored because History may never have been
        // created.
        fs::permissions(root / "History", fs::perms::owner_all, ignored);
        fs::remove_all(root);
    }

    // The clock and wall lambdas read the fields at every call, so changing them needs no new
    // store. fileSystem, however, is captured when the store is built, so a test that swaps it
    // must call makeStore again. Every report is appended to reports.
    std::unique_ptr<DiskHistory> makeStore(Duration interval = 3600s) {
        auto store = std::make_unique<DiskHistory>(
            DiskHistoryDirectory(root / "History", fileSystem), interval, DiskHistoryRetention::thirtyDays,
            [this] { return clock; }, [this] { return wall; }, LocalCalendar(), main,
            DiskHistoryReadWorker(worker));
        store->onFlush = [this](const DiskHistory::Flush& report) { reports.push_back(report); };
        return store;
    }

    /// Runs the worker's writes and the home thread's outcomes until both are idle.
    void settle() {
        // Using + rather than || runs both executors on every pass. The loop repeats while either
        // ran something, because a worker write queues its outcome on main, and main may queue
        // more worker work.
        while (worker.runUntilIdle() + main.runUntilIdle() > 0) {
        }
    }

    /// Flushes and lets the write finish: the report, or nullopt when nothing was taken.
    std::optional<DiskHistory::Flush> flushed(Reason reason) {
        const std::size_t before = reports.size();
        // The value flush returns is the number of records taken, and the report is expected to
        // carry the same count.
        const int taken = history->flush(reason);
        settle();
        if (taken == 0) {
            EXPECT_EQ(reports.size(), before) << "a flush that took nothing reports nothing";
            return std::nullopt;
        }
        EXPECT_EQ(reports.size(), before + 1);
        // Returns early so that reports.back() is never read when the wrong number of reports
        // arrived.
        if (reports.size() != before + 1) return std::nullopt;
        EXPECT_EQ(reports.back().records, taken);
        return reports.back();
    }

    void observe(std::int64_t minute, const std::string& place = "home", double value = 10) {
        history->record({place, atMinute(minute), {{V::temperature, value}}});
    }

    std::vector<DiskHistoryDirectory::Entry> files() const {
        return DiskHistoryDirectory(root / "History").entries();
    }

    // The day passed to decode comes from the parsed file name, so name must be one produced by
    // fileName or listed by entries. A decode failure records a failed expectation and yields an
    // empty Decoded.
    F::Decoded decoded(const std::string& name) const {
        std::ifstream in(root / "History" / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto parsed = F::parseFileName(name);
        auto result = F::decode(bytes, parsed->day);
        EXPECT_TRUE(result.has_value());
        return result.value_or(F::Decoded{});
    }

    template <typename T>
    T run(Task<T> task) {
        std::optional<T> out;
        TaskHandle handle = spawn(main, capture(std::move(task), &out));
        // Stops as soon as out is set, so any work still queued stays for a later settle.
        while (!out && main.runUntilIdle() + worker.runUntilIdle() > 0) {
        }
        EXPECT_TRUE(out.has_value());
        return std::move(*out);
    }

    fs::path root;
    ContinuousInstant clock{10'000s};
    // Ten hours (600 minutes) into day0, so the current bucket at this wall time is day0 + 600.
    Date wall = atMinute(day0 + 600);
    ManualExecutor main;
    ManualExecutor worker;
    std::shared_ptr<const DiskHistoryFileSystem> fileSystem = DiskHistoryFileSystem::system();
    std::vector<DiskHistory::Flush> reports;
    std::unique_ptr<DiskHistory> history;
    // Only an active session and no other condition set; flushIfDue treats this as a present user.
    const SamplingConditions present{.isSessionActive = true};
};

// Each reason must round-trip through its text, and the rejected "Quit" shows that parsing is case
// sensitive.
TEST_F(DiskHistoryFlushTests, ReasonsHaveTheirTexts) {
    for (Reason r : {Reason::interval, Reason::away, Reason::sleep, Reason::quit, Reason::disabled})
        EXPECT_EQ(diskHistoryReasonFromString(toString(r)), r);
    EXPECT_EQ(toString(Reason::disabled), "disabled");
    EXPECT_FALSE(diskHistoryReasonFromString("Quit"));
}

TEST_F(DiskHistoryFlushTests, DueCheckWaitsForTheIntervalAndAPresentUser) {
    observe(day0);
    history->flushIfDue(present);  // the first check only starts the interval
    EXPECT_EQ(history->lastFlush(), clock);
    EXPECT_EQ(history->pendingBuckets(), 1);

    // One full 3600s interval has now passed, yet each away condition below holds the flush back
    // and leaves lastFlush at the earlier stamp.
    clock += 3600s;
    for (SamplingConditions away : {SamplingConditions{.isDisplayAsleep = true, .isSessionActive = true},
                                    SamplingConditions{.isScreenLocked = true, .isSessionActive = true},
                                    SamplingConditions{.isSessionActive = false},
                                    SamplingConditions{.isSessionActive = true, .isBatteryCritical = true}}) {
        history->flushIfDue(away);
        EXPECT_EQ(history->pendingBuckets(), 1);
        EXPECT_EQ(history->lastFlush(), clock - 3600s);
    }
    history->flushIfDue(present);
    EXPECT_EQ(history->pendingBuckets(), 0);
    EXPECT_EQ(history->lastFlush(), clock);
    EXPECT_TRUE(files().empty()) << "the home thread only takes the buckets";
    settle();
    EXPECT_EQ(files().size(), 1u);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(DiskHistoryFlushTests, ConstrainedPowerStretchesShortIntervalsToAnHour) {
    const SamplingConditions lowPower{.isSessionActive = true, .isLowPowerMode = true};
    // Under low power a 600s interval waits until 3600s, while 7200s keeps its own length. Each
    // case checks one second before the due time and then exactly at it.
    for (auto [interval, due] : {std::pair{600s, 3600s}, std::pair{7200s, 7200s}}) {
        history = makeStore(interval);
        // A fresh store's first check only starts its interval, so started marks the moment the
        // count begins.
        history->flushIfDue(lowPower);
        const ContinuousInstant started = clock;
        observe(day0);
        clock = started + due - 1s;
        history->flushIfDue(lowPower);
        EXPECT_EQ(history->pendingBuckets(), 1) << interval.count();
        clock = started + due;
        history->flushIfDue(lowPower);
        EXPECT_EQ(history->pendingBuckets(), 0) << interval.count();
    }
}

TEST_F(DiskHistoryFlushTests, IntervalFlushHoldsBackBucketsThatMayStillGrow) {
    for (bool recentlyClosedBelow : {false, true}) {
        SCOPED_TRACE(recentlyClosedBelow);
        history = makeStore();
        // Both loop passes record buckets day0 + 555 through day0 + 600, and the current bucket
        // day0 + 600 is always held back.
        wall = atMinute(day0 + 610);  // current bucket day0 + 600
        for (int m : {555, 570, 585, 600})
            observe(day0 + m);
        if (recentlyClosedBelow) {
            // A history whose newest closed span is day0 + 570, collected a minute ago.
            MetricsStore metrics;
            metrics.recordExtensionHistory("load", 1, atMinute(day0 + 570, 10s), 900);
            metrics.recordExtensionHistory("load", 1, atMinute(day0 + 585, 10s), 900);
            history->collect(metrics);
            // Moves the clock one minute past the collection, so it counts as a recent one when
            // the interval flush runs.
            clock += 60s;
        }
        const auto report = flushed(Reason::interval);
        ASSERT_TRUE(report);
        std::vector<std::uint32_t> left;
        for (const auto& entry : history->pending())
            left.push_back(entry.first);
        // With the recent collection, bucket day0 + 585 is held as well as the current bucket,
        // since it may still receive values.
        if (recentlyClosedBelow) {
            EXPECT_EQ(left, (std::vector<std::uint32_t>{day0 + 585, day0 + 600}));
        } else {
            EXPECT_EQ(left, (std::vector<std::uint32_t>{day0 + 600}));
        }
        // Removes the written parts so the next pass starts with an empty folder.
        fs::remove_all(root / "History");
    }
}

TEST_F(DiskHistoryFlushTests, CompleteFlushesTakeEverythingAndEmptyOnesOnlyStamp) {
    // With nothing pending, the flush reports nothing and makes no folder, but it still stamps
    // lastFlush with the clock.
    EXPECT_FALSE(flushed(Reason::quit));
    EXPECT_EQ(history->lastFlush(), clock);
    EXPECT_FALSE(fs::exists(root / "History"));

    // day0 - 15 falls in the previous day, so the three records land in two files, one per day.
    observe(day0 - 15);  // the day before
    observe(day0);
    observe(day0 + 600);  // the current bucket
    const auto report = flushed(Reason::quit);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->reason, Reason::quit);
    EXPECT_EQ(report->records, 3);
    EXPECT_EQ(report->files, 2);
    EXPECT_EQ(reports, std::vector{*report});
    EXPECT_EQ(history->pendingBuckets(), 0);
    EXPECT_FALSE(history->lastError());
    const auto entries = files();
    ASSERT_EQ(entries.size(), 2u);
    // For newly created parts the report's bytes cover the whole files, headers included.
    EXPECT_EQ(report->bytes, static_cast<std::int64_t>(fs::file_size(root / "History" / entries[0].name) +
                                                       fs::file_size(root / "History" / entries[1].name)));
    // A first part lists every known series, built-ins included, in ascending byte order.
    const F::Decoded today = decoded(entries[1].name);
    EXPECT_EQ(today.columns.size(), 14u);
    EXPECT_TRUE(
        std::ranges::is_sorted(today.columns, {}, [](const F::Column& c) { return c.id.rawValue(); }));
    EXPECT_EQ(today.records.size(), 2u);
}

TEST_F(DiskHistoryFlushTests, LaterFlushesOfADayAppendUntilANewSeriesNeedsANewPart) {
    observe(day0);
    ASSERT_TRUE(flushed(Reason::away));
    // The first part of a day is always named fileName(dayNumber, 1).
    const std::size_t columns = decoded(F::fileName(dayNumber, 1)).columns.size();

    observe(day0 + 15);
    observe(day0 + 30);
    const auto appended = flushed(Reason::away);
    ASSERT_TRUE(appended);
    // Appending to an existing part writes only the two new records, 2 * recordSize(columns)
    // bytes, and no header.
    EXPECT_EQ(appended->bytes, static_cast<std::int64_t>(F::recordSize(columns) * 2));
    EXPECT_EQ(files().size(), 1u);
    EXPECT_EQ(decoded(F::fileName(dayNumber, 1)).records.size(), 3u);

    // A new place brings the new series weather.cabin.temperature, which forces part 2. Its
    // columns are part 1's columns followed by the new one.
    observe(day0 + 45, "cabin");
    ASSERT_TRUE(flushed(Reason::away));
    ASSERT_EQ(files().size(), 2u);
    const auto first = decoded(F::fileName(dayNumber, 1)).columns;
    const auto second = decoded(F::fileName(dayNumber, 2)).columns;
    ASSERT_EQ(second.size(), first.size() + 1);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
    EXPECT_EQ(second.back(), (F::Column{HistorySeriesID("weather.cabin.temperature"), HistoryUnit::celsius}));

    // After a restart the first write of the day starts a part of its own.
    history = makeStore();
    observe(day0 + 60);
    ASSERT_TRUE(flushed(Reason::away));
    EXPECT_EQ(files().back().part, 3);
}

TEST_F(DiskHistoryFlushTests, AnEntryNamedLikeTheNextPartDoesNotStopTheDaysWrites) {
    ASSERT_TRUE(DiskHistoryDirectory(root / "History").prepare());
    // A directory and a FIFO take the names of parts 1 and 2. The store must pass over them
    // without opening or replacing them, so its two writes land in parts 3 and 4.
    fs::create_directory(root / "History" / F::fileName(dayNumber, 1));
    ASSERT_EQ(::mkfifo((root / "History" / F::fileName(dayNumber, 2)).c_str(), 0600), 0);
    for (int restart = 0; restart < 2; ++restart) {
        history = makeStore();
        observe(day0 + 15 * restart);
        const auto report = flushed(Reason::away);
        ASSERT_TRUE(report);
        EXPECT_FALSE(history->lastError());
        EXPECT_EQ(report->files, 1);
        EXPECT_EQ(history->pendingBuckets(), 0);
    }
    // entries lists only the two regular parts, and the directory and FIFO are left exactly as
    // they were.
    ASSERT_EQ(files().size(), 2u);
    EXPECT_EQ(files()[0].part, 3);
    EXPECT_EQ(files()[1].part, 4);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "History" / F::fileName(dayNumber, 1))));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root / "History" / F::fileName(dayNumber, 2))));
}

TEST_F(DiskHistoryFlushTests, ExpectedColumnsAreListedBeforeTheyHaveValues) {
    // Series returned here are written into a part's header even though no value for them has been
    // recorded.
    history->expectedColumns = [] {
        return std::vector<F::Column>{{HistorySeriesID("sensors.fan"), HistoryUnit::rpm}};
    };
    observe(day0);
    ASSERT_TRUE(flushed(Reason::away));
    const auto columns = decoded(F::fileName(dayNumber, 1)).columns;
    EXPECT_NE(std::ranges::find(columns, F::Column{HistorySeriesID("sensors.fan"), HistoryUnit::rpm}),
              columns.end());
}

TEST_F(DiskHistoryFlushTests, AtMostTwoHundredFiftySixColumnsAndAFullPartIsExtended) {
    // 260 places give 260 series, but a part holds at most 256 columns.
    for (int i = 0; i < 260; ++i)
        observe(day0, "p" + std::to_string(1000 + i));
    const auto first = flushed(Reason::away);
    ASSERT_TRUE(first);
    ASSERT_EQ(decoded(F::fileName(dayNumber, 1)).columns.size(), 256u);
    for (int i = 0; i < 260; ++i)
        observe(day0 + 15, "p" + std::to_string(1000 + i));
    const auto second = flushed(Reason::away);
    ASSERT_TRUE(second);
    // The second flush uses the same 256 columns, so its 260 observations at one minute append a
    // single record of recordSize(256) bytes.
    EXPECT_EQ(files().size(), 1u);  // the same 256 columns again: extended, not a new part
    EXPECT_EQ(second->bytes, static_cast<std::int64_t>(F::recordSize(256)));
}

// Puts a symbolic link where the folder was (a folder that fails its check and is never repaired),
// and the folder back.
void replaceWithLink(const fs::path& folder) {
    fs::rename(folder, folder.string() + ".real");
    fs::create_directory_symlink(folder.string() + ".real", folder);
}
void putBack(const fs::path& folder) {
    fs::remove(folder);
    fs::rename(folder.string() + ".real", folder);
}

TEST_F(DiskHistoryFlushTests, AnUnusableFolderKeepsTheBucketsAndTheNextGoodFlushWritesAndTrims) {
    ASSERT_TRUE(DiskHistoryDirectory(root / "History").prepare());
    // Old days that together pass the size cap.
    for (int d = 1; d <= 20; ++d) {
        // Twenty files of 300,000 bytes each, 6,000,000 in all, for days 39 to 20 before
        // dayNumber. They are inside the thirty-day retention, so only the size cap can remove
        // them.
        std::ofstream out(root / "History" / F::fileName(dayNumber - 40 + d, 1), std::ios::binary);
        const std::string filler(300'000, 'x');
        out << filler;
    }
    replaceWithLink(root / "History");
    observe(day0);
    const auto failed = flushed(Reason::away);
    // The failed flush still reports the one record it took, with zero bytes and files, and
    // lastError keeps the folder failure.
    ASSERT_TRUE(failed);
    EXPECT_EQ(history->lastError(), Failure::notAFolder());
    EXPECT_EQ(failed->bytes, 0);
    EXPECT_EQ(failed->files, 0);
    EXPECT_EQ(failed->records, 1);
    EXPECT_EQ(history->pendingBuckets(), 1) << "the bucket goes back for the next flush";

    putBack(root / "History");
    observe(day0 + 15);
    const auto good = flushed(Reason::away);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->records, 2);
    EXPECT_FALSE(history->lastError());
    // The good flush writes both records to today's part and trims older days so that the folder
    // stays under maximumBytes.
    EXPECT_LE(DiskHistoryDirectory(root / "History").totalBytes(), DiskHistoryDirectory::maximumBytes);
    EXPECT_EQ(files().back().day, dayNumber);
    EXPECT_EQ(decoded(files().back().name).records.size(), 2u);
}

TEST_F(DiskHistoryFlushTests, TheUsersFolderWithAnotherModeIsMadePrivateAndTheReportSaysSo) {
    ASSERT_TRUE(DiskHistoryDirectory(root / "History").prepare());
    // Gives the folder mode 0755 instead of owner-only.
    fs::permissions(root / "History", fs::perms(0755));
    observe(day0);
    const auto repaired = flushed(Reason::away);
    ASSERT_TRUE(repaired);
    EXPECT_FALSE(history->lastError());
    // The report names the old mode, 0755, for the flush that changed it; the next flush reports
    // none.
    EXPECT_EQ(repaired->repairedMode, 0755u);
    EXPECT_EQ(repaired->files, 1);
    EXPECT_EQ(fs::status(root / "History").permissions(), fs::perms::owner_all);
    observe(day0 + 15);
    const auto next = flushed(Reason::away);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->repairedMode, std::nullopt);
}

TEST_F(DiskHistoryFlushTests, BucketsHeldAcrossFailedWritesStayWithinTheRetention) {
    ASSERT_TRUE(DiskHistoryDirectory(root / "History").prepare());
    replaceWithLink(root / "History");  // unusable until the end
    // firstKeptDay is the oldest day the thirty-day retention keeps. The bucket a day earlier is
    // dropped at the failed flush, leaving 2 pending buckets.
    const std::int64_t firstKeptDay = dayNumber - days(DiskHistoryRetention::thirtyDays);
    observe((firstKeptDay - 1) * 1440 + 600);  // a day expiry would delete
    observe(firstKeptDay * 1440);              // the oldest day expiry keeps
    observe(day0);
    ASSERT_TRUE(flushed(Reason::away));
    EXPECT_TRUE(history->lastError());
    EXPECT_EQ(history->pendingBuckets(), 2);
    EXPECT_EQ(history->pending().begin()->first, firstKeptDay * 1440);
    EXPECT_EQ(history->pendingCount(static_cast<std::uint32_t>((firstKeptDay - 1) * 1440 + 600),
                                    *HistorySeriesID::weather("home", V::temperature)),
              0);

    // Days pass with the folder still unusable: each failed flush lets the oldest day go.
    for (int day = 1; day <= 40; ++day) {
        wall += std::chrono::days(1);
        observe(day0 + day * 1440);
        ASSERT_TRUE(flushed(Reason::away));
        const std::int64_t kept = dayNumber + day - days(DiskHistoryRetention::thirtyDays);
        EXPECT_GE(history->pending().begin()->first / 1440, kept) << day;
    }
    // After forty days the buckets kept run from dayNumber + 10 to dayNumber + 40, which is 31
    // days.
    EXPECT_EQ(history->pendingBuckets(), 31) << "the retention's thirty days and today";

    putBack(root / "History");
    const auto good = flushed(Reason::away);
    ASSERT_TRUE(good);
    EXPECT_FALSE(history->lastError());
    // One new part for each of the 31 days once the folder is usable again.
    EXPECT_EQ(good->files, 31);
    EXPECT_EQ(history->pendingBuckets(), 0);
}

/// The real system calls, with the faults a test asks for.
struct FaultyFileSystem final : DiskHistoryFileSystem {
    mutable std::int64_t writeBudget = -1;  ///< bytes that still go through, then writeError; -1: all
    mutable int writeError = 0;
    mutable bool shortWrites = false;  ///< each write takes at most 7 bytes
    mutable int fsyncsLeft = -1;       ///< fsyncs that still succeed, then EIO; -1: all
    // A nonzero value makes fchmod fail with that errno.
    mutable int fchmodError = 0;
    // A nonzero value makes openat fail with that errno before the real call is made.
    mutable int openError = 0;

    int openat(int folder, const char* name, int flags, mode_t mode) const override {
        if (openError != 0) {
            errno = openError;
            return -1;
        }
        return DiskHistoryFileSystem::openat(folder, name, flags, mode);
    }
    // A positive budget caps each write at the bytes left and is reduced by what was written. For
    // example, a budget of 100 lets a 300-byte write put 100 bytes through, and the next call then
    // fails with writeError.
    ssize_t write(int fd, const void* bytes, std::size_t count) const override {
        if (writeBudget == 0) {
            errno = writeError;
            return -1;
        }
        if (writeBudget > 0) count = std::min(count, static_cast<std::size_t>(writeBudget));
        if (shortWrites) count = std::min<std::size_t>(count, 7);
        const ssize_t n = DiskHistoryFileSystem::write(fd, bytes, count);
        if (n > 0 && writeBudget > 0) writeBudget -= n;
        return n;
    }
    // A count of 1 lets the first fsync pass and fails the next one. The case "fsync of the
    // folder" relies on the file being synced before its folder.
    int fsync(int fd) const override {
        if (fsyncsLeft == 0) {
            errno = EIO;
            return -1;
        }
        if (fsyncsLeft > 0) --fsyncsLeft;
        return DiskHistoryFileSystem::fsync(fd);
    }
    int fchmod(int fd, mode_t mode) const override {
        if (fchmodError != 0) {
            errno = fchmodError;
            return -1;
        }
        return DiskHistoryFileSystem::fchmod(fd, mode);
    }
};

/// Every name in the history folder, hidden temporaries included, with its size.
std::map<std::string, std::uintmax_t> everything(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names[entry.path().filename().string()] = entry.file_size();
    return names;
}

// Each case uses a fresh folder and a fresh store, because the store captures fileSystem when it
// is built.
TEST_F(DiskHistoryFlushTests, AFailedWriteLeavesNoPartialPartAndKeepsItsBuckets) {
    struct Case {
        const char* name;
        std::function<void(const FaultyFileSystem&)> fault;
        Failure failure;
    };
    const std::vector<Case> cases{
        {"disk full mid-write", [](const auto& f) { f.writeBudget = 100, f.writeError = ENOSPC; },
         Failure::io(ENOSPC)},
        {"file too large mid-write", [](const auto& f) { f.writeBudget = 30, f.writeError = EFBIG; },
         Failure::io(EFBIG)},
        {"fsync of the file", [](const auto& f) { f.fsyncsLeft = 0; }, Failure::io(EIO)},
        {"fsync of the folder", [](const auto& f) { f.fsyncsLeft = 1; }, Failure::io(EIO)},
        {"fchmod", [](const auto& f) { f.fchmodError = EPERM; }, Failure::io(EPERM)},
        {"read-only file system", [](const auto& f) { f.openError = EROFS; }, Failure::io(EROFS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "History");
        auto faulty = std::make_shared<FaultyFileSystem>();
        fileSystem = faulty;
        history = makeStore();
        // Yesterday is written first; today's write fails.
        observe(day0 - 15);
        // Yesterday's part is written without faults, so the snapshot in before includes a folder
        // and an existing part.
        ASSERT_TRUE(flushed(Reason::quit));
        const auto before = everything(root / "History");
        observe(day0, "home", 4);
        observe(day0 + 15, "home", 5);
        c.fault(*faulty);
        const auto failed = flushed(Reason::quit);
        ASSERT_TRUE(failed);
        EXPECT_EQ(history->lastError(), c.failure);
        EXPECT_EQ(failed->files, 0);
        // Names and sizes must match the snapshot exactly, so no new part, hidden temporary or
        // grown file may remain.
        EXPECT_EQ(everything(root / "History"), before) << "no part, temporary or torn tail is left";
        EXPECT_EQ(history->pendingBuckets(), 2);

        // Once the fault is gone the next flush writes what the failed one could not.
        *faulty = FaultyFileSystem{};
        const auto retried = flushed(Reason::quit);
        ASSERT_TRUE(retried);
        EXPECT_FALSE(history->lastError());
        EXPECT_EQ(retried->records, 2);
        const auto today = decoded(files().back().name);
        ASSERT_EQ(today.records.size(), 2u);
        EXPECT_EQ(today.records[1].minute, day0 + 15);
    }
}

TEST_F(DiskHistoryFlushTests, AFailedAppendCutsThePartBackAndAShortWriteIsCompleted) {
    auto faulty = std::make_shared<FaultyFileSystem>();
    fileSystem = faulty;
    history = makeStore();
    observe(day0);
    ASSERT_TRUE(flushed(Reason::away));
    const auto before = everything(root / "History");
    ASSERT_EQ(before.size(), 1u);

    for (int fault = 0; fault < 2; ++fault) {
        SCOPED_TRACE(fault);
        if (fault == 0) {
            // Nine bytes of the appended record go through before ENOSPC, so the part must be cut
            // back to its earlier size.
            faulty->writeBudget = 9, faulty->writeError = ENOSPC;
        } else {
            // The append itself completes, but the fsync failure must still undo it.
            faulty->fsyncsLeft = 0;
        }
        observe(day0 + 15);
        ASSERT_TRUE(flushed(Reason::away));
        EXPECT_TRUE(history->lastError());
        EXPECT_EQ(everything(root / "History"), before);
        // The bucket for day0 + 15 is recorded again in the second pass and stays as one pending
        // bucket.
        EXPECT_EQ(history->pendingBuckets(), 1);
        *faulty = FaultyFileSystem{};
    }

    // Each write takes at most 7 bytes, and the store must keep writing until the whole record is
    // on disk.
    faulty->shortWrites = true;
    const auto appended = flushed(Reason::away);
    ASSERT_TRUE(appended);
    EXPECT_FALSE(history->lastError());
    EXPECT_EQ(files().size(), 1u) << "appended to the same part";
    EXPECT_EQ(decoded(files().front().name).records.size(), 2u);
}

TEST_F(DiskHistoryFlushTests, TheHomeThreadOnlyTakesTheBuckets) {
    observe(day0);
    // flush empties pending on the home executor and returns 1, but the disk is not touched until
    // the worker runs.
    EXPECT_EQ(history->flush(Reason::quit), 1);
    EXPECT_EQ(history->pendingBuckets(), 0);
    EXPECT_FALSE(fs::exists(root / "History")) << "not even the folder is made on the home thread";
    EXPECT_TRUE(reports.empty());
    // Buckets recorded while the write is under way stay pending; the report comes home.
    observe(day0 + 15);
    // The worker finishes the write, but its report is queued on main, and the bucket recorded
    // meanwhile stays pending.
    worker.runUntilIdle();
    EXPECT_TRUE(reports.empty()) << "the outcome waits for the home executor";
    main.runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(history->pendingBuckets(), 1);

    // A store gone before the outcome arrives: what was handed over is written all the same.
    EXPECT_EQ(history->flush(Reason::quit), 1);
    // The store is destroyed before settle, yet the worker still writes the bucket it was handed,
    // which gives the part both records.
    history.reset();
    settle();
    EXPECT_EQ(decoded(files().back().name).records.size(), 2u);
}

TEST_F(DiskHistoryFlushTests, ExpiryKeepsTheRetentionDays) {
    const DiskHistoryDirectory folder(root / "History");
    ASSERT_TRUE(folder.prepare());
    // Parts for days 31, 30, 8, 7 and 0 before dayNumber. Thirty-day retention keeps the four from
    // 30 back onward, and seven-day retention then keeps 7 and 0.
    for (int back : {31, 30, 8, 7, 0}) {
        const std::vector<std::uint8_t> header = F::encodeHeader(
            dayNumber - back, std::vector<F::Column>{{HistorySeriesID("a"), HistoryUnit::none}});
        ASSERT_TRUE(folder.create(F::fileName(dayNumber - back, 1), header));
    }
    DiskHistory::expire(folder, DiskHistoryRetention::thirtyDays, wall, DiskHistoryReadWorker(worker));
    // Nothing is deleted until the worker runs.
    EXPECT_EQ(folder.entries().size(), 5u) << "expiry runs on the worker";
    settle();
    EXPECT_EQ(folder.entries().front().day, dayNumber - 30);
    DiskHistory::expire(folder, DiskHistoryRetention::sevenDays, wall, DiskHistoryReadWorker(worker));
    settle();
    EXPECT_EQ(folder.entries().front().day, dayNumber - 7);
    EXPECT_EQ(folder.entries().size(), 2u);
}

TEST_F(DiskHistoryFlushTests, SizeAndDeletionRunOnTheWorker) {
    observe(day0);
    ASSERT_TRUE(flushed(Reason::away));
    const DiskHistoryDirectory folder(root / "History");
    // size runs on the worker and must match totalBytes read directly on this thread.
    EXPECT_EQ(run(DiskHistory::size(folder, DiskHistoryReadWorker(worker))), folder.totalBytes());
    EXPECT_GT(folder.totalBytes(), 0);

    observe(day0 + 15);
    // deleteAll drops the pending bucket for day0 + 15 as well as the files.
    EXPECT_TRUE(run(history->deleteAll()));
    EXPECT_EQ(history->pendingBuckets(), 0);
    EXPECT_TRUE(folder.entries().empty());
    // Deleting a folder that does not exist still counts as success.
    EXPECT_TRUE(
        run(DiskHistory::deleteAll(DiskHistoryDirectory(root / "missing"), DiskHistoryReadWorker(worker))));

    // The part was forgotten with the files: the next flush starts part 1 again.
    observe(day0 + 30);
    ASSERT_TRUE(flushed(Reason::away));
    EXPECT_EQ(files().at(0).part, 1);
}

}  // namespace disk_history_flush_tests
}  // namespace varnel
