// The weather dropdown's widgets offscreen at two pixels per point with the fixed sample forecast and
// two saved places: their build and layout (goal: at most 40 ms), and their rebuild after the state
// changes, a request under way and then over, as a new state brings it (goal: at most 20 ms). The
// first build of the process, with every cache cold, is printed on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include "UI/Qt/OffscreenWidgets.h"
#include "UI/Qt/Weather/WeatherPopover.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {
namespace weather_popover_benchmarks {

OffscreenWidgets& application() {
    static OffscreenWidgets shared;
    return shared;
}

WeatherPopoverInputs sampleInputs() {
    const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    WeatherPopoverInputs inputs{.location = WeatherMeasurementSample::location(),
                                .locations = {},
                                .state = {},
                                .settings = WeatherMeasurementSample::settings(),
                                .now = {},
                                .highlightedDay = {},
                                .actions = {},
                                .environment = {},
                                .maxHeight = {},
                                .refreshNote = {},
                                .updateCards = {}};
    inputs.settings.locations.push_back(WeatherLocation(UUID::random(), "Bergen", "Bergen, Norway",
                                                        std::nullopt, 60.39, 5.32, std::nullopt,
                                                        "Europe/Oslo", WeatherLocation::Origin::coordinates));
    inputs.locations = inputs.settings.locations;
    inputs.state = WeatherState{WeatherMeasurementSample::report(now), false, std::nullopt};
    inputs.now = now;
    inputs.actions.select = [](const std::string&) {};
    inputs.actions.openSettings = [] {};
    inputs.actions.showDay = [](const std::string&, Date, const std::string&) {};
    inputs.refreshNote = std::make_shared<std::optional<std::string>>();
    return inputs;
}

// Builds the dropdown and lays it out at the dropdown's width; the milliseconds it took.
double buildAndLayOut(const WeatherPopoverInputs& inputs, std::unique_ptr<WeatherPopover>& popover) {
    const auto start = std::chrono::steady_clock::now();
    popover = std::make_unique<WeatherPopover>(inputs);
    layOutAtWidth(*popover, 340);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* name, double milliseconds, double goal) {
    std::printf("%s: %.2f ms (goal <= %.0f ms): %s\n", name, milliseconds, goal,
                milliseconds <= goal ? "met" : "MISSED");
}

void WeatherDropdownFirstBuild(benchmark::State& state) {
    application();
    const WeatherPopoverInputs inputs = sampleInputs();
    std::unique_ptr<WeatherPopover> popover;
    static const double cold = buildAndLayOut(inputs, popover);
    double total = 0;
    for (auto _ : state) {
        total += buildAndLayOut(inputs, popover);
        // The drawing the user sees, outside the measured build.
        state.PauseTiming();
        auto bitmap = Bitmap::make(680, 4000, 2);
        renderWidget(*popover, *bitmap);
        popover.reset();
        state.ResumeTiming();
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["build_and_layout_ms"] = mean;
    report("weather dropdown, first build and layout (cold)", cold, 40);
    report("weather dropdown, build and layout", mean, 40);
}
BENCHMARK(WeatherDropdownFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(40);

void WeatherDropdownRebuildAfterStateChange(benchmark::State& state) {
    application();
    WeatherPopoverInputs inputs = sampleInputs();
    std::unique_ptr<WeatherPopover> popover;
    (void)buildAndLayOut(inputs, popover);
    auto bitmap = Bitmap::make(680, 4000, 2);
    renderWidget(*popover, *bitmap);
    double total = 0;
    for (auto _ : state) {
        inputs.state->isLoading = !inputs.state->isLoading;
        total += buildAndLayOut(inputs, popover);
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["rebuild_ms"] = mean;
    report("weather dropdown, rebuild after a state change", mean, 20);
}
BENCHMARK(WeatherDropdownRebuildAfterStateChange)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace weather_popover_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
