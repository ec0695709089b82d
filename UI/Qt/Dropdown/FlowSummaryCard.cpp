#include "UI/Qt/Dropdown/FlowSummaryCard.h"

#include <QLayout>
#include <vector>
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/FlowFigure.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

namespace {

/// The same figure but for its value.
bool sameButValue(FlowFigureContent shown, const FlowFigureContent& next) {
    shown.value = next.value;
    return shown == next;
}

}  // namespace

FlowSummaryCard::FlowSummaryCard(Read read, QWidget* parent)
    : ContentCard(std::move(read), &FlowSummaryCard::build, &FlowSummaryCard::update, parent) {}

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

bool FlowSummaryCard::update(QWidget& body, const FlowSummaryContent& shown, const FlowSummaryContent& next) {
    if (!sameButValue(shown.first, next.first) || !sameButValue(shown.second, next.second)) return false;
    // The figures in the order they were built: first, second (by dynamic type: the dropdown's
    // widgets have no meta-objects of their own).
    std::vector<FlowFigure*> figures;
    for (QWidget* widget : body.findChildren<QWidget*>())
        if (auto* figure = dynamic_cast<FlowFigure*>(widget)) figures.push_back(figure);
    if (figures.size() != 2) return false;
    figures[0]->setValue(next.first.value);
    figures[1]->setValue(next.second.value);
    // Laid out again now, from the figures out to the card, as a card built anew is when it is shown:
    // left to the layout requests, each level would move a turn of the event loop later.
    for (FlowFigure* figure : figures) {
        for (QWidget* widget = figure; widget != nullptr; widget = widget->parentWidget()) {
            if (widget->layout() != nullptr) widget->layout()->activate();
            if (widget == &body) break;
        }
    }
    return true;
}

NetworkSummaryCard::NetworkSummaryCard(const NetworkViewModel& model, NetworkUnit unit, QWidget* parent)
    : FlowSummaryCard([&model, unit] { return networkSummaryContent(model, unit); }, parent) {}

DisksSummaryCard::DisksSummaryCard(const DisksViewModel& model, QWidget* parent)
    : FlowSummaryCard([&model] { return disksSummaryContent(model); }, parent) {}

}  // namespace varnel
