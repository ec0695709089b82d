// The CPU, memory and battery dropdowns offscreen: their cards in the default and a saved order, the
// performance switch written through its binding, and golden pictures of each dropdown.
// The golden pictures (Fixtures/modules) are rewritten for review with
//   cd build/dev/UI && VARNEL_UPDATE_GOLDENS=1 ./varnel_ui_qt_dropdown_tests --gtest_filter='ModuleGolden*'
#include <gtest/gtest.h>

#include <QCoreApplication>
#include "Foundation/LocaleSource.h"
#include "UI/Qt/Dropdown/BatteryPopover.h"
#include "UI/Qt/Dropdown/CPUPopover.h"
#include "UI/Qt/Dropdown/CardGraphics.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/MemoryPopover.h"
#include "UI/Qt/Dropdown/ModuleCards.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {
namespace {

using IDs = std::vector<std::string>;
constexpr double GiB = 1024.0 * 1024 * 1024;

void fillCPU(CPUViewModel& model) {
    model.setHasData(true);
    model.setUser(0.23);
    model.setSystem(0.08);
    model.setUptime(3 * 86400 + 4 * 3600);
    model.setLoadAverage(LoadAverage{1.42, 1.18, 0.97});
    model.setLevels({{0, "Performance"}, {1, "Efficiency"}});
    std::vector<CoreLoad> cores;
    const double usage[] = {0.62, 0.48, 0.35, 0.71, 0.12, 0.08, 0.15, 0.05, 0.22, 0.1};
    for (int i = 0; i < 10; ++i)
        cores.push_back({i, i < 4 ? 0 : 1, usage[i]});
    model.setCores(cores);
    CPUPerformance performance;
    performance.frequencies = {{"0", "Performance", 3.49e9, std::nullopt},
                               {"1", "Efficiency", 2.06e9, std::nullopt}};
    performance.power = 4.2;
    performance.powerIsEstimated = true;
    model.setPerformance(performance);
}

void fillGPU(GPUViewModel& gpu) {
    gpu.setHasData(true);
    gpu.setName("Integrated Graphics");
    gpu.setDeviceUtilization(0.18);
    gpu.setRendererUtilization(0.16);
    gpu.setTilerUtilization(0.04);
    gpu.setMemoryInUseBytes(742.0 * 1024 * 1024);
    gpu.setPerformance(GPUPerformance{1.1e9, 2.34, std::nullopt, TemperatureUnit::celsius});
}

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
}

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
}

ViewEnvironment savedOrder(IDs order) {
    ViewEnvironment environment;
    environment.cardOrder =
        CardOrderStore{[order](ModuleKind) { return order; }, [](ModuleKind, const IDs&) {}};
    return environment;
}

class ModulePopovers : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US.UTF-8"); }
};

TEST_F(ModulePopovers, CPUCardsInDefaultAndSavedOrder) {
    CPUViewModel model;
    GPUViewModel gpu;
    fillCPU(model);
    CPUPopover withGPU(model, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                       {});
    EXPECT_EQ(withGPU.container()->cards()->present(),
              (IDs{"cpu.summary", "cpu.cores", "cpu.gpu", "cpu.load"}));
    CPUPopover withoutGPU(model, nullptr, 5, SettingBinding::constant(true), SettingBinding::constant(true),
                          true, {});
    EXPECT_EQ(withoutGPU.container()->cards()->present(), (IDs{"cpu.summary", "cpu.cores", "cpu.load"}));

    CPUPopover saved(model, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                     savedOrder({"cpu.load", "cpu.gpu", "cpu.summary", "cpu.cores"}));
    testing::layOut(saved, 340);
    saved.show();
    EXPECT_EQ(saved.container()->cards()->order(), (IDs{"cpu.load", "cpu.gpu", "cpu.summary", "cpu.cores"}));
}

TEST_F(ModulePopovers, CPUFollowsTheModelAndWritesTheSwitchThroughItsBinding) {
    CPUViewModel model;
    auto shows = SettingBinding::constant(true);
    int writes = 0;
    SettingBinding counted{shows.get, [&](bool value) {
                               ++writes;
                               shows.set(value);
                           }};
    CPUPopover popover(model, nullptr, 5, SettingBinding::constant(true), counted, false, {});
    auto* summary = popover.summary();
    EXPECT_EQ(summary->uptime()->text(), "\u2014");
    EXPECT_FALSE(summary->performance()->isVisibleTo(summary)) << "no performance: no rows and no button";
    EXPECT_FALSE(popover.cores()->isVisibleTo(&popover)) << "no core: the cores card draws nothing";

    fillCPU(model);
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
    popover.refresh();
    EXPECT_FALSE(performance->rows()->isVisibleTo(performance));
    EXPECT_TRUE(performance->showButton()->isVisibleTo(performance));
    performance->showButton()->click();
    EXPECT_TRUE(shows.get());
}

TEST_F(ModulePopovers, GPUCardFollowsTheRangeChosenForTheCPU) {
    CPUViewModel model;
    GPUViewModel gpu;
    CPUPopover popover(model, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                       {});
    auto* card = popover.gpuCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->ring()->content().figure, "\u2014");
    EXPECT_EQ(card->caption()->text(), "2\u202Fmin ago \u2192 now");
    EXPECT_FALSE(card->name()->isVisibleTo(card)) << "no name: no trailing header text";

    model.setSelectedRange(HistoryRange::hour);
    fillGPU(gpu);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->caption()->text(), "1\u202Fh ago \u2192 now");
    EXPECT_EQ(card->ring()->content().figure, "18");
    EXPECT_TRUE(card->name()->isVisibleTo(card));
}

TEST_F(ModulePopovers, MemoryAndBatteryCards) {
    MemoryViewModel memory;
    MemoryPopover memoryPopover(memory, 5, SettingBinding::constant(false),
                                savedOrder({"memory.breakdown", "memory.summary"}));
    EXPECT_EQ(memoryPopover.container()->cards()->present(), (IDs{"memory.summary", "memory.breakdown"}));
    memoryPopover.show();
    EXPECT_EQ(memoryPopover.container()->cards()->order(), (IDs{"memory.breakdown", "memory.summary"}));
    EXPECT_EQ(memoryPopover.summary()->ring()->content().figure, "\u2014");
    fillMemory(memory);
    QCoreApplication::processEvents();
    EXPECT_EQ(memoryPopover.summary()->ring()->content().figure, "34");
    EXPECT_EQ(memoryPopover.summary()->ring()->content().caption, "Normal");

    BatteryViewModel battery;
    BatteryPopover batteryPopover(battery, 5, SettingBinding::constant(false), {});
    EXPECT_EQ(batteryPopover.container()->cards()->present(),
              (IDs{"battery.summary", "battery.power", "battery.health"}));
    EXPECT_DOUBLE_EQ(batteryPopover.summary()->glyph()->opacity(), 0.4);
    fillBattery(battery);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(batteryPopover.summary()->glyph()->opacity(), 1);
    EXPECT_EQ(batteryPopover.summary()->state()->text(), "2\u202Fh 40\u202Fmin remaining");
}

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

}  // namespace
}  // namespace varnel
