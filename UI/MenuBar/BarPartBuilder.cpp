/*
 * Turns the sampled modules' view models and their menu bar configuration into BarPart values
 * appended to `parts`. Each module's add method appends an optional symbol, then its graph part,
 * then its text part. Figures pass through `stabilizer`: its precision sets slot counts and group
 * sizes, its keyed stepping, percent, rate and text calls steady what is shown, and it keeps the
 * network-activity flag between calls. Charts fill the reused `scratch` buffers with completed
 * groups and scale them to small integer heights, with NaN groups marked as gaps. `colored` picks
 * palette tones, and the network and disk methods leave `flowLead` and `driveLabel` for the
 * caller.
 */
#include "UI/MenuBar/BarPartBuilder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/TextCatalog.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"
#include "UI/ViewModels/MemoryViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

namespace {

// 2^-52: the smallest top a chart is scaled against, so an all-zero history divides safely.
constexpr double smallestTop = 0x1p-52;

// round(min(max(r, 0), 1) × levels), capped; r must be finite.
std::uint8_t scaledHeight(double r, int levels, double cap) noexcept {
    // Example: r 0.37 with 8 levels gives round(2.96) = 3, and r 1.4 is clamped to 1 and gives 8.
    // The result never exceeds cap.
    const double h = std::round(std::clamp(r, 0.0, 1.0) * static_cast<double>(levels));
    return static_cast<std::uint8_t>(std::clamp(h, 0.0, cap));
}

}  // namespace

// Slots for line, area and mirror pictures; bars always take 12.
int BarPartBuilder::flowSlots() const noexcept {
    return stabilizer.precision == BarPrecision::stable ? 12 : 60;
}

// Groups per slot size: stable precision gives 12 slots of groups of 5 and other precisions 60 of
// 1, which comes to 60 either way.
std::size_t BarPartBuilder::groupSize() const noexcept {
    return stabilizer.precision == BarPrecision::stable ? 5 : 1;
}

// Grows scratch.groups as needed, which may reallocate it and leave references to earlier buffers
// dangling. Callers that need two buffers at once therefore call this for the higher index first.
std::vector<double>& BarPartBuilder::groupBuffer(std::size_t index) {
    if (scratch.groups.size() <= index) scratch.groups.resize(index + 1);
    return scratch.groups[index];
}

// Each value is divided by the top and scaled to 0…levels. NaN becomes BarSeries::gap, and
// negatives clamp to 0. Example: top 2, levels 10, value 0.5 gives 0.25 × 10 = 2.5, which rounds
// to 3.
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
        // An infinite ratio, as from an infinite value, gives 0 rather than a full column.
        result.push_back(std::isfinite(r) ? scaledHeight(r, levels, 254) : 0);
    }
    return result;
}

// Takes a fraction meant to lie in 0…1 and allows up to 255. NaN and infinities give 0. Example:
// 0.5 with 100 steps gives 50.
std::uint8_t BarPartBuilder::quantised(double fraction, int steps) noexcept {
    if (!std::isfinite(fraction)) return 0;
    return scaledHeight(fraction, steps, 255);
}

void BarPartBuilder::addChart(MenuBarGraph style, std::span<const BarChartInput> series, double top,
                              GroupReduction reduce) {
    // Only bars, line and area are charts; any other style appends nothing.
    if (style != MenuBarGraph::bars && style != MenuBarGraph::line && style != MenuBarGraph::area) return;
    const std::size_t size = groupSize();
    // Bars always have 12 slots; line and area follow flowSlots. The slot count also limits how
    // many groups are kept.
    const int slots = style == MenuBarGraph::bars ? 12 : flowSlots();
    const std::size_t limit = static_cast<std::size_t>(slots);
    const int levels = chartSteps();
    // Fills scratch.groups[i] with series i's completed groups, reduced by mean or peak as the
    // caller asks.
    for (std::size_t i = 0; i < series.size(); ++i)
        series[i].series.completedGroups(size, limit, reduce, groupBuffer(i));

    // A line merges all series into one summed series, drawn in the last series' tone.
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
                // Example: group counts 5 and 3 give m 3, so the first series skips its 2 oldest
                // groups and the sums pair groups from the newest end.
                const std::size_t offset = g.size() - m;
                for (std::size_t j = 0; j < m; ++j)
                    scratch.sums[j] += g[offset + j];
            }
            line.heights = heights(scratch.sums, top, levels);
        }
        // With no series the Line part is still appended, holding only its slot count.
        parts.push_back(BarPart{BarPart::Line{std::move(line)}});
        return;
    }

    // Bars and area keep one series per input, in input order, all scaled against the same top.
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
    // Unlike addChart, takes no top from the caller. The scale comes from the floor and the groups
    // themselves, so inbound and outbound share one scale.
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
    // Example: floor 50,000 and groups peaking at 120,000 give a top of 120,000, so a 60,000 group
    // is scaled as 0.5.
    for (const std::vector<double>* groups : {&inbound, &outbound}) {
        for (double g : *groups) {
            if (std::isfinite(g)) top = std::max(top, g);
        }
    }
    // Mirror heights run from 0 to mirrorSteps() − 1.
    const int levels = mirrorSteps() - 1;
    // Same scaling as heights, but against the top found above, which is already at least 2^-52.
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
    // The up series holds the inbound groups in lagoon, and the down series the outbound in amber.
    // Without colour they are primary and secondary.
    BarSeries up{mirrorHeights(inbound),
                 colored ? BarTone::palette(PaletteColor::lagoon) : BarTone::primary(), slots};
    BarSeries down{mirrorHeights(outbound),
                   colored ? BarTone::palette(PaletteColor::amber) : BarTone::secondary(), slots};
    parts.push_back(BarPart{BarPart::Mirror{std::move(up), std::move(down)}});
}

void BarPartBuilder::addRing(std::optional<double> fraction, BarTone tone) {
    std::optional<std::uint8_t> percent;
    // With no fraction the ring carries no percentage. Otherwise the fraction is quantised to
    // ringSteps, and values outside 0…1 clamp to the ends.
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
            // In stable precision the value is stepped by 0.125 under a key per label, so each bar
            // steadies on its own.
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
    // No fraction gives the missing marker and leaves the stabiliser's text for that key
    // untouched.
    if (!fraction) return std::string(VNFormat::missing);
    return stabilizer.text(VNFormat::figurePercent(*fraction), key);
}

// Convenience form that discards the steadied rate.
std::string BarPartBuilder::rateText(std::optional<double> bytesPerSecond, const StabilizerKey& key,
                                     NetworkUnit unit, RateScale rateScale,
                                     std::optional<std::int64_t> decimals) {
    double steadied = 0;
    return rateText(bytesPerSecond, key, unit, rateScale, decimals, steadied);
}

std::string BarPartBuilder::rateText(std::optional<double> bytesPerSecond, const StabilizerKey& key,
                                     NetworkUnit unit, RateScale rateScale,
                                     std::optional<std::int64_t> decimals, double& steadied) {
    // With no rate the missing marker is returned and steadied keeps the caller's value, so
    // callers start it at 0.
    if (!bytesPerSecond) return std::string(VNFormat::missing);
    // The steadied rate, not the raw one, is both formatted and handed back, so a caller's
    // comparisons match the figures shown.
    steadied = stabilizer.rate(*bytesPerSecond, key);
    return stabilizer.text(VNFormat::figureRate(steadied, unit, true, rateScale, decimals), key);
}

// The pictures of the five sampled modules: an optional symbol, (network) an optional status dot,
// the part of the configured graph, the part of the configured text. A style the module does not
// offer appends nothing.

namespace {

constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;
constexpr std::string_view memoryAmountTemplate = "88,8\u202FGB";
constexpr std::string_view diskAmountTemplate = "888\u202FGB";
constexpr std::string_view diskRateTemplate = "888\u202FMB/s";
constexpr std::string_view clockTemplate = "88:88";
constexpr std::string_view unknownTime = "\u2013:\u2013\u2013";

// Network activity hysteresis, in bytes per second: an idle network becomes active above the
// first, an active one stays active above the second.
constexpr double activeThreshold = 4000;
constexpr double stayActiveThreshold = 1000;
// The smallest top of the network's column chart and of its mirror, and of the disks' mirror.
constexpr double networkChartFloor = 50'000;
constexpr double disksMirrorFloor = 1'000'000;

// Palette colour when colored, else the fallback, which is primary unless one is given.
BarTone tone(bool colored, PaletteColor color, BarTone otherwise = BarTone::primary()) {
    return colored ? BarTone::palette(color) : otherwise;
}

void appendText(std::vector<BarPart>& parts, std::string value, std::string_view templateText) {
    parts.push_back(BarPart{BarPart::Text{std::move(value), std::string(templateText)}});
}

void appendSymbol(std::vector<BarPart>& parts, std::string_view name, BarTone symbolTone) {
    parts.push_back(BarPart{BarPart::Symbol{std::string(name), symbolTone}});
}

// The disk rate labels, looked up once per process in the locale current at first use.
struct DiskRateLabels {
    std::string readLetter;
    std::string writeLetter;
    std::string readShort;
    std::string writeShort;
};

// A function-local static: the four lookups run once, on the first call, and later calls get the
// same strings.
const DiskRateLabels& diskRateLabels() {
    static const DiskRateLabels labels{
        tr("disks.bar.readLetter", "R",
           "Menu bar, Disks: read, one letter before the speed (two lines). One letter."),
        tr("disks.bar.writeLetter", "W",
           "Menu bar, Disks: write, one letter before the speed (two lines). One letter."),
        tr("RD", "RD", "Menu bar, Disks: read (label over speed). At most 3 letters."),
        tr("WR", "WR", "Menu bar, Disks: write (label over speed). At most 3 letters."),
    };
    return labels;
}

std::string_view interfaceSymbol(const std::optional<NetworkInterfaceInfo>& primary) {
    // With no primary interface a neutral arrows symbol is shown.
    if (!primary) return "arrow.up.arrow.down";
    switch (primary->kind) {
        case InterfaceKind::wifi:
            return "wifi";
        case InterfaceKind::ethernet:
            return "cable.connector";
        case InterfaceKind::thunderbolt:
            return "bolt.horizontal";
        case InterfaceKind::vpn:
            return "lock.shield";
        case InterfaceKind::other:
            return "network";
    }
    // Reached only for a kind outside the listed cases.
    return "network";
}

// The share of a labelled network bar: logarithmic, 0 at 1000 B/s and 1 at 10^8 B/s.
std::optional<double> logShare(bool hasData, std::optional<double> rate) {
    if (!hasData || !rate) return std::nullopt;
    // Example: 100,000 B/s gives log10(100) / 5 = 0.4. Rates below 1000 give a negative share,
    // which is clamped to 0, and an infinite rate clamps to 1.
    const double share = std::log10(std::max(*rate, 1.0) / 1000.0) / 5.0;
    // A NaN rate passes through std::max and the logarithm unchanged, so it is caught here and
    // shown as 0.
    if (std::isnan(share)) return 0.0;
    return std::clamp(share, 0.0, 1.0);
}

}  // namespace

// Matches the down arrow of the network labels and both translated disk read labels, so incoming
// lines of either module's pictures can be recognised.
bool isIncomingFlow(std::string_view direction) {
    const DiskRateLabels& labels = diskRateLabels();
    return direction == "\u2193" || direction == labels.readLetter || direction == labels.readShort;
}

void BarPartBuilder::addCPU(const CPUViewModel& cpu, const GPUViewModel& gpu,
                            const MenuBarConfiguration& config) {
    // The symbol shows when asked for, or when the configuration asks for nothing at all.
    if (config.isEmpty() || config.showsIcon) appendSymbol(parts, "cpu", BarTone::primary());

    // The steadied CPU share is computed only when the ring, the percent text or a labelled text
    // including the CPU needs it. Other styles leave its stabiliser state untouched.
    const bool needsCPU = config.graph == MenuBarGraph::ring || config.text == MenuBarText::percent ||
                          (config.text == MenuBarText::labeled && config.labeled != LabeledSources::gpu);
    // A machine without a graphics processor shows none beside the CPU (a GPU chosen alone stays).
    const bool showsGPU = config.labeled == LabeledSources::gpu ||
                          (config.labeled == LabeledSources::both && !gpu.hasNoDevice());
    std::optional<double> c;
    if (needsCPU && cpu.hasData())
        c = stabilizer.percent(std::min(cpu.user() + cpu.system(), 1.0), StabilizerKey::cpu, true);

    switch (config.graph) {
        case MenuBarGraph::bars:
        case MenuBarGraph::line:
        case MenuBarGraph::area: {
            const CPUHistory live = cpu.live();
            // System comes first, so a line picture takes the user tone and sums both. The top of
            // 1 treats the values as fractions.
            const std::array<BarChartInput, 2> inputs{
                BarChartInput{*live.system, tone(colored, PaletteColor::coral, BarTone::secondary())},
                BarChartInput{*live.user, tone(colored, PaletteColor::iris)},
            };
            addChart(config.graph, inputs, 1, GroupReduction::mean);
            break;
        }
        case MenuBarGraph::ring:
            addRing(c, tone(colored, PaletteColor::iris));
            break;
        case MenuBarGraph::cores: {
            const std::vector<CoreLoad>& cores = cpu.cores();
            // The highest level present sets how many tones are made, one per level from 0. With
            // no cores there is still one tone.
            std::int64_t topLevel = 0;
            for (const CoreLoad& core : cores)
                topLevel = std::max(topLevel, core.level);
            std::vector<BarTone> tones;
            for (std::int64_t level = 0; level <= topLevel; ++level) {
                if (!colored) {
                    tones.push_back(level == 0 ? BarTone::primary() : BarTone::secondary());
                } else {
                    constexpr std::array<PaletteColor, 3> first{PaletteColor::iris, PaletteColor::lagoon,
                                                                PaletteColor::coral};
                    // In colour, levels 0 to 2 take iris, lagoon and coral, and any higher level
                    // slate. Without colour only level 0 is primary.
                    tones.push_back(BarTone::palette(level < 3 ? first[static_cast<std::size_t>(level)]
                                                               : PaletteColor::slate));
                }
            }
            const auto shown = [&](const CoreLoad& core) {
                // With no core level chosen, every core is shown.
                return !config.coreLevel || core.level == *config.coreLevel;
            };
            const bool steady = stabilizer.precision == BarPrecision::stable;
            const int steps = chartSteps();
            std::vector<std::uint8_t> heights;
            std::vector<int> levels;
            if (!config.coresGrouped) {
                for (const CoreLoad& core : cores) {
                    if (!shown(core)) continue;
                    // Stable precision steps each core's usage by 0.125 under that core's own key.
                    const double v = steady
                                         ? stabilizer.stepped(core.usage, StabilizerKey::core(core.id), 0.125)
                                         : core.usage;
                    heights.push_back(quantised(v, steps));
                    levels.push_back(static_cast<int>(core.level));
                }
                parts.push_back(
                    BarPart{BarPart::Cores{std::move(heights), std::move(levels), std::move(tones)}});
            } else {
                std::vector<std::int64_t> present;
                for (const CoreLoad& core : cores) {
                    if (shown(core)) present.push_back(core.level);
                }
                // One column per distinct level among the shown cores, in ascending order.
                std::ranges::sort(present);
                present.erase(std::unique(present.begin(), present.end()), present.end());
                for (std::int64_t level : present) {
                    // A level without an average counts as 0.
                    const double average = cpu.average(level).value_or(0);
                    const double v = steady
                                         ? stabilizer.stepped(average, StabilizerKey::coreGroup(level), 0.125)
                                         : average;
                    heights.push_back(quantised(v, steps));
                    levels.push_back(static_cast<int>(level));
                }
                parts.push_back(
                    BarPart{BarPart::CoreGroups{std::move(heights), std::move(levels), std::move(tones)}});
            }
            break;
        }
        case MenuBarGraph::labeledBar: {
            std::vector<BarLabeledItem> items;
            // The CPU item is left out only when the GPU is chosen alone.
            if (config.labeled != LabeledSources::gpu) {
                std::optional<double> value;
                // The raw share is passed here; addLabeledBars does the stable stepping.
                if (cpu.hasData()) value = std::min(cpu.user() + cpu.system(), 1.0);
                items.push_back(BarLabeledItem{"CPU", value, PaletteColor::iris, std::nullopt});
            }
            if (showsGPU) {
                std::optional<double> value;
                if (gpu.hasData()) value = gpu.deviceUtilization();
                items.push_back(BarLabeledItem{"GPU", value, PaletteColor::amber, std::nullopt});
            }
            addLabeledBars(items);
            break;
        }
        default:
            break;
    }

    switch (config.text) {
        case MenuBarText::percent:
            appendText(parts, percentText(c, StabilizerKey::cpu), VNFormat::percentTemplate);
            break;
        case MenuBarText::labeled: {
            BarPart::Labeled labeled;
            labeled.templateText = std::string(VNFormat::percentTemplate);
            if (config.labeled != LabeledSources::gpu)
                labeled.items.push_back(
                    BarLabeled{"CPU", tone(colored, PaletteColor::iris), percentText(c, StabilizerKey::cpu)});
            if (showsGPU) {
                std::optional<double> g;
                // Only a present device utilisation is steadied; otherwise the missing marker
                // shows.
                if (gpu.hasData() && gpu.deviceUtilization())
                    g = stabilizer.percent(*gpu.deviceUtilization(), StabilizerKey::gpu, true);
                labeled.items.push_back(BarLabeled{"GPU", tone(colored, PaletteColor::amber),
                                                   percentText(g, StabilizerKey::gpu)});
            }
            parts.push_back(BarPart{std::move(labeled)});
            break;
        }
        default:
            break;
    }
}

void BarPartBuilder::addMemory(const MemoryViewModel& memory, const MenuBarConfiguration& config) {
    if (config.isEmpty() || config.showsIcon) appendSymbol(parts, "memorychip", BarTone::primary());

    // Normal pressure keeps sprout, which is also the starting colour.
    PaletteColor pressureColor = PaletteColor::sprout;
    switch (memory.pressureLevel()) {
        case PressureLevel::normal:
            pressureColor = PaletteColor::sprout;
            break;
        case PressureLevel::warning:
            pressureColor = PaletteColor::warning;
            break;
        case PressureLevel::critical:
            pressureColor = PaletteColor::critical;
            break;
    }
    const BarTone figureTone = tone(colored, pressureColor);
    const bool usage = config.memoryValue == MemoryBarValue::usage;

    std::optional<double> f;
    if (memory.hasData()) {
        if (usage) {
            // A zero total gives 0 instead of dividing by it.
            f = memory.totalBytes() > 0 ? memory.usedBytes() / memory.totalBytes() : 0.0;
        } else {
            f = memory.pressure();
        }
    }
    const StabilizerKey key = usage ? StabilizerKey::memory : StabilizerKey::memoryPressure;
    std::optional<double> h;
    // h is steadied only for the ring and for the percent or labelled texts.
    if (f && (config.graph == MenuBarGraph::ring || config.text == MenuBarText::percent ||
              config.text == MenuBarText::labeled))
        h = stabilizer.percent(*f, key, true);

    // A line, a mirror and any other unlisted style append nothing for memory.
    switch (config.graph) {
        case MenuBarGraph::bars:
        case MenuBarGraph::area: {
            const MemoryHistory live = memory.live();
            const std::array<BarChartInput, 1> inputs{
                BarChartInput{usage ? *live.used : *live.pressure, figureTone}};
            addChart(config.graph, inputs, 1, GroupReduction::mean);
            break;
        }
        case MenuBarGraph::ring:
            addRing(h, figureTone);
            break;
        case MenuBarGraph::meter: {
            BarPart::Composition composition;
            if (memory.hasData()) {
                const int steps = compositionSteps();
                // At least 1 byte, so the shares stay finite when the total is 0. Example: 8 GiB
                // of app memory in 16 GiB gives 0.5 before stepping by 0.02.
                const double total = std::max(memory.totalBytes(), 1.0);
                const auto segment = [&](double bytes, StabilizerKey segmentKey, BarTone segmentTone) {
                    const double share = stabilizer.stepped(bytes / total, segmentKey, 0.02);
                    composition.segments.push_back(BarSegment{quantised(share, steps), segmentTone});
                };
                segment(memory.appBytes(), StabilizerKey::memoryApp, tone(colored, PaletteColor::cobalt));
                segment(memory.wiredBytes(), StabilizerKey::memoryWired,
                        tone(colored, PaletteColor::amber, BarTone::secondary()));
                segment(memory.compressedBytes(), StabilizerKey::memoryCompressed,
                        tone(colored, PaletteColor::coral, BarTone::secondary()));
            }
            // Without data an empty composition is still appended.
            parts.push_back(BarPart{std::move(composition)});
            break;
        }
        case MenuBarGraph::labeledBar: {
            const std::array<BarLabeledItem, 1> items{BarLabeledItem{"MEM", f, pressureColor, std::nullopt}};
            addLabeledBars(items);
            break;
        }
        default:
            break;
    }

    switch (config.text) {
        case MenuBarText::percent:
            appendText(parts, percentText(h, key), VNFormat::percentTemplate);
            break;
        case MenuBarText::labeled: {
            BarPart::Labeled labeled;
            labeled.templateText = std::string(VNFormat::percentTemplate);
            labeled.items.push_back(BarLabeled{
                "MEM", tone(colored, usage ? PaletteColor::cobalt : pressureColor), percentText(h, key)});
            parts.push_back(BarPart{std::move(labeled)});
            break;
        }
        case MenuBarText::amount: {
            std::string value(VNFormat::missing);
            if (memory.hasData()) {
                const double gib =
                    stabilizer.stepped(memory.usedBytes() / gibibyte, StabilizerKey::memoryGiB, 0.1);
                value = stabilizer.text(VNFormat::figureMemory(gib * gibibyte), StabilizerKey::memoryGiB);
            }
            appendText(parts, std::move(value), memoryAmountTemplate);
            break;
        }
        default:
            break;
    }
}

void BarPartBuilder::addBattery(const BatteryViewModel& battery, const MenuBarConfiguration& config) {
    const std::optional<double> level = battery.level();
    const std::optional<BatteryState> state = battery.state();

    PaletteColor itemColor = PaletteColor::sprout;
    BarTone levelTone = BarTone::primary();
    if (level) {
        // Example: 0.15 while discharging is warning and 0.05 is critical, while 0.15 while
        // charging stays sprout.
        if (*level < 0.2 && state == BatteryState::discharging) {
            // A low battery on its own power is flagged whether or not the picture is coloured.
            itemColor = *level < 0.1 ? PaletteColor::critical : PaletteColor::warning;
            levelTone = BarTone::palette(itemColor);
        } else {
            levelTone = tone(colored, PaletteColor::sprout);
        }
    }

    const bool onPower = state == BatteryState::charging || state == BatteryState::charged ||
                         state == BatteryState::pluggedNotCharging;
    // With showsIcon set, the bolt shows only on external power, so a discharging battery shows
    // none.
    if (config.isEmpty() || (config.showsIcon && onPower))
        appendSymbol(parts, "bolt.fill", BarTone::primary());

    switch (config.graph) {
        case MenuBarGraph::ring:
            addRing(level, levelTone);
            break;
        case MenuBarGraph::labeledBar: {
            const std::array<BarLabeledItem, 1> items{BarLabeledItem{"BAT", level, itemColor, levelTone}};
            addLabeledBars(items);
            break;
        }
        case MenuBarGraph::meter: {
            std::optional<std::uint8_t> fill;
            if (level) fill = quantised(*level, batterySteps());
            parts.push_back(BarPart{BarPart::Battery{fill, state, levelTone}});
            break;
        }
        default:
            break;
    }

    const auto timeText = [&]() -> std::optional<std::string> {
        const std::optional<double> remaining = battery.timeRemaining();
        if (!remaining) return std::nullopt;
        // Remaining time is stepped by 300 in stable precision and by 60 otherwise.
        const double step = stabilizer.precision == BarPrecision::stable ? 300 : 60;
        const double t = stabilizer.stepped(*remaining, StabilizerKey::time, step);
        return stabilizer.text(VNFormat::figureClock(t), StabilizerKey::time);
    };
    const auto percent = [&] { return percentText(level, StabilizerKey::battery); };

    switch (config.text) {
        case MenuBarText::percent:
            appendText(parts, percent(), VNFormat::percentTemplate);
            break;
        case MenuBarText::labeled: {
            BarPart::Labeled labeled;
            labeled.templateText = std::string(VNFormat::percentTemplate);
            labeled.items.push_back(BarLabeled{"BAT", tone(colored, PaletteColor::sprout), percent()});
            parts.push_back(BarPart{std::move(labeled)});
            break;
        }
        case MenuBarText::time:
            appendText(parts, timeText().value_or(std::string(VNFormat::missing)), clockTemplate);
            break;
        case MenuBarText::byState: {
            // Charging shows a bolt and the percent. Discharging shows the time, or the percent
            // when no time is known. Other states show the percent.
            if (state == BatteryState::charging) {
                appendSymbol(parts, "bolt.fill", BarTone::primary());
                appendText(parts, percent(), VNFormat::percentTemplate);
            } else if (state == BatteryState::discharging) {
                std::optional<std::string> time = timeText();
                appendText(parts, time ? std::move(*time) : percent(), VNFormat::percentTemplate);
            } else {
                appendText(parts, percent(), VNFormat::percentTemplate);
            }
            break;
        }
        case MenuBarText::percentAndTime: {
            std::string second(unknownTime);
            // The second line gets a time only while discharging or charging. Otherwise, or
            // without an estimate, it keeps the unknown-time placeholder.
            if (state == BatteryState::discharging || state == BatteryState::charging) {
                if (std::optional<std::string> time = timeText()) second = std::move(*time);
            }
            parts.push_back(BarPart{BarPart::Stacked{BarLine{"", BarTone::primary(), percent()},
                                                     BarLine{"", BarTone::primary(), std::move(second)},
                                                     std::string(clockTemplate)}});
            break;
        }
        default:
            break;
    }
}

void BarPartBuilder::addNetwork(const NetworkViewModel& network, const MenuBarConfiguration& config,
                                NetworkUnit unit) {
    // Without data, active stays false and the stored flag is left as it was.
    bool active = false;
    if (network.hasData()) {
        const double total = network.inRate().value_or(0) + network.outRate().value_or(0);
        // The flag lives in the stabiliser, so activity is judged against the state from the
        // previous call.
        const auto held = stabilizer.flags.find(StabilizerKey::networkActive);
        const bool wasActive = held != stabilizer.flags.end() && held->second;
        // Example: 2,000 B/s keeps an active network active but leaves an idle one idle, while
        // 5,000 B/s makes either active.
        active = total > (wasActive ? stayActiveThreshold : activeThreshold);
        stabilizer.flags.insert_or_assign(StabilizerKey::networkActive, active);
    }

    if (config.isEmpty() || config.showsIcon)
        appendSymbol(parts, interfaceSymbol(network.primary()),
                     active ? tone(colored, PaletteColor::lagoon) : BarTone::secondary());

    if (config.showsStatus) {
        const std::optional<bool> connected = network.isConnected();
        BarTone dotTone = BarTone::secondary();
        if (colored) {
            // In colour only a known disconnection is critical, and an unknown state shows sprout.
            // Without colour only a known connection is primary.
            dotTone = BarTone::palette(connected == false ? PaletteColor::critical : PaletteColor::sprout);
        } else if (connected == true) {
            dotTone = BarTone::primary();
        }
        parts.push_back(BarPart{BarPart::StatusDot{connected, dotTone}});
    }

    switch (config.graph) {
        case MenuBarGraph::bars: {
            const FlowHistory live = network.live();
            const std::size_t size = groupSize();
            groupBuffer(1);  // both buffers exist before either is referenced
            // Outbound fills buffer 0 and inbound buffer 1, in the same order as the inputs below,
            // which addChart then refills from the same histories.
            std::vector<double>& outbound = scratch.groups[0];
            std::vector<double>& inbound = scratch.groups[1];
            live.outbound->completedGroups(size, 12, GroupReduction::peak, outbound);
            live.inbound->completedGroups(size, 12, GroupReduction::peak, inbound);
            // The top is the largest finite sum of outbound and inbound groups at the same index,
            // and at least networkChartFloor. Example: a peak sum of 30,000 still gives a top of
            // 50,000.
            double top = 0;
            const std::size_t pairs = std::min(outbound.size(), inbound.size());
            for (std::size_t i = 0; i < pairs; ++i) {
                const double sum = outbound[i] + inbound[i];
                if (std::isfinite(sum)) top = std::max(top, sum);
            }
            top = std::max(top, networkChartFloor);
            const std::array<BarChartInput, 2> inputs{
                BarChartInput{*live.outbound, tone(colored, PaletteColor::amber, BarTone::secondary())},
                BarChartInput{*live.inbound, tone(colored, PaletteColor::lagoon)},
            };
            addChart(MenuBarGraph::bars, inputs, top, GroupReduction::peak);
            break;
        }
        case MenuBarGraph::mirror:
            addMirror(network.live(), networkChartFloor);
            break;
        case MenuBarGraph::labeledBar: {
            const std::array<BarLabeledItem, 2> items{
                BarLabeledItem{"↓", logShare(network.hasData(), network.inRate()), PaletteColor::lagoon,
                               std::nullopt},
                BarLabeledItem{"↑", logShare(network.hasData(), network.outRate()), PaletteColor::amber,
                               std::nullopt},
            };
            addLabeledBars(items);
            break;
        }
        default:
            break;
    }

    // Only the two rate texts go on; every other text appends nothing more.
    if (config.text != MenuBarText::rates && config.text != MenuBarText::labeledRates) return;
    const std::string rateTemplate = VNFormat::rateTemplate(unit, config.rateScale, config.rateDecimals);
    const auto rate = [&](std::optional<double> bytesPerSecond, StabilizerKey key, double& steadied) {
        // Without data the rate shows as missing and steadied stays 0.
        return rateText(network.hasData() ? bytesPerSecond : std::nullopt, key, unit, config.rateScale,
                        config.rateDecimals, steadied);
    };
    double upRate = 0;
    double downRate = 0;
    const std::string up = rate(network.outRate(), StabilizerKey::up, upRate);
    const std::string down = rate(network.inRate(), StabilizerKey::down, downRate);
    const BarTone upTone = tone(colored, PaletteColor::amber);
    const BarTone downTone = tone(colored, PaletteColor::lagoon);
    // The larger flow as shown leads a figure of one line; the download where they are even.
    const bool upLeads = upRate > downRate;
    if (config.text == MenuBarText::rates) {
        parts.push_back(
            BarPart{BarPart::Stacked{BarLine{"↑", upTone, up}, BarLine{"↓", downTone, down}, rateTemplate}});
        // flowLead is the index of the leading entry in the part just appended. The up line comes
        // first in the stacked picture, and the down entry first in the labelled one.
        flowLead = upLeads ? 0 : 1;
    } else {
        parts.push_back(BarPart{
            BarPart::Labeled{{BarLabeled{"↓", downTone, down}, BarLabeled{"↑", upTone, up}}, rateTemplate}});
        flowLead = upLeads ? 1 : 0;
    }
}

void BarPartBuilder::addDisks(const DisksViewModel& disks, const MenuBarConfiguration& config) {
    if (config.isEmpty() || config.showsIcon) appendSymbol(parts, "internaldrive", BarTone::primary());

    std::optional<VolumeInfo> volume;
    if (disks.hasData()) volume = disks.volume(config.diskVolume);
    // Not localised: the labels name kinds of drive, not words. An internal disk that spins is a
    // hard disk, never an "SSD".
    const std::string_view label = volume ? (!volume->isInternal    ? "EXT"
                                             : volume->isRotational ? "HDD"
                                                                    : "SSD")
                                          : (config.diskVolume ? "EXT" : "SSD");
    // Without a volume, a configured volume reads EXT and the default reads SSD.
    driveLabel = label;

    std::optional<double> used;
    if (volume) used = volume->usedFraction();
    std::optional<double> o;
    // The used share is steadied only for the ring, the meter and the percent or labelled texts.
    if (used && (config.graph == MenuBarGraph::ring || config.graph == MenuBarGraph::meter ||
                 config.text == MenuBarText::percent || config.text == MenuBarText::labeled))
        o = stabilizer.percent(*used, StabilizerKey::diskUsed, false);

    const BarTone amber = tone(colored, PaletteColor::amber);
    switch (config.graph) {
        case MenuBarGraph::ring:
            addRing(o, amber);
            break;
        case MenuBarGraph::meter: {
            std::optional<std::uint8_t> fill;
            // The meter fills in levelSteps steps from the steadied share.
            if (o) fill = quantised(*o, levelSteps());
            parts.push_back(BarPart{BarPart::Level{fill, amber}});
            break;
        }
        case MenuBarGraph::labeledBar: {
            const std::array<BarLabeledItem, 1> items{
                BarLabeledItem{label, used, PaletteColor::amber, std::nullopt}};
            addLabeledBars(items);
            break;
        }
        case MenuBarGraph::mirror:
            // Disk flows use a floor of 1,000,000, against the network's 50,000.
            addMirror(disks.live(), disksMirrorFloor);
            break;
        default:
            break;
    }

    const auto rate = [&](std::optional<double> bytesPerSecond, StabilizerKey key, double& steadied) {
        // Disk rates are always in bytes, with automatic scale and default decimals.
        return rateText(disks.hasData() ? bytesPerSecond : std::nullopt, key, NetworkUnit::bytes,
                        RateScale::automatic, std::nullopt, steadied);
    };
    const BarTone readTone = tone(colored, PaletteColor::lagoon);
    switch (config.text) {
        case MenuBarText::percent:
            appendText(parts, percentText(o, StabilizerKey::diskUsed), VNFormat::percentTemplate);
            break;
        case MenuBarText::labeled:
            parts.push_back(BarPart{BarPart::Labeled{
                {BarLabeled{std::string(label), amber, percentText(o, StabilizerKey::diskUsed)}},
                std::string(VNFormat::percentTemplate)}});
            break;
        case MenuBarText::amount: {
            std::string value(VNFormat::missing);
            if (volume) {
                const double gb =
                    stabilizer.stepped(volume->availableBytes / 1e9, StabilizerKey::diskFreeGB, 1);
                if (std::isfinite(gb * 1e9))
                    value = stabilizer.text(VNFormat::figureStorage(gb * 1e9), StabilizerKey::diskFreeGB);
            }
            appendText(parts, std::move(value), diskAmountTemplate);
            break;
        }
        case MenuBarText::rates:
        case MenuBarText::labeledRates: {
            const DiskRateLabels& labels = diskRateLabels();
            double readRate = 0;
            double writeRate = 0;
            std::string read = rate(disks.readRate(), StabilizerKey::read, readRate);
            std::string write = rate(disks.writeRate(), StabilizerKey::write, writeRate);
            // The larger flow as shown leads a figure of one line, as the network's does; the reads
            // where they are even. Both pictures put the reads first.
            flowLead = writeRate > readRate ? 1 : 0;
            if (config.text == MenuBarText::rates) {
                parts.push_back(BarPart{BarPart::Stacked{
                    BarLine{labels.readLetter, readTone, std::move(read)},
                    BarLine{labels.writeLetter, amber, std::move(write)}, std::string(diskRateTemplate)}});
            } else {
                parts.push_back(
                    BarPart{BarPart::Labeled{{BarLabeled{labels.readShort, readTone, std::move(read)},
                                              BarLabeled{labels.writeShort, amber, std::move(write)}},
                                             std::string(diskRateTemplate)}});
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace varnel
