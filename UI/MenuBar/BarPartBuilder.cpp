#include "UI/MenuBar/BarPartBuilder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include "Foundation/LocaleSource.h"
#include "UI/MenuBar/SensorsGrid.h"
#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// 2^-52: the smallest top a chart is scaled against, so an all-zero history divides safely.
constexpr double smallestTop = 0x1p-52;

// round(min(max(r, 0), 1) × levels), capped; r must be finite.
std::uint8_t scaledHeight(double r, int levels, double cap) noexcept {
    const double h = std::round(std::clamp(r, 0.0, 1.0) * static_cast<double>(levels));
    return static_cast<std::uint8_t>(std::clamp(h, 0.0, cap));
}

}  // namespace

int BarPartBuilder::flowSlots() const noexcept {
    return stabilizer.precision == BarPrecision::stable ? 12 : 60;
}

std::size_t BarPartBuilder::groupSize() const noexcept {
    return stabilizer.precision == BarPrecision::stable ? 5 : 1;
}

std::vector<double>& BarPartBuilder::groupBuffer(std::size_t index) {
    if (scratch.groups.size() <= index) scratch.groups.resize(index + 1);
    return scratch.groups[index];
}

std::vector<std::uint8_t> BarPartBuilder::heights(std::span<const double> values, double top, int levels) {
    const double t = top > smallestTop ? top : smallestTop;  // a NaN top counts as the smallest too
    std::vector<std::uint8_t> result;
    result.reserve(values.size());
    for (double v : values) {
        if (std::isnan(v)) {
            result.push_back(BarSeries::gap);
            continue;
        }
        const double r = v / t;
        result.push_back(std::isfinite(r) ? scaledHeight(r, levels, 254) : 0);
    }
    return result;
}

std::uint8_t BarPartBuilder::quantised(double fraction, int steps) noexcept {
    if (!std::isfinite(fraction)) return 0;
    return scaledHeight(fraction, steps, 255);
}

void BarPartBuilder::addChart(MenuBarGraph style, std::span<const BarChartInput> series, double top,
                              GroupReduction reduce) {
    if (style != MenuBarGraph::bars && style != MenuBarGraph::line && style != MenuBarGraph::area) return;
    const std::size_t size = groupSize();
    const int slots = style == MenuBarGraph::bars ? 12 : flowSlots();
    const std::size_t limit = static_cast<std::size_t>(slots);
    const int levels = chartSteps();
    for (std::size_t i = 0; i < series.size(); ++i)
        series[i].series.completedGroups(size, limit, reduce, groupBuffer(i));

    if (style == MenuBarGraph::line) {
        BarSeries line;
        line.slots = slots;
        if (!series.empty()) {
            line.tone = series.back().tone;
            std::size_t m = std::numeric_limits<std::size_t>::max();
            for (std::size_t i = 0; i < series.size(); ++i)
                m = std::min(m, scratch.groups[i].size());
            // Aligned at the newest group; a gap in any series makes the sum a gap (NaN + x).
            scratch.sums.assign(m, 0.0);
            for (std::size_t i = 0; i < series.size(); ++i) {
                const std::vector<double>& g = scratch.groups[i];
                const std::size_t offset = g.size() - m;
                for (std::size_t j = 0; j < m; ++j)
                    scratch.sums[j] += g[offset + j];
            }
            line.heights = heights(scratch.sums, top, levels);
        }
        parts.push_back(BarPart{BarPart::Line{std::move(line)}});
        return;
    }

    std::vector<BarSeries> list;
    list.reserve(series.size());
    for (std::size_t i = 0; i < series.size(); ++i)
        list.push_back(BarSeries{heights(scratch.groups[i], top, levels), series[i].tone, slots});
    if (style == MenuBarGraph::bars) {
        parts.push_back(BarPart{BarPart::Columns{std::move(list)}});
    } else {
        parts.push_back(BarPart{BarPart::Area{std::move(list)}});
    }
}

void BarPartBuilder::addMirror(const FlowHistory& flow, double floor) {
    const std::size_t size = groupSize();
    const int slots = flowSlots();
    const std::size_t limit = static_cast<std::size_t>(slots);
    groupBuffer(1);  // both buffers exist before either is referenced
    std::vector<double>& inbound = scratch.groups[0];
    std::vector<double>& outbound = scratch.groups[1];
    flow.inbound->completedGroups(size, limit, GroupReduction::peak, inbound);
    flow.outbound->completedGroups(size, limit, GroupReduction::peak, outbound);

    // The largest of the floor, the finite groups and 2^-52; NaN and infinite groups don't count.
    double top = std::isfinite(floor) ? std::max(floor, smallestTop) : smallestTop;
    for (const std::vector<double>* groups : {&inbound, &outbound}) {
        for (double g : *groups) {
            if (std::isfinite(g)) top = std::max(top, g);
        }
    }
    const int levels = mirrorSteps() - 1;
    const auto mirrorHeights = [&](const std::vector<double>& groups) {
        std::vector<std::uint8_t> result;
        result.reserve(groups.size());
        for (double g : groups) {
            if (std::isnan(g)) {
                result.push_back(BarSeries::gap);
                continue;
            }
            const double r = g / top;
            result.push_back(std::isfinite(r) ? scaledHeight(r, levels, 254) : 0);
        }
        return result;
    };
    BarSeries up{mirrorHeights(inbound),
                 colored ? BarTone::palette(PaletteColor::lagoon) : BarTone::primary(), slots};
    BarSeries down{mirrorHeights(outbound),
                   colored ? BarTone::palette(PaletteColor::amber) : BarTone::secondary(), slots};
    parts.push_back(BarPart{BarPart::Mirror{std::move(up), std::move(down)}});
}

void BarPartBuilder::addRing(std::optional<double> fraction, BarTone tone) {
    std::optional<std::uint8_t> percent;
    if (fraction) percent = quantised(*fraction, ringSteps);
    parts.push_back(BarPart{BarPart::Ring{percent, tone}});
}

void BarPartBuilder::addLabeledBars(std::span<const BarLabeledItem> items) {
    const int levels = labeledBarSteps();
    BarPart::LabeledBars bars;
    bars.items.reserve(items.size());
    for (const BarLabeledItem& item : items) {
        const BarTone labelTone = colored ? BarTone::palette(item.color) : BarTone::primary();
        std::optional<std::uint8_t> fill;
        if (item.value) {
            double v = *item.value;
            if (stabilizer.precision == BarPrecision::stable)
                v = stabilizer.stepped(v, StabilizerKey::bar(item.label), 0.125);
            fill = quantised(v, levels);
        }
        bars.items.push_back(
            BarLabeledLevel{std::string(item.label), labelTone, fill, item.fillTone.value_or(labelTone)});
    }
    parts.push_back(BarPart{std::move(bars)});
}

std::string BarPartBuilder::percentText(std::optional<double> fraction, const StabilizerKey& key) {
    if (!fraction) return std::string(VNFormat::missing);
    return stabilizer.text(VNFormat::figurePercent(*fraction), key);
}

std::string BarPartBuilder::rateText(std::optional<double> bytesPerSecond, const StabilizerKey& key,
                                     NetworkUnit unit, RateScale rateScale,
                                     std::optional<std::int64_t> decimals) {
    if (!bytesPerSecond) return std::string(VNFormat::missing);
    const double steadied = stabilizer.rate(*bytesPerSecond, key);
    return stabilizer.text(VNFormat::figureRate(steadied, unit, true, rateScale, decimals), key);
}

MenuBarSnapshot MenuBarSnapshot::make(ModuleKind kind, const DashboardModel& model,
                                      const MenuBarConfiguration& config, int scale,
                                      MenuBarStabilizer& stabilizer, BarBuildScratch& scratch) {
    // Linux posts no locale-change notification: the locale source's generation is the counter.
    stabilizer.followLocale(LocaleSource::current().generation());
    BarPartBuilder builder(scale, config.colored, stabilizer, scratch);
    std::optional<std::string> label;
    switch (kind) {
        case ModuleKind::cpu:
            builder.addCPU(model.cpu, model.gpu, config);
            break;
        case ModuleKind::memory:
            builder.addMemory(model.memory, config);
            break;
        case ModuleKind::network:
            builder.addNetwork(model.network, config, model.preferences.networkUnit());
            break;
        case ModuleKind::disks:
            builder.addDisks(model.disks, config);
            break;
        case ModuleKind::battery:
            builder.addBattery(model.battery, config);
            break;
        case ModuleKind::sensors: {
            const SensorsPreferences& sensors = model.preferences.sensors();
            if (sensors.layout == SensorsBarLayout::grid) {
                const SensorsGrid grid{sensors.grid, model.sensorsBarValues(), model.sensorsFanFraction(),
                                       sensors.bar.unit};
                SensorsGrid::Picture picture = grid.parts(stabilizer);
                builder.parts = std::move(picture.parts);
                label = std::move(picture.label);
            } else {
                builder.parts = SensorsMenuBar::parts(sensors.bar, model.sensorsBarValues(), stabilizer);
                label = SensorsMenuBar::accessibilityLabel(sensors.bar, model.sensorsBarValues());
            }
            break;
        }
        case ModuleKind::weather: {
            WeatherBarContent content =
                model.weather.barContent(model.preferences.weather(), std::chrono::system_clock::now());
            builder.parts = std::move(content.parts);
            label = std::move(content.accessibilityLabel);
            break;
        }
    }
    return MenuBarSnapshot(kind, std::move(builder.parts), scale, std::move(label));
}

MenuBarSnapshot MenuBarSnapshot::make(ModuleKind kind, const DashboardModel& model,
                                      const MenuBarConfiguration& config, int scale,
                                      MenuBarStabilizer& stabilizer) {
    // The group buffers of the main thread's builds, kept so that charts allocate no groups.
    thread_local BarBuildScratch scratch;
    return make(kind, model, config, scale, stabilizer, scratch);
}

MenuBarSnapshot MenuBarSnapshot::make(ModuleKind kind, const DashboardModel& model,
                                      const MenuBarConfiguration& config, int scale) {
    MenuBarStabilizer exact(BarPrecision::exact);
    return make(kind, model, config, scale, exact);
}

}  // namespace varnel
