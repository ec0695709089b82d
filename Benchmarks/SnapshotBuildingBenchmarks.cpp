/*
 * Times building the menu bar snapshots' parts with no drawing, and counts allocations and number
 * formatters built per round. allSnapshots goes through MenuBarSnapshot::make for seven modules,
 * from a DashboardModel that fill rewrites between rounds with one of four rotating history sets
 * and wandering figures. sharedOperations calls BarPartBuilder directly for five modules, all
 * sharing one BarBuildScratch. Both keep one stabilizer per module across every round, run warm-up
 * rounds first, and take the counter baselines only after warm-up.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Foundation/LocaleSource.h"
#include "Support/AllocationCounter.h"
#include "UI/MenuBar/BarPartBuilder.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/Values/SampleHistory.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace snapshot_building_benchmarks {

// A history of `n` samples that wander around `level`, with the phase shifted by `shift` so that
// successive rounds see different groups.
std::shared_ptr<const SampleHistory> wandering(std::size_t n, double level, std::size_t shift) {
    // With n of zero the history has no samples.
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = level * (1 + 0.3 * std::sin(static_cast<double>(i + shift) * 0.7));
    // The history holds n samples spaced two seconds apart, with a default-constructed Date.
    return std::make_shared<SampleHistory>(n, values, std::chrono::seconds(2), Date{});
}

// Live (60), hour (60) and day (96) histories, as the view models hold them.
struct Histories {
    // The same shift goes to all seven histories, so the four Histories built below differ only in
    // phase.
    explicit Histories(std::size_t shift)
        : user(wandering(60, 0.2, shift)),
          system(wandering(60, 0.08, shift)),
          memory(wandering(60, 0.62, shift)),
          inbound(wandering(60, 180'000, shift)),
          outbound(wandering(60, 40'000, shift)),
          read(wandering(96, 2'500'000, shift)),
          write(wandering(96, 900'000, shift)) {}
    // Held as shared pointers to const, so the view models and the builders refer to the same
    // histories without each holding its own copy.
    std::shared_ptr<const SampleHistory> user, system, memory, inbound, outbound, read, write;
};

// Only the CPU, network and sensors figures are written; the other modules' snapshots read
// whatever the model already holds.
void fill(DashboardModel& model, const Histories& h, double wander) {
    model.cpu.setHasData(true);
    model.cpu.setUser(0.2 + wander / 100);
    model.cpu.setSystem(0.08);
    // Only the live range is replaced; any other ranges in the CPU history keep their contents.
    model.cpu.modifyHistory([&](CPUViewModel::History& history) {
        history[HistoryRange::live] = CPUHistory{h.user, h.system};
    });
    model.network.setHasData(true);
    model.network.setInRate(180'000 + wander * 1000);
    model.network.setOutRate(40'000 - wander * 500);
    SensorsBarValues values;
    values.temperatures[SensorTemperatureKind::cpu] = 52.4 + wander;
    values.temperatures[SensorTemperatureKind::gpu] = 61.6 - wander;
    values.systemPower = 12.3 + wander;
    model.setSensorsBarValues(values);
    // The fan fraction goes through its own setter rather than through the SensorsBarValues set
    // just above.
    model.setSensorsFanFraction(0.456 + wander / 100);
}

// One redraw round: the snapshot of each of the seven modules with its own stabilizer under
// Steady, default configurations, the sensors grid. No drawing. Reports µs per round, allocations
// per round and number formatters built per round (expected 0).
void allSnapshots(benchmark::State& state) {
    // Fixed so that the number formatting, and therefore the allocations it makes, are the same
    // from run to run.
    LocaleSource::current().setLocale("en_US.UTF-8");
    DashboardModel model;
    model.preferences.modifySensors([](SensorsPreferences& p) {
        p.layout = SensorsBarLayout::grid;
        p.bar.unit = TemperatureUnit::celsius;
    });
    constexpr std::array<ModuleKind, 7> kinds{ModuleKind::cpu,    ModuleKind::memory,  ModuleKind::network,
                                              ModuleKind::disks,  ModuleKind::battery, ModuleKind::sensors,
                                              ModuleKind::weather};
    std::vector<MenuBarConfiguration> configs;
    // Indices match kinds and configs; each stabilizer lives for the whole benchmark, so every
    // round under Steady is judged against what that module showed before.
    std::vector<MenuBarStabilizer> stabilizers;
    for (ModuleKind kind : kinds) {
        configs.push_back(ModuleSettings::defaults(kind).menuBar);
        stabilizers.emplace_back(BarPrecision::stable);
    }
    // Rounds cycle through these by i % 4, together with the wander at the same index.
    const std::array<Histories, 4> histories{Histories(0), Histories(1), Histories(2), Histories(3)};
    constexpr std::array<double, 4> wander{0, 0.4, 1.3, 0.7};
    // Each round builds all seven snapshots and then refills the model, so the next round sees
    // changed figures.
    const auto round = [&](std::size_t i) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            MenuBarSnapshot snapshot = MenuBarSnapshot::make(kinds[k], model, configs[k], 2, stabilizers[k]);
            benchmark::DoNotOptimize(snapshot);
        }
        fill(model, histories[i % 4], wander[i % 4]);
    };
    // Eight warm-up rounds pass through the four history and wander pairs twice before anything is
    // counted.
    for (std::size_t i = 0; i < 8; ++i)
        round(i);
    std::size_t i = 0;
    const std::uint64_t allocations = bench::allocationCount();
    const std::uint64_t formatters = VNFormat::formattersBuilt();
    for (auto _ : state) {
        // Pausing keeps fill out of the time column only; the allocation and formatter counters
        // span the whole loop, fill included.
        state.PauseTiming();
        fill(model, histories[i % 4], wander[i % 4]);
        state.ResumeTiming();
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            MenuBarSnapshot snapshot = MenuBarSnapshot::make(kinds[k], model, configs[k], 2, stabilizers[k]);
            benchmark::DoNotOptimize(snapshot);
        }
        ++i;
    }
    // kAvgIterations divides the totals by the iteration count, giving figures per round.
    state.counters["allocs/round"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - allocations), benchmark::Counter::kAvgIterations);
    state.counters["formatters/round"] = benchmark::Counter(
        static_cast<double>(VNFormat::formattersBuilt() - formatters), benchmark::Counter::kAvgIterations);
}
BENCHMARK(allSnapshots)->Unit(benchmark::kMicrosecond);

// The shared part operations a round of the five sampled modules' pictures makes, with their
// histories of 60, 60 and 96 samples: CPU columns of two series with a percentage and labelled
// CPU and GPU bars, a memory line and percentage, the network mirror and two rate texts, the disk
// mirror over day histories with two rate texts, a battery ring and percentage. Under Steady, each
// module with its own stabilizer, the figures changing every round.
void sharedOperations(benchmark::State& state) {
    LocaleSource::current().setLocale("en_US.UTF-8");
    const std::array<Histories, 4> histories{Histories(0), Histories(1), Histories(2), Histories(3)};
    // One stabilizer per module block below, in the same order: CPU, memory, network, disks,
    // battery.
    std::array<MenuBarStabilizer, 5> stabilizers{
        MenuBarStabilizer(BarPrecision::stable), MenuBarStabilizer(BarPrecision::stable),
        MenuBarStabilizer(BarPrecision::stable), MenuBarStabilizer(BarPrecision::stable),
        MenuBarStabilizer(BarPrecision::stable)};
    // Shared by every builder and reused across rounds, so in steady state its buffers are already
    // sized.
    BarBuildScratch scratch;
    const auto round = [&](std::size_t i) {
        const Histories& h = histories[i % 4];
        // w cycles through 0 to 6 while the histories cycle every 4, so a given pairing of the two
        // comes back only every 28 rounds.
        const double w = static_cast<double>(i % 7);
        {
            BarPartBuilder b(2, true, stabilizers[0], scratch);
            const BarChartInput cpu[]{{*h.user, BarTone::palette(PaletteColor::iris)},
                                      {*h.system, BarTone::palette(PaletteColor::coral)}};
            b.addChart(MenuBarGraph::bars, cpu, 1, GroupReduction::mean);
            const BarLabeledItem bars[]{{"CPU", 0.28 + w / 100, PaletteColor::iris, std::nullopt},
                                        {"GPU", 0.05 + w / 50, PaletteColor::amber, std::nullopt}};
            b.addLabeledBars(bars);
            // At w = 3 the shown fraction is 0.28 + 0.03 = 0.31.
            b.parts.push_back(BarPart{BarPart::Text{b.percentText(0.28 + w / 100, StabilizerKey::cpu),
                                                    std::string(VNFormat::percentTemplate)}});
            benchmark::DoNotOptimize(b.parts);
        }
        {
            BarPartBuilder b(2, false, stabilizers[1], scratch);
            const BarChartInput memory[]{{*h.memory, BarTone::primary()}};
            b.addChart(MenuBarGraph::line, memory, 1, GroupReduction::mean);
            b.parts.push_back(BarPart{BarPart::Text{b.percentText(0.62 + w / 200, StabilizerKey::memory),
                                                    std::string(VNFormat::percentTemplate)}});
            benchmark::DoNotOptimize(b.parts);
        }
        {
            BarPartBuilder b(2, true, stabilizers[2], scratch);
            b.addMirror(FlowHistory{h.inbound, h.outbound}, 50'000);
            // At w = 5 the down rate is 180,000 · 1.5 = 270,000 bytes per second.
            const std::string down = b.rateText(180'000 * (1 + w / 10), StabilizerKey::down,
                                                NetworkUnit::bytes, RateScale::automatic, std::nullopt);
            const std::string up = b.rateText(40'000 * (1 + w / 5), StabilizerKey::up, NetworkUnit::bytes,
                                              RateScale::automatic, std::nullopt);
            // The up text is placed first and the down text second.
            b.parts.push_back(BarPart{
                BarPart::Stacked{{"", BarTone::primary(), up}, {"", BarTone::primary(), down}, "888 KB/s"}});
            benchmark::DoNotOptimize(b.parts);
        }
        {
            BarPartBuilder b(2, false, stabilizers[3], scratch);
            b.addMirror(FlowHistory{h.read, h.write}, 1'000'000);
            // At w = 6 the read rate is 2,500,000 · 3 = 7,500,000 bytes per second, which moves
            // the rate text across scales.
            const std::string read = b.rateText(2'500'000 * (1 + w / 3), StabilizerKey::read,
                                                NetworkUnit::bytes, RateScale::automatic, std::nullopt);
            const std::string write = b.rateText(900'000 * (1 + w / 4), StabilizerKey::write,
                                                 NetworkUnit::bytes, RateScale::automatic, std::nullopt);
            b.parts.push_back(BarPart{BarPart::Stacked{
                {"R", BarTone::primary(), read}, {"W", BarTone::primary(), write}, "888 KB/s"}});
            benchmark::DoNotOptimize(b.parts);
        }
        {
            BarPartBuilder b(2, false, stabilizers[4], scratch);
            // At w = 6 the ring and the percentage both show 0.75.
            b.addRing(0.81 - w / 100, BarTone::primary());
            b.parts.push_back(BarPart{BarPart::Text{b.percentText(0.81 - w / 100, StabilizerKey::battery),
                                                    std::string(VNFormat::percentTemplate)}});
            benchmark::DoNotOptimize(b.parts);
        }
    };
    // Sixteen warm-up rounds cover every w value at least twice.
    for (std::size_t i = 0; i < 16; ++i)
        round(i);
    std::size_t i = 0;
    const std::uint64_t allocations = bench::allocationCount();
    const std::uint64_t formatters = VNFormat::formattersBuilt();
    // i keeps rising, so each measured round uses a different history set and wander from the one
    // before.
    for (auto _ : state)
        round(i++);
    state.counters["allocs/round"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - allocations), benchmark::Counter::kAvgIterations);
    state.counters["formatters/round"] = benchmark::Counter(
        static_cast<double>(VNFormat::formattersBuilt() - formatters), benchmark::Counter::kAvgIterations);
}
BENCHMARK(sharedOperations)->Unit(benchmark::kMicrosecond);

}  // namespace snapshot_building_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
