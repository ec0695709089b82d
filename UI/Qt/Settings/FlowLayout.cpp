/*
 * Adapts `FlowRows` to a Qt layout. Items are kept in a list that the layout owns. `sizes`
 * measures every item at its size hint, and hidden or empty items count as 0×0. `FlowRows` then
 * computes either the total size for a width or the position of each item in the inner rectangle.
 * `setGeometry` places each item at its measured size.
 */
#include "UI/Qt/Settings/FlowLayout.h"

#include <QWidget>
#include <cmath>

namespace varnel {

FlowLayout::FlowLayout(double gap, QWidget* parent) : QLayout(parent), rows_{gap} {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // `takeAt` returns nullptr once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<Size> FlowLayout::sizes() const {
    std::vector<Size> result;
    for (QLayoutItem* item : items_) {
        // Keeps one entry per item, so indexes stay aligned with `items_` in `setGeometry`.
        if (item->isEmpty()) {
            result.push_back({0, 0});
            continue;
        }
        const QSize hint = item->sizeHint();
        result.push_back({static_cast<double>(hint.width()), static_cast<double>(hint.height())});
    }
    return result;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Margins are subtracted and the result is clamped at zero: a width of 10 with margins of 8
    // and 8 measures at 0.
    const Size size = rows_.size(sizes(), std::max(0, width - m.left() - m.right()));
    // Rounded up so that a fractional height such as 40.2 gives 41 and the last row is not
    // clipped.
    return static_cast<int>(std::ceil(size.height)) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // No width is passed, so the rows are measured without a width limit.
    const Size size = rows_.size(sizes(), std::nullopt);
    return {static_cast<int>(std::ceil(size.width)) + m.left() + m.right(),
            static_cast<int>(std::ceil(size.height)) + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
    // The minimum is the widest single item's minimum plus the margins, so the layout can narrow
    // down to one item per row.
    QSize widest;
    for (QLayoutItem* item : items_)
        widest = widest.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const std::vector<Size> measured = sizes();
    const std::vector<Point> places = rows_.placements(
        measured, Rect{static_cast<double>(inner.x()), static_cast<double>(inner.y()),
                       static_cast<double>(inner.width()), static_cast<double>(inner.height())});
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Positions are rounded to the nearest pixel, while sizes are truncated from the measured
        // hints.
        items_[i]->setGeometry(
            QRect(static_cast<int>(std::lround(places[at].x)), static_cast<int>(std::lround(places[at].y)),
                  static_cast<int>(measured[at].width), static_cast<int>(measured[at].height)));
    }
}

}  // namespace varnel
