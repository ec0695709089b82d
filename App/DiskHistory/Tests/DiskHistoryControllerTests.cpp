/*
 * Tests the controller that turns history on disk on and off, chooses its retention, folder and
 * flush interval, expires old day files, and logs writes and write failures. Each test builds
 * controllers on a fresh temporary root, with a settable monotonic clock and wall clock, two
 * manual executors and a log that appends every line to `lines`. Settings come either from the
 * stored defaults (an ordinary run) or from launch arguments (a measurement run, which must never
 * write the defaults). Work queued on the worker or main executor only happens when `settle()`
 * drains them, so tests call it before looking at files, log lines or the view model.
 */
#include "App/DiskHistory/DiskHistoryController.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Samples/MetricsStore.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/StandardDefaults.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {
namespace disk_history_controller_tests {

namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;
using namespace std::chrono_literals;
using V = WeatherObservationVariable;

// 28,800,000 / 1440 is exactly 20,000, so the divide-then-multiply keeps 28,800,000. For other
// values it would round down to a whole number of 1440-minute days, which makes `day0Minute` start
// a UTC day.
constexpr std::int64_t day0Minute = 28'800'000 / 1440 * 1440;  // midnight UTC starting a day
// The day index of `day0Minute` (20,000 here). Day files are named and counted against it.
constexpr std::int64_t dayNumber = day0Minute / 1440;

// Dates are built from whole minutes since the epoch, so `atMinute(day0Minute + 600)` is 10:00 UTC
// on that day.
Date atMinute(std::int64_t minute) { return Date(std::chrono::minutes(minute)); }

// Reads the whole file as bytes, so tests can compare the defaults file exactly before and after a
// step.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class DiskHistoryControllerTests : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the trailing X's in place, so after the call `pattern` holds the path
        // of the directory it created.
        char pattern[] = "/tmp/varnel-dhc-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The defaults live inside the temporary root, so every test starts with no stored keys
        // and removing the root clears them.
        defaults = std::make_unique<StandardDefaults>(root / "defaults.json");
    }
    void TearDown() override { fs::remove_all(root); }

    DiskHistoryController::Environment environment() {
        DiskHistoryController::Environment env;
        // The lambdas capture `this`, so a test that moves `clock` or `wall` later changes what an
        // already-made controller sees.
        env.now = [this] { return clock; };
        env.wallClock = [this] { return wall; };
        env.worker = DiskHistoryReadWorker(worker);
        env.standardDirectory = DiskHistoryDirectory(root / "History");
        // The level is ignored: every diagnostic, whatever its level, lands in `lines` for the
        // tests to compare.
        env.log = Diagnostics([this](DiagnosticLevel, std::string_view line) { lines.emplace_back(line); });
        return env;
    }

    // Empty arguments parse to an ordinary run that reads and writes the stored defaults. Any
    // argument the tests pass makes a measurement run.
    std::unique_ptr<DiskHistoryController> make(const DefaultsDictionary& arguments = {}) {
        const LaunchOptions options = LaunchOptions::parse(arguments);
        return std::make_unique<DiskHistoryController>(store, options, defaults.get(), main, environment());
    }

    // Worker tasks may post back to main and main tasks may post to the worker, so both are
    // drained again until a full round runs nothing.
    void settle() {
        while (worker.runUntilIdle() + main.runUntilIdle() > 0) {
        }
    }

    // Day files `back` days before the wall clock's day, in `folder`.
    void addDayFiles(const fs::path& folder, std::initializer_list<int> backs) {
        // `prepare` is called before the files are created so that the folder exists.
        const DiskHistoryDirectory directory(folder);
        ASSERT_TRUE(directory.prepare());
        for (int back : backs) {
            // One single-column header is enough to make a day file that the directory lists under
            // its day.
            const std::vector<F::Column> columns{{HistorySeriesID("a"), HistoryUnit::none}};
            ASSERT_TRUE(directory.create(F::fileName(dayNumber - back, 1),
                                         F::encodeHeader(dayNumber - back, columns)));
        }
    }

    // Converts each listed file's day back to "days before `dayNumber`", the same form
    // `addDayFiles` takes. It counts from the fixed day, not from the current `wall`.
    std::vector<std::int64_t> daysIn(const fs::path& folder) {
        std::vector<std::int64_t> result;
        for (const auto& entry : DiskHistoryDirectory(folder).entries())
            result.push_back(dayNumber - entry.day);
        return result;
    }

    fs::path root;
    std::unique_ptr<StandardDefaults> defaults;
    MetricsStore store;
    ManualExecutor main;
    ManualExecutor worker;
    // Starts well above zero, so adding seconds in tests never crosses zero.
    ContinuousInstant clock{10'000s};
    // 10:00 UTC on day `dayNumber`, ten hours into the day.
    Date wall = atMinute(day0Minute + 600);
    std::vector<std::string> lines;
};

TEST_F(DiskHistoryControllerTests, StoredKeysAtLaunch) {
    using R = DiskHistoryRetention;
    // Both keys are written for every case, an empty optional standing for an absent key, so no
    // case inherits the previous one's settings.
    const struct {
        const char* name;
        std::optional<DefaultsValue> enabled;
        std::optional<DefaultsValue> retention;
        bool on;
        R kept;
    } cases[] = {
        {"no keys", std::nullopt, std::nullopt, false, R::thirtyDays},
        {"on, 7", true, 7, true, R::sevenDays},
        {"7.0", std::nullopt, 7.0, false, R::sevenDays},
        {"text 7", std::nullopt, "7", false, R::thirtyDays},
        {"30", std::nullopt, 30, false, R::thirtyDays},
        {"14", std::nullopt, 14, false, R::thirtyDays},
        {"0", std::nullopt, 0, false, R::thirtyDays},
        {"7.5", std::nullopt, 7.5, false, R::thirtyDays},
        {"off", false, std::nullopt, false, R::thirtyDays},
    };
    // Only a boolean `true` turns history on. Only the number 7, as an integer or as 7.0, selects
    // seven days. Text, other numbers and no key all fall back to thirty days.
    for (const auto& c : cases) {
        EXPECT_TRUE(defaults->setObject(DiskHistoryController::enabledKey, c.enabled));
        EXPECT_TRUE(defaults->setObject(DiskHistoryController::retentionDaysKey, c.retention));
        const auto controller = make();
        EXPECT_EQ(controller->isEnabled(), c.on) << c.name;
        EXPECT_EQ(controller->history() != nullptr, c.on) << c.name;
        EXPECT_EQ(controller->retention(), c.kept) << c.name;
        EXPECT_EQ(controller->directory().url(), root / "History") << c.name;
        // An ordinary run always flushes hourly and does not log its writes, whatever the stored
        // keys say.
        EXPECT_EQ(controller->flushInterval(), 3600s);
        EXPECT_FALSE(controller->logsFlushes());
    }
    // Creation touches no file, and the launch's expiry of a missing folder does nothing.
    EXPECT_FALSE(fs::exists(root / "History"));
    EXPECT_TRUE(defaults->removeObject(DiskHistoryController::enabledKey));
    // This controller is off (no enabled key). Its expiry over a folder that does not exist must
    // not create the folder.
    make()->expireOncePerDay();
    settle();
    EXPECT_FALSE(fs::exists(root / "History"));
}

TEST_F(DiskHistoryControllerTests, MeasurementRunsLeaveTheDefaultsAlone) {
    EXPECT_TRUE(defaults->setBool(DiskHistoryController::enabledKey, true));
    EXPECT_TRUE(defaults->setInteger(DiskHistoryController::retentionDaysKey, 7));
    const std::string before = contents(root / "defaults.json");

    // Any launch argument makes a measurement run. It ignores the stored keys (enabled and seven
    // days above), uses a per-process folder under the temp directory, and logs each flush.
    const auto plain = make({{"headless", "YES"}});
    EXPECT_FALSE(plain->isEnabled());
    EXPECT_EQ(plain->retention(), DiskHistoryRetention::thirtyDays);
    EXPECT_EQ(plain->directory().url(),
              fs::temp_directory_path() / ("Varnel-history-" + std::to_string(::getpid())));
    EXPECT_EQ(plain->flushInterval(), 3600s);
    EXPECT_TRUE(plain->logsFlushes());

    const fs::path folder = root / "measured";
    // The interval text "600.4" becomes 600 s, so fractional seconds are dropped.
    const auto recording = make({{"diskHistory", "YES"},
                                 {"diskHistoryInterval", "600.4"},
                                 {"diskHistoryDirectory", folder.string()}});
    EXPECT_TRUE(recording->isEnabled());
    ASSERT_NE(recording->history(), nullptr);
    EXPECT_EQ(recording->directory().url(), folder);
    EXPECT_EQ(recording->flushInterval(), 600s);
    // These calls would write the defaults in an ordinary run. Here the byte-for-byte comparison
    // below shows they wrote nothing.
    recording->setEnabled(false);
    recording->setEnabled(true);
    recording->setRetention(DiskHistoryRetention::sevenDays);
    settle();
    EXPECT_EQ(contents(root / "defaults.json"), before);
    EXPECT_FALSE(fs::exists(root / "History"));  // the user's folder is never touched
}

TEST_F(DiskHistoryControllerTests, MeasurementExpiryOnlyThroughARetentionChange) {
    const fs::path folder = root / "measured";
    // Files 31, 8 and 0 days old.
    addDayFiles(folder, {31, 8, 0});
    const auto controller = make({{"diskHistoryDirectory", folder.string()}});
    EXPECT_FALSE(controller->isEnabled());
    // A measurement run's daily expiry leaves all three.
    controller->expireOncePerDay();
    settle();
    EXPECT_EQ(daysIn(folder), (std::vector<std::int64_t>{31, 8, 0}));
    // An explicit retention change does expire. Under seven days the 31- and 8-day files go and
    // today's stays.
    controller->setRetention(DiskHistoryRetention::sevenDays);
    settle();
    EXPECT_EQ(daysIn(folder), std::vector<std::int64_t>{0});
}

TEST_F(DiskHistoryControllerTests, TurningOnAndOff) {
    const auto controller = make();
    const fs::path file = root / "defaults.json";
    controller->setEnabled(true);
    ASSERT_NE(controller->history(), nullptr);
    EXPECT_EQ(defaults->object(DiskHistoryController::enabledKey), DefaultsValue(true));

    // A second setEnabled(true) writes nothing and keeps the store.
    DiskHistory* first = controller->history();
    const std::string bytes = contents(file);
    // The inode is compared as well as the bytes, because rewriting the file by replacement would
    // keep the same contents under a new inode.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    controller->setEnabled(true);
    controller->setRetention(DiskHistoryRetention::thirtyDays);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(contents(file), bytes);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(controller->history(), first);

    // Off writes what is pending with the reason disabled, then drops the store; the key goes.
    first->record({"home", atMinute(day0Minute + 30), {{V::temperature, 12.0}}});
    controller->setEnabled(false);
    EXPECT_EQ(controller->history(), nullptr);
    settle();
    // The disable write created today's file, and off removes the enabled key rather than storing
    // false.
    EXPECT_EQ(daysIn(root / "History"), std::vector<std::int64_t>{0});
    EXPECT_EQ(defaults->object(DiskHistoryController::enabledKey), std::nullopt);
    EXPECT_TRUE(lines.empty());  // an ordinary run logs nothing

    // On again: a fresh, empty store whose first due-check only starts the interval.
    controller->setEnabled(true);
    ASSERT_NE(controller->history(), nullptr);
    EXPECT_TRUE(controller->history()->pending().empty());
    controller->history()->record({"home", atMinute(day0Minute + 30), {{V::temperature, 12.0}}});
    // A fresh store's first due-check only starts its interval, as its pending data shows. The
    // count below is one either way, since the only day file is day 0's.
    controller->history()->flushIfDue(SamplingConditions{.isSessionActive = true});
    settle();
    EXPECT_EQ(DiskHistoryDirectory(root / "History").entries().size(), 1U);
}

TEST_F(DiskHistoryControllerTests, RetentionChangeExpiresAtOnceAndCountsAsTheDaysExpiry) {
    // Files 31, 30, 8, 7 and 0 days old. Seven-day retention keeps 7 and 0, so a file is kept at
    // up to seven days back.
    addDayFiles(root / "History", {31, 30, 8, 7, 0});
    const auto controller = make();
    controller->setRetention(DiskHistoryRetention::sevenDays);
    // Seven days is stored as the integer 7, the form that `StoredKeysAtLaunch` reads back as
    // seven days.
    EXPECT_EQ(defaults->object(DiskHistoryController::retentionDaysKey), DefaultsValue(7));
    settle();
    EXPECT_EQ(daysIn(root / "History"), (std::vector<std::int64_t>{7, 0}));

    // The day's expiry already ran: an old file added now stays until the next UTC day.
    addDayFiles(root / "History", {9});
    // Same UTC day as the retention change, so this call does nothing and the 9-day file survives.
    controller->expireOncePerDay();
    settle();
    EXPECT_EQ(daysIn(root / "History"), (std::vector<std::int64_t>{9, 7, 0}));
    // Moving the wall clock a day forward makes the files 10, 8 and 1 days old. Only the last is
    // within seven days, and `daysIn` still reports it as 0.
    wall += 24h;
    controller->expireOncePerDay();
    settle();
    EXPECT_EQ(daysIn(root / "History"),
              std::vector<std::int64_t>{0});  // the others are 8 and 10 days old now

    // Returning to thirty days removes the key, which `StoredKeysAtLaunch` shows reads back as
    // thirty days.
    controller->setRetention(DiskHistoryRetention::thirtyDays);
    EXPECT_EQ(defaults->object(DiskHistoryController::retentionDaysKey), std::nullopt);
}

TEST_F(DiskHistoryControllerTests, MeasurementRunLogsOneLinePerWrite) {
    const fs::path folder = root / "measured";
    const auto controller = make({{"diskHistory", "YES"}, {"diskHistoryDirectory", folder.string()}});
    ASSERT_NE(controller->history(), nullptr);
    // One flush line: the reason, bytes, buckets and files as whole numbers, and the duration with
    // exactly two decimals and a decimal point.
    const std::regex line(
        R"(^disk history write \((interval|away|sleep|quit|disabled)\): [0-9]+ B, [0-9]+ buckets, [0-9]+ file\(s\), [0-9]+\.[0-9]{2} ms$)");
    controller->history()->record({"home", atMinute(day0Minute + 30), {{V::temperature, 12.0}}});
    // The first line comes from this explicit flush with the reason away.
    controller->history()->flush(DiskHistory::Reason::away);
    settle();
    controller->history()->record({"home", atMinute(day0Minute + 45), {{V::temperature, 13.0}}});
    // Turning off writes the minute-45 reading, which is one quarter-hour bucket in one file, as
    // the second line's counts show.
    controller->setEnabled(false);
    settle();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
    EXPECT_TRUE(lines[0].starts_with("disk history write (away): ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("disk history write (disabled): ")) << lines[1];
    EXPECT_TRUE(lines[1].find(" 1 buckets, 1 file(s), ") != std::string::npos) << lines[1];
}

// Fails every write with `error` while it is not 0, as a full or read-only file system does.
struct FailingWrites final : DiskHistoryFileSystem {
    // `mutable` because `write` is const. Between steps the test sets `error` to 0 to let writes
    // through again.
    mutable int error = 0;
    ssize_t write(int fd, const void* bytes, std::size_t count) const override {
        if (error != 0) {
            errno = error;
            return -1;
        }
        return DiskHistoryFileSystem::write(fd, bytes, count);
    }
};

// One day file system fails writes on demand. Each step changes or repeats the failure and checks
// which lines appear and what the view model shows.
TEST_F(DiskHistoryControllerTests, EachChangeOfTheWriteStateIsOneLineWithItsCauseInAnOrdinaryRun) {
    auto fileSystem = std::make_shared<FailingWrites>();
    DiskHistoryController::Environment env = environment();
    env.standardDirectory = DiskHistoryDirectory(root / "History", fileSystem);
    EXPECT_TRUE(defaults->setBool(DiskHistoryController::enabledKey, true));
    DiskHistoryController controller(store, LaunchOptions::parse({}), defaults.get(), main, env);
    DiskHistoryViewModel model;
    controller.connect(model);
    ASSERT_NE(controller.history(), nullptr);
    // Each call records a new quarter hour (the minute goes up by 15 every time) and forces a
    // write, so every step has a bucket to save.
    const auto write = [&](int error, std::int64_t minute) {
        fileSystem->error = error;
        controller.history()->record({"home", atMinute(minute), {{V::temperature, 12.0}}});
        controller.history()->flush(DiskHistory::Reason::away);
        settle();
    };
    const struct {
        int error;
        std::vector<std::string> newLines;
    } steps[] = {
        {ENOSPC,
         {"disk history write to " + (root / "History").string() +
          " failed: ENOSPC (No space left on device); the quarter hours are kept for the next write"}},
        {ENOSPC, {}},  // the same state says nothing again
        {EROFS,
         {"disk history write to " + (root / "History").string() +
          " failed: EROFS (Read-only file system); the quarter hours are kept for the next write"}},
        {0, {"disk history writes to " + (root / "History").string() + " again"}},
        {0, {}},
    };
    // The steps record at minutes 45, 60, 75, 90 and 105 after midnight.
    std::int64_t minute = day0Minute + 30;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.error);
        const std::size_t before = lines.size();
        write(step.error, minute += 15);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                  step.newLines);
        if (step.error != 0) {
            ASSERT_TRUE(model.lastWriteFailure().has_value());
            EXPECT_EQ(model.lastWriteFailure()->errorNumber, step.error);
            // The failure time is taken from the wall clock, not from the monotonic clock.
            EXPECT_EQ(model.lastWriteFailure()->at, wall);
        } else {
            EXPECT_EQ(model.lastWriteFailure(), std::nullopt);
        }
    }
    // What failed was kept and written by the good flush.
    EXPECT_EQ(controller.history()->pendingBuckets(), 0);

    // At quit the event loop runs no more: the last write's failure is said before the quit returns,
    // the same cause again included, with what it could not save.
    fileSystem->error = ENOSPC;
    // Records the 120th minute, which fails and stays pending. Minute 135 is then recorded without
    // a flush, which gives the "2 quarter hours" of the quit line.
    write(ENOSPC, minute += 15);
    controller.history()->record({"home", atMinute(minute += 15), {{V::temperature, 12.0}}});
    const std::size_t before = lines.size();
    std::atomic<bool> quitting{true};
    // While this thread is inside `willTerminate`, `settle()` cannot be called. This thread drains
    // the worker executor so that the quit write can run.
    std::thread writer([&] {
        while (quitting) {
            worker.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    controller.willTerminate();
    quitting = false;
    writer.join();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
              (std::vector<std::string>{
                  "disk history write at quit to " + (root / "History").string() +
                  " failed: ENOSPC (No space left on device); 2 quarter hours are not saved"}));
}

// An existing folder with group and world access is narrowed to owner-only and logged once. A
// folder path that is a symbolic link is refused, reported to the view model and left as it is.
TEST_F(DiskHistoryControllerTests, AtTheStartAWrongModeIsRepairedAndARefusedFolderIsSaidAndShown) {
    EXPECT_TRUE(defaults->setBool(DiskHistoryController::enabledKey, true));
    const fs::path folder = root / "History";
    fs::create_directories(folder);
    // The mode is set explicitly because `create_directories` applies the process umask.
    fs::permissions(folder, fs::perms(0755));
    {
        // The scope ends this controller before the folder is replaced, so the second controller
        // checks the folder afresh.
        const auto controller = make();
        DiskHistoryViewModel model;
        controller->connect(model);
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
        EXPECT_EQ(lines, std::vector<std::string>{"disk history folder " + folder.string() +
                                                  " had mode 0755; set to 0700"});
        EXPECT_TRUE(model.isStorageUsable());
        EXPECT_EQ(model.storageProblem(), std::nullopt);
    }
    lines.clear();
    fs::rename(folder, root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", folder);
    const auto controller = make();
    DiskHistoryViewModel model;
    controller->connect(model);
    EXPECT_EQ(lines, std::vector<std::string>{"disk history folder " + folder.string() +
                                              " is refused: it is a symbolic link; history on disk is off"});
    EXPECT_FALSE(model.isStorageUsable());
    EXPECT_EQ(model.storageProblem(),
              (DiskHistoryViewModel::StorageProblem{DiskHistoryViewModel::StorageRefusal::symbolicLink,
                                                    folder.string()}));
    EXPECT_TRUE(fs::is_symlink(folder));  // never changed
}

TEST_F(DiskHistoryControllerTests, FlushLineIgnoresTheProcessLocale) {
    // 1,505,000 ns is 1.505 ms, which is printed with two decimals as 1.50.
    const DiskHistory::Flush report{DiskHistory::Reason::quit, 123456, 4, 2, 1'505'000ns, {}};
    const std::string expected = "disk history write (quit): 123456 B, 4 buckets, 2 file(s), 1.50 ms";
    EXPECT_EQ(DiskHistoryController::flushLine(report), expected);
    // The locale name is copied into a string because the pointer `setlocale` returns may be
    // overwritten by the next call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale to check under";
    const std::string german = DiskHistoryController::flushLine(report);
    // The locale is restored before the check, so a failing expectation cannot leave later tests
    // running under the German locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(german, expected);
}

// A measurement run as the application makes it: the whole process in a German locale (as Qt sets
// it from LC_ALL), every kind of write, each line written by `writeDiagnostic` to a pipe.
TEST_F(DiskHistoryControllerTests, MeasurementRunLinesUnderAGermanLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup generates it)";
    // Confirms that the locale really is in force: plain `printf`-style formatting now writes a
    // comma. Passing lines below therefore show that the controller does not depend on the locale.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
    EXPECT_STREQ(buffer, "1,50") << "the locale writes a decimal comma";
    int pipeEnds[2];
    // The write end is closed before reading, so the read loop ends at end of file instead of
    // waiting.
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    {
        DiskHistoryController::Environment env = environment();
        env.log = Diagnostics::descriptor(pipeEnds[1]);
        const LaunchOptions options =
            LaunchOptions::parse({{"diskHistory", "YES"},
                                  {"diskHistoryInterval", "10"},
                                  {"diskHistoryDirectory", (root / "measured").string()}});
        // A measurement run needs no defaults store, so none is passed.
        DiskHistoryController controller(store, options, nullptr, main, std::move(env));
        ASSERT_NE(controller.history(), nullptr);
        DiskHistory& history = *controller.history();
        const SamplingConditions present{.isSessionActive = true};
        const auto observe = [&](std::int64_t minute, double celsius) {
            history.record({"home", atMinute(minute), {{V::temperature, celsius}}});
        };
        // Minute 480 is 08:00, two hours before the 10:00 wall clock.
        observe(day0Minute + 480, 10.0);  // two hours before the wall clock: no longer held back
        history.flushIfDue(present);      // the first check starts the interval
        // Advancing by the 10 s set in `diskHistoryInterval` makes the second check due, which
        // produces the "interval" line.
        clock += 10s;
        history.flushIfDue(present);
        settle();
        for (auto reason :
             {DiskHistory::Reason::away, DiskHistory::Reason::sleep, DiskHistory::Reason::quit}) {
            // A fresh reading before each forced write, so every reason writes a line.
            observe(day0Minute + 585, 11.0);
            history.flush(reason);
            settle();
        }
        // The reading that the disable write saves.
        observe(day0Minute + 570, 12.0);
        controller.setEnabled(false);
        settle();
    }
    // The controller has gone out of scope by this point, so no line can be written after the
    // write end closes.
    std::setlocale(LC_ALL, previous.c_str());
    ::close(pipeEnds[1]);
    std::string text;
    char chunk[512];
    // Collects every line the pipe received.
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);

    const std::regex line(
        R"(^Varnel: disk history write \((interval|away|sleep|quit|disabled)\): [0-9]+ B, [0-9]+ buckets, [0-9]+ file\(s\), [0-9]+\.[0-9]{2} ms$)");
    std::vector<std::string> reasons;
    std::istringstream written(text);
    for (std::string each; std::getline(written, each);) {
        EXPECT_TRUE(std::regex_match(each, line)) << each;
        // "Varnel: " is 8 characters and "disk history write (" is 20, so the reason starts at
        // index 28 and runs to the first ')'.
        reasons.push_back(each.substr(28, each.find(')') - 28));
    }
    // Exactly one line for each kind of write, in the order they happened.
    EXPECT_EQ(reasons, (std::vector<std::string>{"interval", "away", "sleep", "quit", "disabled"}));
}

TEST_F(DiskHistoryControllerTests, UTCDayRoundsDown) {
    EXPECT_EQ(DiskHistoryController::utcDay(Date(0s)), 0);
    EXPECT_EQ(DiskHistoryController::utcDay(Date(86399s)), 0);
    EXPECT_EQ(DiskHistoryController::utcDay(Date(86400s)), 1);
    // Days are floored, not truncated toward zero: one second before the epoch is day -1, and
    // -86,401 s reaches day -2.
    EXPECT_EQ(DiskHistoryController::utcDay(Date(-1s)), -1);
    EXPECT_EQ(DiskHistoryController::utcDay(Date(-86400s)), -1);
    EXPECT_EQ(DiskHistoryController::utcDay(Date(-86401s)), -2);
}

}  // namespace disk_history_controller_tests
}  // namespace varnel
