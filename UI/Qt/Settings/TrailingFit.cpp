/*
 * Lays out one child at its size hint against the trailing edge of the layout's rectangle, leaving
 * the arithmetic to PreviewFitGeometry: sizeHint asks trailingFitSize for the layout's own size,
 * and setGeometry asks trailingFitFrame where the child goes. The items live in items_, which the
 * layout owns and deletes in its destructor, and every calculation reads only the front item.
 */
#include "UI/Qt/Settings/TrailingFit.h"

#include <QWidget>
#include <cmath>
#include "UI/Settings/PreviewFitGeometry.h"

namespace varnel {

namespace {

// Gives the front item's size hint in doubles, or nullopt for an empty layout, which setGeometry
// takes as nothing to place.
std::optional<Size> idealOf(const QList<QLayoutItem*>& items) {
    if (items.isEmpty()) return std::nullopt;
    const QSize hint = items.front()->sizeHint();
    return Size{static_cast<double>(hint.width()), static_cast<double>(hint.height())};
}

}  // namespace

TrailingFit::TrailingFit(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

// The layout owns every item added to it, so each one is deleted here.
TrailingFit::~TrailingFit() {
    while (!items_.isEmpty())
        delete items_.takeFirst();
}

void TrailingFit::addItem(QLayoutItem* item) { items_.append(item); }

int TrailingFit::count() const { return static_cast<int>(items_.size()); }

// An index out of range gives null, the value QLayout callers read as the end of the items.
QLayoutItem* TrailingFit::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* TrailingFit::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize TrailingFit::sizeHint() const {
    const Size size = PreviewFitGeometry::trailingFitSize(idealOf(items_), std::nullopt);
    // Rounds up so a fractional size still holds the child whole: 120.2 × 30.5 becomes 121 × 31.
    return {static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))};
}

// The height stays the ideal one, so only the width may shrink below what the child needs.
QSize TrailingFit::minimumSize() const { return {0, sizeHint().height()}; }

void TrailingFit::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const std::optional<Size> child = idealOf(items_);
    // With no item the base geometry above is all there is to record.
    if (!child) return;
    const Rect frame = PreviewFitGeometry::trailingFitFrame(
        {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
         static_cast<double>(rect.height())},
        *child);
    // The origin is rounded to the nearest pixel, and the width and height are truncated.
    const QRect placed(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                       static_cast<int>(frame.width), static_cast<int>(frame.height));
    // A widget is placed directly: a widget item would keep it inside the layout's rectangle.
    if (QWidget* widget = items_.front()->widget())
        widget->setGeometry(placed);
    else
        items_.front()->setGeometry(placed);
}

}  // namespace varnel
