/*
 * Tests the bridge between the disk-history view model, the controller and a long-history reader,
 * with all work on two manual executors so that virtual time alone decides when reads end. The
 * fixture builds a controller over a temporary defaults file with recording already enabled, then
 * a bridge whose reads go either to FakeReader or to the controller's real store. settle drains
 * the worker and main executors in turn until neither runs anything, and advance moves main's
 * clock first. Most tests act on the model and check its loaded, reading, saved and size state;
 * one writes real day files through the store and reads them back into charts.
 */
#include "App/DiskHistory/DiskHistoryBridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/TestSupport/QtTestApplication.h"
#include "Core/DiskHistory/DiskHistory.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/Sleep.h"
#include "Foundation/StandardDefaults.h"
#include "Foundation/TaskHandle.h"
#include "UI/Charts/HistoryChart.h"
#include "UI/Charts/LongChart.h"
#include "UI/Charts/SavedFill.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Qt/OffscreenRendering.h"

namespace varnel {
namespace disk_history_bridge_tests {

namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;
using namespace std::chrono_literals;
using Key = DiskHistoryViewModel::SeriesKey;
using Keys = DiskHistoryViewModel::SeriesKeySet;
using Size = DiskHistoryViewModel::Size;
using Retention = DiskHistoryViewModel::Retention;
using R = LongHistoryRange;

// Every test places its wall clock on this day: wallNow is 20 000 whole days plus 10 hours after
// Date's epoch, so 10:00 on that day.
constexpr std::int64_t dayNumber = 20'000;
const Date wallNow = Date(std::chrono::days(dayNumber) + 10h);

/// A long-history reader whose reads take virtual time on the awaiting executor (and, like the
/// store's, ignore cancellation), answering a slot of value `1 + number of reads so far`.
class FakeReader final : public LongHistoryProvider {
public:
    // One long-history request, compared as a whole so that a test can check the series id and the
    // range together.
    struct LongRead {
        std::string id;
        DiskHistoryRange range;
        friend bool operator==(const LongRead&, const LongRead&) = default;
    };
    // Read delay per series id; an id missing here waits 100 ms.
    std::map<std::string, Duration> delays;
    std::vector<LongRead> longReads;
    // The ids of each savedSlots call, one vector per call in call order; savedSince holds each
    // call's `since` at the same index.
    std::vector<std::vector<std::string>> savedReads;
    std::vector<Date> savedSince;
    // When set, long reads are still recorded and still wait, but answer no history.
    bool answersNothing = false;

    // The request is recorded before the wait, so the answered value gives call order: the first
    // read answers 1, the second 2. Tests use that to tell which read's result was loaded. The
    // wait ignores cancellation, so a cancelled read still completes and the bridge itself must
    // drop its result.
    Task<std::optional<LongHistory>> longHistory(HistorySeriesID series, DiskHistoryRange range) override {
        longReads.push_back({std::string(series.rawValue()), range});
        const double value = static_cast<double>(longReads.size());
        Executor& executor = co_await currentExecutor();
        const auto delay = delays.find(std::string(series.rawValue()));
        co_await sleepUncancellable(executor.now() + (delay == delays.end() ? 100ms : delay->second));
        if (answersNothing) co_return std::nullopt;
        // firstSaved is a day before wallNow; the one slot lies two hours before wallNow.
        LongHistory history{series, range, {}, wallNow - 24h};
        history.slots.push_back({wallNow - 2h, value, value, value});
        co_return history;
    }

    // Answers each asked id with one slot an hour before wallNow after 100 ms of virtual time;
    // `since` is recorded but does not change the answer.
    Task<SavedSlots> savedSlots(std::vector<HistorySeriesID> series, Date since) override {
        std::vector<std::string> ids;
        for (const auto& id : series)
            ids.emplace_back(id.rawValue());
        savedReads.push_back(ids);
        savedSince.push_back(since);
        Executor& executor = co_await currentExecutor();
        co_await sleepUncancellable(executor.now() + 100ms);
        SavedSlots result;
        for (const auto& id : series)
            result[id] = {{wallNow - 1h, 0.5, 0.5, 0.5}};
        co_return result;
    }
};

class DiskHistoryBridgeTests : public ::testing::Test {
protected:
    // Each test gets its own temporary root for the defaults file and the History folder.
    // Recording is enabled in defaults before any controller exists, so make() starts with a
    // store.
    void SetUp() override {
        char pattern[] = "/tmp/varnel-dhb-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        defaults = std::make_unique<StandardDefaults>(root / "defaults.json");
        EXPECT_TRUE(defaults->setBool(DiskHistoryController::enabledKey, true));
    }
    void TearDown() override {
        bridge.reset();
        fs::remove_all(root);
    }

    /// `fake`: reads go to `reader`, the folder is root/History; else to the controller's store
    /// over the standard folder of the data home.
    void make(bool fake = true) {
        // Both clocks belong to the test: monotonic time is main's virtual time, and the wall
        // clock is `wall`, which tests move. The worker executor stands in for the read worker, so
        // folder work runs only inside settle.
        DiskHistoryController::Environment env;
        env.now = [this] { return main.now(); };
        env.wallClock = [this] { return wall; };
        env.worker = DiskHistoryReadWorker(worker);
        if (fake) env.standardDirectory = DiskHistoryDirectory(root / "History");
        env.log = Diagnostics::discarding();
        // Empty launch options make an ordinary run, so recording and retention are read from
        // `defaults`.
        controller = std::make_unique<DiskHistoryController>(store, LaunchOptions::parse({}), defaults.get(),
                                                             main, std::move(env));
        DiskHistoryBridge::Environment bridgeEnv;
        if (fake) bridgeEnv.reader = [this] { return &reader; };
        bridge = DiskHistoryBridge::make(model, *controller, main, std::move(bridgeEnv));
        // Settling here lets the wiring and connect's expiry of old day files finish before a test
        // looks at the model.
        bridge->start();
        settle();
    }

    void settle() {
        // `+` rather than `||` runs both executors in every round; the loop goes on while either
        // ran anything, since work on one can post to the other, as a worker read posting its
        // result to main.
        while (worker.runUntilIdle() + main.runUntilIdle() > 0) {
        }
    }
    void advance(Duration duration) {
        // Moves main's virtual clock, then drains, so timers now due run, together with whatever
        // they post.
        main.advance(duration);
        settle();
    }

    // Writes a header-only day file with one cpu.user column through the same directory type the
    // controller uses; prepare must succeed first.
    void addDayFile(std::int64_t day) {
        const DiskHistoryDirectory directory(root / "History");
        ASSERT_TRUE(directory.prepare());
        const std::vector<F::Column> columns{{HistorySeriesID("cpu.user"), HistoryUnit::fraction}};
        ASSERT_TRUE(directory.create(F::fileName(day, 1), F::encodeHeader(day, columns)));
    }

    Keys loadedKeys() const {
        Keys keys;
        for (const auto& [key, series] : model.loaded())
            keys.insert(key);
        return keys;
    }
    // The first value of the loaded series for `key`; at() throws when the key is not loaded.
    double loadedValue(const Key& key) const { return *model.loaded().at(key).series->value(0); }

    fs::path root;
    std::unique_ptr<StandardDefaults> defaults;
    MetricsStore store;
    ManualExecutor main;
    ManualExecutor worker;
    Date wall = wallNow;
    FakeReader reader;
    DiskHistoryViewModel model;
    std::unique_ptr<DiskHistoryController> controller;
    std::shared_ptr<DiskHistoryBridge> bridge;
};

const Key memory7{"memory.used", R::sevenDays};
const Key memory30{"memory.used", R::thirtyDays};
const Key pressure7{"memory.pressure", R::sevenDays};

// The observation re-arms after each change, so `announcements` counts every change of isEnabled
// or retention seen by the model.
TEST_F(DiskHistoryBridgeTests, WiringMirrorsTheControllerAndAnnouncesOnlyChanges) {
    EXPECT_TRUE(defaults->setInteger(DiskHistoryController::retentionDaysKey, 7));
    int announcements = 0;
    Observation watch = Observation::rearming(
        [this] {
            (void)model.isEnabled();
            (void)model.retention();
        },
        [&] { ++announcements; });
    make();
    EXPECT_TRUE(model.isAvailable());
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(model.retention(), Retention::sevenDays);
    EXPECT_EQ(model.writeInterval(), 3600.0);
    const int afterWiring = announcements;
    EXPECT_GT(afterWiring, 0);

    model.actions().setEnabled(true);  // unchanged: neither the model nor the controller changes
    model.actions().setRetention(Retention::sevenDays);
    settle();
    EXPECT_EQ(announcements, afterWiring);

    model.actions().setEnabled(false);
    EXPECT_FALSE(controller->isEnabled());
    EXPECT_FALSE(model.isEnabled());
    // Turning recording off removes the enabled key from defaults instead of storing false.
    EXPECT_EQ(defaults->object(DiskHistoryController::enabledKey), std::nullopt);

    // The actions hold the bridge weakly: once it is gone they do nothing.
    bridge.reset();
    model.actions().setEnabled(true);
    model.actions().deleteAll();
    settle();
    EXPECT_FALSE(controller->isEnabled());
}

// The read takes 2 s: at 600 ms it is marked as reading; closing the charts ends the mark and the
// in-flight count at once. The read still completes, since it ignores cancellation, and its result
// must not be loaded.
TEST_F(DiskHistoryBridgeTests, AChartClosedBeforeItsReadReturnsEndsInNeitherLoadedNorReading) {
    reader.delays["memory.used"] = 2s;
    make();
    model.select(R::sevenDays, "memory", {"memory.used"});
    settle();
    ASSERT_EQ(bridge->readsInFlight(), 1u);
    advance(600ms);
    EXPECT_EQ(model.reading(), Keys{memory7});
    model.closeCharts();
    settle();
    EXPECT_EQ(bridge->readsInFlight(), 0u);
    EXPECT_TRUE(model.reading().empty());
    advance(5s);  // the read returns: its result is dropped
    EXPECT_TRUE(model.loaded().empty());
    EXPECT_TRUE(model.reading().empty());
    EXPECT_EQ(reader.longReads.size(), 1u);
}

TEST_F(DiskHistoryBridgeTests, OnlyAReadSlowerThanHalfASecondIsMarkedFromThenUntilItReturns) {
    struct Case {
        Duration delay;
        std::vector<std::pair<Duration, bool>> marks;  // (elapsed, marked) in order
    };
    // Each case lists (elapsed, marked) checks in order. Reads of 300 ms and 499 ms are never
    // marked; a 2 s read is unmarked at 499 ms, marked from exactly 500 ms and unmarked again when
    // it returns at 2 s.
    const std::vector<Case> cases{
        {300ms, {{299ms, false}, {300ms, false}, {2s, false}}},
        {499ms, {{499ms, false}, {1s, false}}},
        {2s, {{499ms, false}, {500ms, true}, {1999ms, true}, {2s, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay.count());
        // Each case starts from a cleared model and a new controller and bridge, so no mark or
        // load from the case before carries over.
        bridge.reset();
        model.closeCharts();
        model.setLoaded({});
        reader.delays["memory.used"] = c.delay;
        make();
        model.select(R::sevenDays, "memory", {"memory.used"});
        settle();
        const ContinuousInstant started = main.now();
        for (const auto& [elapsed, marked] : c.marks) {
            main.advanceTo(started + elapsed);
            settle();
            EXPECT_EQ(model.reading().contains(memory7), marked) << elapsed.count();
        }
        EXPECT_EQ(loadedKeys(), Keys{memory7});
    }
}

// A chart closed and opened again within half a second: the first read's mark never fires for the
// second read, which is marked half a second after it started.
TEST_F(DiskHistoryBridgeTests, AReopenedChartIsMarkedOnlyByItsOwnRead) {
    // Timeline: the first read starts at 0 and its chart closes at 200 ms; the second read starts
    // at 300 ms. At 700 ms the first read's 500 ms mark would fire and must not; at 800 ms, 300 +
    // 500, the second read's mark fires; at 2300 ms that read returns.
    reader.delays["memory.used"] = 2s;
    make();
    const ContinuousInstant started = main.now();
    model.select(R::sevenDays, "memory", {"memory.used"});
    settle();
    main.advanceTo(started + 200ms);
    model.closeCharts();
    settle();
    main.advanceTo(started + 300ms);
    model.select(R::sevenDays, "memory", {"memory.used"});
    settle();
    EXPECT_EQ(bridge->readsInFlight(), 1u);
    main.advanceTo(started + 700ms);
    settle();
    EXPECT_TRUE(model.reading().empty());
    main.advanceTo(started + 800ms);
    settle();
    EXPECT_EQ(model.reading(), Keys{memory7});
    main.advanceTo(started + 2300ms);
    settle();
    EXPECT_TRUE(model.reading().empty());
    EXPECT_EQ(loadedKeys(), Keys{memory7});
    EXPECT_EQ(loadedValue(memory7), 2.0) << "the second read's result";
}

// Selecting the same range, card and ids again starts no read, so two series give exactly two
// reads.
TEST_F(DiskHistoryBridgeTests, SwitchingSevenToThirtyDaysReadsTheOtherKeyAndDropsTheFirst) {
    make();
    model.select(R::sevenDays, "memory", {"memory.used", "memory.pressure"});
    advance(1s);
    EXPECT_EQ(loadedKeys(), (Keys{memory7, pressure7}));
    model.select(R::sevenDays, "memory", {"memory.used", "memory.pressure"});  // unchanged: no read
    advance(1s);
    EXPECT_EQ(reader.longReads.size(), 2u);

    // Switching to thirty days drops the seven-day keys at once, before the new read returns.
    model.select(R::thirtyDays, "memory", {"memory.used"});
    settle();
    EXPECT_TRUE(model.loaded().empty());
    advance(1s);
    EXPECT_EQ(loadedKeys(), Keys{memory30});
    EXPECT_EQ(reader.longReads.back(), (FakeReader::LongRead{"memory.used", DiskHistoryRange::thirtyDays}));
}

TEST_F(DiskHistoryBridgeTests, NoReadWhileRecordingIsOffOrForAnInvalidIdAndNothingFromAnEmptyRead) {
    make();
    // "Not valid!" and the empty string never reach the reader; only memory.used is read.
    model.select(R::sevenDays, "memory", {"memory.used", "Not valid!", ""});
    advance(1s);
    EXPECT_EQ(reader.longReads,
              (std::vector<FakeReader::LongRead>{{"memory.used", DiskHistoryRange::sevenDays}}));
    EXPECT_EQ(loadedKeys(), Keys{memory7});

    // Recording switched off behind the model's back: what is loaded stays while wanted, and no
    // new read starts.
    controller->setEnabled(false);
    model.select(R::sevenDays, "cpu", {"cpu.user"});
    advance(1s);
    EXPECT_EQ(reader.longReads.size(), 1u);
    EXPECT_EQ(loadedKeys(), Keys{memory7});

    controller->setEnabled(true);
    // Here a read is made but answers nothing: no key is added, no mark stays and nothing remains
    // in flight.
    reader.answersNothing = true;
    model.select(R::thirtyDays, "cpu", {"cpu.user"});
    advance(1s);
    EXPECT_EQ(reader.longReads.size(), 2u);
    EXPECT_EQ(loadedKeys(), Keys{memory7});
    EXPECT_TRUE(model.reading().empty());
    EXPECT_EQ(bridge->readsInFlight(), 0u);
}

// Each asked id is read once until the next cancelSavedReads: repeated ids and invalid ones are
// left out of later reads. Asked with wallNow, the bridge requests the 24 hours before it.
TEST_F(DiskHistoryBridgeTests, SavedSpansAreAskedOncePerIdBetweenDropdownChanges) {
    make();
    bridge->loadSaved({"cpu.user", "cpu.system"}, wallNow);
    advance(1s);
    ASSERT_EQ(reader.savedReads.size(), 1u);
    EXPECT_EQ(reader.savedReads[0], (std::vector<std::string>{"cpu.user", "cpu.system"}));
    EXPECT_EQ(reader.savedSince[0], wallNow - 24h);
    EXPECT_EQ(model.saved().size(), 2u);
    EXPECT_EQ(model.saved().at("cpu.user")->count(), 1u);

    bridge->loadSaved({"cpu.user", "cpu.system"}, wallNow);
    bridge->loadSaved({"cpu.system", "BAD id", "memory.used"}, wallNow);
    bridge->loadSaved({"BAD id"}, wallNow);
    advance(1s);
    ASSERT_EQ(reader.savedReads.size(), 2u);
    EXPECT_EQ(reader.savedReads[1], std::vector<std::string>{"memory.used"});

    // A dropdown change forgets what was asked, drops a read under way and empties `saved`.
    bridge->loadSaved({"disks.read"}, wallNow);
    settle();
    bridge->cancelSavedReads();
    EXPECT_TRUE(model.saved().empty());
    advance(1s);
    EXPECT_TRUE(model.saved().empty()) << "the cancelled read's result is dropped";
    bridge->loadSaved({"cpu.user"}, wallNow);
    advance(1s);
    EXPECT_EQ(reader.savedReads.back(), std::vector<std::string>{"cpu.user"});
    EXPECT_EQ(model.saved().size(), 1u);

    // While recording is off nothing is read and nothing is marked as asked.
    bridge->cancelSavedReads();
    controller->setEnabled(false);
    const std::size_t before = reader.savedReads.size();
    bridge->loadSaved({"cpu.user"}, wallNow);
    advance(1s);
    EXPECT_EQ(reader.savedReads.size(), before);
    controller->setEnabled(true);
    bridge->loadSaved({"cpu.user"}, wallNow);
    advance(1s);
    EXPECT_EQ(reader.savedReads.size(), before + 1);
}

// The size refresh is overtaken by deleteAll: the shown sizes go calculating, deleting, nothing,
// and the folder ends empty.
TEST_F(DiskHistoryBridgeTests, ASizeRefreshOvertakenByADeletionKeepsDeletingThenShowsItsCount) {
    addDayFile(dayNumber - 1);
    addDayFile(dayNumber);
    make();
    std::vector<std::optional<Size>> shown;
    Observation watch =
        Observation::rearming([this] { (void)model.size(); }, [&] { shown.push_back(model.size()); });
    model.actions().refreshSize();
    model.actions().deleteAll();
    settle();
    EXPECT_EQ(shown,
              (std::vector<std::optional<Size>>{Size::calculating(), Size::deleting(), Size::nothing()}));
    EXPECT_TRUE(DiskHistoryDirectory(root / "History").entries().empty());

    addDayFile(dayNumber);
    model.actions().refreshSize();
    settle();
    ASSERT_TRUE(model.size());
    const auto* bytes = std::get_if<Size::Bytes>(&model.size()->value());
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(bytes->bytes, 0);
}

// Switching recording off and on leaves the size unknown; a retention change shows calculating at
// once and writes 7 days to defaults before the measurement ends.
TEST_F(DiskHistoryBridgeTests, ARetentionChangeRefreshesTheSizeAndSwitchingRecordingDoesNot) {
    addDayFile(dayNumber);
    make();
    model.actions().setEnabled(false);
    model.actions().setEnabled(true);
    settle();
    EXPECT_EQ(model.size(), std::nullopt);

    model.actions().setRetention(Retention::sevenDays);
    EXPECT_EQ(model.size(), Size::calculating());
    EXPECT_EQ(model.retention(), Retention::sevenDays);
    EXPECT_EQ(defaults->object(DiskHistoryController::retentionDaysKey), DefaultsValue(std::int64_t{7}));
    settle();
    ASSERT_TRUE(model.size());
    EXPECT_TRUE(std::holds_alternative<Size::Bytes>(model.size()->value()));
    EXPECT_TRUE(model.isStorageUsable());
}

TEST_F(DiskHistoryBridgeTests, AnUnusableFolderIsShownAndAFailedDeletionShowsWhatIsLeft) {
    addDayFile(dayNumber);
    ASSERT_EQ(::chmod((root / "History").c_str(), 0755), 0);  // not private: never touched
    make();
    model.actions().refreshSize();
    settle();
    EXPECT_FALSE(model.isStorageUsable());
    model.actions().deleteAll();
    settle();
    // Against the refused folder the size shows a failure with zero left, and the day file
    // survives deleteAll.
    EXPECT_EQ(model.size(), Size::failed(0)) << "an unusable folder is neither measured nor emptied";
    EXPECT_TRUE(fs::exists(root / "History" / F::fileName(dayNumber, 1)));
}

// deleteAll empties what is loaded, then the still-open chart reads again: the value 2 shows it is
// the second read's result.
TEST_F(DiskHistoryBridgeTests, AfterDeletingEverythingTheOpenChartsReadAgain) {
    make();
    model.select(R::sevenDays, "memory", {"memory.used"});
    advance(1s);
    EXPECT_EQ(loadedValue(memory7), 1.0);
    model.actions().deleteAll();
    settle();
    EXPECT_TRUE(model.loaded().empty());
    advance(1s);
    EXPECT_EQ(reader.longReads.size(), 2u);
    EXPECT_EQ(loadedValue(memory7), 2.0);
}

// After stop nothing is in flight, the new selection starts no read, and neither the first long
// read nor the saved read loads anything once it completes.
TEST_F(DiskHistoryBridgeTests, StopEndsTheWatchAndEveryRead) {
    reader.delays["memory.used"] = 2s;
    make();
    model.select(R::sevenDays, "memory", {"memory.used"});
    bridge->loadSaved({"cpu.user"}, wallNow);
    advance(600ms);
    bridge->stop();
    EXPECT_EQ(bridge->readsInFlight(), 0u);
    model.select(R::sevenDays, "cpu", {"cpu.user"});
    advance(5s);
    EXPECT_TRUE(model.loaded().empty());
    EXPECT_TRUE(model.saved().empty());
    EXPECT_EQ(reader.longReads.size(), 1u);
}

/// Sets environment variables for the life of the object, then restores them.
class ScopedEnvironment {
public:
    // Keeps each variable's old value, or none when unset, before overriding; tzset makes the time
    // functions see a new TZ.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }
        ::tzset();
    }
    // Puts back each saved value and unsets each variable that had none.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ::tzset();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Stores the read's result through `out`, so the test can spawn it on main and inspect it after
// settling.
Task<void> readLong(DiskHistory* history, HistorySeriesID id, std::optional<LongHistory>* out) {
    *out = co_await history->longHistory(id, DiskHistoryRange::sevenDays);
}

// Real day files in a temporary data home, written by the controller's store from memory samples
// of three days, the middle one without any, and read back for the memory card's charts.
TEST_F(DiskHistoryBridgeTests, RealFilesOfThreeDaysWithAnEmptyOneShowAnInnerGapAndAreDeleted) {
    // XDG_DATA_HOME under root puts the standard folder there, as the next check shows; TZ=UTC
    // makes local days the same as UTC days.
    const ScopedEnvironment environment{{"XDG_DATA_HOME", (root / "data").string()}, {"TZ", "UTC"}};
    make(false);
    ASSERT_NE(controller->history(), nullptr);
    EXPECT_EQ(controller->directory().url(), root / "data" / "com.ostrand.VarnelZuvuz" / "History");
    // One memory sample a minute into each quarter hour from `from` to `to` o'clock; the last one
    // stays open.
    const auto seed = [&](std::int64_t day, int from, int to) {
        // Quarter numbers run from from×4 to to×4 inclusive: hours 8 to 12 give quarters 32…48 (17
        // samples), hours 6 to 9 give 24…36 (13 samples). `app` rises by one per quarter so each
        // slot's mean can be checked.
        for (int q = from * 4; q <= to * 4; ++q) {
            wall = Date(std::chrono::days(day)) + std::chrono::minutes(15 * q) + 60s;
            sampling::SampleBatch batch;
            batch.timestamp = wall;
            batch.expectedInterval = 1;
            sampling::MemorySample memory;
            memory.timestamp = wall;
            memory.physical = 1000;
            memory.app = static_cast<std::uint64_t>(250 + q);
            memory.pressureFraction = 0.4;
            batch.memory = memory;
            store.ingest(batch);
        }
        controller->history()->collect(store);
        // Each seeding is written with the reason away, and the flush must write something.
        EXPECT_GT(controller->history()->flush(DiskHistory::Reason::away), 0);
        settle();
    };
    seed(dayNumber - 2, 8, 12);
    seed(dayNumber, 6, 9);
    wall = Date(std::chrono::days(dayNumber)) + 10h;
    std::set<std::int64_t> days;
    for (const auto& entry : controller->directory().entries())
        days.insert(entry.day);
    EXPECT_EQ(days, (std::set<std::int64_t>{dayNumber - 2, dayNumber}));

    std::optional<LongHistory> direct;
    TaskHandle reading =
        spawn(main, readLong(controller->history(), HistorySeriesID("memory.used"), &direct));
    settle();
    ASSERT_TRUE(direct);
    // 84 slots over seven days, twelve per day; each slot spans eight quarter hours, two hours.
    EXPECT_EQ(direct->slots.size(), 84u);

    const std::vector<std::string> ids{"memory.used", "memory.pressure"};
    model.select(R::sevenDays, "memory", ids);
    settle();
    const std::optional<LongChart> chart = LongChart::make(&model, "memory", ids, wall);
    ASSERT_TRUE(chart);
    ASSERT_TRUE(chart->series[0]);
    const SharedSeries used = chart->seriesAt(0);
    // At least three slots (two days with samples and the empty middle day) and fewer than 84,
    // since empty outer slots are left out of the chart's series.
    ASSERT_GE(used->count(), 3u);
    EXPECT_LT(used->count(), 84u);
    EXPECT_EQ(used->time(0), Date(std::chrono::days(dayNumber - 2)) + 8h);
    // The mean of app 250 + q over quarters 32…39 is 285.5; over physical 1000 that gives 0.2855.
    EXPECT_NEAR(*used->value(0), 0.25 + 35.5 / 1000, 1e-6);  // quarters 32…39 of the day
    EXPECT_TRUE(used->hasGaps());
    EXPECT_TRUE(chart->hasGaps()) << "the card shows its gap note";
    EXPECT_EQ(chart->emptyText(), std::nullopt);
    EXPECT_EQ(chart->footer("en_US", "UTC"), "Oct 2 \u2192 now");

    // A picture of the seven-day memory chart for a reviewer, in the folder this test names.
    varnel::testing::ensureApplication();
    std::vector<HistoryLayer> layers{HistoryLayer::placedOnSpan(
        *used, direct->slots.front().timestamp, wall, 84, AdaptiveColor{}, HistoryLayer::Style::area)};
    const HistoryChart picture(
        std::move(layers), {}, ChartScale::fixed(0, 1), 60,
        [](double value) { return std::to_string(static_cast<int>(value * 100)) + " %"; },
        HistoryChart::TimeAxis{chart->footer("en_US", "UTC"), ""});
    HistoryChartWidget widget(picture);
    widget.resize(300, 90);
    const fs::path pictures = fs::temp_directory_path() / "varnel-disk-history-pictures";
    fs::create_directories(pictures);
    EXPECT_TRUE(writePNG(widget.render(2), (pictures / "memory-seven-days.png").string()));
    RecordProperty("picture", (pictures / "memory-seven-days.png").string());

    // The hour and day charts: the saved quarter hours of the last 24 hours.
    bridge->loadSaved({"memory.used"}, wall);
    settle();
    ASSERT_TRUE(model.saved().contains("memory.used"));
    const SharedSeries saved = model.saved().at("memory.used");
    // Quarters 24…35 of today are saved; quarter 36 at 09:00 is the last sample and still open,
    // and the older day lies outside the 24 hours.
    ASSERT_EQ(saved->count(), 12u);  // 06:00 to 08:45 of today
    EXPECT_EQ(saved->time(0), Date(std::chrono::days(dayNumber)) + 6h);
    // The day chart joins them in front of what memory holds (here from 09:00 on).
    std::vector<HistorySpan<double>> held;
    for (int minute = 0; minute < 60; minute += 5)
        held.push_back(
            {Date(std::chrono::days(dayNumber)) + 9h + std::chrono::minutes(minute), 0.3, 0.3, 0.3});
    const SharedSeries live = DiskHistoryBridge::spanSeries(held);
    // SavedFill for the day range at wall (10:00) places the saved quarter hours in front of the
    // live series.
    const SharedSeries joined = SavedFill(model.saved(), HistoryRange::day, wall).join(live, "memory.used");
    ASSERT_GT(joined->count(), live->count());
    EXPECT_EQ(joined->time(0), Date(std::chrono::days(dayNumber)) + 6h);
    EXPECT_EQ(joined->time(joined->count() - 1), live->time(live->count() - 1));

    // Deleting everything empties the real folder, reports a size of nothing, and leaves the chart
    // built afterwards empty.
    model.actions().deleteAll();
    settle();
    EXPECT_TRUE(controller->directory().entries().empty());
    EXPECT_EQ(model.size(), Size::nothing());
    const std::optional<LongChart> after = LongChart::make(&model, "memory", ids, wall);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isEmpty());
}

TEST(DiskHistoryBridgeSeries, InnerEmptySlotsStayAsGapsAndOuterOnesAreLeftOut) {
    const Date t0 = wallNow - 48h;
    const auto at = [&](int i) { return t0 + i * 2h; };
    struct Case {
        std::vector<std::optional<double>> slots;
        std::vector<std::optional<double>> series;
        std::size_t firstIndex;
    };
    // Leading and trailing empty slots are dropped and inner ones kept as gaps; firstIndex is the
    // slot index of the first kept slot.
    const std::vector<Case> cases{
        {{std::nullopt, 0.25, std::nullopt, std::nullopt, 0.5, std::nullopt},
         {0.25, std::nullopt, std::nullopt, 0.5},
         1},
        {{0.1, 0.2}, {0.1, 0.2}, 0},
        {{std::nullopt, std::nullopt}, {}, 0},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        LongHistory history{HistorySeriesID("cpu.user"), DiskHistoryRange::sevenDays, {}, t0};
        for (std::size_t i = 0; i < c.slots.size(); ++i) {
            const auto v = c.slots[i];
            // Maximum and minimum are set to value ± 1, so the checks below show that each passes
            // through unchanged.
            history.slots.push_back({at(static_cast<int>(i)), v, v ? std::optional(*v + 1) : std::nullopt,
                                     v ? std::optional(*v - 1) : std::nullopt});
        }
        const auto long_ = DiskHistoryBridge::longSeries(history);
        EXPECT_EQ(long_.firstSaved, t0);
        ASSERT_EQ(long_.series->count(), c.series.size());
        for (std::size_t i = 0; i < c.series.size(); ++i) {
            EXPECT_EQ(long_.series->time(i), at(static_cast<int>(c.firstIndex + i)));
            EXPECT_EQ(long_.series->value(i), c.series[i]);
            if (c.series[i]) {
                EXPECT_EQ(long_.series->maximum(i), *c.series[i] + 1);
                EXPECT_EQ(long_.series->minimum(i), *c.series[i] - 1);
            }
        }
        // Only the first case keeps an inner empty slot, and it is also the only case with
        // firstIndex 1.
        EXPECT_EQ(long_.series->hasGaps(), c.firstIndex == 1);
    }
}

}  // namespace disk_history_bridge_tests
}  // namespace varnel
