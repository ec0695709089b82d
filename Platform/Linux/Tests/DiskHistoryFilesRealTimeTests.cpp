// The disk history written and read through real files: the real readers of this machine feed a
// metrics store on a virtual wall clock that steps a quarter hour per reading, the store's closed
// quarter hours are collected and flushed into a private temporary data home, and the day files
// are checked by an independent decoder (Debian's /usr/bin/python3 with struct and zlib) and
// then damaged in the ways a disk, a crash or an administrator damages them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/DiskHistory/DiskHistory.h"
#include "Core/Samples/MetricsStore.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"
#include "Foundation/Tests/Support/MountNamespace.h"
#include "Platform/Linux/LinuxReaders.h"

namespace varnel {
namespace disk_history_files_real_time_tests {

namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Failure = DiskHistoryDirectory::Failure;
using Reason = DiskHistory::Reason;

// The series the tests look for in the day files and in saved slots. Every reading has a
// memory.pressure value, so its quarter hours stand for the saved ones.
const HistorySeriesID cpuUser("cpu.user");
const HistorySeriesID cpuSystem("cpu.system");
const HistorySeriesID memoryPressure("memory.pressure");
// Names the application folder under the data home; the history folder is data home / this /
// History.
constexpr const char* bundleIdentifier = "com.ostrand.VarnelZuvuz";

// Minutes counted from the Unix epoch, as utcDate's day × 86400 assumes. For example, minute
// 28'800'000 ÷ 1440 gives day 20'000.
std::int64_t dayOf(std::uint32_t minute) { return minute / 1440; }

/// "YYYYMMDD" of a UTC day, by the C library rather than our own calendar.
std::string utcDate(std::int64_t day) {
    // Days since the epoch become seconds, and gmtime_r splits them in UTC, so day 0 gives
    // "19700101".
    const time_t seconds = static_cast<time_t>(day * 86400);
    tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 16> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d", &parts);
    return text.data();
}

/// 1 − MemAvailable ÷ MemTotal, read here from /proc/meminfo.
std::optional<double> pressureNow() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    double value = 0;
    std::string unit;
    std::optional<double> total;
    std::optional<double> available;
    // Each line is "Key: number unit". The getline drops the rest of the line, whether it is " kB"
    // or empty. The loop ends at the first line whose value is not a number, or at end of file.
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemTotal:") total = value;
        if (key == "MemAvailable:") available = value;
    }
    // Absent fields or a zero total give nullopt. For example, MemTotal 16'000'000 and
    // MemAvailable 12'000'000 give 1 − 0.75 = 0.25.
    if (!total || !available || *total <= 0) return std::nullopt;
    return 1 - *available / *total;
}

// The whole file as bytes, used to keep a sound copy that later cases damage. A file that cannot
// be opened yields no bytes.
Bytes contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates and replaces the file, so a damaged or torn copy fully takes the place of the sound
// one.
void write(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Every name in `folder`, hidden ones included.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    // directory_iterator leaves out "." and "..", so any extra name means a leftover temporary
    // file or part.
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Stores the task's result through `out` so that run can keep driving the executors until the
// value appears.
template <typename T>
Task<void> capture(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

/// What day_files.py printed for one file: its columns and records, or why it was rejected.
struct PythonDecoded {
    // Empty when the script accepted the file; otherwise the rest of its "rejected" line.
    std::string rejected;
    // Each column's id and the raw number of its unit, in file order.
    std::vector<std::pair<std::string, int>> columns;
    struct Record {
        std::uint32_t minute = 0;
        bool crcMatches = false;
        std::vector<double> values;  ///< three per column; NaN when absent
    };
    std::vector<Record> records;
    // Stays -1 when the script printed no "tail" line.
    std::int64_t tail = -1;
};

/// Runs the independent decoder on `file`; nullopt (with the reason in `why`) when Debian's
/// interpreter is missing.
std::optional<PythonDecoded> decodeWithPython(const fs::path& file, std::int64_t day, std::string& why) {
    // The script sits in Support beside the fixtures folder named by VARNEL_FIXTURES.
    const auto script = fs::path(VARNEL_FIXTURES).parent_path() / "Support" / "day_files.py";
    // Both paths are single-quoted for the shell. stderr is merged into the output so a failure
    // shows the script's own message.
    const std::string command = "/usr/bin/python3 '" + script.string() + "' decode '" + file.string() + "' " +
                                std::to_string(day) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        why = "cannot run /usr/bin/python3";
        return std::nullopt;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A child that did not exit normally, for example one killed by a signal, counts as status -1.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The shell answers 127 when it cannot find the command, so the caller skips rather than
    // fails.
    if (code == 127) {
        why = "/usr/bin/python3 is missing";
        return std::nullopt;
    }
    PythonDecoded result;
    // Any other failure is reported, and `rejected` is also set so the caller's check on it fails
    // too.
    if (code != 0) {
        ADD_FAILURE() << "day_files.py failed with status " << code << ":\n" << output;
        result.rejected = "script failed";
        return result;
    }
    std::istringstream lines(output);
    std::string line;
    // The output is line-based: "rejected <why>", "column <id> <unit>", "record <minute> <1 when
    // the CRC matches> <values…>", or "tail <n>". Unknown kinds are ignored.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "rejected") {
            std::getline(words, result.rejected);
        } else if (kind == "column") {
            std::pair<std::string, int> column;
            words >> column.first >> column.second;
            result.columns.push_back(column);
        } else if (kind == "record") {
            PythonDecoded::Record record;
            int crc = 0;
            words >> record.minute >> crc;
            record.crcMatches = crc == 1;
            std::string value;
            while (words >> value)
                record.values.push_back(std::strtod(value.c_str(), nullptr));
            result.records.push_back(std::move(record));
        } else if (kind == "tail") {
            words >> result.tail;
        }
    }
    return result;
}

/// One run of the application's recording path: the real readers, a metrics store, and a disk
/// history over the standard folder of the data home, on a virtual wall clock and continuous
/// clock that advance a quarter hour per reading. Work of the store's worker and home thread is
/// run by hand.
class Recording {
public:
    // The history's continuous clock and wall clock read the members through lambdas, so the
    // 15-minute advances made by step are what it sees. Its work is posted to main_ and worker_,
    // which only run when settle or run drive them.
    Recording(Date start, ContinuousInstant instant) : wall_(start), instant_(instant) {
        store_.setDemand(Demand::menuBar, ModuleID::cpu);
        store_.setDemand(Demand::menuBar, ModuleID::memory);
        history = std::make_unique<DiskHistory>(
            DiskHistoryDirectory::standard(bundleIdentifier), 3600s, DiskHistoryRetention::thirtyDays,
            [this] { return instant_; }, [this] { return wall_; }, LocalCalendar(), main_,
            DiskHistoryReadWorker(worker_));
        // Every finished write appends its report. flush compares the count before and after to
        // find the one it caused.
        history->onFlush = [this](const DiskHistory::Flush& report) { reports_.push_back(report); };
        // A first cpu read, so that the first step's sample has an earlier reading to take the
        // difference from.
        readers_.cpu->takeBaseline(context());
    }
    ~Recording() { history.reset(); }  // before the executors it posts to
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    /// One reading of the cpu and memory readers stamped with the virtual date, collected; then
    /// the clocks move on by a quarter hour.
    void step() {
        std::this_thread::sleep_for(30ms);  // a few kernel ticks between two cpu reads
        const SampleContext c = context();
        sampling::SampleBatch batch;
        batch.timestamp = wall_;
        // 900 seconds, matching the 15-minute advance of both clocks at the end of each step.
        batch.expectedInterval = 900;
        batch.cpu = readers_.cpu->sample(c);
        // Other processes move the figure all the time: it is read here just before and just after
        // the reader reads it.
        const std::optional<double> before = pressureNow();
        batch.memory = readers_.memory->sample(c);
        const std::optional<double> after = pressureNow();
        // Recorded only when both surrounding reads worked. Records at other quarter hours then
        // fail the test's `contains` check.
        if (before && after)
            pressures[F::bucketMinute(wall_)] = {std::min(*before, *after), std::max(*before, *after)};
        // A reading's quarter hour stays open until the next collect after the clocks have moved
        // past it. The last entry of `steps` is therefore never saved by this run.
        steps.push_back(F::bucketMinute(wall_));
        store_.ingest(batch);
        // collect comes after ingest, so quarter hours closed by this batch's timestamp are handed
        // to the history.
        history->collect(store_);
        wall_ += 15min;
        instant_ += 15min;
    }

    /// Flushes for `reason` and runs the write: the report, or nullopt when nothing was taken.
    std::optional<DiskHistory::Flush> flush(Reason reason) {
        const std::size_t before = reports_.size();
        // flush answers how many quarter hours it took. When it took none, no write is posted and
        // no report will come.
        if (history->flush(reason) == 0) return std::nullopt;
        settle();
        // Exactly one new report is expected; a missing report or an extra one gives nullopt.
        if (reports_.size() != before + 1) return std::nullopt;
        return reports_.back();
    }

    SavedSlots savedSlots(std::vector<HistorySeriesID> ids, Date since) {
        // Runs the history's read task to completion on the manual executors and returns its
        // answer.
        return run(history->savedSlots(std::move(ids), since));
    }
    std::optional<LongHistory> longHistory(HistorySeriesID id, DiskHistoryRange range) {
        return run(history->longHistory(id, range));
    }

    Date wall() const { return wall_; }
    ContinuousInstant instant() const { return instant_; }

    std::unique_ptr<DiskHistory> history;
    /// 1 − MemAvailable ÷ MemTotal read by this test just before and just after each reading (the
    /// lower and the higher of the two), by quarter hour.
    std::map<std::uint32_t, std::pair<double, double>> pressures;
    /// The quarter hour of each reading.
    std::vector<std::uint32_t> steps;

private:
    // Stamped with the virtual wall date, but with the real continuous clock, because the cpu
    // reader measures elapsed kernel time.
    SampleContext context() const { return {wall_, ContinuousClock::now(), Demand::menuBar, 3600s, false}; }

    void settle() {
        // Loops until a round where neither executor ran anything, since a job on one may post
        // further work to the other.
        while (worker_.runUntilIdle() + main_.runUntilIdle() > 0) {
        }
    }

    template <typename T>
    T run(Task<T> task) {
        std::optional<T> out;
        TaskHandle handle = spawn(main_, capture(std::move(task), &out));
        // Stops once the result is captured or both executors are idle. A task that never finished
        // fails the expectation and yields a default T.
        while (!out && main_.runUntilIdle() + worker_.runUntilIdle() > 0) {
        }
        EXPECT_TRUE(out.has_value());
        return out ? std::move(*out) : T{};
    }

    Date wall_;
    ContinuousInstant instant_;
    ManualExecutor main_;
    ManualExecutor worker_;
    MetricsStore store_;
    // Readers rooted at "/", so they read this machine's real kernel files.
    LinuxReaders readers_ = makeLinuxReaders("/");
    std::vector<DiskHistory::Flush> reports_;
};

std::string describe(const std::optional<Failure>& failure) {
    if (!failure) return "none";
    if (failure->kind == Failure::Kind::notAFolder) return "notAFolder";
    // Text for failure messages, such as "io(28)" for an errno failure.
    return "io(" + std::to_string(failure->errorNumber) + ")";
}

class DiskHistoryFilesRealTime : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh temporary root per test. TearDown removes it whole.
        char pattern[] = "/tmp/varnel-history-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The previous values are kept so that TearDown can restore or unset them exactly.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (const char* value = std::getenv(name)) savedEnvironment[name] = value;
        }
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // Where DiskHistoryDirectory::standard resolves once XDG_DATA_HOME points into the root.
        folder = root / "data" / bundleIdentifier / "History";
        // Two hours before a UTC midnight, so the quarter hours fall into two days.
        const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
        // With the start at 22:00 UTC, the first run's 16 readings run from 22:00 to 01:45, so its
        // records fall into two days.
        start = Date(today) - 2h;
    }
    void TearDown() override {
        // A variable that was unset before the test is unset again rather than set to an empty
        // value.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (const auto value = savedEnvironment.find(name); value != savedEnvironment.end()) {
                ::setenv(name, value->second.c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
        std::error_code ignored;
        // The owner gets all rights back before removal, so that a folder left without them can
        // still be emptied.
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }

    /// The day files of two runs: the first reads 16 quarter hours across a UTC midnight with an
    /// interval flush each hour and a quit flush at the end; the second, a new run, reads 8 more
    /// and quits. Each run's last quarter hour is still open when it quits, so it is not saved.
    /// Answers the saved quarter hours.
    std::vector<std::uint32_t> recordTwoRuns() {
        std::vector<std::uint32_t> saved;
        Date wall = start;
        ContinuousInstant instant{100'000s};
        // The first run flushes for the interval after readings 4, 8 and 12 and then quits. The
        // second flushes after reading 4 and quits.
        for (const int steps : {16, 8}) {
            Recording run(wall, instant);
            for (int i = 1; i <= steps; ++i) {
                run.step();
                if (i % 4 == 0 && i < steps) run.flush(Reason::interval);
            }
            const auto quit = run.flush(Reason::quit);
            EXPECT_TRUE(quit.has_value());
            EXPECT_FALSE(run.history->lastError()) << describe(run.history->lastError());
            EXPECT_EQ(run.history->pendingBuckets(), 0);
            // Each run's last reading is left out: its quarter hour is still open at the quit.
            // This gives 15 + 7 = 22 saved quarter hours.
            saved.insert(saved.end(), run.steps.begin(), run.steps.end() - 1);
            for (const auto& [minute, pressure] : run.pressures)
                pressures[minute] = pressure;
            // The second run starts on the clocks where the first stopped, so its first reading is
            // the quarter hour after the first run's open one.
            wall = run.wall();
            instant = run.instant();
        }
        end = wall;
        return saved;
    }

    /// The quarter hours of memory.pressure (every reading has one) that savedSlots answers.
    static std::set<std::uint32_t> savedMinutes(Recording& run, Date since) {
        std::set<std::uint32_t> minutes;
        // Asks the history itself, through savedSlots, rather than decoding files, so every folder
        // check and file check the reader makes applies.
        const SavedSlots slots = run.savedSlots({memoryPressure}, since);
        if (const auto found = slots.find(memoryPressure); found != slots.end()) {
            for (const HistorySpan<double>& span : found->second)
                minutes.insert(F::bucketMinute(span.timestamp));
        }
        return minutes;
    }

    fs::path root;
    fs::path folder;
    Date start;
    Date end;
    std::map<std::uint32_t, std::pair<double, double>> pressures;
    std::map<std::string, std::string> savedEnvironment;
};

TEST_F(DiskHistoryFilesRealTime, RealReadingsAreWrittenAsPrivateDayFilesThatAnIndependentDecoderReads) {
    const std::vector<std::uint32_t> minutes = recordTwoRuns();
    // 15 quarter hours from the first run and 7 from the second.
    ASSERT_EQ(minutes.size(), 22u);

    // The folder and its files are the user's alone, named by UTC date and part.
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    // Only the owner's read, write and search bits, with no special bits.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const std::int64_t first = dayOf(minutes.front());
    const std::int64_t second = dayOf(minutes.back());
    ASSERT_EQ(second, first + 1);
    // The first day holds the first run's 8 records from 22:00 to 23:45. The second day has part 1
    // from the first run (00:00 to 01:30) and part 2 from the second run (02:00 to 03:30).
    const std::set<std::string> expectedNames{utcDate(first) + "-1.vnh", utcDate(second) + "-1.vnh",
                                              utcDate(second) + "-2.vnh"};
    EXPECT_EQ(namesIn(folder), expectedNames);

    std::string why;
    std::set<std::uint32_t> seen;
    int recordsWithCPU = 0;
    for (const std::string& name : expectedNames) {
        SCOPED_TRACE(name);
        const fs::path file = folder / name;
        ASSERT_EQ(::lstat(file.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // The file's day comes from its name; both decoders check each record's minute against it.
        const std::int64_t day = F::parseFileName(name)->day;
        const auto python = decodeWithPython(file, day, why);
        // Without the interpreter the whole test is skipped, since the independent check is its
        // point.
        if (!python) GTEST_SKIP() << why;
        ASSERT_EQ(python->rejected, "");
        EXPECT_EQ(python->tail, 0);
        const auto ours = F::decode(contents(file), day);
        ASSERT_TRUE(ours);
        ASSERT_EQ(python->columns.size(), ours->columns.size());
        std::map<std::string, std::size_t> column;
        for (std::size_t i = 0; i < ours->columns.size(); ++i) {
            // Both decoders must agree column by column on the series id and the unit's raw
            // number, in the same order.
            EXPECT_EQ(python->columns[i].first, ours->columns[i].id.rawValue());
            EXPECT_EQ(python->columns[i].second, rawValue(ours->columns[i].unit));
            column[python->columns[i].first] = i;
        }
        ASSERT_TRUE(column.contains("cpu.user") && column.contains("cpu.system") &&
                    column.contains("memory.pressure"));
        ASSERT_EQ(python->records.size(), ours->records.size());
        for (std::size_t r = 0; r < python->records.size(); ++r) {
            const auto& record = python->records[r];
            SCOPED_TRACE(record.minute);
            EXPECT_TRUE(record.crcMatches);
            EXPECT_EQ(record.minute, ours->records[r].minute);
            EXPECT_EQ(dayOf(record.minute), day);
            EXPECT_TRUE(seen.insert(record.minute).second) << "every quarter hour is saved once";
            // Three values per column, in the order mean, maximum, minimum.
            ASSERT_EQ(record.values.size(), 3 * ours->columns.size());
            for (std::size_t c = 0; c < ours->columns.size(); ++c) {
                const auto& span = ours->records[r].spans[c];
                for (int k = 0; k < 3; ++k) {
                    const double value = record.values[3 * c + static_cast<std::size_t>(k)];
                    // An absent span is NaN in the script's output and is not compared.
                    if (!span) continue;
                    EXPECT_EQ(value, k == 0 ? span->mean : k == 1 ? span->maximum : span->minimum);
                }
            }
            const auto at = [&](const char* id, int k) { return record.values[3 * column[id] + k]; };
            // A record can lack a cpu value when no tick elapsed between two reads; only records
            // that have one are bounded.
            if (!std::isnan(at("cpu.user", 0))) {
                ++recordsWithCPU;
                for (int k = 0; k < 3; ++k) {
                    const double busy = at("cpu.user", k) + at("cpu.system", k);
                    EXPECT_GE(busy, 0.0);
                    // user + system is a share of the cpu time, so the mean, maximum and minimum
                    // each lie in [0, 1], with a small tolerance for rounding.
                    EXPECT_LE(busy, 1.0 + 1e-6);
                }
            }
            ASSERT_FALSE(std::isnan(at("memory.pressure", 0)));
            ASSERT_TRUE(pressures.contains(record.minute));
            // Within what this test read around the reading, give or take what memory other
            // processes took and gave back inside it; far from a figure of another field
            // (MemFree) or of the complement.
            const auto [low, high] = pressures[record.minute];
            // The band is widened by 0.01 plus the spread of the two surrounding reads. For
            // example, low 0.40 and high 0.42 give reach 0.03 and accept 0.37 to 0.45.
            const double reach = 0.01 + (high - low);
            EXPECT_GE(at("memory.pressure", 0), low - reach) << "read between " << low << " and " << high;
            EXPECT_LE(at("memory.pressure", 0), high + reach) << "read between " << low << " and " << high;
        }
    }
    // Together with the per-record uniqueness check, this means each saved quarter hour appears
    // exactly once across the three files.
    EXPECT_EQ(seen, std::set<std::uint32_t>(minutes.begin(), minutes.end()));
    // At most 2 of the 22 records may lack a cpu value.
    EXPECT_GE(recordsWithCPU, 20) << "a cpu reading can only be missing when no tick elapsed";
}

TEST_F(DiskHistoryFilesRealTime, ABitFlippedInARecordLosesOnlyThatQuarterHour) {
    const std::vector<std::uint32_t> minutes = recordTwoRuns();
    ASSERT_EQ(minutes.size(), 22u);
    const std::int64_t day = dayOf(minutes.back());
    // Part 1 of the second day: the first run's 7 records from 00:00 to 01:30.
    const fs::path part = folder / F::fileName(day, 1);
    const Bytes sound = contents(part);
    const auto decoded = F::decode(sound, day);
    ASSERT_TRUE(decoded);
    // The header length is found by encoding the same day and columns again. Records follow it at
    // a fixed size each.
    const std::size_t header = F::encodeHeader(day, decoded->columns).size();
    const std::size_t size = F::recordSize(decoded->columns.size());
    ASSERT_GE(decoded->records.size(), 3u);

    // A run used only to read; it starts where the recording ended and never steps.
    Recording reader(end, ContinuousInstant{1'000'000s});
    const std::set<std::uint32_t> before = savedMinutes(reader, start);
    ASSERT_EQ(before, std::set<std::uint32_t>(minutes.begin(), minutes.end()));
    const auto longBefore = reader.longHistory(cpuUser, DiskHistoryRange::sevenDays);
    ASSERT_TRUE(longBefore);

    struct Case {
        const char* where;
        std::size_t record;
        std::size_t offset;  ///< within the record
        int bit;
    };
    const Case cases[] = {
        {"the minute", 0, 1, 0},
        {"a value of the first column", 1, 4, 3},
        {"a value of the last column", 2, size - 5, 7},
        {"the record's check", 1, size - 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Bytes damaged = sound;
        // Each case starts from the sound bytes, so only one bit is wrong at a time. For example,
        // record 1 at offset 4 is byte header + size + 4.
        damaged[header + c.record * size + c.offset] ^= static_cast<std::uint8_t>(1u << c.bit);
        write(part, damaged);
        const std::uint32_t lost = decoded->records[c.record].minute;

        std::set<std::uint32_t> expected = before;
        expected.erase(lost);
        // Only the damaged record's quarter hour disappears; the file's other records still
        // answer.
        EXPECT_EQ(savedMinutes(reader, start), expected);

        // In the long history only the slot of that quarter hour changes, to the mean of what
        // is left in it.
        const auto longAfter = reader.longHistory(cpuUser, DiskHistoryRange::sevenDays);
        ASSERT_TRUE(longAfter);
        ASSERT_EQ(longAfter->slots.size(), longBefore->slots.size());
        const SavedSlots left = reader.savedSlots({cpuUser}, start);
        const auto& spans = left.at(cpuUser);
        for (std::size_t s = 0; s < longAfter->slots.size(); ++s) {
            const HistorySpan<double>& slot = longAfter->slots[s];
            // A slot ends where the next begins; the last slot has no end.
            const Date slotEnd =
                s + 1 < longAfter->slots.size() ? longAfter->slots[s + 1].timestamp : Date::max();
            const Date lostAt = Date(std::chrono::minutes(lost));
            // Slots that do not cover the lost quarter hour must be exactly as before the damage.
            if (lostAt < slot.timestamp || lostAt >= slotEnd) {
                EXPECT_EQ(slot, longBefore->slots[s]) << "slot " << s;
                continue;
            }
            // The expected value is the mean of the cpu.user spans still saved inside the slot.
            double sum = 0;
            int count = 0;
            for (const auto& span : spans) {
                if (span.timestamp >= slot.timestamp && span.timestamp < slotEnd) {
                    sum += *span.value;
                    ++count;
                }
            }
            // A slot left with no spans has no value at all, rather than a zero.
            if (count == 0) {
                EXPECT_FALSE(slot.value);
            } else {
                ASSERT_TRUE(slot.value);
                EXPECT_NEAR(*slot.value, sum / count, 1e-12);
            }
        }
    }

    // A flipped header loses that part only.
    Bytes damaged = sound;
    // A bit in the middle of the header, where no record lies; every record of this part must then
    // be lost.
    damaged[header / 2] ^= 0x10;
    write(part, damaged);
    std::set<std::uint32_t> expected = before;
    for (const F::Record& record : decoded->records)
        expected.erase(record.minute);
    EXPECT_EQ(savedMinutes(reader, start), expected);
    // The other parts still answer, so the loss stays inside the damaged part.
    EXPECT_GT(expected.size(), 0u);
}

TEST_F(DiskHistoryFilesRealTime, APartTornAtEveryLengthKeepsItsWholeRecordsAndTheNextRunWritesAPartAfterIt) {
    const std::vector<std::uint32_t> minutes = recordTwoRuns();
    ASSERT_EQ(minutes.size(), 22u);
    const std::int64_t day = dayOf(minutes.back());
    // Part 2 of the second day, written by the second run.
    const fs::path part = folder / F::fileName(day, 2);
    const Bytes sound = contents(part);
    const auto decoded = F::decode(sound, day);
    ASSERT_TRUE(decoded);
    const std::size_t header = F::encodeHeader(day, decoded->columns).size();
    const std::size_t size = F::recordSize(decoded->columns.size());
    // The quarter hours saved in other parts, which every truncation must leave untouched.
    std::set<std::uint32_t> others(minutes.begin(), minutes.end());
    for (const F::Record& record : decoded->records)
        others.erase(record.minute);

    const DiskHistoryDirectory directory = DiskHistoryDirectory::standard(bundleIdentifier);
    const auto minutesSaved = [&] {
        std::set<std::uint32_t> found;
        auto spans =
            DiskHistory::readSavedSpans(directory, dayOf(minutes.front()), day + 1, {memoryPressure});
        for (const auto& [minute, span] : spans[memoryPressure])
            found.insert(minute);
        return found;
    };
    // Every length from an empty file up to the whole file.
    for (std::size_t length = 0; length <= sound.size(); ++length) {
        write(part, Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(length)));
        std::set<std::uint32_t> expected = others;
        if (length >= header) {
            // Only complete records count. For example, header + 2 × size + 1 bytes keep 2
            // records; anything shorter than the header keeps none.
            const std::size_t whole = (length - header) / size;
            for (std::size_t r = 0; r < whole; ++r)
                expected.insert(decoded->records[r].minute);
        }
        ASSERT_EQ(minutesSaved(), expected) << "torn at " << length << " of " << sound.size();
    }

    // Torn in the middle of its third record: the next run starts part 3 and loses nothing more.
    const std::size_t torn = header + 2 * size + size / 2;
    write(part, Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(torn)));
    std::set<std::uint32_t> expected = minutesSaved();
    // The next run's records fall on the same day, so they must go to a new part.
    Recording next(end + 1h, ContinuousInstant{2'000'000s});
    for (int i = 0; i < 3; ++i)
        next.step();
    ASSERT_TRUE(next.flush(Reason::quit));
    EXPECT_FALSE(next.history->lastError()) << describe(next.history->lastError());
    EXPECT_TRUE(fs::exists(folder / F::fileName(day, 3)));
    // The torn part keeps its length; the new records go only into part 3.
    EXPECT_EQ(fs::file_size(part), torn) << "a part of an earlier run is never extended";
    // Of the three readings, the first two are saved; the third is still open at the quit.
    expected.insert(next.steps[0]);
    expected.insert(next.steps[1]);
    EXPECT_EQ(minutesSaved(), expected);
}

TEST_F(DiskHistoryFilesRealTime, ALinkedFolderIsNotAFolderAndKeepsTheQuarterHours) {
    recordTwoRuns();
    // The folder reached through a symbolic link: refused, never followed.
    const fs::path real = folder.string() + ".real";
    fs::rename(folder, real);
    // The folder path now names a symbolic link to the real folder.
    fs::create_directory_symlink(real, folder);
    Recording run(end, ContinuousInstant{3'000'000s});
    for (int i = 0; i < 3; ++i)
        run.step();
    const auto report = run.flush(Reason::quit);
    ASSERT_TRUE(report);
    EXPECT_EQ(run.history->lastError(), Failure::notAFolder()) << describe(run.history->lastError());
    EXPECT_EQ(report->files, 0);
    // The two closed quarter hours stay pending, so a later flush can still write them.
    EXPECT_EQ(run.history->pendingBuckets(), 2);
    // A folder that fails its check is not read either; once it is the folder again, the next
    // flush writes the quarter hours that came back.
    EXPECT_EQ(savedMinutes(run, start).size(), 0u);
    EXPECT_TRUE(fs::is_symlink(folder));
    fs::remove(folder);
    fs::rename(real, folder);
    const auto good = run.flush(Reason::quit);
    ASSERT_TRUE(good);
    EXPECT_FALSE(run.history->lastError()) << describe(run.history->lastError());
    EXPECT_EQ(good->records, 2);
    // The first two runs' 22 quarter hours plus this run's 2.
    EXPECT_EQ(savedMinutes(run, start).size(), 24u);
}

TEST_F(DiskHistoryFilesRealTime, AFolderNamedLikeTheNextPartDoesNotStopTheDaysWrites) {
    const std::vector<std::uint32_t> minutes = recordTwoRuns();
    const std::int64_t day = dayOf(minutes.back());
    // A directory takes the name of the next part, so the write must move on to part 4.
    fs::create_directory(folder / F::fileName(day, 3));
    Recording run(end + 1h, ContinuousInstant{3'500'000s});
    for (int i = 0; i < 3; ++i)
        run.step();
    const auto report = run.flush(Reason::quit);
    ASSERT_TRUE(report);
    EXPECT_FALSE(run.history->lastError()) << describe(run.history->lastError());
    EXPECT_EQ(report->files, 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / F::fileName(day, 4))));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / F::fileName(day, 3))));
    // The new records are readable even though the part between them is a directory.
    EXPECT_EQ(savedMinutes(run, start).size(), 24u);
}

TEST_F(DiskHistoryFilesRealTime, AFileSizeLimitFailsWithEFBIGLeavesNoTemporaryAndTheNextFlushWritesAndTrims) {
    const std::vector<std::uint32_t> minutes = recordTwoRuns();
    // Old days that together pass the size cap.
    const std::int64_t firstDay = dayOf(minutes.front());
    // Twenty fake days of 300'000 bytes, 6'000'000 in all, dated from 24 days to 5 days before the
    // first real day.
    for (int d = 1; d <= 20; ++d)
        write(folder / F::fileName(firstDay - 25 + d, 1), Bytes(300'000, 0x78));
    ASSERT_GT(DiskHistoryDirectory::standard(bundleIdentifier).totalBytes(),
              DiskHistoryDirectory::maximumBytes);
    const std::set<std::string> names = namesIn(folder);

    Recording run(end + 1h, ContinuousInstant{4'000'000s});
    for (int i = 0; i < 3; ++i)
        run.step();
    {
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // 64 bytes: the soft limit is lowered below the size of a header while the hard limit is
        // kept.
        const rlimit small{64, old.rlim_max};  // less than a header
        struct sigaction ignore {};
        struct sigaction previous {};
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // process.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto failed = run.flush(Reason::quit);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::sigaction(SIGXFSZ, &previous, nullptr);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->files, 0);
    }
    EXPECT_EQ(run.history->lastError(), Failure::io(EFBIG)) << describe(run.history->lastError());
    // A failed write leaves the folder as it was: no temporary file, no new part, and no trimming
    // of old days.
    EXPECT_EQ(namesIn(folder), names) << "no temporary and no part left, nothing trimmed";
    EXPECT_EQ(run.history->pendingBuckets(), 2);

    const auto good = run.flush(Reason::quit);
    ASSERT_TRUE(good);
    EXPECT_FALSE(run.history->lastError()) << describe(run.history->lastError());
    EXPECT_EQ(good->records, 2);
    EXPECT_GE(good->files, 1);
    const DiskHistoryDirectory directory = DiskHistoryDirectory::standard(bundleIdentifier);
    EXPECT_LE(directory.totalBytes(), DiskHistoryDirectory::maximumBytes);
    // The day made first in the loop (d = 1) is the oldest, so it is the first to go when the
    // folder is brought back under the cap.
    EXPECT_FALSE(fs::exists(folder / F::fileName(firstDay - 24, 1))) << "the oldest day is trimmed";
    EXPECT_EQ(savedMinutes(run, start).size(), 24u);
}

TEST_F(DiskHistoryFilesRealTime, AReadOnlyMountFailsWithEROFSWhileReadsStillAnswer) {
    recordTwoRuns();
    std::string why;
    const auto answer = inMountNamespace(
        [&]() -> std::string {
            // The folder is bound onto itself and then remounted read-only inside this test's
            // private mount namespace, so the rest of the system is not affected.
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                return "skip: cannot bind the folder read-only";
            }
            Recording run(end + 1h, ContinuousInstant{5'000'000s});
            for (int i = 0; i < 3; ++i)
                run.step();
            const auto report = run.flush(Reason::quit);
            if (!report) return "the flush took nothing";
            if (run.history->lastError() != Failure::io(EROFS))
                return "lastError is " + describe(run.history->lastError());
            // The failed write keeps both closed quarter hours pending.
            if (run.history->pendingBuckets() != 2) return "the quarter hours were lost";
            // Reading still works on a read-only folder: all 22 quarter hours from the earlier
            // runs.
            if (const auto n = savedMinutes(run, start).size(); n != 22)
                return "reads answered " + std::to_string(n) + " quarter hours";
            return "";
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    EXPECT_EQ(*answer, "");
}

TEST_F(DiskHistoryFilesRealTime, AFullDiskFailsWithENOSPCLeavesNoTemporaryAndTheNextFlushWithRoomWrites) {
    std::string why;
    const auto answer = inMountNamespace(
        [&]() -> std::string {
            fs::create_directories(root / "data");
            // A 256 KiB tmpfs over the data home, so filling it does not touch the real disk.
            if (::mount("tmpfs", (root / "data").c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
                return "skip: cannot mount a tmpfs";
            Recording run(start, ContinuousInstant{6'000'000s});
            for (int i = 0; i < 3; ++i)
                run.step();
            // The history folder is made before the file system is filled, so the flush fails on
            // writing its file rather than on creating the folder.
            if (!DiskHistoryDirectory::standard(bundleIdentifier).prepare()) return "no folder";
            // Fill the file system.
            const fs::path filler = root / "data" / "filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const std::vector<char> block(4096, 'x');
            // Writes 4096-byte blocks until a write fails; errno then holds why.
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            const int full = errno;
            ::close(fd);
            if (full != ENOSPC) return "the filler ended with errno " + std::to_string(full);

            const auto failed = run.flush(Reason::quit);
            if (!failed) return "the flush took nothing";
            if (run.history->lastError() != Failure::io(ENOSPC))
                return "lastError is " + describe(run.history->lastError());
            // The failed write leaves nothing in the folder.
            if (!namesIn(folder).empty()) return "a file was left: " + *namesIn(folder).begin();
            if (run.history->pendingBuckets() != 2) return "the quarter hours were lost";

            fs::remove(filler);
            const auto good = run.flush(Reason::quit);
            // Once the filler is removed, the same two pending quarter hours go into one new part.
            if (!good || good->files != 1 || good->records != 2) return "the flush with room did not write";
            if (run.history->lastError()) return "lastError is " + describe(run.history->lastError());
            if (namesIn(folder).size() != 1) return "not one part";
            return "";
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    EXPECT_EQ(*answer, "");
}

}  // namespace disk_history_files_real_time_tests
}  // namespace varnel
