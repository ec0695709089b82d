// The settings window's cost, offscreen, in the application as it runs (an application controller
// that has handled a minute of batches): the milliseconds from asking for the window on a page to
// the first paint of that page, per page (the Performance page's calls on coming on screen
// included; the Sensors page with its sub-bar editor and the fan control section that ends it); the
// milliseconds of a page switch in an open window to the first paint of the new page; the
// Performance page left open while batches arrive, with the own CPU use reads it made counted; and,
// in AppControllerBenchmarks, a batch with the window open and closed.
#include <benchmark/benchmark.h>
#include "App/AppController.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"

#include <memory>
#include <vector>

#include "App/Windows/SettingsWindowController.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Support/MadeUpBatch.h"
#include "Support/OffscreenBenchmarkMain.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/OffscreenWidgets.h"
#include "UI/Qt/Settings/PreferencesView.h"

namespace varnel {
namespace settings_window_benchmarks {

using namespace std::chrono_literals;

struct Application {
    ManualExecutor main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    std::unique_ptr<AppController> app;

    Application() {
        LaunchOptions options;
        options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network,
                                                  ModuleKind::disks, ModuleKind::battery};
        app = std::make_unique<AppController>(options, main,
                                              makeLinuxDesktop({workspace, distributed, process}), &defaults);
        app->applyConditions({.isSessionActive = true});
        app->relayoutMenuBar();
        for (int i = 0; i < 30; ++i) {
            const sampling::SampleBatch batch = bench::madeUpBatch(2 * i, 0.1 + 0.8 * (i % 7) / 7.0);
            app->store().ingest(batch);
            main.advance(2s);
            app->handle(batch);
        }
    }
    ~Application() { app->shutdown(); }
};

// Runs the event loop until `page`, or a widget inside it, has painted.
bool untilPainted(QWidget* page) { return page != nullptr && processEventsUntilPainted(*page); }

const std::vector<std::pair<PreferencesPane, const char*>>& pages() {
    static const std::vector<std::pair<PreferencesPane, const char*>> all{
        {PreferencesPane::module(ModuleKind::cpu), "cpu"},
        {PreferencesPane::module(ModuleKind::memory), "memory"},
        {PreferencesPane::module(ModuleKind::network), "network"},
        {PreferencesPane::module(ModuleKind::disks), "disks"},
        {PreferencesPane::module(ModuleKind::battery), "battery"},
        {PreferencesPane::module(ModuleKind::weather), "weather"},
        {PreferencesPane::general(), "general"},
        {PreferencesPane::performance(), "performance"},
        {PreferencesPane::module(ModuleKind::sensors), "sensors"},
    };
    return all;
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    const auto& [pane, name] = pages()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    Application a;
    for (auto _ : state) {
        a.app->openSettings(pane);
        SettingsWindow* window = a.app->settingsWindow().window();
        if (window == nullptr || !untilPainted(window->view().page())) {
            state.SkipWithError("the window did not paint");
            return;
        }
        state.PauseTiming();
        window->close();
        OffscreenApplication::processEvents();  // the closed window's deferred deletion
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaint)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// One iteration: a batch handled with the Performance page open, and the event loop run. The page
// reads the own CPU use once, when it comes on screen, however many batches follow.
void BM_PerformancePageWhileBatchesArrive(benchmark::State& state) {
    Application a;
    int reads = 0;
    VNActions actions;
    actions.readOwnCPUUse = [&reads] {
        reads += 1;
        return std::optional(OwnCPUUseState::average(0.7, 1200));
    };
    a.app->settingsWindow().open(a.app->model(), PreferencesPane::performance(), actions);
    SettingsWindow* window = a.app->settingsWindow().window();
    if (window == nullptr || !untilPainted(window->view().page())) {
        state.SkipWithError("the window did not paint");
        return;
    }
    std::int64_t i = 30;
    for (auto _ : state) {
        const sampling::SampleBatch batch = bench::madeUpBatch(2 * i, 0.1 + 0.8 * (i % 7) / 7.0);
        a.app->store().ingest(batch);
        a.main.advance(2s);
        a.app->handle(batch);
        OffscreenApplication::processEvents();
        i += 1;
    }
    state.counters["ownCPUReads"] = reads;
    if (reads != 1) state.SkipWithError("the page read the own CPU use more than once");
    window->close();
    OffscreenApplication::processEvents();
}
BENCHMARK(BM_PerformancePageWhileBatchesArrive)->Unit(benchmark::kMicrosecond);

void BM_SwitchPage(benchmark::State& state) {
    Application a;
    a.app->openSettings(PreferencesPane::module(ModuleKind::cpu));
    SettingsWindow* window = a.app->settingsWindow().window();
    untilPainted(window->view().page());
    std::size_t next = 1;
    for (auto _ : state) {
        window->view().windowModel().select(pages()[next % 5].first);
        next += 1;
        OffscreenApplication::processEvents();  // the selection reaches the detail one turn later
        if (!untilPainted(window->view().page())) {
            state.SkipWithError("the page did not paint");
            return;
        }
    }
    window->close();
    OffscreenApplication::processEvents();
}
BENCHMARK(BM_SwitchPage)->Unit(benchmark::kMillisecond);

}  // namespace settings_window_benchmarks
}  // namespace varnel

VARNEL_OFFSCREEN_BENCHMARK_MAIN();
