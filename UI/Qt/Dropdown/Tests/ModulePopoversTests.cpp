// The CPU, memory and battery dropdowns offscreen: their cards in the default and a saved order, the
// performance switch written through its binding, what they measure, and golden pictures of each
// dropdown.
// The golden pictures (Fixtures/modules) are rewritten for review with
//   cd build/dev/UI && VARNEL_UPDATE_GOLDENS=1 ./varnel_ui_qt_dropdown_tests --gtest_filter='*ModuleGolden*'
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <memory>
#include "Foundation/LocaleSource.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/Observed.h"
#include "UI/Charts/RingFigure.h"
#include "UI/Dropdown/BatteryCardsContent.h"
#include "UI/Dropdown/MemoryCardsContent.h"
#include "UI/Dropdown/RingFigureSizes.h"
#include "UI/Qt/Dropdown/BatteryPopover.h"
#include "UI/Qt/Dropdown/CPUPopover.h"
#include "UI/Qt/Dropdown/CardGraphics.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/HistoryCard.h"
#include "UI/Qt/Dropdown/MemoryPopover.h"
#include "UI/Qt/Dropdown/ModuleCards.h"
#include "UI/Qt/Dropdown/ModuleDropdowns.h"
#include "UI/Qt/Dropdown/ModuleHistoryCards.h"
#include "UI/Qt/Dropdown/ModulePopover.h"
#include "UI/Qt/Dropdown/ModuleProcesses.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Dropdown/ProcessListView.h"
#include "UI/Qt/Dropdown/ProcessesCard.h"
#include "UI/Qt/Dropdown/RangeSelector.h"
#include "UI/Qt/Dropdown/RefreshSchedule.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/Dropdown/WrappedNote.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/Clipboard.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/DashboardModel.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {
namespace module_popovers_tests {

using IDs = std::vector<std::string>;
// Binary gigabyte, used to size the memory figures.
constexpr double GiB = 1024.0 * 1024 * 1024;

// Like the network helper but without a secondary figure; every other field stays at its default.
ProcessUsage process(std::int32_t pid, std::string name, double value) {
    ProcessUsage usage;
    usage.pid = pid;
    usage.name = std::move(name);
    usage.value = value;
    return usage;
}

// Sets ten cores: the first four at level 0 ("Performance") and six at level 1, which the cores
// card sums up as "4 Performance · 6 Efficiency". The uptime of 3 × 86400 + 4 × 3600 = 273600 s
// shows as "Up 3 d 4 h", and the first load figure, 1.42, becomes the ring figure.
void fillCPU(CPUViewModel& model) {
    model.setHasData(true);
    model.setUser(0.23);
    model.setSystem(0.08);
    model.setUptime(3 * 86400 + 4 * 3600);
    model.setLoadAverage(LoadAverage{1.42, 1.18, 0.97});
    model.setLevels({{0, "Performance"}, {1, "Efficiency"}});
    std::vector<CoreLoad> cores;
    // Ten usages, one per core, indexed by the loop below.
    const double usage[] = {0.62, 0.48, 0.35, 0.71, 0.12, 0.08, 0.15, 0.05, 0.22, 0.1};
    for (int i = 0; i < 10; ++i)
        cores.push_back({i, i < 4 ? 0 : 1, usage[i]});
    model.setCores(cores);
    CPUPerformance performance;
    // Two frequencies and an estimated power give the performance area three rows, and the last
    // row carries help because the power is estimated.
    performance.frequencies = {{"0", "Performance", 3.49e9, std::nullopt},
                               {"1", "Efficiency", 2.06e9, std::nullopt}};
    performance.power = 4.2;
    performance.powerIsEstimated = true;
    model.setPerformance(performance);
    model.setProcesses(makeProcessList(
        {process(101, "compiler", 0.92), process(102, "browser", 0.31), process(103, "terminal", 0.04)}));
}

// A named device at 0.18 use, which the GPU ring shows as "18". The name is what makes the CPU
// dropdown build a GPU card.
void fillGPU(GPUViewModel& gpu) {
    gpu.setHasData(true);
    gpu.setName("Integrated Graphics");
    gpu.setDeviceUtilization(0.18);
    gpu.setRendererUtilization(0.16);
    gpu.setTilerUtilization(0.04);
    gpu.setMemoryInUseBytes(742.0 * 1024 * 1024);
    gpu.setPerformance(GPUPerformance{1.1e9, 2.34, std::nullopt, TemperatureUnit::celsius});
}

// Pressure 0.34 at the normal level, which the ring shows as "34" with the caption "Normal".
void fillMemory(MemoryViewModel& model) {
    model.setHasData(true);
    model.setTotalBytes(16 * GiB);
    model.setAppBytes(7.2 * GiB);
    model.setWiredBytes(2.1 * GiB);
    model.setCompressedBytes(0.9 * GiB);
    model.setCachedBytes(4.3 * GiB);
    model.setFreeBytes(1.5 * GiB);
    model.setSwapUsedBytes(0.6 * GiB);
    model.setPressure(0.34);
    model.setPressureLevel(PressureLevel::normal);
    model.setProcesses(
        makeProcessList({process(201, "browser", 2.4 * GiB), process(202, "editor", 0.8 * GiB)}));
}

// Discharging with 2 × 3600 + 40 × 60 = 9600 s left, shown as "2 h 40 min remaining".
void fillBattery(BatteryViewModel& model) {
    model.setIsPresent(true);
    model.setLevel(0.18);
    model.setState(BatteryState::discharging);
    model.setTimeRemaining(2 * 3600 + 40 * 60);
    model.setCycleCount(1234);
    model.setHealth(0.91);
    model.setCondition(BatteryCondition::normal());
    model.setBatteryPower(-8.6);
    model.setSystemPower(9.4);
    model.setProcesses(makeProcessList({process(301, "video player", 2350), process(302, "browser", 870)}));
}

/// The index of the segment offering `range` in the card's selector.
template <typename Range>
std::size_t segmentOf(HistoryCard& card, Range range) {
    const auto segments = card.rangeSelector()->segments();
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (std::holds_alternative<Range>(segments[i].range) && std::get<Range>(segments[i].range) == range)
            return i;
    // A missing range records a failure but returns 0, so the test goes on with the first segment.
    ADD_FAILURE() << "no such segment";
    return 0;
}

/// Whether a row of `list` shows `text`, as a name or as a figure (figures are drawn, and carry their
/// text as their accessible name).
bool showsText(ProcessListView& list, const std::string& text) {
    for (QWidget* row : list.rows())
        // By dynamic type: the dropdown's widgets have no meta-objects of their own.
        for (QWidget* child : row->findChildren<QWidget*>()) {
            auto* label = dynamic_cast<DropdownText*>(child);
            // A row counts if any descendant is a label with this text or carries the text as its
            // accessible name.
            if ((label != nullptr && label->text() == text) || child->accessibleName().toStdString() == text)
                return true;
        }
    return false;
}

// A card order store that returns `order` for any module and drops writes, so a dropdown reads the
// same saved order however often it saves.
ViewEnvironment savedOrder(IDs order) {
    ViewEnvironment environment;
    environment.cardOrder =
        CardOrderStore{[order](ModuleKind) { return order; }, [](ModuleKind, const IDs&) {}};
    return environment;
}

class ModulePopovers : public ::testing::Test {
protected:
    // Formatting follows this locale, which the expected texts assume.
    void SetUp() override { LocaleSource::current().setLocale("en_US.UTF-8"); }
};

// The GPU card is present only when a GPU model is passed. present() lists cards in default order
// whatever is saved, while order() applies the saved order.
TEST_F(ModulePopovers, CPUCardsInDefaultAndSavedOrder) {
    CPUViewModel model;
    GPUViewModel gpu;
    fillCPU(model);
    CPUPopover withGPU(model, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                       {});
    EXPECT_EQ(withGPU.container()->cards()->present(),
              (IDs{"cpu.summary", "cpu.cores", "cpu.gpu", "cpu.history", "cpu.load", "cpu.processes"}));
    CPUPopover withoutGPU(model, nullptr, 5, SettingBinding::constant(true), SettingBinding::constant(true),
                          true, {});
    EXPECT_EQ(withoutGPU.container()->cards()->present(),
              (IDs{"cpu.summary", "cpu.cores", "cpu.history", "cpu.load", "cpu.processes"}));

    CPUPopover saved(model, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                     savedOrder({"cpu.load", "cpu.gpu", "cpu.summary", "cpu.cores"}));
    // order() is read after layout and show. With the saved four, processes lands after load and
    // history after gpu, the cards each follows by default, giving load, processes, gpu, history,
    // summary, cores.
    testing::layOut(saved, 340);
    saved.show();
    // Cards missing from the saved order follow the card they come after by default.
    EXPECT_EQ(saved.container()->cards()->order(),
              (IDs{"cpu.load", "cpu.processes", "cpu.gpu", "cpu.history", "cpu.summary", "cpu.cores"}));
}

// Starts from an empty model: dashes, no performance area and no cores. Filled figures then reach
// the popover on the next event-loop turn, the hide button writes the performance binding once,
// and unavailable energy counters leave only a note.
TEST_F(ModulePopovers, CPUFollowsTheModelAndWritesTheSwitchThroughItsBinding) {
    CPUViewModel model;
    // constant(true) starts at true, but its set changes what get returns, as the checks after the
    // clicks show.
    auto shows = SettingBinding::constant(true);
    int writes = 0;
    // Wraps that binding to count writes.
    SettingBinding counted{shows.get, [&](bool value) {
                               ++writes;
                               shows.set(value);
                           }};
    // The fourth argument binds the process list; the fifth, here the counted one, binds the
    // performance rows.
    CPUPopover popover(model, nullptr, 5, SettingBinding::constant(true), counted, false, {});
    auto* summary = popover.summary();
    EXPECT_EQ(summary->uptime()->text(), "\u2014");
    EXPECT_FALSE(summary->performance()->isVisibleTo(summary)) << "no performance: no rows and no button";
    EXPECT_FALSE(popover.cores()->isVisibleTo(&popover)) << "no core: the cores card draws nothing";

    fillCPU(model);
    // Model changes arrive through a refresh queued for the next event-loop turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(summary->uptime()->text(), "Up 3\u202Fd 4\u202Fh");
    EXPECT_EQ(summary->ring()->content().figure, "1.42");
    EXPECT_TRUE(popover.cores()->isVisibleTo(&popover));
    EXPECT_EQ(popover.cores()->summary()->text(), "4 Performance \u00B7 6 Efficiency");
    auto* performance = summary->performance();
    ASSERT_EQ(performance->rows()->rows().size(), 3u);
    EXPECT_FALSE(performance->rows()->rows()[2]->toolTip().isEmpty()) << "the estimated power's help";

    performance->hideButton()->click();
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(shows.get());
    // A refresh makes the popover read the binding again: rows hidden and the show button visible.
    popover.refresh();
    EXPECT_FALSE(performance->rows()->isVisibleTo(performance));
    EXPECT_TRUE(performance->showButton()->isVisibleTo(performance));
    performance->showButton()->click();
    EXPECT_TRUE(shows.get());
    EXPECT_FALSE(performance->unavailableNote()->isVisibleTo(performance));

    // A machine without energy counters: neither rows nor button, only the line that says why.
    EnergyCountersViewModel counters;
    // Energy counters reporting an unsupported system.
    counters.setState(EnergyCountersViewModel::State::unavailable(
        EnergyCountersViewModel::State::Unavailable::unsupportedSystem));
    model.setEnergyCounters(&counters);
    popover.refresh();
    EXPECT_TRUE(performance->isVisibleTo(summary));
    EXPECT_FALSE(performance->rows()->isVisibleTo(performance));
    EXPECT_FALSE(performance->showButton()->isVisibleTo(performance));
    EXPECT_FALSE(performance->hideButton()->isVisibleTo(performance));
    ASSERT_TRUE(performance->unavailableNote()->isVisibleTo(performance));
    EXPECT_EQ(performance->unavailableNote()->text(), cpuFrequencyAndPowerUnavailableText());
    EXPECT_GT(performance->unavailableNote()->sizeHint().height(), 0);
    // counters is destroyed before the model and popover, so the model drops its address first.
    model.setEnergyCounters(nullptr);
}

// A GPU card with no data yet shows a dash figure, a hidden name and no history chart anywhere
// inside it. After filling, the figure and name show.
TEST_F(ModulePopovers, GPUCardShowsItsFiguresWithoutAHistoryChart) {
    CPUViewModel model;
    GPUViewModel gpu;
    CPUPopover popover(model, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                       {});
    auto* card = popover.gpuCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->ring()->content().figure, "\u2014");
    EXPECT_FALSE(card->name()->isVisibleTo(card)) << "no name: no trailing header text";
    // The GPU history stays empty on Linux (it needs renderer and tiler use): no chart of it.
    const QList<QWidget*> parts = card->findChildren<QWidget*>();
    EXPECT_TRUE(std::none_of(parts.begin(), parts.end(), [](QWidget* part) {
        return dynamic_cast<HistoryChartWidget*>(part) != nullptr;
    }));

    model.setSelectedRange(HistoryRange::hour);
    fillGPU(gpu);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->ring()->content().figure, "18");
    EXPECT_TRUE(card->name()->isVisibleTo(card));
}

// With the saved order breakdown, summary, present() keeps the default order. order() puts
// breakdown first, then history and processes, which follow breakdown and history by default, and
// summary last. The battery glyph goes from 0.4 opacity without data to full opacity with it.
TEST_F(ModulePopovers, MemoryAndBatteryCards) {
    MemoryViewModel memory;
    MemoryPopover memoryPopover(memory, 5, SettingBinding::constant(false),
                                savedOrder({"memory.breakdown", "memory.summary"}));
    EXPECT_EQ(memoryPopover.container()->cards()->present(),
              (IDs{"memory.summary", "memory.breakdown", "memory.history", "memory.processes"}));
    memoryPopover.show();
    EXPECT_EQ(memoryPopover.container()->cards()->order(),
              (IDs{"memory.breakdown", "memory.history", "memory.processes", "memory.summary"}));
    EXPECT_EQ(memoryPopover.summary()->ring()->content().figure, "\u2014");
    fillMemory(memory);
    QCoreApplication::processEvents();
    EXPECT_EQ(memoryPopover.summary()->ring()->content().figure, "34");
    EXPECT_EQ(memoryPopover.summary()->ring()->content().caption, "Normal");

    BatteryViewModel battery;
    // Process-list binding false here and in the battery tests below.
    BatteryPopover batteryPopover(battery, 5, SettingBinding::constant(false), {});
    EXPECT_EQ(
        batteryPopover.container()->cards()->present(),
        (IDs{"battery.summary", "battery.power", "battery.health", "battery.history", "battery.processes"}));
    EXPECT_DOUBLE_EQ(batteryPopover.summary()->glyph()->opacity(), 0.4);
    fillBattery(battery);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(batteryPopover.summary()->glyph()->opacity(), 1);
    EXPECT_EQ(batteryPopover.summary()->state()->text(), "2\u202Fh 40\u202Fmin remaining");
}

/// The font engine's widths, with every text asked for logged with its font.
class LoggingMeasurer final : public TextMeasurer {
public:
    double advance(std::string_view text, const FontSpec& font) const override {
        asked.push_back({std::string(text), font});
        return engine_.advance(text, font);
    }
    double ascender(const FontSpec& font) const override { return engine_.ascender(font); }
    double descender(const FontSpec& font) const override { return engine_.descender(font); }

    /// How many times `text` was asked for in a ring figure font of any size.
    std::size_t inRingFigureFonts(const std::string& text) const {
        return static_cast<std::size_t>(std::count_if(asked.begin(), asked.end(), [&](const Asked& each) {
            return each.text == text && each.font == roundedFigureFont(each.font.size);
        }));
    }
    bool askedFor(const std::string& text, const FontSpec& font) const {
        return std::any_of(asked.begin(), asked.end(),
                           [&](const Asked& each) { return each.text == text && each.font == font; });
    }

    struct Asked {
        std::string text;
        FontSpec font;
    };
    // Mutable because the measuring calls are const.
    mutable std::vector<Asked> asked;

private:
    QtTextMeasurer engine_;
};

// First measures how many advance requests one fit of each size makes. Three rounds then build CPU
// and memory dropdowns under a logging widget measurer; each round lays out, draws and refreshes
// twice. The logged counts must show at most one search over all rounds.
TEST_F(ModulePopovers, RingFigureSizesAreFittedOnceAcrossBuildsAndRefreshes) {
    // What fitting the two sizes asks: the two-decimal sample and "100", each at every size tried.
    const std::string decimalSample = VNFormat::numberStyle(2, true).format(88.88).value_or("88.88");
    LoggingMeasurer fitting;
    const double decimalSize = fitRingDecimalFigureSize(decimalSample, fitting);
    const double percentSize = fitRingPercentFigureSize(fitting);
    const std::size_t decimalSearch = fitting.inRingFigureFonts(decimalSample);
    const std::size_t hundredSearch = fitting.inRingFigureFonts("100");
    ASSERT_GT(decimalSearch, 0u);
    ASSERT_GT(hundredSearch, 0u);

    LoggingMeasurer widgets;
    // Widgets measure through `widgets` while this scope lasts.
    const ScopedWidgetMeasurer scope(widgets);
    // The log is never cleared between rounds, so each pair is a running total.
    std::vector<std::pair<std::size_t, std::size_t>> searched;  // after each round
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Figures that are neither the sample nor 100 %, so only a search asks for those.
        CPUViewModel cpu;
        GPUViewModel gpu;
        MemoryViewModel memory;
        fillCPU(cpu);
        fillGPU(gpu);
        fillMemory(memory);
        CPUPopover cpuPopover(cpu, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true),
                              true, {});
        MemoryPopover memoryPopover(memory, 5, SettingBinding::constant(false), {});
        for (int refresh = 0; refresh < 2; ++refresh) {
            // Both popovers are laid out and drawn before the figures change, so each pass draws
            // what the previous pass set.
            for (QWidget* popover : std::initializer_list<QWidget*>{&cpuPopover, &memoryPopover}) {
                testing::layOut(*popover, 340);
                testing::render(*popover, 2);
            }
            // The first pass draws 1.42, 18 and 34. The second draws 1.52, 23 (0.18 + 0.05) and 39
            // (0.34 + 0.05), the figures checked at the end. The values set in the second pass are
            // never drawn.
            cpu.setLoadAverage(LoadAverage{1.42 + 0.1 * (refresh + 1), 1.18, 0.97});
            gpu.setDeviceUtilization(0.18 + 0.05 * (refresh + 1));
            memory.setPressure(0.34 + 0.05 * (refresh + 1));
            QCoreApplication::processEvents();
        }
        searched.emplace_back(widgets.inRingFigureFonts(decimalSample), widgets.inRingFigureFonts("100"));
    }

    // Fitted in the first round, unless an earlier test of this process already did; never again.
    const auto [decimalFirst, hundredFirst] = searched.front();
    // Zero means the sizes were already fitted; otherwise the count must equal exactly one search.
    EXPECT_TRUE(decimalFirst == 0 || decimalFirst == decimalSearch) << decimalFirst;
    EXPECT_TRUE(hundredFirst == 0 || hundredFirst == hundredSearch) << hundredFirst;
    for (const auto& later : searched)
        EXPECT_EQ(later, searched.front()) << "a later build or refresh fitted the sizes again";
    // The rings draw their figures at the fitted sizes.
    EXPECT_TRUE(widgets.askedFor("1.52", roundedFigureFont(decimalSize))) << "CPU load";
    EXPECT_TRUE(widgets.askedFor("23", roundedFigureFont(percentSize))) << "GPU usage";
    EXPECT_TRUE(widgets.askedFor("39", roundedFigureFont(percentSize))) << "memory pressure";
}

// Two alternating states, each seen twice in the first four steps. Four more steps must then make
// QtTextMeasurer measure no new text.
TEST_F(ModulePopovers, SteadyRefreshesMeasureNoText) {
    CPUViewModel cpu;
    GPUViewModel gpu;
    fillCPU(cpu);
    fillGPU(gpu);
    CPUPopover popover(cpu, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                       {});
    // A machine going back and forth between two states; the first two rounds see both.
    const auto refresh = [&](int step) {
        cpu.setUser(step % 2 == 0 ? 0.23 : 0.27);
        gpu.setDeviceUtilization(step % 2 == 0 ? 0.18 : 0.21);
        QCoreApplication::processEvents();
        testing::layOut(popover, 340);
        testing::render(popover, 2);
    };
    for (int step = 0; step < 4; ++step)
        refresh(step);
    // The count is read through a static function, so only the difference across the second four
    // steps is compared.
    const std::size_t before = QtTextMeasurer::measuredTexts();
    for (int step = 0; step < 4; ++step)
        refresh(step);
    EXPECT_EQ(QtTextMeasurer::measuredTexts() - before, 0u);
}

// A fresh disk history, available and enabled, so long-range taps record requests.
ViewEnvironment withDiskHistory() {
    ViewEnvironment environment;
    environment.diskHistory = std::make_shared<DiskHistoryViewModel>();
    environment.diskHistory->setIsAvailable(true);
    environment.diskHistory->setIsEnabled(true);
    return environment;
}

TEST_F(ModulePopovers, CPUHistoryAndProcessesCardsReadAndWriteTheirModule) {
    // The long request carries the GPU's series only while the GPU card is there.
    for (const bool withGPU : {true, false}) {
        SCOPED_TRACE(withGPU ? "with GPU" : "without GPU");
        CPUViewModel model;
        GPUViewModel gpu;
        const ViewEnvironment environment = withDiskHistory();
        auto shows = SettingBinding::constant(true);
        // Process count 2, with `shows` as the process-list binding.
        CPUPopover popover(model, withGPU ? &gpu : nullptr, 2, shows, SettingBinding::constant(true), true,
                           environment);
        IDs expected{"cpu.summary", "cpu.cores", "cpu.gpu", "cpu.history", "cpu.load", "cpu.processes"};
        // Without a GPU the third id, "cpu.gpu", is dropped.
        if (!withGPU) expected.erase(expected.begin() + 2);
        EXPECT_EQ(popover.container()->cards()->present(), expected);

        HistoryCard& history = *popover.history()->historyCard();
        history.rangeSelector()->tapSegment(segmentOf(history, HistoryRange::hour));
        EXPECT_EQ(model.selectedRange(), HistoryRange::hour) << "the selector writes the model's range";
        // The seven-day tap records the "cpu" request; its series include gpu.device only when a
        // GPU is there.
        history.rangeSelector()->tapSegment(segmentOf(history, LongHistoryRange::sevenDays));
        const auto request = environment.diskHistory->requests().find("cpu");
        ASSERT_NE(request, environment.diskHistory->requests().end());
        const IDs expectedIDs =
            withGPU ? IDs{"cpu.user", "cpu.system", "gpu.device"} : IDs{"cpu.user", "cpu.system"};
        EXPECT_EQ(request->second.seriesIDs, expectedIDs);
        // The caption takes the long range after the queued refresh runs.
        QCoreApplication::processEvents();
        EXPECT_EQ(history.caption()->text(), "7\u202Fd ago \u2192 now");

        // The list follows the model, cut at the process count, each with its share of one core.
        ProcessListView& list = *popover.processList()->list();
        EXPECT_TRUE(list.rows().empty());
        // Three processes against a count of 2: compiler and browser show, shell does not. The 1.5
        // is a share of one core, shown through corePercent.
        model.setProcesses(makeProcessList(
            {process(11, "compiler", 1.5), process(12, "browser", 0.25), process(13, "shell", 0.01)}));
        QCoreApplication::processEvents();
        ASSERT_EQ(list.rows().size(), 2u);
        EXPECT_TRUE(showsText(list, "compiler"));
        EXPECT_TRUE(showsText(list, VNFormat::corePercent(1.5)));
        EXPECT_FALSE(showsText(list, "shell")) << "beyond the process count";

        // Hiding writes the module setting; a change of the setting from elsewhere shows at the next turn.
        popover.processes()->press(false);
        EXPECT_FALSE(shows.get());
        // A change made outside the popover, picked up here by an explicit refresh.
        shows.set(true);
        popover.refresh();
        EXPECT_TRUE(popover.processes()->isShown());
    }
}

TEST_F(ModulePopovers, MemoryAndBatteryHistoryAndProcesses) {
    MemoryViewModel memory;
    fillMemory(memory);
    MemoryPopover memoryPopover(memory, 5, SettingBinding::constant(true), withDiskHistory());
    EXPECT_EQ(memoryPopover.container()->cards()->present(),
              (IDs{"memory.summary", "memory.breakdown", "memory.history", "memory.processes"}));
    const FedHistoryCard& memoryHistory = *memoryPopover.history();
    ASSERT_EQ(memoryHistory.historyCard()->content().legend.size(), 2u);
    // The second legend entry takes the colour of the pressure level.
    EXPECT_EQ(memoryHistory.historyCard()->content().legend[1].second, color(PressureLevel::normal));
    memory.setPressureLevel(PressureLevel::critical);
    memory.setProcesses(makeProcessList({process(7, "database", 2 * GiB)}));
    QCoreApplication::processEvents();
    EXPECT_EQ(memoryHistory.historyCard()->content().legend[1].second, color(PressureLevel::critical))
        << "legend and line take the level's colour at each redraw";
    EXPECT_TRUE(showsText(*memoryPopover.processList()->list(), "database"));
    EXPECT_TRUE(showsText(*memoryPopover.processList()->list(), memoryText(2 * GiB)));

    BatteryViewModel battery;
    fillBattery(battery);
    BatteryPopover batteryPopover(battery, 5, SettingBinding::constant(false), withDiskHistory());
    EXPECT_EQ(
        batteryPopover.container()->cards()->present(),
        (IDs{"battery.summary", "battery.power", "battery.health", "battery.history", "battery.processes"}));
    HistoryCard& batteryHistory = *batteryPopover.history()->historyCard();
    EXPECT_TRUE(batteryHistory.legendItems().empty()) << "a single legend pair shows no legend";
    batteryHistory.rangeSelector()->tapSegment(segmentOf(batteryHistory, HistoryRange::day));
    EXPECT_EQ(battery.selectedRange(), HistoryRange::day);
    // With the binding false the card is not shown, yet its list still fills, as the checks below
    // show.
    EXPECT_FALSE(batteryPopover.processes()->isShown());
    battery.setProcesses(makeProcessList({process(3, "player", 999.6)}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(showsText(*batteryPopover.processList()->list(), "player"));
    EXPECT_TRUE(showsText(*batteryPopover.processList()->list(), batteryProcessText(999.6)));
}

TEST_F(ModulePopovers, InstalledBuildersMakeEveryModuleDropdown) {
    // Clipboard that discards writes and holds nothing, for the builders that need one.
    class NoClipboard final : public Clipboard {
    public:
        void setText(std::string_view) override {}
        std::optional<std::string> text() const override { return std::nullopt; }
    } clipboard;
    ManualExecutor executor;
    ModuleViewBuilders builders;
    // Installs a builder for each module kind. Each builder must exist and must end its present
    // cards with "<kind>.processes".
    installModuleDropdowns(builders, clipboard, executor);
    DashboardModel model;
    for (const ModuleKind kind :
         {ModuleKind::cpu, ModuleKind::memory, ModuleKind::battery, ModuleKind::network, ModuleKind::disks}) {
        SCOPED_TRACE(std::string(toString(kind)));
        ASSERT_TRUE(builders.builder(kind));
        // Builder input: the kind, the dashboard model, the module's settings, the process-list
        // and performance bindings from preferences, and an empty environment.
        std::unique_ptr<QWidget> dropdown(builders.builder(kind)(
            {kind, model, model.preferences.settings(kind),
             SettingBinding::processList(model.preferences, kind),
             SettingBinding::performance(model.preferences, kind), ViewEnvironment{}}));
        ASSERT_NE(dropdown, nullptr);
        auto* container = dynamic_cast<PopoverContainer*>(dropdown.get());
        // The built widget is either the container itself or holds one among its descendants;
        // findChild searches recursively.
        if (container == nullptr) container = dropdown->findChild<PopoverContainer*>();
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->cards()->present().back(), std::string(toString(kind)) + ".processes");
    }
    // The GPU card follows whether the samples describe a GPU: none before the first, none for a
    // sample without a device (the system reports no graphics processor, whatever the sensors set),
    // one for a named device.
    const auto gpuCard = [&] {
        // Builds a fresh CPU dropdown on each call, so each call reads model.gpu as it stands.
        std::unique_ptr<QWidget> cpu(builders.builder(ModuleKind::cpu)(
            {ModuleKind::cpu, model, model.preferences.settings(ModuleKind::cpu),
             SettingBinding::processList(model.preferences, ModuleKind::cpu),
             SettingBinding::performance(model.preferences, ModuleKind::cpu), ViewEnvironment{}}));
        return dynamic_cast<CPUPopover&>(*cpu).gpuCard() != nullptr;
    };
    EXPECT_FALSE(gpuCard());
    model.gpu.setHasData(true);
    // Data with a default performance but no name still gives no card.
    model.gpu.setPerformance(GPUPerformance{});
    EXPECT_FALSE(gpuCard()) << "no rows of dashes without a GPU";
    model.gpu.setName("Integrated Graphics");
    EXPECT_TRUE(gpuCard());
}

// The appearance is set before layout, so both the layout and the picture follow it. Pictures go
// to the "modules" fixtures under `name`.
void expectPicture(QWidget& popover, AppearanceVariant appearance, const std::string& name) {
    setAppearance(&popover, appearance);
    testing::layOut(popover, 340);
    const QImage image = testing::render(popover, 2);
    golden::expectGolden(golden::onBackground(image, appearance), "modules", name);
}

TEST_F(ModulePopovers, ModuleGoldenPictures) {
    CPUViewModel cpu;
    GPUViewModel gpu;
    fillCPU(cpu);
    fillGPU(gpu);
    CPUPopover cpuPopover(cpu, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                          {});
    // The same popover is drawn light and then dark, laid out again each time.
    expectPicture(cpuPopover, AppearanceVariant::light, "cpu-light");
    expectPicture(cpuPopover, AppearanceVariant::dark, "cpu-dark");
    // Without a GPU and with the performance rows hidden: the show button and its note.
    CPUPopover compact(cpu, nullptr, 5, SettingBinding::constant(true), SettingBinding::constant(false),
                       false, {});
    expectPicture(compact, AppearanceVariant::light, "cpu-compact-light");

    MemoryViewModel memory;
    fillMemory(memory);
    MemoryPopover memoryPopover(memory, 5, SettingBinding::constant(false), {});
    expectPicture(memoryPopover, AppearanceVariant::light, "memory-light");

    BatteryViewModel battery;
    fillBattery(battery);
    BatteryPopover batteryPopover(battery, 5, SettingBinding::constant(false), {});
    expectPicture(batteryPopover, AppearanceVariant::light, "battery-light");
}

// A dropdown's refresh works its content out once: the change of a figure it read asks for a
// refresh on the next turn and reads nothing then; the refresh reads once, however many figures
// changed, and follows what it read this time and nothing else.
TEST(RefreshSchedule, ReadsOncePerRefreshAndFollowsWhatTheLastRefreshRead) {
    Observed<int> first{1};
    Observed<int> second{10};
    bool readsSecond = false;
    int reads = 0;
    int shown = 0;
    QObject context;
    // Declared before the schedule so its callback can call refresh, which is assigned afterwards
    // because it uses the schedule.
    std::function<void()> refresh;
    RefreshSchedule schedule(&context, [&] { refresh(); });
    refresh = [&] {
        // track runs the reader at once and follows only the Observed values read in it. A change
        // to one of those values queues one refresh.
        schedule.track([&] {
            ++reads;
            shown = readsSecond ? second.get() : first.get();
        });
    };
    refresh();
    EXPECT_EQ(std::pair(reads, shown), std::pair(1, 1));

    first.set(2);
    // Two changes before the loop turns leave one pending refresh and no read yet.
    first.set(3);
    EXPECT_TRUE(schedule.isPending());
    EXPECT_EQ(reads, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::pair(reads, shown), std::pair(2, 3));
    EXPECT_FALSE(schedule.isPending());

    second.set(11);  // not read: no refresh
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 2);

    // The switch takes effect at the next refresh, which the still-followed `first` triggers.
    // After that refresh, only `second` is followed.
    readsSecond = true;
    first.set(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::pair(reads, shown), std::pair(3, 11));
    first.set(5);  // no longer read
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 3);
    second.set(12);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::pair(reads, shown), std::pair(4, 12));

    // A refresh made early takes the place of the one asked for.
    second.set(13);
    // The direct refresh reads 13 at once and the pending refresh is dropped, so reads rise by
    // one.
    refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::pair(reads, shown), std::pair(5, 13));

    // cancel stops the following, so later changes queue nothing.
    schedule.cancel();
    second.set(14);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 5);
}

}  // namespace module_popovers_tests
}  // namespace varnel
