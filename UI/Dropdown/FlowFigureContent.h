#pragma once

#include <optional>
#include <string>
#include "UI/Values/ColorPair.h"
#include "UI/Values/NetworkUnit.h"

namespace varnel {

class NetworkViewModel;
class DisksViewModel;

/// One headline rate of a summary card: a title with a symbol over a large value. The title is
/// already localised; the value is shown verbatim.
struct FlowFigureContent {
    std::string title;
    std::string symbol;
    std::string value;
    AdaptiveColor color{};
    friend bool operator==(const FlowFigureContent&, const FlowFigureContent&) = default;
};

/// The two figures of a summary card, left and right.
struct FlowSummaryContent {
    FlowFigureContent first;
    FlowFigureContent second;
    friend bool operator==(const FlowSummaryContent&, const FlowSummaryContent&) = default;
};

/// The rate text of the dropdowns: `rate` in `unit` at the automatic scale without a decimals
/// override, compact or full; "—" when the rate is none or not finite.
std::string flowRateText(std::optional<double> rate, NetworkUnit unit, bool compact);

/// "Download" (arrow.down) and "Upload" (arrow.up) with the full rate texts of the model's total
/// rates in `unit`; each "—" until the model has data or while its rate is none.
FlowSummaryContent networkSummaryContent(const NetworkViewModel& model, NetworkUnit unit);

/// "Read" (arrow.down.doc) and "Write" (square.and.pencil) with the full byte-rate texts of the
/// model's read and write rates; each "—" until the model has data or while its rate is none.
FlowSummaryContent disksSummaryContent(const DisksViewModel& model);

}  // namespace varnel
