/*
 * Tests the sensors view model, whose setters store each new list or figure and return whether
 * anything shown changed. Observers are notified only on such a change, except for the history,
 * series and fan-control setters, which notify on every call. A manual executor drives virtual
 * time through the history panel's hover, click and pin state machine, its delayed close, and the
 * check on whether the pointer is still on its way to the panel. Other tests cover titles, rows,
 * series, panel headers, power and voltage cards, fan fraction, merging live passes, and clearing,
 * which sends a single notification batch.
 */
#include "UI/Sensors/SensorsViewModel.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "Foundation/ManualExecutor.h"
#include "Foundation/Observation.h"
#include "Foundation/Sleep.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {
namespace sensors_view_model_tests {

using std::chrono::milliseconds;

// Builds a temperature row with only kind, maximum and sensor count set; every other field keeps
// its default.
SensorTemperatureRow temperature(SensorTemperatureKind kind, std::optional<double> maximum,
                                 std::int64_t count = 1) {
    SensorTemperatureRow row;
    row.kind = kind;
    row.maximum = maximum;
    row.sensorCount = count;
    return row;
}

SensorFanRow fan(std::int64_t index, std::optional<double> rpm,
                 std::optional<SensorFanPosition> position = {}, std::optional<double> minimum = {},
                 std::optional<double> maximum = {}) {
    // Passes the index, speed, limits and position through. The two arguments between the limits
    // and the position are left empty.
    return SensorFanRow::make(index, rpm, minimum, maximum, std::nullopt, std::nullopt, position);
}

// Counts the announced changes of what `read` reads.
template <class Read>
struct Counter {
    int changes = 0;
    Observation observation;
    // The rearming observation keeps watching after each announced change. That way `changes`
    // counts every notification rather than only the first.
    explicit Counter(Read read) : observation(Observation::rearming(read, [this] { ++changes; })) {}
};

TEST(SensorsViewModelTests, RowsThatShowTheSameAreStoredSilently) {
    SensorsViewModel model;
    EXPECT_TRUE(model.temperatures().empty());
    EXPECT_EQ(model.others(), SensorOthersState::collapsed());

    int changes = 0;
    Observation observation = Observation::rearming([&] { model.temperatures(); }, [&] { ++changes; });
    SensorTemperatureRow row;
    row.maximum = 50.1;
    row.sensorCount = 2;
    // The first set shows something new and notifies. At 50.2 both rounded readings stay the same,
    // so the setter returns false and stays silent, yet it still stores the row, as the kept mean
    // shows. A maximum of 51 changes the shown value again, giving two notifications in all.
    EXPECT_TRUE(model.setTemperatures({row}));
    row.maximum = 50.2;  // still shows 50 °C and 122 °F
    row.mean = 40;       // not shown in the list
    EXPECT_FALSE(model.setTemperatures({row}));
    EXPECT_EQ(model.temperatures().front().mean, 40);  // the newer rows are kept
    row.maximum = 51;
    EXPECT_TRUE(model.setTemperatures({row}));
    EXPECT_EQ(changes, 2);
}

// A thousand noisy passes announce exactly as often as the shown whole degrees (°C or °F) change,
// whichever unit is shown.
TEST(SensorsViewModelTests, NoisyTemperaturesAnnounceOnlyShownDegreeChanges) {
    // The key holds both rounded units. For 61.2 °C it is (61, 142), since 61.2 × 9/5 + 32 =
    // 142.16. Because the same prediction is checked for both unit settings, the model must notify
    // when either rounded value changes.
    const auto shownKey = [](double celsius) {
        return std::pair{std::llround(celsius), std::llround(celsius * 9 / 5 + 32)};
    };
    for (const TemperatureUnit unit : {TemperatureUnit::celsius, TemperatureUnit::fahrenheit}) {
        // With noise of ±0.04, a centre of 61.39 gives 142.43 to 142.57 °F, which straddles 142.5
        // and flips the rounded Fahrenheit value many times. A centre of 61.2 stays at (61, 142)
        // throughout.
        for (const double centre : {61.2, 61.39}) {
            SensorsViewModel model;
            model.setUnit(unit);
            Counter counter([&] { model.temperatures(); });
            // A fixed seed makes the noise and so the predicted count the same on every run.
            std::mt19937 random(42);
            std::uniform_real_distribution<double> noise(-0.04, 0.04);
            int predicted = 0;
            std::optional<std::pair<long long, long long>> last;
            for (int pass = 0; pass < 1000; ++pass) {
                const double celsius = centre + noise(random);
                // The first pass always counts, since `last` starts empty, just as the model's
                // first set from an empty list notifies.
                if (shownKey(celsius) != last) ++predicted;
                last = shownKey(celsius);
                model.setTemperatures({temperature(SensorTemperatureKind::cpu, celsius)});
            }
            EXPECT_EQ(counter.changes, predicted) << centre;
            if (centre == 61.2) {
                EXPECT_EQ(predicted, 1);  // 61 °C and 142 °F throughout
            } else {
                EXPECT_GT(predicted, 10);  // 142.5 °F sits inside the noise
            }
        }
    }
}

TEST(SensorsViewModelTests, FieldsAnnounceOnlyVisibleChanges) {
    SensorsViewModel model;
    Counter fans([&] { model.fans(); });
    Counter others([&] { model.others(); });
    Counter power([&] { model.power(); });
    Counter gpu([&] { model.gpuFrequency(); });
    // History, series and fan control notify on every set, even with equal values. Two history
    // sets plus one series set plus one fan-control set give the four changes expected below.
    Counter always([&] {
        model.history();
        model.historySeries();
        model.fanControl();
    });
    Counter revision([&] { model.historyRevision(); });

    SensorFanRow row = fan(0, 1500, std::nullopt, 1000, 5000);
    model.setFans({row});
    // The target speed and manual mode are not displayed, so the setter returns false but stores
    // them. Only the speed change from 1500 to 1501 notifies again.
    row.targetRPM = 3000;  // not shown
    row.isManual = true;
    EXPECT_FALSE(model.setFans({row}));
    EXPECT_EQ(model.fans().front().targetRPM, 3000);
    row.rpm = 1501;
    EXPECT_TRUE(model.setFans({row}));
    EXPECT_EQ(fans.changes, 2);

    model.setOthers(SensorOthersState::searching(0.4));
    EXPECT_FALSE(model.setOthers(SensorOthersState::searching(0.4)));
    EXPECT_TRUE(model.setOthers(SensorOthersState::searching(0.8)));
    EXPECT_EQ(others.changes, 2);

    SensorPower figures;
    figures.system = 12.34;
    model.setPower(figures);
    // Power is compared as shown to one decimal, so 12.34 and 12.33 look alike, while 12.4 does
    // not.
    figures.system = 12.33;  // "12.3 W" both times
    EXPECT_FALSE(model.setPower(figures));
    figures.system = 12.4;
    EXPECT_TRUE(model.setPower(figures));
    EXPECT_EQ(power.changes, 2);

    model.setGPUFrequency(SensorFrequencyRow{"gpu", "GPU", 1.2e9, 0.5});
    // Only the active fraction differs, and it is not shown. Clearing the row to nullopt is a
    // visible change.
    EXPECT_FALSE(model.setGPUFrequency(SensorFrequencyRow{"gpu", "GPU", 1.2e9, 0.9}));  // active fraction
    EXPECT_TRUE(model.setGPUFrequency(std::nullopt));
    EXPECT_EQ(gpu.changes, 2);

    model.setHistory({});
    model.setHistory({});
    model.setHistorySeries({});
    model.setFanControl(nullptr);
    EXPECT_EQ(always.changes, 4);

    // Setting the revision to its current value of 0 reports no change. Each increment notifies
    // and raises the count by one.
    EXPECT_FALSE(model.setHistoryRevision(0));
    model.incrementHistoryRevision();
    model.incrementHistoryRevision();
    EXPECT_EQ(model.historyRevision(), 2);
    EXPECT_EQ(revision.changes, 2);
}

// The history panel on virtual time: each case is a sequence of events and waits, with the panel
// row (and whether it is pinned) expected after each step that names one.
TEST(SensorsViewModelTests, HistoryPanelStateMachine) {
    enum class Op { in, out, click, panelIn, panelOut, wait, background, hide, cpuOff };
    // A step runs one operation. When `panel` is set, it then checks the panel row and the pinned
    // flag; an empty `panel` expects the panel to be closed.
    struct Step {
        Op op;
        std::string id{};
        int ms = 0;
        std::optional<std::string> panel{};  // expected after the step; "" is closed
        bool pinned = false;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::string A = "temperature.cpu", B = "fan.0";
    // The second case shows the close delay at work. Still open 249 ms after leaving the row, the
    // panel closes at 250 ms. Hovering a row opens it at once, re-entering cancels a pending
    // close, and being inside the panel holds it open. A pinned panel stays open through leaves
    // and hovers over other rows; only a click on the pinned row, hiding that row, a background
    // click, or turning off the CPU figures closes it.
    const std::vector<Case> cases{
        {"moving from A to B within the delay keeps the panel and moves it",
         {{Op::in, A, 0, A},
          {Op::out, A},
          {Op::wait, {}, 100, A},
          {Op::in, B, 0, B},
          {Op::wait, {}, 400, B}}},
        {"leaving both closes after the delay",
         {{Op::in, A}, {Op::out, A}, {Op::wait, {}, 249, A}, {Op::wait, {}, 1, ""}}},
        {"re-entering within the delay cancels the close",
         {{Op::in, A}, {Op::out, A}, {Op::wait, {}, 200}, {Op::in, A}, {Op::wait, {}, 400, A}}},
        {"leaving the row into the panel keeps it; leaving the panel closes it",
         {{Op::in, A},
          {Op::out, A},
          {Op::panelIn},
          {Op::wait, {}, 500, A},
          {Op::panelOut},
          {Op::wait, {}, 250, ""}}},
        {"a click pins; leaving row and panel keeps it; a second click unpins and closes",
         {{Op::in, A},
          {Op::click, A, 0, A, true},
          {Op::out, A},
          {Op::panelIn},
          {Op::panelOut},
          {Op::wait, {}, 1000, A, true},
          {Op::in, B, 0, A, true},
          {Op::click, A, 0, ""}}},
        {"clicking another row moves the pin", {{Op::click, A, 0, A, true}, {Op::click, B, 0, B, true}}},
        {"hiding another row keeps the panel, hiding its row closes it",
         {{Op::click, A}, {Op::hide, B, 0, A, true}, {Op::hide, A, 0, ""}}},
        {"a background click closes an open panel", {{Op::click, A}, {Op::background, {}, 0, ""}}},
        {"turning the CPU figures off keeps the GPU frequency",
         {{Op::click, "frequency.gpu"}, {Op::cpuOff, {}, 0, "frequency.gpu", true}}},
        {"turning the CPU figures off closes a cluster's frequency",
         {{Op::in, "frequency.p"}, {Op::cpuOff, {}, 0, ""}}},
        {"turning the CPU figures off closes the memory power",
         {{Op::click, "power.memory"}, {Op::cpuOff, {}, 0, ""}}},
    };
    for (const Case& c : cases) {
        ManualExecutor executor;
        SensorsViewModel model;
        // Close delays are timers on this manual executor, so `advance` moves virtual time and
        // fires any close that has fallen due.
        model.setMainExecutor(&executor);
        // The CPU figures start on so that rows such as "frequency.p" and "power.memory" exist
        // until a cpuOff step turns them off.
        model.setShowsCPUPerformance(true);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.op) {
                case Op::in:
                    model.rowHover(step.id, true);
                    break;
                case Op::out:
                    model.rowHover(step.id, false);
                    break;
                case Op::click:
                    model.rowClick(step.id);
                    break;
                case Op::panelIn:
                    model.panelHover(true);
                    break;
                case Op::panelOut:
                    model.panelHover(false);
                    break;
                case Op::wait:
                    executor.advance(milliseconds(step.ms));
                    break;
                case Op::background:
                    model.backgroundClick();
                    break;
                case Op::hide:
                    model.hide(step.id);
                    break;
                case Op::cpuOff:
                    model.setShowsCPUPerformance(false);
                    break;
            }
            // Runs any work the step queued before the state is checked, so each expectation sees
            // the result of the step's operation.
            executor.runUntilIdle();
            if (!step.panel) continue;
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            if (step.panel->empty()) {
                EXPECT_EQ(model.historyPanelRowID(), std::nullopt) << where;
                EXPECT_EQ(model.historyPanelAnchorID(), std::nullopt) << where;
            } else {
                EXPECT_EQ(model.historyPanelRowID(), *step.panel) << where;
                // Without a header ring, the anchor is the row id with the "sensors." prefix.
                EXPECT_EQ(model.historyPanelAnchorID(), "sensors." + *step.panel) << where;
            }
            EXPECT_EQ(model.isHistoryPanelPinned(), step.pinned) << where;
            if (step.pinned) {
                EXPECT_EQ(model.pinnedRowID(), model.historyPanelRowID()) << where;
            }
        }
    }
}

TEST(SensorsViewModelTests, DelayedCloseTaskAnchorsAndLifetime) {
    ManualExecutor executor;
    {
        // A header ring anchors the panel beside itself.
        SensorsViewModel model;
        model.setMainExecutor(&executor);
        // The third argument gives the anchor: the panel is anchored beside the ring rather than
        // the row.
        model.rowHover("temperature.cpu", true, "ring.temperature.cpu");
        EXPECT_EQ(model.historyPanelAnchorID(), "sensors.ring.temperature.cpu");
    }
    {
        // An injected wait that ignores cancellation: the close still checks it afterwards.
        SensorsViewModel model;
        model.setMainExecutor(&executor);
        std::vector<Duration> waits;
        // The lambda captures nothing and reaches the vector through this static pointer. It is
        // reassigned here so that it points at this block's vector.
        static std::vector<Duration>* recorded = nullptr;
        recorded = &waits;
        // The wait records its length and then sleeps on the current executor in a way that
        // cancellation cannot interrupt. The later re-hover therefore leaves the wait running to
        // its end. The close must check for cancellation once the wait ends, so the panel stays
        // open, and only one wait of `closeDelay` is ever started.
        model.setWaitBeforeClosing([](Duration duration) -> Task<void> {
            recorded->push_back(duration);
            Executor& on = co_await currentExecutor();
            co_await sleepUncancellable(on.now() + duration);
        });
        model.rowHover("fan.0", true);
        model.rowHover("fan.0", false);
        executor.advance(milliseconds(100));
        model.rowHover("fan.0", true);  // cancels the close
        executor.advance(milliseconds(500));
        EXPECT_EQ(model.historyPanelRowID(), "fan.0");
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits.front(), SensorsViewModel::closeDelay);
    }
    {
        // A close still pending when the model goes does nothing.
        auto model = std::make_unique<SensorsViewModel>();
        model->setMainExecutor(&executor);
        model->rowHover("fan.0", true);
        model->rowHover("fan.0", false);
        // Destroying the model with a close still pending must leave no timer on the executor
        // after time moves past the delay.
        model.reset();
        executor.advance(std::chrono::seconds(1));
        EXPECT_EQ(executor.timerCount(), 0u);
    }
    {
        // Without an executor a close that would wait happens at once.
        SensorsViewModel model;
        // Without an executor there is nothing to wait on, so leaving the row closes the panel
        // immediately.
        model.rowHover("fan.0", true);
        model.rowHover("fan.0", false);
        EXPECT_EQ(model.historyPanelRowID(), std::nullopt);
    }
}

TEST(SensorsViewModelTests, DelayedCloseWaitsForThePointerOnItsWayToThePanel) {
    ManualExecutor executor;
    SensorsViewModel model;
    model.setMainExecutor(&executor);
    int begun = 0;
    int asked = 0;
    int answersLeft = 0;  // how many more times the pointer is on its way
    // The first callback counts started approaches; the second is asked once per interval after
    // the pause. `answersLeft-- > 0` answers "on its way" as many times as `answersLeft` allows
    // and then no.
    model.setPanelApproach({[&] { ++begun; },
                            [&] {
                                ++asked;
                                return answersLeft-- > 0;
                            }});
    // Three answers "on its way": the close waits the pause and three intervals more.
    model.rowHover("fan.0", true);
    model.rowHover("fan.0", false);
    EXPECT_EQ(begun, 1);
    // Asks come at closeDelay and at one, two and three intervals later. The first three answer
    // yes and the fourth no. So the close happens exactly at closeDelay + 3 × approachInterval,
    // one millisecond after the check below, with four asks in total.
    answersLeft = 3;
    executor.advance(SensorsViewModel::closeDelay + 3 * SensorsViewModel::approachInterval -
                     std::chrono::milliseconds(1));
    EXPECT_EQ(model.historyPanelRowID(), "fan.0");
    executor.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(model.historyPanelRowID(), std::nullopt);
    EXPECT_EQ(asked, 4);
    // Arriving in the panel ends the wait without asking again; leaving it starts another way.
    model.rowHover("fan.0", true);
    model.rowHover("fan.0", false);
    answersLeft = 100;
    executor.advance(SensorsViewModel::closeDelay + SensorsViewModel::approachInterval);
    // Arriving in the panel ends the approach. No further asks come during the second of waiting,
    // even though `answersLeft` is still large.
    model.panelHover(true);
    asked = 0;
    executor.advance(std::chrono::seconds(1));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(model.historyPanelRowID(), "fan.0");
    model.panelHover(false);
    // One approach started per leave: the two row leaves and the panel leave. With no answers
    // left, the first ask after `closeDelay` closes the panel.
    EXPECT_EQ(begun, 3);
    answersLeft = 0;
    executor.advance(SensorsViewModel::closeDelay);
    EXPECT_EQ(model.historyPanelRowID(), std::nullopt);
    // A pinned panel is not the pointer's to close: nothing asked.
    model.rowClick("fan.0");
    model.rowHover("fan.0", true);
    model.rowHover("fan.0", false);
    asked = 0;
    executor.advance(std::chrono::seconds(1));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(model.historyPanelRowID(), "fan.0");
}

TEST(SensorsViewModelTests, TitlesOfRowAndSeriesIDs) {
    SensorsViewModel model;
    struct Case {
        std::string id;
        std::optional<std::string> rowTitle;
    };
    // No fans known: fan ids get numbered titles; ids that are no whole number get none.
    const std::vector<Case> unknownFans{
        {"fan.0", "Fan 1"},
        {"fan.1", "Fan 2"},
        {"fan.-1", "Fan 0"},
        {"fan.+2", "Fan 3"},
        {"fan.99999999999999999999", std::nullopt},
        {"fan.9223372036854775807", std::nullopt},
        {"fan.", std::nullopt},
        {"fan.1x", std::nullopt},
        {"fan.+-1", std::nullopt},
        {"temperature.airflow", "Airflow"},
        {"temperature.nothing", std::nullopt},
        {"voltage.adapter", "Power adapter"},
        {"voltage.bus", "Internal bus"},
        {"frequency.gpu", "GPU"},
        {"power.display", "Display"},
        {"frequency.p", std::nullopt},
    };
    for (const Case& c : unknownFans)
        EXPECT_EQ(model.rowTitle(c.id), c.rowTitle) << c.id;

    // Fans with a known position are titled by it. An index the list does not hold still gets a
    // numbered title.
    model.setFans({fan(0, 1000, SensorFanPosition::left), fan(1, 1000, SensorFanPosition::right)});
    EXPECT_EQ(model.rowTitle("fan.0"), "Left fan");
    EXPECT_EQ(model.rowTitle("fan.1"), "Right fan");
    EXPECT_EQ(model.rowTitle("fan.3"), "Fan 4");
    // A single fan is titled plainly, without a number; two fans are numbered. An empty list
    // leaves the last titles in place.
    model.setFans({fan(3, 1000)});
    EXPECT_EQ(model.fanTitle(model.fans().front()), "Fan");
    EXPECT_EQ(model.rowTitle("fan.3"), "Fan");
    model.setFans({fan(0, 1000), fan(1, 1000)});
    EXPECT_EQ(model.fanTitle(model.fans()[0]), "Fan 1");
    EXPECT_EQ(model.fanTitle(model.fans()[1]), "Fan 2");
    model.setFans({});  // an empty list keeps the names
    EXPECT_EQ(model.rowTitle("fan.1"), "Fan 2");

    // For the repeated cluster id, the first entry's name is the one used, with "cores" appended.
    model.setCPUFrequencies({{"p", "Performance", 3e9, {}}, {"p", "Duplicate", {}, {}}});
    EXPECT_EQ(model.rowTitle("frequency.p"), "Performance cores");
    model.setCPUFrequencies({});  // the level titles stay, the row goes
    // The row goes with the list, but `title` still knows the level's name. A bare number falls
    // back to a numbered CPU title, while an empty id and an unknown family give none.
    EXPECT_EQ(model.rowTitle("frequency.p"), std::nullopt);
    EXPECT_EQ(model.title("frequency.p"), "Performance cores");
    EXPECT_EQ(model.title("frequency.2"), "CPU (2)");
    EXPECT_EQ(model.title("frequency."), std::nullopt);
    EXPECT_EQ(model.title("power.system"), "Total power");
    EXPECT_EQ(model.title("weather.rain"), std::nullopt);
}

TEST(SensorsViewModelTests, RowsAndSeriesOfEveryKind) {
    SensorsViewModel model;
    model.setTemperatures({temperature(SensorTemperatureKind::cpu, 61.2, 8)});
    model.setFans({fan(2, 1200, SensorFanPosition::left)});
    SensorPower figures;
    figures.system = 20;
    figures.adapter = 30;
    figures.adapterVoltage = 20.1;
    figures.adapterCurrent = 1.5;
    figures.battery = -5;
    figures.cpu = 3;
    figures.busVoltage = 12.2;
    model.setPower(figures);
    model.setCPUFrequencies({{"e", "Efficiency", 2e9, {}}});
    using U = SensorUnit;
    // A row exists only for ids with a known source. GPU power and GPU frequency rows exist
    // without values, whereas an unset temperature kind, an unknown fan and an unknown cluster
    // give none.
    const std::vector<std::pair<std::string, std::optional<SensorRowInfo>>> cases{
        {"temperature.cpu", SensorRowInfo{"temperature.cpu", "CPU", 61.2, U::celsius}},
        {"temperature.gpu", std::nullopt},
        {"fan.2", SensorRowInfo{"fan.2", "Left fan", 1200, U::rpm}},
        {"fan.3", std::nullopt},
        {"power.system", SensorRowInfo{"power.system", "Total power", 20, U::watts}},
        {"power.adapter", SensorRowInfo{"power.adapter", "Power adapter", 30, U::watts}},
        {"power.battery", SensorRowInfo{"power.battery", "Battery", -5, U::watts}},
        {"power.cpu", SensorRowInfo{"power.cpu", "CPU", 3, U::watts}},
        {"power.gpu", SensorRowInfo{"power.gpu", "GPU", std::nullopt, U::watts}},
        {"voltage.adapter", SensorRowInfo{"voltage.adapter", "Power adapter", 20.1, U::volts}},
        {"voltage.bus", SensorRowInfo{"voltage.bus", "Internal bus", 12.2, U::volts}},
        {"current.adapter", SensorRowInfo{"current.adapter", "Power adapter", 1.5, U::amperes}},
        {"frequency.gpu", SensorRowInfo{"frequency.gpu", "GPU", std::nullopt, U::hertz}},
        {"frequency.e", SensorRowInfo{"frequency.e", "Efficiency cores", 2e9, U::hertz}},
        {"frequency.x", std::nullopt},
        {"other", std::nullopt},
    };
    for (const auto& [id, info] : cases)
        EXPECT_EQ(model.row(id), info) << id;

    // Series: the stored histories for three ids, until a supplier is installed.
    const SharedSeries cpu = std::make_shared<const SampleHistory>(4);
    const SharedSeries power = std::make_shared<const SampleHistory>(4);
    SensorsHistory hour;
    hour.cpu = cpu;
    hour.systemPower = power;
    model.setHistory({{HistoryRange::hour, hour}});
    EXPECT_EQ(model.series("temperature.cpu", HistoryRange::hour), cpu);
    EXPECT_EQ(model.series("power.system", HistoryRange::hour), power);
    EXPECT_EQ(model.series("temperature.gpu", HistoryRange::hour), hour.gpu);
    EXPECT_EQ(model.series("fan.2", HistoryRange::hour), nullptr);
    EXPECT_EQ(model.series("temperature.cpu", HistoryRange::day), nullptr);
    std::vector<std::pair<std::string, HistoryRange>> asked;
    // Once a supplier is installed it answers every id and range, even ones the stored history
    // held. Both calls reach it, so `asked` ends with two entries.
    model.setHistorySeries([&](std::string_view id, HistoryRange range) -> SharedSeries {
        asked.emplace_back(id, range);
        return id == "fan.2" ? power : nullptr;
    });
    EXPECT_EQ(model.series("fan.2", HistoryRange::day), power);
    EXPECT_EQ(model.series("temperature.cpu", HistoryRange::hour), nullptr);  // the supplier decides
    EXPECT_EQ(asked.size(), 2u);
}

TEST(SensorsViewModelTests, HistoryPanelHeader) {
    SensorsViewModel model;
    EXPECT_EQ(model.historyPanelHeader(), std::nullopt);
    using Header = SensorsViewModel::PanelHeader;
    model.rowClick("temperature.cpu");
    // A click on a row with no data gives no header; once the cpu row exists, the header appears.
    EXPECT_EQ(model.historyPanelHeader(), std::nullopt);  // no cpu row
    model.setTemperatures({temperature(SensorTemperatureKind::cpu, 50, 8)});
    // The subtitle mentions the sensor count only when there is more than one sensor; with one it
    // is just the measurement name.
    EXPECT_EQ(model.historyPanelHeader(), (Header{"CPU", "Temperature \u00B7 highest of 8 sensors"}));
    model.setTemperatures({temperature(SensorTemperatureKind::cpu, 50, 1)});
    EXPECT_EQ(model.historyPanelHeader(), (Header{"CPU", "Temperature"}));
    const std::vector<std::pair<std::string, std::optional<Header>>> cases{
        {"voltage.adapter", Header{"Power adapter", "Voltage"}},
        {"current.adapter", Header{"Power adapter", "Current"}},
        {"fan.0", Header{"Fan 1", "Fan speed"}},
        {"power.display", Header{"Display", "Power"}},
        {"frequency.gpu", Header{"GPU", "Average frequency"}},
        {"frequency.q", std::nullopt},  // no such cluster
        {"weather.rain", std::nullopt},
    };
    for (const auto& [id, header] : cases) {
        model.rowClick(id);
        EXPECT_EQ(model.historyPanelHeader(), header) << id;
    }
}

TEST(SensorsViewModelTests, PowerAdapterAndVoltageCards) {
    const auto ids = [](const std::vector<SensorCardRow>& rows) {
        std::vector<std::string> result;
        for (const SensorCardRow& row : rows)
            result.push_back(row.id + "=" + row.title);
        return result;
    };
    using Strings = std::vector<std::string>;
    SensorsViewModel model;
    SensorPower figures;
    figures.adapter = 30;
    model.setPower(figures);
    // With only an adapter figure, the adapter row sits in the power card. The total-power row has
    // no figure and shows the em dash.
    auto cards = model.powerAndAdapterRows();
    EXPECT_EQ(ids(cards.power), (Strings{"power.adapter=Power adapter", "power.system=Total power"}));
    EXPECT_TRUE(cards.adapter.empty());
    EXPECT_EQ(cards.power.back().value, "\u2014");

    figures.adapterVoltage = 20;
    figures.notUpdating = {SensorEnergyReading::gpu};
    figures.estimated = {SensorEnergyReading::cpu};
    figures.cpu = 4;
    figures.display = 1.5;
    // Once an adapter voltage is known, the adapter gets its own card whose rows are titled by
    // quantity. GPU power appears because its reading is marked not updating and shows "No
    // readings". The display row carries help text.
    model.setPower(figures);
    cards = model.powerAndAdapterRows();
    EXPECT_EQ(ids(cards.power),
              (Strings{"power.gpu=GPU", "power.display=Display", "power.system=Total power"}));
    EXPECT_EQ(ids(cards.adapter), (Strings{"power.adapter=Power", "voltage.adapter=Voltage"}));
    EXPECT_EQ(cards.power[0], (SensorCardRow{"power.gpu", "GPU", "No readings", true, false, {}}));
    EXPECT_TRUE(cards.power[1].help.has_value());

    model.setShowsCPUPerformance(true);
    // Hiding the adapter voltage moves adapter power back into the power card. The CPU row shows
    // up only with the CPU figures on, and is marked as estimated.
    model.setHiddenRowIDs({"power.system", "voltage.adapter", "power.memory"});
    cards = model.powerAndAdapterRows();
    // No Neural Engine row, even with its figure: no Linux machine gives it.
    EXPECT_EQ(ids(cards.power), (Strings{"power.cpu=CPU", "power.gpu=GPU", "power.display=Display",
                                         "power.adapter=Power adapter"}));
    EXPECT_TRUE(cards.power[0].estimated);
    EXPECT_TRUE(model.isEstimated("power.cpu"));
    EXPECT_TRUE(model.isNotUpdating("power.gpu"));
    EXPECT_FALSE(model.isNotUpdating("power.cpu"));

    EXPECT_TRUE(model.voltageRows().empty());
    // The bus voltage row appears once a bus figure exists, and hiding its id removes it.
    figures.busVoltage = 12.26;
    model.setPower(figures);
    ASSERT_EQ(model.voltageRows().size(), 1u);
    EXPECT_EQ(model.voltageRows().front().title, "Internal bus");
    model.hide("voltage.bus");
    EXPECT_TRUE(model.voltageRows().empty());
}

// The CPU and memory power rows say that exact power would fill their dash, only while its switch is
// off (a machine without counters is `unsupportedSystem`, never off) and only without a figure.
TEST(SensorsViewModelTests, ADashThatExactPowerWouldFillSaysSo) {
    using State = EnergyCountersViewModel::State;
    SensorsViewModel model;
    EnergyCountersViewModel exact;
    model.setShowsCPUPerformance(true);
    SensorPower figures;
    figures.memory = 1.25;
    model.setPower(figures);
    const auto help = [&](std::string_view id) -> std::optional<std::string> {
        for (const SensorCardRow& row : model.powerAndAdapterRows().power)
            if (row.id == id) return row.help;
        ADD_FAILURE() << "no row " << id;
        return std::nullopt;
    };
    // With no energy-counter model attached, no row carries the hint.
    EXPECT_EQ(help("power.cpu"), std::nullopt) << "nothing attached";
    model.setEnergyCounters(&exact);
    const struct {
        std::optional<State> state;
        bool hint;
    } cases[] = {
        {std::nullopt, false},
        {State::off(), true},
        {State::unavailable(State::Unavailable::unsupportedSystem), false},
        {State::requiresDeveloperID(), false},
        {State::ready(), false},
    };
    // The CPU row's hint appears only in the `off` state. The memory row never gets one, because
    // it has a figure.
    for (const auto& c : cases) {
        exact.setState(c.state);
        EXPECT_EQ(help("power.cpu"), c.hint ? std::optional(SensorTexts::exactPowerHelp()) : std::nullopt);
        EXPECT_EQ(help("power.memory"), std::nullopt) << "it has a figure";
    }
    // Detaches before the end of scope; `exact` is declared after the model and so is destroyed
    // first.
    model.setEnergyCounters(nullptr);
}

TEST(SensorsViewModelTests, FrequencyCardAndFanFraction) {
    SensorsViewModel model;
    // CPU clusters count only while the CPU figures are shown and not hidden. The GPU frequency
    // counts on its own.
    EXPECT_FALSE(model.hasFrequencyRows());
    model.setCPUFrequencies({{"p", "Performance", 3e9, {}}});
    EXPECT_FALSE(model.hasFrequencyRows());  // CPU figures off
    model.setShowsCPUPerformance(true);
    EXPECT_TRUE(model.hasFrequencyRows());
    model.hide("frequency.p");
    EXPECT_FALSE(model.hasFrequencyRows());
    model.setGPUFrequency(SensorFrequencyRow{"gpu", "GPU", 1e9, {}});
    EXPECT_TRUE(model.hasFrequencyRows());

    struct Case {
        const char* name;
        std::vector<SensorFanRow> fans;
        std::optional<double> fraction;
    };
    // The fraction is (rpm - minimum) / (maximum - minimum): (3000 - 1000) / (5000 - 1000) = 0.5.
    // Across several fans the largest wins, and 9000 gives 1.0, above the top limit. A fan with no
    // speed is skipped, a fan without limits gives nothing, yet 30 rpm with no limits counts as
    // stopped and gives 0.0.
    const std::vector<Case> cases{
        {"no limits", {fan(0, 1200)}, std::nullopt},
        {"stopped", {fan(0, 30)}, 0.0},
        {"half", {fan(0, 3000, {}, 1000, 5000)}, 0.5},
        {"the largest; no speed skipped",
         {fan(0, 3000, {}, 1000, 5000), fan(1, 9000, {}, 1000, 5000), fan(2, {})},
         1.0},
        {"none", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        model.setFans(c.fans);
        EXPECT_EQ(model.fanFraction(), c.fraction) << c.name;
    }
}

TEST(SensorsViewModelTests, ApplyLiveMergesWhatShowsSomethingNew) {
    SensorsViewModel model;
    model.setTemperatures({temperature(SensorTemperatureKind::gpu, 50)});
    SensorFanRow known = fan(1, 2000);
    known.targetRPM = 2500;
    known.isManual = true;
    model.setFans({known});
    Counter temperatures([&] { model.temperatures(); });
    Counter fans([&] { model.fans(); });

    // Empty lists touch nothing; a new mean alone is not stored.
    model.applyLive({}, {});
    SensorTemperatureRow gpu = temperature(SensorTemperatureKind::gpu, 50.1);
    gpu.mean = 40;
    model.applyLive(std::vector{gpu}, {});
    EXPECT_EQ(model.temperatures().front().mean, std::nullopt);
    EXPECT_EQ(temperatures.changes, 0);

    // A new kind is appended and sorted into place.
    model.applyLive(std::vector{temperature(SensorTemperatureKind::cpu, 70)}, {});
    ASSERT_EQ(model.temperatures().size(), 2u);
    EXPECT_EQ(model.temperatures()[0].kind, SensorTemperatureKind::cpu);
    EXPECT_EQ(temperatures.changes, 1);

    // A known fan keeps its target and mode when the pass has none; a new fan sorts by index.
    model.applyLive({}, std::vector{fan(1, 2100), fan(0, 1000)});
    ASSERT_EQ(model.fans().size(), 2u);
    EXPECT_EQ(model.fans()[0].index, 0);
    EXPECT_EQ(model.fans()[1].rpm, 2100);
    EXPECT_EQ(model.fans()[1].targetRPM, 2500);
    EXPECT_EQ(model.fans()[1].isManual, true);
    EXPECT_EQ(fans.changes, 1);
    // Titles are recomputed from the merged list: with two fans, "fan.1" is numbered.
    EXPECT_EQ(model.rowTitle("fan.1"), "Fan 2");  // the names follow the merged list
    // 2100.3 shows the same as 2100, so nothing is stored and there is no notification.
    model.applyLive({}, std::vector{fan(1, 2100.3)});
    EXPECT_EQ(model.fans()[1].rpm, 2100);  // nothing new shown: not stored
    EXPECT_EQ(fans.changes, 1);
}

TEST(SensorsViewModelTests, ClearingEmptiesFiguresAndClosesThePanel) {
    SensorsViewModel model;
    model.setHasData(true);
    model.setTemperatures({temperature(SensorTemperatureKind::cpu, 50)});
    model.setOthers(SensorOthersState::searching(0.5));
    model.setNotices({"notice"});
    model.rowClick("temperature.cpu");
    int changes = 0;
    Observation observation = Observation::rearming(
        [&] {
            model.hasData();
            model.temperatures();
            model.historyPanelRowID();
        },
        [&] { ++changes; });
    // Clearing resets data, figures, others, notices and the pinned panel in one batch, so the
    // observer that reads all three values is notified once.
    model.clearData();
    EXPECT_EQ(changes, 1);  // one batch
    EXPECT_FALSE(model.hasData());
    EXPECT_TRUE(model.temperatures().empty());
    EXPECT_TRUE(model.others().isCollapsed());
    EXPECT_TRUE(model.notices().empty());
    EXPECT_EQ(model.historyPanelRowID(), std::nullopt);
    EXPECT_FALSE(model.isHistoryPanelPinned());
}

}  // namespace sensors_view_model_tests
}  // namespace varnel
