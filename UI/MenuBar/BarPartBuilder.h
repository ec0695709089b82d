#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/MenuBarStabilizer.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/FlowHistory.h"
#include "UI/Values/GroupReduction.h"
#include "UI/Values/MenuBarGraph.h"
#include "UI/Values/NetworkUnit.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/RateScale.h"

namespace varnel {

class BatteryViewModel;
class CPUViewModel;
class DisksViewModel;
class GPUViewModel;
class MemoryViewModel;
class NetworkViewModel;
struct MenuBarConfiguration;

/// One series of a chart and the tone it is drawn in.
struct BarChartInput {
    const ChartSeries& series;
    BarTone tone;
};

/// One column of a labelled bar part: a label over a bar filled to `value` (a fraction; none draws
/// no fill), labelled in `color` when the picture is coloured; the fill takes `fillTone`, or the
/// label's tone when none.
struct BarLabeledItem {
    std::string_view label;
    std::optional<double> value;
    PaletteColor color = PaletteColor::iris;
    std::optional<BarTone> fillTone;
};

/// The group buffers of the chart operations. Whoever builds pictures repeatedly keeps one and
/// hands it to every builder, so that reading the histories allocates nothing once the buffers
/// have grown.
struct BarBuildScratch {
    std::vector<std::vector<double>> groups;
    std::vector<double> sums;
};

/// Assembles the parts of one menu bar picture, left to right in the order of the calls. Lives
/// for one build and borrows the caller's stabilizer (figures are steadied and texts cached there)
/// and the caller's scratch buffers. Every size is a whole number of device pixels at `scale`;
/// Whether `direction`, a two-flow line's arrow or letters as `MenuBarSnapshot::figure` writes them,
/// is the incoming flow's: the download's arrow, the reads' letter or label.
bool isIncomingFlow(std::string_view direction);

/// charts and gauges never fail: missing data give gap heights (255), no fill, or "—". Main thread.
class BarPartBuilder {
public:
    BarPartBuilder(int scale_, bool colored_, MenuBarStabilizer& stabilizer_, BarBuildScratch& scratch_)
        : scale(scale_), colored(colored_), stabilizer(stabilizer_), scratch(scratch_) {}

    int scale;
    bool colored;
    MenuBarStabilizer& stabilizer;
    BarBuildScratch& scratch;
    std::vector<BarPart> parts;
    /// Of a part that shows two flows (the network's ↑ and ↓, the disks' reads and writes), the line or
    /// item of the larger one; none for other pictures (see `MenuBarSnapshot::flowLead`).
    std::optional<std::size_t> flowLead;
    /// The disks' kind of drive as their picture names it ("HDD", "SSD", "EXT"); empty for the other
    /// modules (see `MenuBarSnapshot::squareMark`).
    std::string driveLabel;

    // Pixel steps at `scale`, each computed as a double and truncated.

    /// Heights of `columns`, `line`, `area`, `cores` and `coreGroups`: 16 per point (32 at scale 2).
    int chartSteps() const noexcept { return truncatedSteps(16); }
    /// Each half of a mirror chart: 9 per point, heights up to one less.
    int mirrorSteps() const noexcept { return truncatedSteps(9); }
    /// A ring's fill is a whole percentage, whatever the scale.
    static constexpr int ringSteps = 100;
    /// The disks meter: 24 per point.
    int levelSteps() const noexcept { return truncatedSteps(24); }
    /// The memory meter's segments: 28 per point.
    int compositionSteps() const noexcept { return truncatedSteps(28); }
    /// The battery glyph's fill: 16.75 per point (33 at scale 2).
    int batterySteps() const noexcept { return truncatedSteps(16.75); }
    /// A labelled bar's fill: 22 per point.
    int labeledBarSteps() const noexcept { return truncatedSteps(22); }

    /// Slots of a `line`, `area` or `mirror` chart: 12 under Steady, 60 under Exact.
    int flowSlots() const noexcept;
    /// Samples per chart slot: 5 under Steady, 1 under Exact.
    std::size_t groupSize() const noexcept;

    /// Appends the chart of `series` in `style` against `top`: `bars` one column series per input
    /// (12 slots), `area` one stacked series per input, `line` one series of the sums of the inputs'
    /// groups aligned at their newest (the last input's tone). Groups are `groupSize` samples reduced
    /// by `reduce`; the newest incomplete group is left out. Other styles append nothing.
    void addChart(MenuBarGraph style, std::span<const BarChartInput> series, double top,
                  GroupReduction reduce);

    /// Appends the mirror chart of `flow`: inbound up (lagoon when coloured), outbound down (amber),
    /// both scaled to the largest peak group or `floor`, whichever is larger.
    void addMirror(const FlowHistory& flow, double floor);

    /// Appends a ring filled to `fraction` in whole percent; none draws an empty ring.
    void addRing(std::optional<double> fraction, BarTone tone);

    /// Appends one labelled bar per item. Under Steady a value moves in whole steps of 0.125 under
    /// the key `bar(label)`; under Exact it is drawn as it is.
    void addLabeledBars(std::span<const BarLabeledItem> items);

    /// The percentage text of `fraction` through the stabilizer's text cache, or "—" for none.
    std::string percentText(std::optional<double> fraction, const StabilizerKey& key);

    /// The compact rate text of `bytesPerSecond`, steadied by `MenuBarStabilizer::rate` and cached
    /// under `key`; "—" for none (the module pictures pass none while their view model has no
    /// data).
    std::string rateText(std::optional<double> bytesPerSecond, const StabilizerKey& key, NetworkUnit unit,
                         RateScale rateScale, std::optional<std::int64_t> decimals);
    /// The same, telling the steadied rate the text shows in `steadied` (untouched for none).
    std::string rateText(std::optional<double> bytesPerSecond, const StabilizerKey& key, NetworkUnit unit,
                         RateScale rateScale, std::optional<std::int64_t> decimals, double& steadied);

    /// The height of each value against `top` in `levels` steps: NaN is a gap (255); otherwise the
    /// value over the top (a top not above 2^-52 counts as 2^-52), clamped to 0…1, times `levels`,
    /// rounded, at most 254; 0 where the quotient is not finite.
    static std::vector<std::uint8_t> heights(std::span<const double> values, double top, int levels);

    /// A fraction in `steps`: clamped to 0…1, times `steps`, rounded, at most 255; 0 when not
    /// finite.
    static std::uint8_t quantised(double fraction, int steps) noexcept;

    // The module pictures. They read their view models and configuration and append the module's
    // parts in their fixed order.

    void addCPU(const CPUViewModel& cpu, const GPUViewModel& gpu, const MenuBarConfiguration& config);
    void addMemory(const MemoryViewModel& memory, const MenuBarConfiguration& config);
    void addBattery(const BatteryViewModel& battery, const MenuBarConfiguration& config);
    void addNetwork(const NetworkViewModel& network, const MenuBarConfiguration& config, NetworkUnit unit);
    void addDisks(const DisksViewModel& disks, const MenuBarConfiguration& config);

private:
    int truncatedSteps(double perPoint) const noexcept {
        return static_cast<int>(static_cast<double>(scale) * perPoint);
    }
    std::vector<double>& groupBuffer(std::size_t index);
};

}  // namespace varnel
