// The Sensors page's drag handling: one drag-move event over the sub-bar (the chip frames in list
// order, the insertion mark computed, the view state written only on change), when the mark moves
// and when it stays, with the model writes counted (none when it stays).
#include <benchmark/benchmark.h>

#include "Foundation/Observation.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Settings/SensorsSubBarModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_sub_bar_benchmarks {

// All ten sensors in the sub-bar, in two rows of five chips 90 wide, 6 apart; fan percent dragged.
struct SubBar {
    DashboardModel model;
    ArrangeDragSession session;
    SensorsSubBarModel editor{model, session};
    int writes = 0;
    Observation observation;

    SubBar() {
        SensorsPreferences sensors = model.preferences.sensors();
        sensors.bar.items.assign(allSensorsBarItems.begin(), allSensorsBarItems.end());
        model.preferences.setSensors(sensors);
        std::map<SensorsBarItem, Rect> frames;
        for (std::size_t i = 0; i < allSensorsBarItems.size(); ++i)
            frames[allSensorsBarItems[i]] =
                Rect{8 + static_cast<double>(i % 5) * 96, 8 + static_cast<double>(i / 5) * 32, 90, 26};
        editor.setFrames(frames);
        editor.beginSensorDrag(SensorsBarItem::fanPercent);
        observation = Observation::rearming([this] { (void)editor.drag(); }, [this] { ++writes; });
    }
};

// Argument 1: the pointer alternates between the first row's first and last gap, so the mark
// moves every time; argument 0: it stays within the same half chip, so nothing is written.
void BM_SubBarDragMove(benchmark::State& state) {
    const bool moving = state.range(0) == 1;
    SubBar s;
    s.editor.updateMark({20, 20}, false);
    s.writes = 0;
    double x = 20;
    const double other = moving ? 430 : 24;
    for (auto _ : state) {
        x = x == 20 ? other : 20;
        s.editor.updateMark({x, 20}, false);
    }
    state.counters["writes/event"] = benchmark::Counter(s.writes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SubBarDragMove)->ArgName("markMoves")->Arg(1)->Arg(0);

}  // namespace sensors_sub_bar_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
