#include "UI/Qt/Dropdown/MetricRow.h"

#include <QLayout>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/Swatch.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {
constexpr double swatchGap = 5;
constexpr double valueGap = 6;
constexpr double lineGap = 2;
constexpr int labelPriority = 1;
constexpr int valuePriority = 2;
// A row is never wider than the content of a card in the dropdown; not laid out yet (or still at a
// width from before its card had its own), it is measured at that width, so that the column's first
// measure already has the right number of lines.
constexpr double metricRowCardContentWidth = PopoverRootRules::popoverWidth - 4 * 12;

int ceiled(double value) { return static_cast<int>(std::ceil(value - 1e-6)); }

// Whole points: edges rounded, so neighbours never overlap or leave a seam.
QRect wholePoints(const Rect& frame) {
    const int left = static_cast<int>(std::lround(frame.x));
    const int top = static_cast<int>(std::lround(frame.y));
    const int right = static_cast<int>(std::lround(frame.maxX()));
    const int bottom = static_cast<int>(std::lround(frame.maxY()));
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// Places the row's children whenever the row is resized (and when a test lays it out by hand).
class MetricRowLayout final : public QLayout {
public:
    explicit MetricRowLayout(MetricRow* row) : QLayout(row), row_(row) {
        setContentsMargins(0, 0, 0, 0);
        setSizeConstraint(QLayout::SetNoConstraint);
    }
    void addItem(QLayoutItem* item) override { delete item; }
    int count() const override { return 0; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    QSize sizeHint() const override { return row_->sizeHint(); }
    QSize minimumSize() const override { return row_->minimumSizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        row_->place(rect.size());
    }

private:
    MetricRow* row_;
};

const StackLayout lineLayout{StackAxis::horizontal, 0, StackAlignment::center};

}  // namespace

MetricRow::MetricRow(LabelText label, std::string value, std::optional<AdaptiveColor> swatch, QWidget* parent)
    : QWidget(parent) {
    new MetricRowLayout(this);
    if (swatch) swatch_ = new Swatch(*swatch, this);
    label_ = new DropdownText(std::move(label.text), VNFont::label, VNColor::textSecondary, this);
    label_->setPriority(labelPriority);
    value_ = new DropdownText(std::move(value), VNFont::value, std::nullopt, this);
    value_->setPriority(valuePriority);
    // The row reads as one element: "label, value".
    setAccessibleName(QString::fromStdString(label_->text() + ", " + value_->text()));
}

void MetricRow::setValue(std::string value) {
    // The same figure changes nothing: no repaint, no layout.
    if (value == value_->text()) return;
    value_->setText(std::move(value));
    setAccessibleName(QString::fromStdString(label_->text() + ", " + value_->text()));
    // A wider figure may need a second line (or a narrower one no longer does).
    if (wrapsAt(width()) != measuredWrapped_) updateGeometry();
    // Placed now, at the size it has; a new size comes through the layout as ever.
    place(size());
}

std::vector<StackItem> MetricRow::lineItems(bool withValue) const {
    std::vector<StackItem> items;
    if (swatch_ != nullptr) {
        items.push_back(StackItem::fixed({Swatch::side, Swatch::side}));
        items.push_back(StackItem::fixed({swatchGap, 0}));
    }
    items.push_back(label_->stackItem());
    if (withValue) {
        items.push_back(StackItem::spacer(valueGap));
        items.push_back(value_->stackItem());
    }
    return items;
}

double MetricRow::oneLineWidth() const { return lineLayout.idealSize(lineItems(true)).width; }

bool MetricRow::wrapsAt(int width) const {
    const double available = testAttribute(Qt::WA_Resized)
                                 ? std::min<double>(width, metricRowCardContentWidth)
                                 : metricRowCardContentWidth;
    return available + 1e-6 < oneLineWidth();
}

bool MetricRow::isWrapped() const { return wrapsAt(width()); }

StackItem MetricRow::stackItem() const {
    measuredWrapped_ = isWrapped();
    const std::vector<StackItem> line = lineItems(!measuredWrapped_);
    StackItem item;
    item.ideal = {oneLineWidth(), lineLayout.idealSize(line).height};
    if (measuredWrapped_) item.ideal.height += lineGap + value_->stackItem().ideal.height;
    item.baseline = lineLayout.firstBaseline(line);
    item.minimumLength = item.ideal.height;
    item.priority = labelPriority;
    // Like a row with a flexible space: it takes the column's whole width.
    item.fillsCrossAxis = true;
    return item;
}

QSize MetricRow::sizeHint() const {
    const StackItem item = stackItem();
    return {ceiled(item.ideal.width), ceiled(item.ideal.height)};
}

QSize MetricRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MetricRow::place(QSize size) {
    const Size box{static_cast<double>(size.width()), static_cast<double>(size.height())};
    std::vector<QWidget*> children;
    if (swatch_ != nullptr) children = {swatch_, nullptr};
    children.push_back(label_);
    if (!wrapsAt(size.width())) {
        children.push_back(nullptr);
        children.push_back(value_);
        const std::vector<Rect> frames = lineLayout.place(lineItems(true), box);
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i] != nullptr) children[i]->setGeometry(wholePoints(frames[i]));
        return;
    }
    const std::vector<StackItem> line = lineItems(false);
    const double lineHeight = lineLayout.idealSize(line).height;
    const std::vector<Rect> frames = lineLayout.place(line, {box.width, lineHeight});
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] != nullptr) children[i]->setGeometry(wholePoints(frames[i]));
    // The figure on its own line against the trailing edge.
    const StackItem figure = value_->stackItem();
    const double figureWidth = std::min(figure.ideal.width, box.width);
    value_->setGeometry(
        wholePoints({box.width - figureWidth, lineHeight + lineGap, figureWidth, figure.ideal.height}));
}

void MetricRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One line or two at the new width: the enclosing stack measures the row again.
    if (isWrapped() != measuredWrapped_) updateGeometry();
}

}  // namespace varnel
