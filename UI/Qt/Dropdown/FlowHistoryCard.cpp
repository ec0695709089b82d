/*
 * Builds the network card and the disk history card from one recipe template. Each card is a
 * FedHistoryCard given closures that read the model's selected range and history, set the range,
 * name the legend and build the chart. The closures hold the model by reference, so the model must
 * outlive the card.
 */
#include "UI/Qt/Dropdown/FlowHistoryCard.h"

#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Dropdown/FlowHistoryLayers.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

namespace {

constexpr double chartHeight = 96;

/// The recipe shared by both flow charts: the model's flows of the selected range (two empty series
/// without an entry), the upper flow as an area and the other mirrored below the axis.
template <typename Model>
FedHistoryCard::Recipe flowRecipe(Model& model, const FlowHistoryChart& identity, NetworkUnit unit,
                                  DiskHistoryViewModel* disk, std::string upperName, std::string lowerName) {
    FedHistoryCard::Recipe recipe;
    // Called with the current date. It looks up the flows of the selected range, or uses an empty
    // FlowHistory so that both series are empty.
    recipe.input = [&model, &identity, disk](Date now) {
        const HistoryRange range = model.selectedRange();
        const auto found = model.history().find(range);
        const FlowHistory flows = found == model.history().end() ? FlowHistory{} : found->second;
        std::vector<std::string> ids{identity.seriesIDs[0], identity.seriesIDs[1]};
        // Inbound is series 0 and outbound is series 1, matching layers 0 and 1 of the chart.
        return HistoryFeedInput{
            range, model.liveWindow(), {flows.inbound, flows.outbound}, ids, disk, identity.chartID, ids,
            now};
    };
    // A getter and setter pair, so the card's range control reads and writes the model's
    // selection.
    recipe.range = {[&model] { return model.selectedRange(); },
                    [&model](HistoryRange range) { model.setSelectedRange(range); }};
    // The names are captured by value, so the legend keeps its own copies.
    recipe.legend = [upperName, lowerName] {
        return FedHistoryCard::Legend{{upperName, VNColor::flowIn}, {lowerName, VNColor::flowOut}};
    };
    // Layer 0, the inbound flow, is drawn as an area in flowIn above the axis, and layer 1 in
    // flowOut below it. The scale is automatic with the identity's floor, and the two formatters
    // differ only in flowRateText's third argument.
    recipe.chart = [&identity, unit, upperName, lowerName](const HistoryFeed& feed) {
        return HistoryChart(
            {feed.layer(0, VNColor::flowIn, HistoryLayer::Style::area)},
            {feed.layer(1, VNColor::flowOut, HistoryLayer::Style::area)},
            ChartScale::automatic(identity.scaleFloor), chartHeight,
            [unit](double value) { return flowRateText(value, unit, true); }, std::nullopt,
            {upperName, lowerName}, [unit](double value) { return flowRateText(value, unit, false); }, {},
            feed.steps);
    };
    return recipe;
}

}  // namespace

NetworkHistoryCard::NetworkHistoryCard(NetworkViewModel& model, NetworkUnit unit, DiskHistoryViewModel* disk,
                                       QWidget* parent)
    : FedHistoryCard(flowRecipe(model, FlowHistoryChart::network(), unit, disk,
                                varnel::tr("Download", "Download"), varnel::tr("Upload", "Upload")),
                     parent) {}

DisksHistoryCard::DisksHistoryCard(DisksViewModel& model, DiskHistoryViewModel* disk, QWidget* parent)
    : FedHistoryCard(flowRecipe(model, FlowHistoryChart::disks(), NetworkUnit::bytes, disk,
                                varnel::tr("Read", "Read"), varnel::tr("Write", "Write")),
                     parent) {}

}  // namespace varnel
