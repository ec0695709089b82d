/*
 * Tests DashboardModel, which joins the per-module view models with preferences. Battery presence
 * and the battery switch decide which modules are offered, listed as off, or visible. One range
 * choice reaches every chart, while each module can still take its own range. Bar-on-screen and
 * sensor values announce only real changes. The preview copy keeps the figures, the network unit
 * and only the live histories, resets several settings, and owns its preferences apart from its
 * source.
 */
#include "UI/ViewModels/DashboardModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/Tests/Support/ChangeCounter.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace dashboard_model_tests {

using testing::ChangeCounter;

// Projects module settings onto their kinds, keeping order, so lists can be compared by kind
// alone.
std::vector<ModuleKind> kinds(const std::vector<ModuleSettings>& modules) {
    std::vector<ModuleKind> result;
    for (const ModuleSettings& settings : modules)
        result.push_back(settings.kind);
    return result;
}

// A new shared SampleHistory per call, so copies can be checked to hold the very same series
// object.
SharedSeries seriesOf(std::vector<double> values) {
    return std::make_shared<const SampleHistory>(60, values, std::chrono::seconds(2), Date{});
}

// Battery is offered only while isPresent is true; unknown and absent presence both leave it out.
// A switched-off battery is listed as off when its presence is unknown or true. An absent battery
// switched off is not listed, so that off list matches the switched-on case.
TEST(DashboardModelTests, BatteryPresenceDecidesWhichModulesAreOfferedAndWhichAreOff) {
    using enum ModuleKind;
    const struct {
        std::optional<bool> isPresent;
        bool batteryEnabled;
        std::vector<ModuleKind> available;
        std::vector<ModuleKind> off;
    } cases[] = {
        {std::nullopt,
         false,
         {cpu, memory, network, disks, sensors, weather},
         {disks, battery, sensors, weather}},
        {std::nullopt, true, {cpu, memory, network, disks, sensors, weather}, {disks, sensors, weather}},
        {false, false, {cpu, memory, network, disks, sensors, weather}, {disks, sensors, weather}},
        {true,
         false,
         {cpu, memory, network, disks, battery, sensors, weather},
         {disks, battery, sensors, weather}},
        {true, true, {cpu, memory, network, disks, battery, sensors, weather}, {disks, sensors, weather}},
    };
    for (const auto& c : cases) {
        // A fresh model for each case, so one case's switch does not leak into the next.
        DashboardModel model;
        model.battery.setIsPresent(c.isPresent);
        model.preferences.update(battery,
                                 [&](ModuleSettings& settings) { settings.isEnabled = c.batteryEnabled; });
        // Names the case in failure messages, such as "unknown, off".
        const std::string label =
            (c.isPresent ? (*c.isPresent ? "present" : "absent") : std::string("unknown")) +
            (c.batteryEnabled ? ", on" : ", off");
        EXPECT_EQ(kinds(model.availableModules()), c.available) << label;
        EXPECT_EQ(model.offBarModules(), c.off) << label;
    }
}

TEST(DashboardModelTests, VisibleModulesAreTheSwitchedOnAvailableOnes) {
    DashboardModel model;
    model.battery.setIsPresent(true);
    using enum ModuleKind;
    // With a battery present, the modules switched on by default and visible are cpu, memory,
    // network and battery.
    EXPECT_EQ(kinds(model.visibleModules()), (std::vector<ModuleKind>{cpu, memory, network, battery}));

    // Counts announcements to a reader of visibleModules.
    ChangeCounter visible([&] { model.visibleModules(); });
    // Losing the battery drops it from the visible list and announces once.
    model.battery.setIsPresent(false);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(kinds(model.visibleModules()), (std::vector<ModuleKind>{cpu, memory, network}));

    // Switches every module off by writing back an edited copy of the settings. Nothing remains
    // visible even though modules stay available.
    std::vector<ModuleSettings> modules = model.preferences.modules();
    for (ModuleSettings& settings : modules)
        settings.isEnabled = false;
    model.preferences.setModules(modules);
    EXPECT_TRUE(model.visibleModules().empty());
}

TEST(DashboardModelTests, OneRangeForEveryChartAndEachDropdownReadsItsOwn) {
    DashboardModel model;
    // selectRange sets one range on every chart module and on the sensors history panel.
    model.selectRange(HistoryRange::day);
    for (const ModuleKind kind :
         {ModuleKind::cpu, ModuleKind::memory, ModuleKind::network, ModuleKind::disks, ModuleKind::battery})
        EXPECT_EQ(model.selectedRange(kind), HistoryRange::day) << static_cast<int>(kind);
    EXPECT_EQ(model.sensors.historyPanelRange(), HistoryRange::day);
    // A single module can still take its own range afterwards without moving the others.
    model.memory.setSelectedRange(HistoryRange::hour);
    EXPECT_EQ(model.selectedRange(ModuleKind::memory), HistoryRange::hour);
    EXPECT_EQ(model.selectedRange(ModuleKind::cpu), HistoryRange::day);
    // Sensors and weather have no chart range through selectedRange; sensors keep theirs as
    // historyPanelRange.
    EXPECT_EQ(model.selectedRange(ModuleKind::sensors), std::nullopt);
    EXPECT_EQ(model.selectedRange(ModuleKind::weather), std::nullopt);
}

TEST(DashboardModelTests, ObservedMembersAnnounceOnlyChanges) {
    DashboardModel model;
    ChangeCounter onScreen([&] { model.barOnScreen(); });
    ChangeCounter values([&] {
        model.sensorsBarValues();
        model.sensorsFanFraction();
    });

    // Writing none over none is silent.
    model.showBarOnScreen(std::nullopt);
    EXPECT_EQ(onScreen.count(), 0);
    const BarOnScreen order({BarOnScreen::Item::module(ModuleKind::cpu), BarOnScreen::Item::combined()}, {0});
    // Showing an order announces once. The write that follows is judged equal, so the count stays
    // at 1.
    model.showBarOnScreen(order);
    model.showBarOnScreen(BarOnScreen(order.items, {0, 1}));  // position 1 is dropped: equal
    EXPECT_EQ(onScreen.count(), 1);
    // Clearing a shown order announces again, bringing the count to 2.
    model.showBarOnScreen(std::nullopt);
    EXPECT_EQ(onScreen.count(), 2);
    EXPECT_FALSE(model.barOnScreen().has_value());

    // One counter covers both sensor readings. Writing their default values is silent, and 0.5
    // written twice is told once.
    model.setSensorsBarValues(SensorsBarValues{});
    model.setSensorsFanFraction(std::nullopt);
    EXPECT_EQ(values.count(), 0);
    model.setSensorsFanFraction(0.5);
    model.setSensorsFanFraction(0.5);
    EXPECT_EQ(values.count(), 1);
}

TEST(DashboardModelTests, PreviewCopyHoldsTheFiguresAndLiveHistoriesButNothingElse) {
    DashboardModel source;
    source.preferences.setNetworkUnit(NetworkUnit::bits);
    source.preferences.setBarMode(BarMode::combined);
    source.preferences.setUpdateInterval(5);
    source.cpu.setHasData(true);
    source.cpu.setUser(0.25);
    source.cpu.setSystem(0.125);
    const CPUHistory live{seriesOf({0.1, 0.2}), seriesOf({0.05})};
    source.cpu.modifyHistory([&](CPUViewModel::History& history) {
        history[HistoryRange::live] = live;
        history[HistoryRange::hour] = CPUHistory{seriesOf({0.3}), seriesOf({0.4})};
        history[HistoryRange::day] = CPUHistory{seriesOf({0.3}), seriesOf({0.4})};
    });
    source.memory.setTotalBytes(16e9);
    source.network.setInRate(1200);
    source.disks.setWriteRate(4096);
    source.battery.setIsPresent(true);
    source.battery.setLevel(0.8);
    source.setSensorsFanFraction(0.25);
    source.weather.setSource(std::make_shared<WeatherStore>(WeatherSettings{}));
    source.diskHistory.setIsAvailable(true);
    source.updates.setShowsBarDot(true);

    const std::unique_ptr<DashboardModel> copy = source.barPreviewCopy();
    EXPECT_EQ(copy->preferences.networkUnit(), NetworkUnit::bits);
    // Bar mode is per-module in the copy although the source is combined.
    EXPECT_EQ(copy->preferences.barMode(), BarMode::perModule);
    // The copy's update interval is 2, not the source's 5.
    EXPECT_EQ(copy->preferences.updateInterval(), 2);
    EXPECT_TRUE(copy->cpu.hasData());
    EXPECT_EQ(copy->cpu.user(), 0.25);
    EXPECT_EQ(copy->cpu.system(), 0.125);
    ASSERT_EQ(copy->cpu.history().count(HistoryRange::live), 1u);
    // The copy's live series is the very object the source holds, while the hour and day entries
    // are dropped.
    EXPECT_EQ(copy->cpu.history().at(HistoryRange::live).user, live.user);
    EXPECT_EQ(copy->cpu.history().count(HistoryRange::hour), 0u);
    EXPECT_EQ(copy->cpu.history().count(HistoryRange::day), 0u);
    EXPECT_EQ(copy->memory.totalBytes(), 16e9);
    EXPECT_EQ(copy->network.inRate(), 1200);
    EXPECT_EQ(copy->disks.writeRate(), 4096);
    EXPECT_EQ(copy->battery.isPresent(), true);
    EXPECT_EQ(copy->battery.level(), 0.8);
    EXPECT_EQ(copy->sensorsFanFraction(), 0.25);
    // The copy shares the source's weather source pointer.
    EXPECT_EQ(copy->weather.source(), source.weather.source());
    // Disk history availability and the update dot are false in the copy although both are set in
    // the source.
    EXPECT_FALSE(copy->diskHistory.isAvailable());
    EXPECT_FALSE(copy->updates.showsBarDot());

    // Writes to the copy's preferences leave the source's preferences unchanged.
    copy->preferences.setBarMode(BarMode::perModule);
    copy->preferences.setNetworkUnit(NetworkUnit::bytes);
    EXPECT_EQ(source.preferences.barMode(), BarMode::combined);
    EXPECT_EQ(source.preferences.networkUnit(), NetworkUnit::bits);
}

TEST(DashboardModelTests, PreviewCopyOfASourceWithoutLiveHistoryHasNone) {
    DashboardModel source;
    source.gpu.modifyHistory(
        [](GPUViewModel::History& history) { history[HistoryRange::hour] = seriesOf({0.5}); });
    // A source holding only an hour entry yields a copy with no history at all. With no weather
    // source set, the copy's is null.
    const std::unique_ptr<DashboardModel> copy = source.barPreviewCopy();
    EXPECT_TRUE(copy->gpu.history().empty());
    EXPECT_TRUE(copy->cpu.history().empty());
    EXPECT_EQ(copy->weather.source(), nullptr);
}

}  // namespace dashboard_model_tests
}  // namespace varnel
