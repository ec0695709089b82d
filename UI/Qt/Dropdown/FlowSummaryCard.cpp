/*
 * Builds and refreshes the two-figure summary card shared by the network and disks dropdowns. The
 * base class is given `build` to make the card and `updateValues` to refresh it in place. The
 * subclasses differ only in the read callback that turns their model into a `FlowSummaryContent`.
 */
#include "UI/Qt/Dropdown/FlowSummaryCard.h"

#include <vector>
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/FlowFigure.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

QWidget* FlowSummaryCard::build(const FlowSummaryContent& content) {
    auto* card = new Card(std::nullopt);
    auto* row = new QWidget;
    auto* stack = StackBox::row(8, StackAlignment::leading, row);
    // The first figure goes before the spacer and the second after it, which is the order
    // `updateValues` relies on when it finds them again.
    stack->addWidget(new FlowFigure(content.first, row));
    stack->addSpacer(0);
    stack->addWidget(new FlowFigure(content.second, row));
    card->addContent(row);
    return card;
}

bool FlowSummaryCard::updateValues(QWidget* card, const FlowSummaryContent&,
                                   const FlowSummaryContent& content) {
    // Found by their dynamic type (the figure has no meta-object of its own), in the order built.
    std::vector<FlowFigure*> figures;
    for (QWidget* child : card->findChildren<QWidget*>())
        if (auto* figure = dynamic_cast<FlowFigure*>(child)) figures.push_back(figure);
    // `&&` short-circuits: if the card does not hold exactly two figures, or the first refuses its
    // value, nothing further is updated and false is returned.
    return figures.size() == 2 && figures[0]->updateValue(content.first) &&
           figures[1]->updateValue(content.second);
}

NetworkSummaryCard::NetworkSummaryCard(const NetworkViewModel& model, NetworkUnit unit, QWidget* parent)
    : FlowSummaryCard([&model, unit] { return networkSummaryContent(model, unit); }, parent) {}

DisksSummaryCard::DisksSummaryCard(const DisksViewModel& model, QWidget* parent)
    : FlowSummaryCard([&model] { return disksSummaryContent(model); }, parent) {}

}  // namespace varnel
