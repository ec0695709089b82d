// The widest realistic menu bar picture (16 cores on two levels, labelled CPU and GPU, stacked
// rates) drawn at scale 2 with warm caches: through the Qt canvas, and through a canvas that draws
// nothing (the renderer's own share). Goals: under 1 ms per picture; no allocation after warm-up.

#include <benchmark/benchmark.h>

#include "Support/AllocationCounter.h"
#include "Support/NullCanvas.h"
#include "Support/QtDrawing.h"
#include "UI/MenuBar/MenuBarRenderer.h"

namespace varnel {
namespace menu_bar_renderer_benchmarks {

MenuBarSnapshot widest(int round) {
    const auto v = [round](int i) { return static_cast<std::uint8_t>((round * 7 + i * 5) % 33); };
    std::vector<std::uint8_t> heights;
    std::vector<int> levels;
    for (int i = 0; i < 16; ++i) {
        heights.push_back(v(i));
        levels.push_back(i < 8 ? 0 : 1);
    }
    const std::string percent = std::to_string(round % 100) + "%";
    std::vector<BarPart> parts{
        BarPart{BarPart::Symbol{"cpu", BarTone::primary()}},
        BarPart{BarPart::Cores{
            heights, levels, {BarTone::palette(PaletteColor::iris), BarTone::palette(PaletteColor::lagoon)}}},
        BarPart{BarPart::Labeled{
            {{"CPU", BarTone::primary(), percent}, {"GPU", BarTone::palette(PaletteColor::coral), percent}},
            "100%"}},
        BarPart{BarPart::Stacked{{"↑", BarTone::secondary(), std::to_string(round % 999) + " KB/s"},
                                 {"↓", BarTone::secondary(), std::to_string(round % 97) + ".4 MB/s"},
                                 "888.8 KB/s"}},
    };
    return MenuBarSnapshot(ModuleKind::cpu, std::move(parts), 2);
}

void run(benchmark::State& state, bool throughQt) {
    bench::QtDrawing qt;
    MenuBarRenderer renderer(qt.measurer, qt.symbols, *qt.canvases);
    // The snapshots are built before timing: only drawing is measured.
    std::vector<MenuBarSnapshot> snapshots;
    for (int i = 0; i < 64; ++i)
        snapshots.push_back(widest(i));
    Bitmap target;
    bench::NullCanvas null;
    for (const auto& s : snapshots) {  // warm the caches and the scratch storage
        renderer.renderInto(s, false, false, target);
        renderer.drawPicture(s, null, {});
    }
    std::size_t i = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        const MenuBarSnapshot& s = snapshots[i++ % snapshots.size()];
        if (throughQt) {
            renderer.renderInto(s, false, false, target);
            benchmark::DoNotOptimize(target.bytes());
        } else {
            renderer.drawPicture(s, null, {});
        }
    }
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations()));
    state.counters["width_pt"] = renderer.size(snapshots[0]).width;
}

void BM_WidestPictureThroughQtCanvas(benchmark::State& state) { run(state, true); }
void BM_WidestPictureRendererOnly(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_WidestPictureThroughQtCanvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidestPictureRendererOnly)->Unit(benchmark::kMicrosecond);

}  // namespace menu_bar_renderer_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
