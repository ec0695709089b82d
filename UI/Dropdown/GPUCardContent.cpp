/*
 * Assembles the GPU card: a utilisation ring, figure rows from the model's memory and performance
 * readings, and a chart series taken either from a long chart or from the range's in-memory
 * history joined with saved spans. The second make looks up the long chart under the "cpu" chart
 * id and hands it to the first, so both paths share one builder.
 */
#include "UI/Dropdown/GPUCardContent.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Charts/LongChart.h"
#include "UI/Charts/SavedFill.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel {

namespace {

std::string missingGPUFigure() { return std::string(VNFormat::missing); }

}  // namespace

std::string wattText(std::optional<double> watts) {
    // Absent or non-finite watts give the dash before any formatting; a number the formatter
    // cannot produce also falls back to it.
    if (!watts || !std::isfinite(*watts)) return missingGPUFigure();
    const auto number = VNFormat::numberStyle(1, true).format(*watts);
    return number ? VNFormat::measure(*number, "W") : missingGPUFigure();
}

GPUCardContent GPUCardContent::make(const GPUViewModel& gpu, HistoryRange range, const LongChart* longChart,
                                    const DiskHistoryViewModel* disk, Date now) {
    GPUCardContent content;
    const bool hasData = gpu.hasData();
    content.name = gpu.name();

    const auto device = gpu.deviceUtilization();
    // Without data or a reading, the ring sits at 0 and the figure is the dash, with no percent
    // unit beside it.
    content.ringValue = hasData && device ? *device : 0;
    const auto digits = hasData && device ? VNFormat::percentFigure(*device) : std::nullopt;
    content.ringFigure = digits ? *digits : missingGPUFigure();
    if (digits) content.ringUnit = tr("%", "%");

    // No rows of renderer and tiler use: no Linux driver gives them.
    const auto memory = gpu.memoryInUseBytes();
    content.rows.push_back(
        {tr("Memory in use", "Memory in use"),
         hasData && memory ? VNFormat::text(VNFormat::figureMemory(*memory)) : missingGPUFigure()});
    // Frequency and power rows appear whenever performance exists, dashed when their reading is
    // missing; the temperature row is left out entirely without a maximum.
    if (const auto& performance = gpu.performance()) {
        content.rows.push_back(
            {tr("Frequency", "Frequency"),
             performance->hertz ? VNFormat::frequency(*performance->hertz, false) : missingGPUFigure()});
        content.rows.push_back({tr("Power", "Power"), wattText(performance->power)});
        if (performance->maximumTemperature) {
            content.rows.push_back({tr("Temperature (max)", "Temperature (max)"),
                                    VNFormat::temperature(*performance->maximumTemperature,
                                                          performance->temperatureUnit, false)});
        }
    }

    if (longChart) {
        content.series = longChart->seriesAt(0);
        content.window = static_cast<double>(varnel::window(longChart->range));
        content.slotCount = varnel::slots(longChart->range);
        content.caption = longChart->footer();
    } else {
        const auto& history = gpu.history();
        const auto entry = history.find(range);
        // A missing range entry and a null series both fall back to the empty series, so the join
        // and the gap check always have a series to read.
        const SharedSeries live = entry != history.end() && entry->second ? entry->second : emptySeries();
        const SavedFill fill(
            disk != nullptr && range != HistoryRange::live ? disk->saved() : DiskHistoryViewModel::Saved{},
            range, now);
        content.series = fill.join(live, DiskHistoryViewModel::gpuSeriesID);
        content.window = varnel::window(range, gpu.liveWindow());
        content.steps = fill.steps(*content.series);
        content.caption =
            substituted(tr("%@ ago \u2192 now", "%@ ago \u2192 now"), "%@", title(range, gpu.liveWindow()));
    }
    content.hasGaps = content.series->hasGaps();
    return content;
}

GPUCardContent GPUCardContent::make(const GPUViewModel& gpu, HistoryRange range,
                                    const DiskHistoryViewModel* disk, Date now) {
    const std::string ids[] = {std::string(DiskHistoryViewModel::gpuSeriesID)};
    // The long chart is read under chart "cpu", so a long range selected for that chart also
    // selects this card's chart.
    const auto longChart = LongChart::make(disk, "cpu", ids, now);
    // The pointer refers to the local optional, so it stays valid only for this call, which covers
    // the inner make.
    return make(gpu, range, longChart ? &*longChart : nullptr, disk, now);
}

}  // namespace varnel
