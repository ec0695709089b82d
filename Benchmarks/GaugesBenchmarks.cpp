// The CPU card's gauges redrawn as on every sample: the ring with its figure (sized for "100%" on
// each redraw) and the columns of 16 cores on two levels, at scale 2 with warm scratch storage:
// through the Qt canvas and measurer, and through a canvas that draws nothing with a measurer that
// does no font work (the gauges' own share). Goal: a few µs; no allocation once warm.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include "Support/AllocationCounter.h"
#include "Support/NullCanvas.h"
#include "Support/QtDrawing.h"
#include "UI/Charts/CoreColumns.h"
#include "UI/Charts/RingFigure.h"
#include "UI/Charts/RingGauge.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace gauges_benchmarks {

class WidthPerByte final : public TextMeasurer {
public:
    double advance(std::string_view text, const FontSpec& font) const override {
        return 0.6 * font.size * static_cast<double>(text.size());
    }
    double ascender(const FontSpec& font) const override { return 0.76 * font.size; }
    double descender(const FontSpec& font) const override { return -0.24 * font.size; }
};

struct Frame {
    double usage;
    std::string figure;
    std::vector<CoreLoad> cores;
};

std::vector<Frame> frames() {
    std::vector<Frame> result;
    for (int round = 0; round < 64; ++round) {
        Frame frame{static_cast<double>((round * 7) % 101) / 100, std::to_string((round * 7) % 101), {}};
        for (int i = 0; i < 16; ++i)
            frame.cores.push_back({i, i < 8 ? 0 : 1, static_cast<double>((round * 5 + i * 11) % 100) / 100});
        result.push_back(std::move(frame));
    }
    return result;
}

void drawCard(const Frame& frame, Canvas& canvas, const TextMeasurer& measurer) {
    const RingFigure style("100", 80, 7, "%", measurer);
    RingGauge(frame.usage, VNColor::cpu, 7, 40,
              RingFigureText{frame.figure, std::string("%"), style, VNColor::cpu})
        .draw(canvas, {0, 0, 80, 80}, AppearanceVariant::light, measurer);
    const double width = CoreColumns::width(frame.cores, 10, 4);
    CoreColumns{frame.cores, VNColor::coreLevel, 10, 4}.draw(canvas, {96, 18, width, 44},
                                                             AppearanceVariant::light);
}

void run(benchmark::State& state, bool throughQt) {
    bench::QtDrawing qt;
    const std::vector<Frame> all = frames();
    Bitmap target = *Bitmap::make(Size{340, 80}, 2);
    const WidthPerByte plainMeasurer;
    bench::NullCanvas null;
    const auto drawOne = [&](const Frame& frame) {
        if (throughQt) {
            std::fill(target.pixels().begin(), target.pixels().end(), 0u);
            auto canvas = qt.canvases->makeCanvas(target);
            drawCard(frame, *canvas, qt.measurer);
            benchmark::DoNotOptimize(target.bytes());
        } else {
            drawCard(frame, null, plainMeasurer);
        }
    };
    for (const Frame& frame : all)  // warm the scratch storage and font caches
        drawOne(frame);
    std::size_t i = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state)
        drawOne(all[i++ % all.size()]);
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations()));
}

void BM_CPUCardRingAndColumnsThroughQtCanvas(benchmark::State& state) { run(state, true); }
void BM_CPUCardRingAndColumnsGaugesOnly(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_CPUCardRingAndColumnsThroughQtCanvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CPUCardRingAndColumnsGaugesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace gauges_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
