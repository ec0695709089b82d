/*
 * Checks which bar parts the menu-bar builder produces for the CPU, memory, battery, network and
 * disk modules under a range of graph and text settings. Fixture functions return Fill callbacks
 * that set fields on a fresh DashboardModel. runCases passes each Case to build, which drives a
 * BarPartBuilder with a MenuBarStabilizer of the case's precision, and compares the whole list of
 * parts. Tests that reuse one stabilizer across several builds observe the state it keeps between
 * calls, such as hysteresis and stable rounding. The figure tests go through MenuBarSnapshot::make
 * instead and compare its figure() text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "UI/MenuBar/BarPartBuilder.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/Values/SampleHistory.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace module_pictures_tests {

// Binary gibibyte, so memory fixtures can be written in whole GiB, for example a 16 * GiB total.
constexpr double GiB = 1024.0 * 1024.0 * 1024.0;
// Copies of the VNFormat template and missing-value text, so expected parts use the same strings
// the builder is compared against.
const std::string percentTemplate(VNFormat::percentTemplate);
const std::string dash(VNFormat::missing);

// The history's capacity is the number of values but at least 1, so an empty list still gives a
// valid SampleHistory. Samples are two seconds apart and start at a default Date.
SharedSeries series(std::vector<double> values) {
    return std::make_shared<SampleHistory>(std::max<std::size_t>(values.size(), 1), values,
                                           std::chrono::seconds(2), Date{});
}

// Fixes every field but the four arguments: both labelled sources, cores ungrouped, automatic rate
// scale, no status dot, and memory showing usage. Cases that need another value change it through
// with or a small lambda.
MenuBarConfiguration config(bool icon, MenuBarGraph graph, MenuBarText text, bool colored = false) {
    return MenuBarConfiguration{.showsIcon = icon,
                                .graph = graph,
                                .text = text,
                                .colored = colored,
                                .labeled = LabeledSources::both,
                                .coresGrouped = false,
                                .rateScale = RateScale::automatic,
                                .showsStatus = false,
                                .memoryValue = MemoryBarValue::usage};
}

// Edits a copy and returns it, so a case can state a one-field change inline without naming a
// variable.
template <class F>
MenuBarConfiguration with(MenuBarConfiguration c, F edit) {
    edit(c);
    return c;
}

// Short names keep the expected parts in the case lists readable.
BarTone P = BarTone::primary();
BarTone S = BarTone::secondary();
BarTone pal(PaletteColor color) { return BarTone::palette(color); }

// Tone defaults to primary, which is what most icons expect.
BarPart symbol(std::string name, BarTone tone = BarTone::primary()) {
    return BarPart{BarPart::Symbol{name, tone}};
}
BarPart text(std::string value, std::string templateText) {
    return BarPart{BarPart::Text{std::move(value), std::move(templateText)}};
}
// Expected texts come from the same VNFormat calls rather than hard-coded strings, so these tests
// pin which value and template appear, not how numbers are formatted.
std::string pct(double fraction) { return VNFormat::text(VNFormat::figurePercent(fraction)); }
// Rates are in bytes with automatic scale unless a scale is given. The remaining formatting
// arguments are held fixed so two calls differ only in value and scale.
std::string rate(double bytesPerSecond, RateScale scale = RateScale::automatic) {
    return VNFormat::text(
        VNFormat::figureRate(bytesPerSecond, NetworkUnit::bytes, true, scale, std::nullopt));
}

// Runs one module through a new BarPartBuilder and returns its parts. The caller owns the
// stabilizer, so a test can keep it across builds and inspect what it stored. Any kind not listed
// falls to default and yields an empty list.
std::vector<BarPart> build(ModuleKind kind, const DashboardModel& model, const MenuBarConfiguration& c,
                           MenuBarStabilizer& stabilizer) {
    // Scratch storage is local to each call, so nothing carries between builds except through the
    // stabilizer.
    BarBuildScratch scratch;
    BarPartBuilder builder(2, c.colored, stabilizer, scratch);
    // The CPU module is given the GPU model too, because its labelled pictures can show both
    // sources.
    switch (kind) {
        case ModuleKind::cpu:
            builder.addCPU(model.cpu, model.gpu, c);
            break;
        case ModuleKind::memory:
            builder.addMemory(model.memory, c);
            break;
        case ModuleKind::battery:
            builder.addBattery(model.battery, c);
            break;
        case ModuleKind::network:
            // Network rates are built in bytes, matching the rate helper used for expected texts.
            builder.addNetwork(model.network, c, NetworkUnit::bytes);
            break;
        case ModuleKind::disks:
            builder.addDisks(model.disks, c);
            break;
        default:
            break;
    }
    // The parts are moved out because the builder is discarded on return.
    return std::move(builder.parts);
}

using Fill = std::function<void(DashboardModel&)>;

// One table row: the module, its configuration, how to fill the model, and the exact parts
// expected.
struct Case {
    std::string name;
    ModuleKind kind;
    MenuBarConfiguration config;
    // A null fill leaves the model default-constructed, which the cases use for "no data".
    Fill fill;
    std::vector<BarPart> expected;
    // Exact unless a case tests stable rounding, which then sets BarPrecision::stable.
    BarPrecision precision = BarPrecision::exact;
};

// Each case gets a new model and a new stabilizer, so no state leaks from one row to the next. A
// failure names its row through the scoped trace.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardModel model;
        if (c.fill) c.fill(model);
        MenuBarStabilizer stabilizer(c.precision);
        EXPECT_EQ(build(c.kind, model, c.config, stabilizer), c.expected);
    }
}

// Fixtures.

Fill cpuLoad(double user, double system) {
    // The CPU figure is user plus system: 0.30 + 0.12 shows a ring of 42 and a text of pct(0.42),
    // and 0.8 + 0.5 is capped at 100.
    return [=](DashboardModel& m) {
        m.cpu.setHasData(true);
        m.cpu.setUser(user);
        m.cpu.setSystem(system);
    };
}
Fill cores(std::vector<CoreLoad> list) {
    // Judging by the expected columns, the second field of each CoreLoad is its level and the
    // third its load.
    return [=](DashboardModel& m) {
        m.cpu.setHasData(true);
        m.cpu.setCores(list);
    };
}
Fill gpuBusy(std::optional<double> utilization) {
    // Unlike noGPU this sets a name, and the cases then keep a GPU entry even when the utilization
    // is empty and shows a dash.
    return [=](DashboardModel& m) {
        m.gpu.setHasData(true);
        m.gpu.setName("GPU 0");
        m.gpu.setDeviceUtilization(utilization);
    };
}
// Sampled on a machine without a graphics processor: no model, no figures.
Fill noGPU() {
    return [](DashboardModel& m) { m.gpu.setHasData(true); };
}
Fill both(Fill a, Fill b) {
    // Applies a then b to the same model, so b wins on any field both set.
    return [=](DashboardModel& m) {
        a(m);
        b(m);
    };
}
Fill memory16(PressureLevel level = PressureLevel::normal) {
    // Used memory is 5.1 + 2.2 + 0.3 = 7.6 of 16 GiB, or 0.475, which the usage ring shows as 48.
    // Pressure is 0.35, and level sets its colour.
    return [=](DashboardModel& m) {
        m.memory.setHasData(true);
        m.memory.setTotalBytes(16 * GiB);
        m.memory.setAppBytes(5.1 * GiB);
        m.memory.setWiredBytes(2.2 * GiB);
        m.memory.setCompressedBytes(0.3 * GiB);
        m.memory.setPressure(0.35);
        m.memory.setPressureLevel(level);
    };
}
Fill batteryAt(std::optional<double> level, std::optional<BatteryState> state,
               std::optional<double> time = std::nullopt) {
    // Marks a battery as present. Level, state and time may each be empty, which the cases use for
    // dashes and empty meters.
    return [=](DashboardModel& m) {
        m.battery.setIsPresent(true);
        m.battery.setLevel(level);
        m.battery.setState(state);
        m.battery.setTimeRemaining(time);
    };
}
Fill networkRates(std::optional<double> in, std::optional<double> out) {
    // Either rate may be empty. Activity is judged on their sum, as NetworkActivityHasHysteresis
    // shows.
    return [=](DashboardModel& m) {
        m.network.setHasData(true);
        m.network.setInRate(in);
        m.network.setOutRate(out);
    };
}
Fill networkLive(std::vector<double> in, std::vector<double> out) {
    return [=](DashboardModel& m) {
        m.network.setHasData(true);
        // The history is replaced inside the call, so capturing in and out by reference is safe
        // for its duration.
        m.network.modifyHistory([&](NetworkViewModel::History& h) {
            // Live history pairs inbound with outbound, in that order.
            h[HistoryRange::live] = FlowHistory{series(in), series(out)};
        });
    };
}
Fill volumes(std::vector<VolumeInfo> list, std::optional<double> read = std::nullopt,
             std::optional<double> write = std::nullopt) {
    return [=](DashboardModel& m) {
        // Read and write rates default to empty, so space-only cases show dashes for flows.
        m.disks.setHasData(true);
        m.disks.setVolumes(list);
        m.disks.setReadRate(read);
        m.disks.setWriteRate(write);
    };
}
// The name is set to the id. Only total, available and the internal flag are set here;
// isRotational keeps its default unless a test sets it.
VolumeInfo volume(std::string id, double total, double available, bool internal) {
    VolumeInfo v;
    v.id = std::move(id);
    v.name = v.id;
    v.totalBytes = total;
    v.availableBytes = available;
    v.isInternal = internal;
    return v;
}

using G = MenuBarGraph;
using T = MenuBarText;
using PC = PaletteColor;

// Graph values in these cases come in steps of 32 for columns, area, line and cores (0.25 to 8,
// 0.5 to 16, 1.0 to 32) and in steps of 44 for labelled bars (0.42 × 44 = 18.48 to 18, 0.5 to 22).
// Rings are whole percents.
TEST(ModulePictures, CPUPicturesFollowTheirConfiguration) {
    const Fill load = cpuLoad(0.30, 0.12);
    // System holds 0.25 and user 0.5 at every sample, so columns and area show 8 and 16 and the
    // summed line shows 24.
    const Fill history = [](DashboardModel& m) {
        m.cpu.setHasData(true);
        m.cpu.modifyHistory([](CPUViewModel::History& h) {
            h[HistoryRange::live] = CPUHistory{series({0.5, 0.5, 0.5}), series({0.25, 0.25, 0.25})};
        });
    };
    // Four cores on levels 0 to 3 with loads 0.5, 0.25, 1.0 and 0.0, or 16, 8, 32 and 0 in
    // columns.
    const std::vector<CoreLoad> mixed{{0, 0, 0.5}, {1, 1, 0.25}, {2, 2, 1.0}, {3, 3, 0.0}};
    // Grouped cores average each level: level 1 holds 0.5 and 0.25, mean 0.375 to 12, and level 0
    // holds 1.0 to 32, listed in ascending level. Under Steady, cores step by eighths of 32, so by
    // 4: 0.30 × 32 = 9.6 goes to 8 and 0.70 × 32 = 22.4 to 24. A core level that no core has gives
    // empty columns but keeps all four tones. With no cores, one tone remains.
    runCases({
        {"icon only", ModuleKind::cpu, config(true, G::none, T::none), load, {symbol("cpu")}},
        {"an empty configuration still shows the icon",
         ModuleKind::cpu,
         config(false, G::none, T::none),
         load,
         {symbol("cpu")}},
        {"ring and percent, coloured",
         ModuleKind::cpu,
         config(false, G::ring, T::percent, true),
         load,
         {BarPart{BarPart::Ring{42, pal(PC::iris)}}, text(pct(0.42), percentTemplate)}},
        {"user and system are capped at 1",
         ModuleKind::cpu,
         config(false, G::ring, T::none),
         cpuLoad(0.8, 0.5),
         {BarPart{BarPart::Ring{100, P}}}},
        {"no data: empty ring and dash",
         ModuleKind::cpu,
         config(false, G::ring, T::percent),
         nullptr,
         {BarPart{BarPart::Ring{std::nullopt, P}}, text(dash, percentTemplate)}},
        {"columns hold system then user",
         ModuleKind::cpu,
         config(false, G::bars, T::none, true),
         history,
         {BarPart{BarPart::Columns{
             {BarSeries{{8, 8, 8}, pal(PC::coral), 12}, BarSeries{{16, 16, 16}, pal(PC::iris), 12}}}}}},
        {"area, monochrome",
         ModuleKind::cpu,
         config(false, G::area, T::none),
         history,
         {BarPart{BarPart::Area{{BarSeries{{8, 8, 8}, S, 60}, BarSeries{{16, 16, 16}, P, 60}}}}}},
        {"a line sums both in the user's tone",
         ModuleKind::cpu,
         config(false, G::line, T::none, true),
         history,
         {BarPart{BarPart::Line{BarSeries{{24, 24, 24}, pal(PC::iris), 60}}}}},
        {"cores, monochrome: primary for level 0, secondary above",
         ModuleKind::cpu,
         config(false, G::cores, T::none),
         cores(mixed),
         {BarPart{BarPart::Cores{{16, 8, 32, 0}, {0, 1, 2, 3}, {P, S, S, S}}}}},
        {"a core level no core has: empty columns, every level's tone",
         ModuleKind::cpu,
         with(config(false, G::cores, T::none, true), [](auto& c) { c.coreLevel = 7; }),
         cores(mixed),
         {BarPart{BarPart::Cores{{}, {}, {pal(PC::iris), pal(PC::lagoon), pal(PC::coral), pal(PC::slate)}}}}},
        {"one core level only",
         ModuleKind::cpu,
         with(config(false, G::cores, T::none), [](auto& c) { c.coreLevel = 1; }),
         cores(mixed),
         {BarPart{BarPart::Cores{{8}, {1}, {P, S, S, S}}}}},
        {"grouped cores: one column per level present, ascending",
         ModuleKind::cpu,
         with(config(false, G::cores, T::none), [](auto& c) { c.coresGrouped = true; }),
         cores({{0, 1, 0.5}, {1, 1, 0.25}, {2, 0, 1.0}}),
         {BarPart{BarPart::CoreGroups{{32, 12}, {0, 1}, {P, S}}}}},
        {"no cores: one tone",
         ModuleKind::cpu,
         config(false, G::cores, T::none),
         nullptr,
         {BarPart{BarPart::Cores{{}, {}, {P}}}}},
        {"cores step by eighths under Steady",
         ModuleKind::cpu,
         config(false, G::cores, T::none),
         cores({{0, 0, 0.30}, {1, 0, 0.70}}),
         {BarPart{BarPart::Cores{{8, 24}, {0, 0}, {P}}}},
         BarPrecision::stable},
        {"labelled bars: CPU then GPU without data",
         ModuleKind::cpu,
         config(false, G::labeledBar, T::none),
         load,
         {BarPart{BarPart::LabeledBars{
             {BarLabeledLevel{"CPU", P, 18, P}, BarLabeledLevel{"GPU", P, std::nullopt, P}}}}}},
        {"labelled bar of the GPU alone, coloured",
         ModuleKind::cpu,
         with(config(false, G::labeledBar, T::none, true),
              [](auto& edit) { edit.labeled = LabeledSources::gpu; }),
         both(load, gpuBusy(0.5)),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"GPU", pal(PC::amber), 22, pal(PC::amber)}}}}}},
        {"labelled texts, both",
         ModuleKind::cpu,
         config(false, G::none, T::labeled, true),
         both(load, gpuBusy(std::nullopt)),
         {BarPart{BarPart::Labeled{
             {BarLabeled{"CPU", pal(PC::iris), pct(0.42)}, BarLabeled{"GPU", pal(PC::amber), dash}},
             percentTemplate}}}},
        {"no graphics processor: the CPU's text alone",
         ModuleKind::cpu,
         config(false, G::none, T::labeled, true),
         both(load, noGPU()),
         {BarPart{BarPart::Labeled{{BarLabeled{"CPU", pal(PC::iris), pct(0.42)}}, percentTemplate}}}},
        {"no graphics processor: the CPU's bar alone",
         ModuleKind::cpu,
         config(false, G::labeledBar, T::none),
         both(load, noGPU()),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"CPU", P, 18, P}}}}}},
        {"no graphics processor, the GPU chosen alone: its dash stays",
         ModuleKind::cpu,
         with(config(false, G::none, T::labeled), [](auto& edit) { edit.labeled = LabeledSources::gpu; }),
         both(load, noGPU()),
         {BarPart{BarPart::Labeled{{BarLabeled{"GPU", P, dash}}, percentTemplate}}}},
        {"styles the CPU does not offer add nothing",
         ModuleKind::cpu,
         config(false, G::mirror, T::amount),
         load,
         {}},
        {"nor do meter and rates", ModuleKind::cpu, config(false, G::meter, T::rates), load, {}},
    });
}

// A labelled picture of the GPU alone must not touch the stabilizer's CPU entries, so a later CPU
// picture starts from its own history.
TEST(ModulePictures, CPULabelledGPUAloneLeavesTheCPUFigureUntouched) {
    DashboardModel model;
    cpuLoad(0.3, 0.1)(model);
    gpuBusy(0.25)(model);
    // Stable precision is used so that the stabilizer records shown values at all.
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    const auto c =
        with(config(false, G::none, T::labeled), [](auto& edit) { edit.labeled = LabeledSources::gpu; });
    EXPECT_EQ(build(ModuleKind::cpu, model, c, stabilizer),
              (std::vector<BarPart>{
                  BarPart{BarPart::Labeled{{BarLabeled{"GPU", P, pct(0.25)}}, percentTemplate}}}));
    // Only the GPU's key is written. Both CPU maps stay empty.
    EXPECT_FALSE(stabilizer.shown.contains(StabilizerKey::cpu));
    EXPECT_FALSE(stabilizer.smoothed.contains(StabilizerKey::cpu));
    EXPECT_TRUE(stabilizer.shown.contains(StabilizerKey::gpu));
}

TEST(ModulePictures, MemoryPicturesFollowTheirConfiguration) {
    // Switches the memory value from usage to pressure and leaves the rest of the configuration as
    // it is.
    const auto pressure = [](MenuBarConfiguration c) {
        c.memoryValue = MemoryBarValue::pressure;
        return c;
    };
    // Usage 0.5 and pressure 0.25 in 32 steps give 16 for usage columns and 8 for the pressure
    // area.
    const Fill history = [](DashboardModel& m) {
        memory16()(m);
        m.memory.modifyHistory([](MemoryViewModel::History& h) {
            h[HistoryRange::live] = MemoryHistory{series({0.5}), series({0.25})};
        });
    };
    // The meter splits 16 GiB into app, wired and compressed shares of 5.1, 2.2 and 0.3 GiB, which
    // the cases expect as 18, 8 and 1 under both precisions. Pressure shows 0.35: a ring of 35 and
    // a labelled bar of 15 (0.35 × 44 = 15.4). Labelled usage keeps cobalt whatever the pressure
    // level, while labelled pressure takes the level's colour. The amount text is laid out against
    // the "88,8 GB" template.
    runCases({
        {"icon", ModuleKind::memory, config(true, G::none, T::none), memory16(), {symbol("memorychip")}},
        {"meter of 5.1, 2.2 and 0.3 of 16 GiB",
         ModuleKind::memory,
         config(false, G::meter, T::none, true),
         memory16(),
         {BarPart{BarPart::Composition{{BarSegment{18, pal(PC::cobalt)}, BarSegment{8, pal(PC::amber)},
                                        BarSegment{1, pal(PC::coral)}}}}},
         BarPrecision::stable},
        {"meter, monochrome, Exact rounds to the same step",
         ModuleKind::memory,
         config(false, G::meter, T::none),
         memory16(),
         {BarPart{BarPart::Composition{{BarSegment{18, P}, BarSegment{8, S}, BarSegment{1, S}}}}}},
        {"meter without data is empty",
         ModuleKind::memory,
         config(false, G::meter, T::none),
         nullptr,
         {BarPart{BarPart::Composition{}}}},
        {"usage ring and percent in the pressure colour",
         ModuleKind::memory,
         config(false, G::ring, T::percent, true),
         memory16(PressureLevel::warning),
         {BarPart{BarPart::Ring{48, pal(PC::warning)}}, text(pct(0.48), percentTemplate)}},
        {"pressure ring",
         ModuleKind::memory,
         pressure(config(false, G::ring, T::none, true)),
         memory16(PressureLevel::critical),
         {BarPart{BarPart::Ring{35, pal(PC::critical)}}}},
        {"labelled bar in the pressure colour",
         ModuleKind::memory,
         pressure(config(false, G::labeledBar, T::none, true)),
         memory16(PressureLevel::warning),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"MEM", pal(PC::warning), 15, pal(PC::warning)}}}}}},
        {"labelled usage is cobalt",
         ModuleKind::memory,
         config(false, G::none, T::labeled, true),
         memory16(PressureLevel::critical),
         {BarPart{BarPart::Labeled{{BarLabeled{"MEM", pal(PC::cobalt), pct(0.48)}}, percentTemplate}}}},
        {"labelled pressure takes the pressure colour",
         ModuleKind::memory,
         pressure(config(false, G::none, T::labeled, true)),
         memory16(PressureLevel::critical),
         {BarPart{BarPart::Labeled{{BarLabeled{"MEM", pal(PC::critical), pct(0.35)}}, percentTemplate}}}},
        {"usage columns",
         ModuleKind::memory,
         config(false, G::bars, T::none, true),
         history,
         {BarPart{BarPart::Columns{{BarSeries{{16}, pal(PC::sprout), 12}}}}}},
        {"pressure area",
         ModuleKind::memory,
         pressure(config(false, G::area, T::none)),
         history,
         {BarPart{BarPart::Area{{BarSeries{{8}, P, 60}}}}}},
        {"amount without data",
         ModuleKind::memory,
         config(false, G::none, T::amount),
         nullptr,
         {text(dash, "88,8\u202FGB")}},
        {"no data: dashes and no fills",
         ModuleKind::memory,
         config(false, G::labeledBar, T::percent),
         nullptr,
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"MEM", P, std::nullopt, P}}}},
          text(dash, percentTemplate)}},
        {"styles memory does not offer add nothing",
         ModuleKind::memory,
         config(false, G::line, T::rates),
         memory16(),
         {}},
    });
}

// One stable stabilizer is shared by all four builds, so each result depends on what the previous
// one showed.
TEST(ModulePictures, MemoryAmountMovesByWholeTenthsOfAGibibyte) {
    DashboardModel model;
    model.memory.setHasData(true);
    model.memory.setTotalBytes(16 * GiB);
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    const auto c = config(false, G::none, T::amount);
    // Only the app bytes change, so the used amount is the given number of GiB.
    const auto amount = [&](double usedGiB) {
        model.memory.setAppBytes(usedGiB * GiB);
        return build(ModuleKind::memory, model, c, stabilizer);
    };
    const auto shows = [](const char* value) { return std::vector<BarPart>{text(value, "88,8\u202FGB")}; };
    // 7.96 rounds to 8.0, the first value shown.
    EXPECT_EQ(amount(7.96), shows("8.0\u202FGB"));
    // 8.04 also rounds to 8.0.
    EXPECT_EQ(amount(8.04), shows("8.0\u202FGB"));
    // 7.92 would round to 7.9, but it is less than a tenth from the shown 8.0, so 8.0 stays.
    EXPECT_EQ(amount(7.92), shows("8.0\u202FGB"));
    // 8.11 is more than a tenth above 8.0, so the text moves to 8.1.
    EXPECT_EQ(amount(8.11), shows("8.1\u202FGB"));
}

TEST(ModulePictures, BatteryPicturesFollowTheirConfiguration) {
    const std::string clockTemplate = "88:88";
    // 3720 seconds is one hour and two minutes, the time used by the timed cases.
    const std::string oneHourTwo = VNFormat::text(VNFormat::figureClock(3720));
    // Discharging levels pick the fill colour even in monochrome: 0.09 is critical, and 0.15 is a
    // warning shown as 7 of 44 (6.6). Charging at 0.09 uses sprout or primary, with 4 of 44
    // (3.96). The meter has 33 steps, so 0.5 gives 16.5, shown as 17. Under Steady, times go in
    // five-minute steps: 3720 / 300 = 12.4, so 12 × 300 = 3600. The icon shows only on power. With
    // nothing else configured, the bolt appears anyway.
    runCases({
        {"discharging at 0.09 is critical even monochrome",
         ModuleKind::battery,
         config(false, G::ring, T::percent),
         batteryAt(0.09, BatteryState::discharging),
         {BarPart{BarPart::Ring{9, pal(PC::critical)}}, text(pct(0.09), percentTemplate)}},
        {"discharging at 0.15 warns, in the labelled bar too",
         ModuleKind::battery,
         config(false, G::labeledBar, T::none),
         batteryAt(0.15, BatteryState::discharging),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"BAT", P, 7, pal(PC::warning)}}}}}},
        {"charging at 0.09, coloured: sprout",
         ModuleKind::battery,
         config(false, G::labeledBar, T::none, true),
         batteryAt(0.09, BatteryState::charging),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"BAT", pal(PC::sprout), 4, pal(PC::sprout)}}}}}},
        {"charging at 0.09, monochrome: primary",
         ModuleKind::battery,
         config(false, G::ring, T::none),
         batteryAt(0.09, BatteryState::charging),
         {BarPart{BarPart::Ring{9, P}}}},
        {"meter in 33 steps",
         ModuleKind::battery,
         config(false, G::meter, T::none, true),
         batteryAt(0.5, BatteryState::discharging),
         {BarPart{BarPart::Battery{17, BatteryState::discharging, pal(PC::sprout)}}}},
        {"no level: empty meter, dash",
         ModuleKind::battery,
         config(false, G::meter, T::percent, true),
         batteryAt(std::nullopt, std::nullopt),
         {BarPart{BarPart::Battery{std::nullopt, std::nullopt, P}}, text(dash, percentTemplate)}},
        {"the icon shows only on power",
         ModuleKind::battery,
         config(true, G::none, T::none),
         batteryAt(0.5, BatteryState::discharging),
         {}},
        {"the icon on power",
         ModuleKind::battery,
         config(true, G::none, T::none),
         batteryAt(0.5, BatteryState::pluggedNotCharging),
         {symbol("bolt.fill")}},
        {"an empty configuration shows the bolt",
         ModuleKind::battery,
         config(false, G::none, T::none),
         batteryAt(0.5, BatteryState::discharging),
         {symbol("bolt.fill")}},
        {"by state while charging: icon and state symbol",
         ModuleKind::battery,
         config(true, G::none, T::byState),
         batteryAt(0.5, BatteryState::charging, 3720),
         {symbol("bolt.fill"), symbol("bolt.fill"), text(pct(0.5), percentTemplate)}},
        {"by state while discharging shows the time",
         ModuleKind::battery,
         config(false, G::none, T::byState),
         batteryAt(0.5, BatteryState::discharging, 3720),
         {text(oneHourTwo, percentTemplate)}},
        {"by state while discharging without a time shows the charge",
         ModuleKind::battery,
         config(false, G::none, T::byState),
         batteryAt(0.5, BatteryState::discharging),
         {text(pct(0.5), percentTemplate)}},
        {"time",
         ModuleKind::battery,
         config(false, G::none, T::time),
         batteryAt(0.5, BatteryState::discharging, 3720),
         {text(oneHourTwo, clockTemplate)}},
        {"time under Steady in five minutes",
         ModuleKind::battery,
         config(false, G::none, T::time),
         batteryAt(0.5, BatteryState::discharging, 3720),
         {text(VNFormat::text(VNFormat::figureClock(3600)), clockTemplate)},
         BarPrecision::stable},
        {"no time",
         ModuleKind::battery,
         config(false, G::none, T::time),
         batteryAt(0.5, BatteryState::discharging),
         {text(dash, clockTemplate)}},
        {"percent and time while charged hides the time",
         ModuleKind::battery,
         config(false, G::none, T::percentAndTime),
         batteryAt(1.0, BatteryState::charged, 3720),
         {BarPart{BarPart::Stacked{BarLine{"", P, pct(1.0)}, BarLine{"", P, "\u2013:\u2013\u2013"},
                                   clockTemplate}}}},
        {"percent and time while charging",
         ModuleKind::battery,
         config(false, G::none, T::percentAndTime),
         batteryAt(0.5, BatteryState::charging, 3720),
         {BarPart{BarPart::Stacked{BarLine{"", P, pct(0.5)}, BarLine{"", P, oneHourTwo}, clockTemplate}}}},
        {"labelled",
         ModuleKind::battery,
         config(false, G::none, T::labeled, true),
         batteryAt(0.05, BatteryState::discharging),
         {BarPart{BarPart::Labeled{{BarLabeled{"BAT", pal(PC::sprout), pct(0.05)}}, percentTemplate}}}},
        {"styles the battery does not offer add nothing",
         ModuleKind::battery,
         config(false, G::bars, T::rates),
         batteryAt(0.5, BatteryState::charging),
         {}},
    });
}

TEST(ModulePictures, NetworkPicturesFollowTheirConfiguration) {
    // Turns on the status dot, which follows the symbol and never replaces it.
    const auto status = [](MenuBarConfiguration c) {
        c.showsStatus = true;
        return c;
    };
    // Sets only the connection state. Empty means unknown, which gets its own tone.
    const auto connected = [](std::optional<bool> state) -> Fill {
        return [=](DashboardModel& m) { m.network.setIsConnected(state); };
    };
    const auto primary = [](InterfaceKind kind) -> Fill {
        // A single interface of the given kind makes that kind's symbol appear; with no interface
        // the generic arrows symbol is used.
        return [=](DashboardModel& m) {
            NetworkInterfaceInfo info;
            info.id = "if0";
            info.kind = kind;
            m.network.setInterfaces({info});
        };
    };
    // The rate template depends on unit, scale and decimals. It is built with the same arguments
    // config uses, so the expected parts match.
    const std::string bytesTemplate =
        VNFormat::rateTemplate(NetworkUnit::bytes, RateScale::automatic, std::nullopt);
    // The symbol is secondary when idle and takes primary, or lagoon when coloured, once the rates
    // sum above 4000. Columns list outbound then inbound, in steps of 32 of a scale that is at
    // least 50 000: 1000 gives 0.64, shown as 1. When traffic is busier the scale is the largest
    // in-plus-out pair, 150 000, so 100 000 gives 21.3 to 21 and 50 000 gives 10.7 to 11. Labelled
    // bars are logarithmic: 10 000 B/s is 0.2, shown as 9 of 44, 500 B/s is 0, and 10^9 is capped
    // at 44.
    runCases({
        {"no primary interface",
         ModuleKind::network,
         config(true, G::none, T::none),
         nullptr,
         {symbol("arrow.up.arrow.down", S)}},
        {"a VPN",
         ModuleKind::network,
         config(true, G::none, T::none),
         primary(InterfaceKind::vpn),
         {symbol("lock.shield", S)}},
        {"wifi, active and coloured",
         ModuleKind::network,
         config(true, G::none, T::none, true),
         both(primary(InterfaceKind::wifi), networkRates(3000, 2000)),
         {symbol("wifi", pal(PC::lagoon))}},
        {"ethernet, active, monochrome",
         ModuleKind::network,
         config(true, G::none, T::none),
         both(primary(InterfaceKind::ethernet), networkRates(5000, std::nullopt)),
         {symbol("cable.connector", P)}},
        {"thunderbolt",
         ModuleKind::network,
         config(true, G::none, T::none),
         primary(InterfaceKind::thunderbolt),
         {symbol("bolt.horizontal", S)}},
        {"other",
         ModuleKind::network,
         config(true, G::none, T::none),
         primary(InterfaceKind::other),
         {symbol("network", S)}},
        // An empty configuration keeps the icon: the status dot alone does not count.
        {"status unknown, coloured: sprout",
         ModuleKind::network,
         status(config(false, G::none, T::none, true)),
         connected(std::nullopt),
         {symbol("arrow.up.arrow.down", S), BarPart{BarPart::StatusDot{std::nullopt, pal(PC::sprout)}}}},
        {"status unknown, monochrome: secondary",
         ModuleKind::network,
         status(config(false, G::none, T::none)),
         connected(std::nullopt),
         {symbol("arrow.up.arrow.down", S), BarPart{BarPart::StatusDot{std::nullopt, S}}}},
        {"disconnected, coloured: critical",
         ModuleKind::network,
         status(config(false, G::none, T::none, true)),
         connected(false),
         {symbol("arrow.up.arrow.down", S), BarPart{BarPart::StatusDot{false, pal(PC::critical)}}}},
        {"connected, monochrome: primary",
         ModuleKind::network,
         status(config(false, G::none, T::none)),
         connected(true),
         {symbol("arrow.up.arrow.down", S), BarPart{BarPart::StatusDot{true, P}}}},
        {"symbol, then status dot",
         ModuleKind::network,
         status(config(true, G::none, T::none)),
         connected(false),
         {symbol("arrow.up.arrow.down", S), BarPart{BarPart::StatusDot{false, S}}}},
        {"idle columns are scaled to the 50 000 floor",
         ModuleKind::network,
         config(false, G::bars, T::none),
         networkLive({1000, 1000, 1000}, {0, 0, 0}),
         {BarPart{BarPart::Columns{{BarSeries{{0, 0, 0}, S, 12}, BarSeries{{1, 1, 1}, P, 12}}}}}},
        {"busy columns are scaled to the largest pair",
         ModuleKind::network,
         config(false, G::bars, T::none, true),
         networkLive({100'000, 20'000}, {50'000, 10'000}),
         {BarPart{BarPart::Columns{
             {BarSeries{{11, 2}, pal(PC::amber), 12}, BarSeries{{21, 4}, pal(PC::lagoon), 12}}}}}},
        {"mirror",
         ModuleKind::network,
         config(false, G::mirror, T::none),
         networkLive({25'000}, {50'000}),
         {BarPart{BarPart::Mirror{BarSeries{{9}, P, 60}, BarSeries{{17}, S, 60}}}}},
        {"labelled bars: logarithmic, 10 000 B/s is 0.2",
         ModuleKind::network,
         config(false, G::labeledBar, T::none),
         networkRates(10'000, 500),
         {BarPart{BarPart::LabeledBars{
             {BarLabeledLevel{"\u2193", P, 9, P}, BarLabeledLevel{"\u2191", P, 0, P}}}}}},
        {"labelled bars top out at 10^8 B/s",
         ModuleKind::network,
         config(false, G::labeledBar, T::none, true),
         networkRates(1e9, std::nullopt),
         {BarPart{BarPart::LabeledBars{
             {BarLabeledLevel{"\u2193", pal(PC::lagoon), 44, pal(PC::lagoon)},
              BarLabeledLevel{"\u2191", pal(PC::amber), std::nullopt, pal(PC::amber)}}}}}},
        {"rates: up over down",
         ModuleKind::network,
         config(false, G::none, T::rates, true),
         networkRates(2'000'000, 30'000),
         {BarPart{BarPart::Stacked{BarLine{"\u2191", pal(PC::amber), rate(30'000)},
                                   BarLine{"\u2193", pal(PC::lagoon), rate(2'000'000)}, bytesTemplate}}}},
        {"labelled rates: down then up, dashes without data",
         ModuleKind::network,
         config(false, G::none, T::labeledRates),
         nullptr,
         {BarPart{BarPart::Labeled{{BarLabeled{"\u2193", P, dash}, BarLabeled{"\u2191", P, dash}},
                                   bytesTemplate}}}},
        {"styles the network does not offer add nothing",
         ModuleKind::network,
         config(false, G::ring, T::percent),
         networkRates(1, 1),
         {}},
    });
}

// Each row builds a snapshot rather than bar parts, so this checks the figure text that other
// hosts display.
TEST(ModulePictures, TheNetworksFigureShowsBothFlowsTheLargerFirst) {
    // A host with room for one line shows the first: the traffic that flows, never the idle
    // direction's 0 while the other carries traffic; the download where both are even.
    struct FigureCase {
        const char* name;
        MenuBarText text;
        Fill fill;
        std::string expected;
    };
    // An empty rate counts as no flow: when the download is unknown and 900 goes up, the upload
    // comes first and the download shows a dash.
    const std::vector<FigureCase> cases{
        {"a download, two lines", T::rates, networkRates(121'000, 0),
         "↓ " + rate(121'000) + "\n↑ " + rate(0)},
        {"an upload, two lines", T::rates, networkRates(800, 2'500'000),
         "↑ " + rate(2'500'000) + "\n↓ " + rate(800)},
        {"a download, side by side", T::labeledRates, networkRates(5'000'000, 40'000),
         "↓ " + rate(5'000'000) + "\n↑ " + rate(40'000)},
        {"an upload, side by side", T::labeledRates, networkRates(0, 3000),
         "↑ " + rate(3000) + "\n↓ " + rate(0)},
        {"idle: the download first", T::rates, networkRates(0, 0), "↓ " + rate(0) + "\n↑ " + rate(0)},
        {"one rate unknown", T::rates, networkRates(std::nullopt, 900), "↑ " + rate(900) + "\n↓ " + dash},
        {"no data", T::labeledRates, nullptr, "↓ " + dash + "\n↑ " + dash},
        // A square box shows a figure all the same: the rates, as the usual text shows them.
        {"no text: the rates' figure", T::none, networkRates(121'000, 0),
         "↓ " + rate(121'000) + "\n↑ " + rate(0)},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardModel model;
        if (c.fill) c.fill(model);
        const MenuBarSnapshot snapshot =
            MenuBarSnapshot::make(ModuleKind::network, model, config(false, G::none, c.text), 2);
        EXPECT_EQ(snapshot.figure(), c.expected);
    }
}

TEST(ModulePictures, TheDisksFigureShowsBothFlowsTheLargerFirst) {
    // A write-only load shows its writes first: the figure of one line is the flow there is.
    struct FigureCase {
        const char* name;
        MenuBarText text;
        MenuBarGraph graph;
        Fill fill;
        std::string expected;
    };
    // 100 GB with 40 GB free, so 0.6 is used, the figure when no text is set or percent is chosen.
    const VolumeInfo boot = volume("root", 100e9, 40e9, true);
    // Disk lines are labelled R and W on two lines and WR and RD side by side. The larger flow
    // comes first, and reads come first when both are idle.
    const std::vector<FigureCase> cases{
        {"writes only, two lines", T::rates, G::none, volumes({boot}, 0, 21'000'000),
         "W " + rate(21'000'000) + "\nR " + rate(0)},
        {"reads only, two lines", T::rates, G::none, volumes({boot}, 27'000'000, 0),
         "R " + rate(27'000'000) + "\nW " + rate(0)},
        {"writes only, side by side", T::labeledRates, G::none, volumes({boot}, 1000, 5'000'000),
         "WR " + rate(5'000'000) + "\nRD " + rate(1000)},
        {"idle: the reads first", T::rates, G::none, volumes({boot}, 0, 0),
         "R " + rate(0) + "\nW " + rate(0)},
        {"the space used", T::percent, G::none, volumes({boot}), pct(0.6)},
        // No text: the space used, as a ring shows it, whatever the graph.
        {"no text, a mirror", T::none, G::mirror, volumes({boot}, 0, 21'000'000), pct(0.6)},
        {"no text, a ring", T::none, G::ring, volumes({boot}, 0, 21'000'000), "60%"},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardModel model;
        if (c.fill) c.fill(model);
        const MenuBarSnapshot snapshot =
            MenuBarSnapshot::make(ModuleKind::disks, model, config(false, c.graph, c.text), 2);
        EXPECT_EQ(snapshot.figure(), c.expected);
    }
}

// One model and one stabilizer are reused throughout, so each tone depends on the flag left by the
// previous build.
TEST(ModulePictures, NetworkActivityHasHysteresis) {
    DashboardModel model;
    MenuBarStabilizer stabilizer(BarPrecision::exact);
    const auto c = config(true, G::none, T::none);
    // Returns the tone of the first part, which is the network symbol because the icon is on.
    const auto toneAt = [&](std::optional<double> in, std::optional<double> out) {
        networkRates(in, out)(model);
        const auto parts = build(ModuleKind::network, model, c, stabilizer);
        return std::get<BarPart::Symbol>(parts.at(0).value).tone;
    };
    // A total of 4000 is not enough to count as active.
    EXPECT_EQ(toneAt(4000, std::nullopt), S);
    // 2000 + 2001 = 4001 is above 4000, so the symbol turns primary.
    EXPECT_EQ(toneAt(2000, 2001), P);
    // 1001 is still above the lower bound, so it stays active.
    EXPECT_EQ(toneAt(1001, std::nullopt), P);
    // 600 + 400 = 1000 reaches the lower bound, so it drops back to idle.
    EXPECT_EQ(toneAt(600, 400), S);
    // 4000 again does not switch it on, and the stored flag stays false.
    EXPECT_EQ(toneAt(4000, 0), S);
    EXPECT_EQ(stabilizer.flags.at(StabilizerKey::networkActive), false);
    // Only a total above 4000 turns it on again.
    EXPECT_EQ(toneAt(4001, 0), P);

    // Without data the picture is idle and the stored state is kept.
    model.network.setHasData(false);
    EXPECT_EQ(std::get<BarPart::Symbol>(build(ModuleKind::network, model, c, stabilizer).at(0).value).tone,
              S);
    EXPECT_EQ(stabilizer.flags.at(StabilizerKey::networkActive), true);
}

TEST(ModulePictures, DiskPicturesFollowTheirConfiguration) {
    // 512.4 GB free of 1000 GB leaves 0.4876 used: a ring of 49, a labelled bar of 21 (21.45), and
    // 512 GB in whole-GB free space.
    const VolumeInfo boot = volume("root", 1000e9, 512.4e9, true);
    // An external volume with 25 % used, shown as pct(0.25) and as 11 of 44 in a labelled bar.
    const VolumeInfo stick = volume("stick", 100e9, 75e9, false);
    VolumeInfo spinning = volume("spinning", 1000e9, 512.4e9, true);
    // Rotation turns an internal volume's label from SSD to HDD. It does not change an external
    // one, which stays EXT.
    spinning.isRotational = true;
    VolumeInfo spinningStick = volume("spinningStick", 100e9, 75e9, false);
    spinningStick.isRotational = true;
    // Selects a volume by id. An id that matches no volume gives the EXT label with dashes rather
    // than falling back to another volume.
    const auto chosen = [](MenuBarConfiguration c, std::string id) {
        c.diskVolume = id;
        return c;
    };
    // Disk rates use their own fixed template, whatever the configured rate scale and decimals.
    const std::string diskRateTemplate = "888\u202FMB/s";
    // With no volume chosen, the first listed volume is shown even if a later one is internal, so
    // the stick's 25 % appears in amber. A volume with a total of zero counts as unused and gives
    // a ring of 0. With no data the label falls back to SSD.
    runCases({
        {"icon", ModuleKind::disks, config(true, G::none, T::none), nullptr, {symbol("internaldrive")}},
        {"an unmounted volume: EXT and dashes",
         ModuleKind::disks,
         chosen(config(false, G::ring, T::labeled), "gone"),
         volumes({boot}),
         {BarPart{BarPart::Ring{std::nullopt, P}},
          BarPart{BarPart::Labeled{{BarLabeled{"EXT", P, dash}}, percentTemplate}}}},
        {"no data, boot volume: SSD",
         ModuleKind::disks,
         config(false, G::labeledBar, T::amount),
         nullptr,
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"SSD", P, std::nullopt, P}}}},
          text(dash, "888\u202FGB")}},
        {"the first volume stands for the boot volume without a mark",
         ModuleKind::disks,
         config(false, G::meter, T::labeled, true),
         volumes({stick, boot}),
         {BarPart{BarPart::Level{12, pal(PC::amber)}},
          BarPart{BarPart::Labeled{{BarLabeled{"EXT", pal(PC::amber), pct(0.25)}}, percentTemplate}}}},
        {"a chosen internal volume",
         ModuleKind::disks,
         chosen(config(false, G::ring, T::percent), "root"),
         volumes({stick, boot}),
         {BarPart{BarPart::Ring{49, P}}, text(pct(0.49), percentTemplate)}},
        {"labelled bar of the used share",
         ModuleKind::disks,
         config(false, G::labeledBar, T::none),
         volumes({boot}),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"SSD", P, 21, P}}}}}},
        {"an internal disk that spins is a hard disk",
         ModuleKind::disks,
         config(false, G::labeledBar, T::none),
         volumes({spinning}),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"HDD", P, 21, P}}}}}},
        {"an external one stays EXT whatever it holds",
         ModuleKind::disks,
         config(false, G::labeledBar, T::none),
         volumes({spinningStick}),
         {BarPart{BarPart::LabeledBars{{BarLabeledLevel{"EXT", P, 11, P}}}}}},
        {"an empty volume counts as unused",
         ModuleKind::disks,
         config(false, G::ring, T::none),
         volumes({volume("empty", 0, 0, true)}),
         {BarPart{BarPart::Ring{0, P}}}},
        {"free space in whole GB",
         ModuleKind::disks,
         config(false, G::none, T::amount),
         volumes({boot}),
         {text("512\u202FGB", "888\u202FGB")},
         BarPrecision::stable},
        {"mirror",
         ModuleKind::disks,
         config(false, G::mirror, T::none, true),
         [](DashboardModel& m) {
             // Reads of 500 000 and writes of 2 000 000 appear as 4 and 17: the larger flow takes
             // 17 and the other its share, 0.25 × 17 = 4.25.
             m.disks.setHasData(true);
             m.disks.modifyHistory([](DisksViewModel::History& h) {
                 h[HistoryRange::live] = FlowHistory{series({500'000}), series({2'000'000})};
             });
         },
         {BarPart{
             BarPart::Mirror{BarSeries{{4}, pal(PC::lagoon), 60}, BarSeries{{17}, pal(PC::amber), 60}}}}},
        {"rates ignore the rate settings",
         ModuleKind::disks,
         with(config(false, G::none, T::rates, true),
              [](auto& c) {
                  // Mega scale and two decimals would change a network rate. The expected disk
                  // texts use the automatic rate, which shows they are ignored.
                  c.rateScale = RateScale::mega;
                  c.rateDecimals = 2;
              }),
         volumes({boot}, 1500, 12'000'000),
         {BarPart{BarPart::Stacked{BarLine{"R", pal(PC::lagoon), rate(1500)},
                                   BarLine{"W", pal(PC::amber), rate(12'000'000)}, diskRateTemplate}}}},
        {"labelled rates, no data",
         ModuleKind::disks,
         config(false, G::none, T::labeledRates),
         nullptr,
         {BarPart{
             BarPart::Labeled{{BarLabeled{"RD", P, dash}, BarLabeled{"WR", P, dash}}, diskRateTemplate}}}},
        {"styles the disks do not offer add nothing",
         ModuleKind::disks,
         config(false, G::cores, T::byState),
         volumes({boot}),
         {}},
    });
    // Confirms that the two scales really format 1500 differently, so the previous case would fail
    // if the settings were applied.
    EXPECT_NE(rate(1500), rate(1500, RateScale::mega));
}

// As with memory, one stable stabilizer spans the builds, so each free-space text depends on the
// one shown before.
TEST(ModulePictures, DiskFreeSpaceMovesByWholeGigabytes) {
    DashboardModel model;
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    const auto c = config(false, G::none, T::amount);
    // Each call replaces the volume list with a single internal root volume of 1000 GB with the
    // given space free.
    const auto freeText = [&](double availableGB) {
        volumes({volume("root", 1000e9, availableGB * 1e9, true)})(model);
        const auto parts = build(ModuleKind::disks, model, c, stabilizer);
        return std::get<BarPart::Text>(parts.at(0).value).value;
    };
    // 512.4 rounds to 512, the first value shown.
    EXPECT_EQ(freeText(512.4), "512\u202FGB");
    // 512.9 would round to 513 but is less than a whole GB from 512, so 512 stays.
    EXPECT_EQ(freeText(512.9), "512\u202FGB");
    // 511.2 is 0.8 below 512, less than a whole step, so 512 stays.
    EXPECT_EQ(freeText(511.2), "512\u202FGB");
    // 513.0 is a full GB above the shown 512, so the text moves to 513.
    EXPECT_EQ(freeText(513.0), "513\u202FGB");
}

}  // namespace module_pictures_tests
}  // namespace varnel
