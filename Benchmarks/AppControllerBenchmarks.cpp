// The application controller's cost per sampling batch (the Time column, per handle): the batch
// copied into the view models, the sensors pass, the disk history's collection and the redraw of
// five status items, with the demand of those items set; once with the bar alone and once with the
// CPU dropdown open (detail and process demand, the dropdown following its figures in the event
// loop's turn after the batch, which the time includes); and with the settings window open on the
// CPU page, whose previews draw from a copy made when it opened, so the batch costs what it costs
// with the window closed. Offscreen. With weather on and nothing due (the measurement sample's fixed
// store, its status item in the bar as a sixth item), a batch also asks the weather controller for its
// next deadline, as the sampling loop does; BM_WeatherDeadlineNothingDue counts that question alone,
// whose goal is no allocation ("allocs/call" 0). What the batch allocates beyond the five items is the
// weather item's picture, built each round like every item's. Last, the redraw counter: how many times a
// minute the five items' pictures are drawn with "Steady" and with "Exact" values, over ten simulated minutes
// of batches every 2 s (the figures the Performance page's note quotes). The batch also runs with an
// update controller that offers updates, and with fan control switched on over a fake helper, idle
// (every fan automatic) and active (a fan at a fixed speed, its lease renewed every 8 s).
#include <benchmark/benchmark.h>
#include "App/AppController.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "App/Fans/ApplicationFanControl.h"
#include "App/Sampling/MachineSampling.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/Updates/ApplicationUpdates.h"
#include "App/Weather/WeatherController.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/SettingsWindowController.h"
#include "Fans/FanControlController.h"
#include "Fans/Tests/Support/FanControlFakes.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Support/AllocationCounter.h"
#include "Support/MadeUpBatch.h"
#include "Support/OffscreenBenchmarkMain.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Settings/PreferencesPane.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {
namespace app_controller_benchmarks {

using namespace std::chrono_literals;

// A plain machine: 8 cores, two interfaces and two volumes with short names.
sampling::SampleBatch batchAt(int second, double load) { return bench::madeUpBatch(second, load); }

struct Controller {
    ManualExecutor main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    std::unique_ptr<AppController> app;
    std::vector<sampling::SampleBatch> batches;

    explicit Controller(bool openDropdown, bool openSettings = false, bool weather = false,
                        std::function<std::unique_ptr<ApplicationUpdates>(Controller&)> makeUpdates = {},
                        std::function<std::unique_ptr<ApplicationFanControl>(
                            Controller&, const ApplicationFanControl::Parts&)>
                            makeFans = {}) {
        LaunchOptions options;
        options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network,
                                                  ModuleKind::disks, ModuleKind::sensors};
        if (weather) options.modules->push_back(ModuleKind::weather);
        AppController::Parts parts;
        if (makeFans)
            parts.fanControl = [this, makeFans](const ApplicationFanControl::Parts& reached) {
                return makeFans(*this, reached);
            };
        std::function<std::unique_ptr<ApplicationUpdates>()> updates;
        if (makeUpdates) updates = [this, makeUpdates] { return makeUpdates(*this); };
        app = std::make_unique<AppController>(options, main,
                                              makeLinuxDesktop({workspace, distributed, process}), &defaults,
                                              AppBundle{}, std::move(updates), std::move(parts));
        app->applyConditions({.isSessionActive = true});
        app->relayoutMenuBar();
        app->updateDemand();
        if (openDropdown) {
            app->start();
            // Offscreen, the application turns inactive once its first windows have shown, which
            // closes a dropdown: open it again once that has happened, after the 0.3 s in which a
            // click does not reopen what just closed.
            for (int attempt = 0; attempt < 2 && !app->popovers().openKind(); ++attempt) {
                if (attempt > 0) main.advance(400ms);  // the guard reads the main executor's clock
                for (const MenuBarController::Entry& entry : app->menuBar().entries())
                    if (entry.modules == std::vector<ModuleKind>{ModuleKind::cpu})
                        app->togglePopover(ModuleKind::cpu, entry.item, std::nullopt);
                OffscreenApplication::processEvents();
            }
        }
        if (openSettings) {
            app->openSettings(PreferencesPane::module(ModuleKind::cpu));
            OffscreenApplication::processEvents();
        }
        for (int i = 0; i < 64; ++i)
            batches.push_back(batchAt(2 * i, 0.1 + 0.8 * (i % 7) / 7.0));
        for (const sampling::SampleBatch& batch : batches)
            app->store().ingest(batch);  // histories filled, as in a steady run
    }
    ~Controller() { app->shutdown(); }
};

void handleBatches(benchmark::State& state, bool openDropdown, bool openSettings = false,
                   bool weather = false, Controller* given = nullptr,
                   const std::function<void()>& afterBatch = {}) {
    std::optional<Controller> made;
    if (given == nullptr) made.emplace(openDropdown, openSettings, weather);
    Controller& c = given != nullptr ? *given : *made;
    // Weather on as the start makes it (the sample's fixed store in a measurement run).
    if (weather && !openDropdown) c.app->weather().apply(WeatherMeasurementSample::settings());
    if (weather && (!c.app->weather().store() || c.app->weather().nextDeadline())) {
        state.SkipWithError("weather is not on with nothing due");
        return;
    }
    if (openSettings && c.app->settingsWindow().window() == nullptr) {
        state.SkipWithError("the settings window did not open");
        return;
    }
    if (openDropdown && !c.app->popovers().openKind()) {
        state.SkipWithError("the CPU dropdown did not open");
        return;
    }
    std::size_t n = 0;
    const long drawsBefore = c.app->menuBar().group().drawCount();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        // Two seconds between batches, as at the bar interval: the items' redraw gate lets each
        // batch draw, and the timers that fall due run as they would.
        c.main.advance(2s);
        c.app->handle(c.batches[n++ % c.batches.size()]);
        if (weather) benchmark::DoNotOptimize(c.app->weather().nextDeadline());
        if (afterBatch) afterBatch();
        // The open dropdown follows its figures in the event loop's next turn.
        OffscreenApplication::processEvents();
    }
    state.counters["allocs/batch"] = static_cast<double>(bench::allocationCount() - before) /
                                     static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["item_draws/batch"] =
        static_cast<double>(c.app->menuBar().group().drawCount() - drawsBefore) /
        static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    if (openDropdown && !c.app->popovers().openKind())
        state.SkipWithError("the CPU dropdown closed during the run");
    state.counters["modules"] = static_cast<double>(c.app->menuBar().shownModules().size());
}

void BM_HandleBatchFiveItems(benchmark::State& state) { handleBatches(state, false); }
BENCHMARK(BM_HandleBatchFiveItems)->Unit(benchmark::kMicrosecond);

void BM_HandleBatchCPUDropdownOpen(benchmark::State& state) { handleBatches(state, true); }
BENCHMARK(BM_HandleBatchCPUDropdownOpen)->Unit(benchmark::kMicrosecond);

void BM_HandleBatchSettingsOpen(benchmark::State& state) { handleBatches(state, false, true); }
BENCHMARK(BM_HandleBatchSettingsOpen)->Unit(benchmark::kMicrosecond);

void BM_HandleBatchWeatherOnNothingDue(benchmark::State& state) { handleBatches(state, false, false, true); }
BENCHMARK(BM_HandleBatchWeatherOnNothingDue)->Unit(benchmark::kMicrosecond);

// Updates that a build with a feed has, as far as a batch reaches them: they offer updates and
// wish for a check in a day; nothing is downloaded or shown.
class OfferedUpdates final : public ApplicationUpdates {
public:
    OfferedUpdates(Executor& main, UpdatesViewModel& model, PreferencesViewModel& preferences)
        : ApplicationUpdates(Environment{.bundle = {},
                                         .bundleFolder = {},
                                         .info = {},
                                         .main = main,
                                         .defaults = nullptr,
                                         .model = model,
                                         .preferences = preferences,
                                         .isMeasurement = false,
                                         .runsAsRoot = false,
                                         .home = {},
                                         .arguments = {},
                                         .caFile = std::nullopt,
                                         .diagnostics = Diagnostics::discarding(),
                                         .probes = nullptr}),
          main_(main) {}
    bool offersUpdates() const override { return true; }
    std::optional<ExternalDeadline> externalDeadline() const override {
        return ExternalDeadline{main_.now() + std::chrono::hours(24), std::chrono::hours(1)};
    }

private:
    Executor& main_;
};

// A batch with an update controller that offers updates and keeps a deadline, which the sampling
// loop asks for after each batch; BM_HandleBatchFiveItems is the same batch with the controller of
// a build without a feed, which offers nothing.
void BM_HandleBatchWithUpdates(benchmark::State& state) {
    UpdatesViewModel model;
    PreferencesViewModel preferences;
    Controller c(false, false, false, [&](Controller& made) {
        return std::make_unique<OfferedUpdates>(made.main, model, preferences);
    });
    if (!c.app->wantsUpdates()) {
        state.SkipWithError("the updates offer nothing");
        return;
    }
    handleBatches(state, false, false, false, &c,
                  [&] { benchmark::DoNotOptimize(c.app->updates().externalDeadline()); });
}
BENCHMARK(BM_HandleBatchWithUpdates)->Unit(benchmark::kMicrosecond);

// Fan control switched on and approved, over a fake helper that answers every request: idle (every
// fan automatic, no session) or active (fan 0 at a fixed speed: a session whose lease is renewed
// every 8 s, each batch's tick checking whether it is due).
void handleWithFanControl(benchmark::State& state, bool active) {
    auto registration = std::make_shared<testing::FakeRegistration>();
    registration->currentStatus = FanHelperRegistrationStatus::enabled;
    auto connector = std::make_shared<testing::FakeConnector>();
    std::shared_ptr<FanControlController> controller;
    Controller c(false, false, false, {}, [&](Controller& made, const ApplicationFanControl::Parts& parts) {
        const FanControlKeys keys = testing::fanControlTestKeys();
        (void)made.defaults.setBool(keys.enabled, true);
        (void)made.defaults.setObject(keys.registeredVersion, DefaultsValue("2.1"));
        controller = std::make_shared<FanControlController>(FanControlDependencies{
            .registration = registration,
            .connector = connector,
            .defaults = &made.defaults,
            .keys = keys,
            .appVersion = "2.1",
            .chipIsVerified = true,
            .signedWithDeveloperID = [] { return true; },
            .now = [&main = made.main] { return main.now(); },
            .pause = [](Duration) -> Task<void> { co_return; },
            .main = &made.main,
        });
        return std::make_unique<ApplicationFanControl>(parts, controller);
    });
    controller->update(std::vector{testing::fanReading(0), testing::fanReading(1)});
    if (active) controller->setChoice(FanChoice::fixed(3000), 0);
    const auto answer = [&] {
        for (const std::shared_ptr<testing::FakeSession>& session : connector->sessions)
            session->answerAllOK();
    };
    answer();
    if (controller->hasSession() != active) {
        state.SkipWithError("fan control is not in the state asked for");
        return;
    }
    handleBatches(state, false, false, false, &c, answer);
    if (controller->hasSession() != active) state.SkipWithError("the session changed during the run");
}

void BM_HandleBatchFanControlIdle(benchmark::State& state) { handleWithFanControl(state, false); }
BENCHMARK(BM_HandleBatchFanControlIdle)->Unit(benchmark::kMicrosecond);

void BM_HandleBatchFanControlActive(benchmark::State& state) { handleWithFanControl(state, true); }
BENCHMARK(BM_HandleBatchFanControlActive)->Unit(benchmark::kMicrosecond);

void BM_WeatherDeadlineNothingDue(benchmark::State& state) {
    Controller c(false, false, true);
    c.app->weather().apply(WeatherMeasurementSample::settings());
    if (!c.app->weather().store()) {
        state.SkipWithError("weather is not on");
        return;
    }
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.app->weather().nextDeadline());
    state.counters["allocs/call"] = static_cast<double>(bench::allocationCount() - before) /
                                    static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_WeatherDeadlineNothingDue)->Unit(benchmark::kNanosecond);

// One iteration: a batch 2 s after the last, the timers that fall due and the event loop's turn.
void BM_BarRedrawsPerMinute(benchmark::State& state) {
    const BarPrecision precision = state.range(0) == 0 ? BarPrecision::stable : BarPrecision::exact;
    state.SetLabel(title(precision));
    Controller c(false);
    c.app->model().preferences.setBarPrecision(precision);
    OffscreenApplication::processEvents();
    std::size_t n = 0;
    const long drawsBefore = c.app->menuBar().group().drawCount();
    const long roundsBefore = c.app->menuBar().group().roundCount();
    for (auto _ : state) {
        c.main.advance(2s);
        c.app->handle(c.batches[n++ % c.batches.size()]);
        OffscreenApplication::processEvents();
    }
    const double minutes = static_cast<double>(state.iterations()) * 2 / 60;
    state.counters["draws/min"] =
        static_cast<double>(c.app->menuBar().group().drawCount() - drawsBefore) / minutes;
    state.counters["rounds/min"] =
        static_cast<double>(c.app->menuBar().group().roundCount() - roundsBefore) / minutes;
    state.counters["items"] = static_cast<double>(c.app->menuBar().shownModules().size());
}
BENCHMARK(BM_BarRedrawsPerMinute)->DenseRange(0, 1)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace app_controller_benchmarks
}  // namespace varnel

// The controller makes windows: an offscreen application that can hold widgets, first.
VARNEL_OFFSCREEN_BENCHMARK_MAIN();
