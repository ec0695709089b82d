// The Menu Bar page's drag handling: one drag-move event over the arrangement strip (the resolver
// built from the measured frames, the mark resolved, the view state written only on change), when
// the mark moves and when it stays, with the model writes counted (none when it stays); and the
// chip rows of the off-bar tray for 100 chips.
#include <benchmark/benchmark.h>

#include <vector>

#include "Foundation/Observation.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Settings/BarArrangeModel.h"
#include "UI/Settings/FlowRows.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace menu_bar_arrangement_benchmarks {

using K = ModuleKind;

// Combined: cpu separate, memory, network and disks in the box, battery separate.
struct Strip {
    DashboardModel model;
    ArrangeDragSession session;
    Observed<std::optional<PendingTurnOn>> pending;
    BarArrangeModel strip{model, session, pending};
    int writes = 0;
    Observation observation;

    Strip() {
        model.battery.setIsPresent(true);
        std::vector<ModuleSettings> list;
        for (K kind : allModuleKinds) {
            ModuleSettings settings = ModuleSettings::defaults(kind);
            settings.isEnabled = kind != K::sensors && kind != K::weather;
            settings.isApart = kind == K::cpu || kind == K::battery;
            list.push_back(settings);
        }
        model.preferences.setModules(list);
        model.preferences.setBarMode(BarMode::combined);
        strip.setFrames({{K::cpu, {8, 1, 40, 22}},
                         {K::memory, {92, 1, 40, 22}},
                         {K::network, {140, 1, 44, 22}},
                         {K::disks, {192, 1, 40, 22}},
                         {K::battery, {276, 1, 40, 22}}});
        strip.setBox(Rect{88, 2, 148, 20});
        session.startModule(K::battery);
        observation = Observation::rearming([this] { (void)strip.drag(); }, [this] { ++writes; });
    }
};

void BM_DragMoveMarkMoving(benchmark::State& state) {
    Strip s;
    double x = 100;
    for (auto _ : state) {
        // Alternates between the box's first and last place: the mark moves every time.
        x = x == 100 ? 230 : 100;
        s.strip.updateMark(x, false);
    }
    state.counters["writes/event"] = benchmark::Counter(s.writes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DragMoveMarkMoving);

void BM_DragMoveMarkStill(benchmark::State& state) {
    Strip s;
    s.strip.updateMark(100, false);
    s.writes = 0;
    double x = 100;
    for (auto _ : state) {
        // Within the same gap: the mark stays, nothing is written.
        x = x == 100 ? 104 : 100;
        s.strip.updateMark(x, false);
    }
    state.counters["writes/event"] = benchmark::Counter(s.writes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DragMoveMarkStill);

void BM_FlowRows100Chips(benchmark::State& state) {
    const FlowRows flow{6};
    std::vector<Size> chips;
    for (int i = 0; i < 100; ++i)
        chips.push_back({60.0 + (i * 37) % 50, 26});
    for (auto _ : state) {
        benchmark::DoNotOptimize(flow.size(chips, 480.0));
        benchmark::DoNotOptimize(flow.placements(chips, Rect{10, 10, 480, 1000}));
    }
}
BENCHMARK(BM_FlowRows100Chips);

}  // namespace menu_bar_arrangement_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
