#include "UI/Qt/Dropdown/FlowSummaryCard.h"

#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/FlowFigure.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

QWidget* FlowSummaryCard::build(const FlowSummaryContent& content) {
    auto* card = new Card(std::nullopt);
    auto* row = new QWidget;
    auto* stack = StackBox::row(8, StackAlignment::leading, row);
    stack->addWidget(new FlowFigure(content.first, row));
    stack->addSpacer(0);
    stack->addWidget(new FlowFigure(content.second, row));
    card->addContent(row);
    return card;
}

NetworkSummaryCard::NetworkSummaryCard(const NetworkViewModel& model, NetworkUnit unit, QWidget* parent)
    : FlowSummaryCard([&model, unit] { return networkSummaryContent(model, unit); }, &FlowSummaryCard::build,
                      parent) {}

DisksSummaryCard::DisksSummaryCard(const DisksViewModel& model, QWidget* parent)
    : FlowSummaryCard([&model] { return disksSummaryContent(model); }, &FlowSummaryCard::build, parent) {}

}  // namespace varnel
