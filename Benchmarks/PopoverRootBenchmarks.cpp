// The dropdown root: building and laying out each module's root, and one steady refresh (a changed
// figure, the root laid out and drawn again), offscreen at two pixels per point.
#include <benchmark/benchmark.h>

#include "UI/Qt/Dropdown/PopoverRoot.h"
#include "UI/Qt/OffscreenWidgets.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace popover_root_benchmarks {

OffscreenWidgets& application() {
    static OffscreenWidgets shared;
    return shared;
}

const std::vector<ModuleKind> combined{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network};
// No module registers a view here: the roots are measured around empty module views.
const ModuleViewBuilders builders;

void BuildAndLayOutRoot(benchmark::State& state) {
    application();
    const auto kind = static_cast<ModuleKind>(state.range(0));
    DashboardModel model;
    for (auto _ : state) {
        PopoverRoot root(kind, model, VNActions{}, 700, combined, true, {}, builders);
        layOutAtWidth(root, 340);
        benchmark::DoNotOptimize(root.fittingHeight(340));
    }
    state.SetLabel(std::string(toString(kind)));
}
BENCHMARK(BuildAndLayOutRoot)
    ->DenseRange(0, static_cast<int>(moduleKindCount) - 1)
    ->Unit(benchmark::kMillisecond);

void SteadyRefresh(benchmark::State& state) {
    application();
    DashboardModel model;
    PopoverRoot root(ModuleKind::memory, model, VNActions{}, 700, combined, true, {}, builders);
    layOutAtWidth(root, 340);
    auto bitmap = Bitmap::make(680, 1400, 2);
    double used = 1e9;
    for (auto _ : state) {
        used += 4096;
        model.memory.setAppBytes(used);
        OffscreenWidgets::processEvents();
        layOutAtWidth(root, 340);
        renderWidget(root, *bitmap);
    }
}
BENCHMARK(SteadyRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace popover_root_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
