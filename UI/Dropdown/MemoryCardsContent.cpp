/*
 * Turns a MemoryViewModel into the texts, figures and colours of the memory summary card, the
 * breakdown card and the history legend. Each make reads the model afresh on every call. Without
 * data, every figure falls back to the same dash, so a card keeps its layout before the first
 * reading. memoryText formats bytes through VNFormat and is shared by both cards.
 */
#include "UI/Dropdown/MemoryCardsContent.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/MemoryBarValue.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {

namespace {

std::string missingMemoryFigure() { return std::string(VNFormat::missing); }

}  // namespace

std::string memoryText(double bytes) { return VNFormat::text(VNFormat::figureMemory(bytes)); }

MemorySummaryContent MemorySummaryContent::make(const MemoryViewModel& model) {
    MemorySummaryContent content;
    const bool hasData = model.hasData();
    // The percent figure is optional even with data. When it is none, the hero shows the dash with
    // no unit, so the dash is never followed by "% in use".
    const auto digits = hasData ? VNFormat::percentFigure(model.usedFraction()) : std::nullopt;
    content.hero = digits ? *digits : missingMemoryFigure();
    if (digits) content.heroUnit = tr("% in use", "% in use");
    // The two positional placeholders are filled one after the other with the formatted used and
    // total byte texts. This lets a translation put the two figures in either order.
    content.detail = hasData ? substituted(substituted(tr("%1$@ of %2$@", "%1$@ of %2$@",
                                                          "Memory card: used bytes of total bytes"),
                                                       "%1$@", memoryText(model.usedBytes())),
                                           "%2$@", memoryText(model.totalBytes()))
                             : missingMemoryFigure();

    // The level is read even without data. The ring and the level title therefore keep the level's
    // colours, while the ring's value drops to 0 when there is no pressure.
    const PressureLevel level = model.pressureLevel();
    const auto pressure = hasData ? model.pressure() : std::nullopt;
    content.ringColor = color(level);
    content.ringValue = pressure ? *pressure : 0;
    const auto pressureDigits = pressure ? VNFormat::percentFigure(*pressure) : std::nullopt;
    content.ringFigure = pressureDigits ? *pressureDigits : missingMemoryFigure();
    if (pressureDigits) content.ringUnit = tr("%", "%");
    // Only the figure dims to the secondary text colour when it shows the dash. The ring itself
    // keeps the level colour.
    content.ringFigureColor = pressureDigits ? textColor(level) : VNColor::textSecondary;
    // The title needs a pressure reading, not just data, so a model with data but no pressure
    // leaves it out.
    if (pressure) content.levelTitle = title(level);
    content.levelTitleColor = textColor(level);
    return content;
}

MemoryBreakdownContent MemoryBreakdownContent::make(const MemoryViewModel& model) {
    MemoryBreakdownContent content;
    const bool hasData = model.hasData();
    // The total is set even without data, so the bar keeps its scale and simply has no segments.
    content.bar.total = model.totalBytes();
    // A system without a memory compressor has no compressed figure: neither its segment nor its
    // row is shown.
    const bool compressor = model.hasCompressor();
    if (hasData) {
        content.bar.segments = {
            {"app", model.appBytes(), VNColor::memApp},
            {"wired", model.wiredBytes(), VNColor::memWired},
        };
        // The compressed segment goes between wired and cached, the same place as its cell below,
        // so bar and rows list the same kinds in the same order.
        if (compressor)
            content.bar.segments.push_back({"compressed", model.compressedBytes(), VNColor::memCompressed});
        content.bar.segments.push_back({"cached", model.cachedBytes(), VNColor::memCached});
    }
    // Each cell decides on the dash through the same hasData flag, so either all byte cells read
    // as figures or none do.
    const auto bytes = [&](double value) { return hasData ? memoryText(value) : missingMemoryFigure(); };
    const auto swap = model.swapUsedBytes();
    content.cells = {
        {tr("Apps", "Apps"), bytes(model.appBytes()), VNColor::memApp},
        {tr("Wired", "Wired"), bytes(model.wiredBytes()), VNColor::memWired},
    };
    if (compressor)
        content.cells.push_back(
            {tr("Compressed", "Compressed"), bytes(model.compressedBytes()), VNColor::memCompressed});
    content.cells.push_back({tr("Cached", "Cached"), bytes(model.cachedBytes()), VNColor::memCached});
    // Free has a cell but no bar segment. Its swatch uses the track colour.
    content.cells.push_back({tr("Free", "Free"), bytes(model.freeBytes()), VNColor::track});
    // Swap is optional on its own, so it shows the dash when there is no data or when the model
    // gives no swap figure. Its row has no swatch.
    content.cells.push_back(
        {tr("Swap", "Swap"), hasData && swap ? memoryText(*swap) : missingMemoryFigure()});
    return content;
}

// Both legend rows have empty values. The pressure label's swatch follows the level at the time of
// the call.
std::vector<MetricRowContent> memoryHistoryLegend(const MemoryViewModel& model) {
    return {{tr("In use", "In use"), {}, VNColor::memory},
            {title(MemoryBarValue::pressure), {}, color(model.pressureLevel())}};
}

}  // namespace varnel
