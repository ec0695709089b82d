// A redraw round of seven status items on the status bar model, pictures drawn through the Qt canvas
// at scale 2: a round where every item's figures changed (all seven drawn) and a round where
// nothing changed (nothing drawn), and a drawn round on canvases that paint nothing (the share of
// the group, presenters and host). Goal: a drawn round within 1 ms. Allocations per round are
// reported; the snapshots come ready-made from the model, so the count is the group's, the
// presenters' and the host's share plus one copy of each snapshot. The strip's redraw adds bringing
// the strip window's kept picture up to date at the window's scale (1.5 at 96 dpi) after the round:
// seven items all changed, seven of which one changed, and one item. Goal for one changed item: 0.3 ms.

#include <benchmark/benchmark.h>

#include <optional>

#include "Foundation/ManualExecutor.h"
#include "Support/AllocationCounter.h"
#include "Support/NullCanvas.h"
#include "Support/QtDrawing.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/StatusBarModel.h"
#include "UI/MenuBar/StatusItemGroup.h"

namespace varnel {
namespace status_item_group_benchmarks {

constexpr ModuleKind kinds[] = {ModuleKind::cpu,    ModuleKind::memory,  ModuleKind::network,
                                ModuleKind::disks,  ModuleKind::battery, ModuleKind::sensors,
                                ModuleKind::weather};

BarPart part(BarPart::Value value) { return BarPart{std::move(value)}; }

BarSeries series(int seed) {
    BarSeries s;
    s.slots = 30;
    for (int i = 0; i < 30; ++i)
        s.heights.push_back(static_cast<std::uint8_t>((i * 7 + seed * 13) % 31 + 2));
    return s;
}

// Realistic pictures whose figures move with `round`.
MenuBarSnapshot picture(ModuleKind kind, int round) {
    const std::string percent = std::to_string((round * 7 + static_cast<int>(kind) * 11) % 100) + "%";
    std::vector<BarPart> parts;
    switch (kind) {
        case ModuleKind::cpu:
            parts = {part(BarPart::Columns{{series(round)}}), part(BarPart::Text{percent, "100%"})};
            break;
        case ModuleKind::memory:
            parts = {part(BarPart::Ring{static_cast<std::uint8_t>(round % 100), BarTone::primary()}),
                     part(BarPart::Text{percent, "100%"})};
            break;
        case ModuleKind::network:
            parts = {part(BarPart::Mirror{series(round), series(round + 1)}),
                     part(BarPart::Stacked{{"↑", BarTone::secondary(), std::to_string(round % 999) + " KB/s"},
                                           {"↓", BarTone::secondary(), "1.4 MB/s"},
                                           "888.8 KB/s"})};
            break;
        case ModuleKind::disks:
            parts = {part(BarPart::Line{series(round)}), part(BarPart::Text{percent, "100%"})};
            break;
        case ModuleKind::battery:
            parts = {part(BarPart::Battery{static_cast<std::uint8_t>(round % 40), std::nullopt,
                                           BarTone::primary()}),
                     part(BarPart::Text{percent, "100%"})};
            break;
        default:
            parts = {part(BarPart::Text{percent, "100%"})};
            break;
    }
    return MenuBarSnapshot(kind, std::move(parts), 2);
}

class PreparedModel final : public BarRoundModel {
public:
    int round = 0;
    // When set, only this kind's picture moves with the rounds; the others keep their first.
    std::optional<ModuleKind> onlyChanging;
    std::vector<std::vector<MenuBarSnapshot>> rounds;  // [round % size][kind]

    BarPrecision barPrecision() const override { return BarPrecision::exact; }
    bool showsBarDot() const override { return false; }
    MenuBarSnapshot makeSnapshot(ModuleKind kind, const MenuBarConfiguration&, int,
                                 MenuBarStabilizer&) const override {
        const int shown = onlyChanging && *onlyChanging != kind ? 0 : round;
        return rounds[static_cast<std::size_t>(shown) % rounds.size()][static_cast<std::size_t>(kind)];
    }
};

// The strip window's scale at 96 dpi (QtStripHost::panelScale).
constexpr double windowScale = 1.5;

void run(benchmark::State& state, bool changing, bool throughQt = true, bool composed = false,
         std::size_t itemCount = std::size(kinds), bool oneChanging = false) {
    bench::QtDrawing qt;
    // Canvases that draw nothing leave the group's, the presenters' and the host's share.
    if (!throughQt) qt.canvases = std::make_unique<bench::NullCanvasFactory>();
    MenuBarRenderer renderer(qt.measurer, qt.symbols, *qt.canvases);
    ManualExecutor main;
    StatusBarModel host;
    host.setRecordsCalls(false);  // the model's call log is not the group's cost
    StatusItemGroup group(host, main, StatusItemPresenter::stableMinimumInterval);
    std::vector<StatusItemGroup::Entry> entries;
    for (std::size_t k = 0; k < itemCount; ++k)
        entries.push_back(
            {std::make_shared<StatusItemPresenter>(host, host.createItem(), renderer, main), kinds[k], {}});
    group.setEntries(std::move(entries));
    const auto model = std::make_shared<PreparedModel>();
    if (oneChanging) model->onlyChanging = ModuleKind::cpu;
    StatusBarModel::StripPicture strip;
    for (int r = 0; r < 16; ++r) {
        model->rounds.emplace_back();
        for (const auto kind : kinds)
            model->rounds.back().push_back(picture(kind, r));
    }
    for (int r = 0; r < 32; ++r) {  // warm the caches and every buffer
        model->round = r;
        group.updateAll(model);
        if (composed) host.composeChanged(strip, windowScale);
    }
    const long before = group.roundCount();
    const std::uint64_t allocations = bench::allocationCount();
    for (auto _ : state) {
        if (changing) ++model->round;
        group.updateAll(model);
        if (composed) benchmark::DoNotOptimize(host.composeChanged(strip, windowScale));
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(bench::allocationCount() - allocations) /
                           static_cast<double>(state.iterations()));
    state.counters["drawn"] = benchmark::Counter(static_cast<double>(group.roundCount() - before) /
                                                 static_cast<double>(state.iterations()));
}

void BM_SevenItemRoundDrawn(benchmark::State& state) { run(state, true); }
void BM_SevenItemRoundUnchanged(benchmark::State& state) { run(state, false); }
void BM_SevenItemRoundDrawnWithoutPainting(benchmark::State& state) { run(state, true, false); }

void BM_SevenItemStripRedrawn(benchmark::State& state) { run(state, true, true, true); }
void BM_OneItemStripRedrawn(benchmark::State& state) { run(state, true, true, true, 1); }
void BM_SevenItemStripOneChanged(benchmark::State& state) {
    run(state, true, true, true, std::size(kinds), true);
}

BENCHMARK(BM_SevenItemRoundDrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SevenItemStripRedrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneItemStripRedrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SevenItemStripOneChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SevenItemRoundUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SevenItemRoundDrawnWithoutPainting)->Unit(benchmark::kMicrosecond);

}  // namespace status_item_group_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
