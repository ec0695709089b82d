// The CPU dropdown: one refresh after a changed batch (figures of the CPU and GPU view models
// change, the dropdown applies them, is laid out and drawn again offscreen at two pixels per point),
// and the texts the font engine measures in a steady refresh (goal 0): every measurement of every
// widget, whichever measurer asked for it.
#include <benchmark/benchmark.h>

#include <vector>
#include "UI/Qt/Dropdown/CPUPopover.h"
#include "UI/Qt/OffscreenWidgets.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel {
namespace cpu_dropdown_benchmarks {

OffscreenWidgets& application() {
    static OffscreenWidgets shared;
    return shared;
}

/// A busy ten-core machine with two levels, frequency and power figures.
void fill(CPUViewModel& model) {
    model.setHasData(true);
    model.setUser(0.23);
    model.setSystem(0.08);
    model.setUptime(3 * 86400 + 4 * 3600);
    model.setLoadAverage(LoadAverage{1.42, 1.18, 0.97});
    model.setLevels({{0, "Performance"}, {1, "Efficiency"}});
    std::vector<CoreLoad> cores;
    for (int i = 0; i < 10; ++i)
        cores.push_back({i, i < 4 ? 0 : 1, 0.05 + 0.07 * i});
    model.setCores(cores);
    CPUPerformance performance;
    performance.frequencies = {{"0", "Performance", 3.49e9, std::nullopt},
                               {"1", "Efficiency", 2.06e9, std::nullopt}};
    performance.power = 4.2;
    performance.powerIsEstimated = true;
    model.setPerformance(performance);
}

void fill(GPUViewModel& gpu) {
    gpu.setHasData(true);
    gpu.setName("Integrated Graphics");
    gpu.setDeviceUtilization(0.18);
    gpu.setRendererUtilization(0.16);
    gpu.setTilerUtilization(0.04);
    gpu.setMemoryInUseBytes(742.0 * 1024 * 1024);
}

void CPUDropdownRefresh(benchmark::State& state) {
    application();
    CPUViewModel model;
    GPUViewModel gpu;
    fill(model);
    fill(gpu);
    CPUPopover popover(model, &gpu, 5, SettingBinding::constant(true), SettingBinding::constant(true), true,
                       {});
    layOutAtWidth(popover, 340);
    auto bitmap = Bitmap::make(680, 2400, 2);
    // The CPU and GPU figures alternate between two states, as a steady machine's do: each refresh
    // changes figures, yet shows only texts drawn before.
    int step = 0;
    const auto refresh = [&] {
        ++step;
        model.setUser(step % 2 == 0 ? 0.23 : 0.27);
        gpu.setDeviceUtilization(step % 2 == 0 ? 0.18 : 0.21);
        OffscreenWidgets::processEvents();
        layOutAtWidth(popover, 340);
        renderWidget(popover, *bitmap);
    };
    // Warm-up: both states drawn twice, so what the first drawings measure is not counted.
    for (int i = 0; i < 4; ++i)
        refresh();

    const std::size_t before = QtTextMeasurer::measuredTexts();
    for (auto _ : state)
        refresh();
    state.counters["measured_per_refresh"] =
        benchmark::Counter(static_cast<double>(QtTextMeasurer::measuredTexts() - before) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(CPUDropdownRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace cpu_dropdown_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
