/*
 * Formats the headline rates of the network and disks summary cards, turning each model rate into
 * a text that falls back to a dash when there is nothing to show.
 */
#include "UI/Dropdown/FlowFigureContent.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/RateScale.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

namespace {
constexpr std::string_view missingFlow = "\u2014";

// Withholds the model's rate until the model reports data, so the card shows the dash instead of a
// figure.
std::optional<double> shown(bool hasData, std::optional<double> rate) {
    return hasData ? rate : std::nullopt;
}
}  // namespace

std::string flowRateText(std::optional<double> rate, NetworkUnit unit, bool compact) {
    // Both a missing rate and a NaN or infinite one yield the dash, so the formatter only ever
    // receives finite numbers.
    if (!rate || !std::isfinite(*rate)) return std::string(missingFlow);
    return VNFormat::text(VNFormat::figureRate(*rate, unit, compact, RateScale::automatic, std::nullopt));
}

FlowSummaryContent networkSummaryContent(const NetworkViewModel& model, NetworkUnit unit) {
    const bool hasData = model.hasData();
    return {
        {tr("Download", "Download"), "arrow.down", flowRateText(shown(hasData, model.inRate()), unit, false),
         VNColor::flowInText},
        {tr("Upload", "Upload"), "arrow.up", flowRateText(shown(hasData, model.outRate()), unit, false),
         VNColor::flowOutText},
    };
}

FlowSummaryContent disksSummaryContent(const DisksViewModel& model) {
    const bool hasData = model.hasData();
    // Disk rates are always formatted in bytes, whatever unit the network card uses.
    return {
        {tr("Read", "Read"), "arrow.down.doc",
         flowRateText(shown(hasData, model.readRate()), NetworkUnit::bytes, false), VNColor::flowInText},
        {tr("Write", "Write"), "square.and.pencil",
         flowRateText(shown(hasData, model.writeRate()), NetworkUnit::bytes, false), VNColor::flowOutText},
    };
}

}  // namespace varnel
