/*
 * StackBox is a QLayout that delegates measuring and placing to a StackLayout. Each entry is a Qt
 * item, a spacer or a fixed gap, and is described as a StackItem. StackLayout turns these into
 * ideal and minimum sizes and frames, which setGeometry rounds to whole-point rects. stackItemOf
 * describes a child widget in one of three ways: a StackChild's own description, a nested
 * StackBox's aggregate plus the widget's margins, or a fixed size from Qt hints. Explicitly hidden
 * widgets are skipped everywhere. The last placement inputs are kept so that invalidate can ignore
 * requests that change nothing.
 */
#include "UI/Qt/Dropdown/StackBox.h"

#include <QWidget>
#include <cmath>
#include "UI/Qt/Dropdown/StackChild.h"

namespace varnel {

namespace {

// A placeholder item for spacers and gaps: Qt needs an item; the geometry comes from the entry.
class EmptyItem final : public QLayoutItem {
public:
    // The item only remembers the rect it is given; its size comes from the entry's fixed
    // StackItem.
    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSize() const override { return {0, 0}; }
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override { rect_ = rect; }
    QRect geometry() const override { return rect_; }
    bool isEmpty() const override { return true; }

private:
    QRect rect_;
};

// A widget its owner hid takes no place, as in Qt's own layouts; one merely not shown yet does.
bool isExplicitlyHidden(const QLayoutItem* item) {
    const QWidget* widget = item->widget();
    return widget != nullptr && widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// The epsilon absorbs floating-point noise: 30.0000001 gives 30, while 30.2 gives 31.
int ceilPoints(double value) { return static_cast<int>(std::ceil(value - 1e-6)); }

}  // namespace

StackItem stackItemOf(const QWidget* widget, StackAxis parentAxis) {
    // StackChild is checked first, so a widget that is both a StackChild and a StackBox host keeps
    // its own description.
    if (const auto* child = dynamic_cast<const StackChild*>(widget)) return child->stackItem();
    if (const auto* stack = dynamic_cast<const StackBox*>(widget->layout())) {
        StackItem item = stack->asItem(parentAxis);
        const QMargins margins = widget->contentsMargins();
        // A nested layout measures inside the widget's margins, so they are added back. For
        // example, a 100×20 ideal with 4-point margins on every side becomes 108×28, and the
        // baseline moves down 4.
        item.ideal.width += margins.left() + margins.right();
        item.ideal.height += margins.top() + margins.bottom();
        if (item.baseline) *item.baseline += margins.top();
        // Only the margins along the parent's axis count toward the minimum length.
        item.minimumLength += parentAxis == StackAxis::horizontal ? margins.left() + margins.right()
                                                                  : margins.top() + margins.bottom();
        return item;
    }
    // The hint is raised to at least the minimum size, and the widget is then treated as fixed at
    // that size.
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSize());
    StackItem item =
        StackItem::fixed({static_cast<double>(hint.width()), static_cast<double>(hint.height())});
    const QSizePolicy policy = widget->sizePolicy();
    // Inside a column, a horizontally expanding widget stretches across the column's width.
    if (parentAxis == StackAxis::vertical && (policy.horizontalPolicy() & QSizePolicy::ExpandFlag)) {
        item.fillsCrossAxis = true;
    }
    return item;
}

StackBox::StackBox(StackLayout layout, QWidget* parent) : QLayout(parent), layout_(layout) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

StackBox::~StackBox() {
    // The entries own their items, including the EmptyItems, and delete them here.
    while (!entries_.isEmpty())
        delete entries_.takeLast().item;
}

void StackBox::addSpacer(double minimum) {
    entries_.append({new EmptyItem, StackItem::spacer(minimum)});
    invalidate();
}

void StackBox::addGap(double length) {
    // A gap has length only along the stack's own axis: an 8-point gap in a row is 8×0.
    const Size size = layout_.axis == StackAxis::horizontal ? Size{length, 0} : Size{0, length};
    entries_.append({new EmptyItem, StackItem::fixed(size)});
    invalidate();
}

void StackBox::addItem(QLayoutItem* item) {
    // A nullopt description means the item is described afresh at each measurement.
    entries_.append({item, std::nullopt});
    invalidate();
}

int StackBox::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* StackBox::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* StackBox::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    QLayoutItem* item = entries_.takeAt(index).item;
    invalidate();
    return item;
}

StackItem StackBox::describe(const Entry& entry) const {
    if (entry.fixed) return *entry.fixed;
    // Items without a widget, such as nested layouts, fall back to a fixed size from their hint.
    if (QWidget* widget = entry.item->widget()) return stackItemOf(widget, layout_.axis);
    const QSize hint = entry.item->sizeHint();
    return StackItem::fixed({static_cast<double>(hint.width()), static_cast<double>(hint.height())});
}

std::vector<StackItem> StackBox::items() const {
    std::vector<StackItem> result;
    result.reserve(static_cast<std::size_t>(entries_.size()));
    for (const Entry& entry : entries_) {
        if (isExplicitlyHidden(entry.item)) continue;
        result.push_back(describe(entry));
    }
    return result;
}

StackItem StackBox::asItem(StackAxis parentAxis) const {
    const std::vector<StackItem> children = items();
    StackItem item;
    item.ideal = layout_.idealSize(children);
    item.baseline = layout_.firstBaseline(children);
    bool hasSpacer = false;
    int lowest = 0;
    bool first = true;
    for (const StackItem& child : children) {
        hasSpacer = hasSpacer || child.isSpacer;
        if (!child.isSpacer) {
            // Spacers are ignored here; with no other children, the priority stays 0.
            lowest = first ? child.priority : std::min(lowest, child.priority);
            first = false;
        }
    }
    // Along its own axis the stack can shrink to the layout's minimum. Across a different parent
    // axis it cannot shrink: a row inside a column has its ideal height as its minimum length.
    if (parentAxis == layout_.axis) {
        item.minimumLength = layout_.minimumLength(children);
    } else {
        item.minimumLength = parentAxis == StackAxis::horizontal ? item.ideal.width : item.ideal.height;
    }
    item.priority = lowest;
    // A row with a flexible space in a column stretches across it.
    item.fillsCrossAxis = parentAxis == StackAxis::vertical && hasSpacer;
    return item;
}

QSize StackBox::sizeHint() const {
    const Size ideal = layout_.idealSize(items());
    const QMargins margins = contentsMargins();
    return {ceilPoints(ideal.width) + margins.left() + margins.right(),
            ceilPoints(ideal.height) + margins.top() + margins.bottom()};
}

QSize StackBox::minimumSize() const {
    const std::vector<StackItem> children = items();
    const Size ideal = layout_.idealSize(children);
    const double minimum = layout_.minimumLength(children);
    const QMargins margins = contentsMargins();
    // A row's minimum is its minimum width by its ideal height. A column's minimum is zero width
    // by its minimum height.
    const Size size = layout_.axis == StackAxis::horizontal ? Size{minimum, ideal.height} : Size{0, minimum};
    return {ceilPoints(size.width) + margins.left() + margins.right(),
            ceilPoints(size.height) + margins.top() + margins.bottom()};
}

Qt::Orientations StackBox::expandingDirections() const { return {}; }

StackBox::Placement StackBox::placement() const {
    Placement placement;
    for (const Entry& entry : entries_) {
        if (isExplicitlyHidden(entry.item)) continue;
        placement.descriptions.push_back(describe(entry));
        placement.items.push_back(entry.item);
    }
    placement.margins = contentsMargins();
    return placement;
}

void StackBox::invalidate() {
    // When the current inputs equal those of the last placement, the request does not make Qt lay
    // out again.
    if (placed_ && *placed_ == placement()) return;
    placed_.reset();
    QLayout::invalidate();
}

void StackBox::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // Kept apart from placed_: a child placed below may have it dropped.
    const Placement now = placement();
    placed_ = now;
    const std::vector<StackItem>& children = now.descriptions;
    const std::vector<QLayoutItem*>& placed = now.items;
    // frames[i] belongs to placed[i], since both come from the same visible entries in order.
    const std::vector<Rect> frames =
        layout_.place(children, {static_cast<double>(inner.width()), static_cast<double>(inner.height())});
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Rect& frame = frames[i];
        // Whole points: edges rounded, so neighbours never overlap or leave a seam.
        const int left = static_cast<int>(std::lround(frame.x));
        const int top = static_cast<int>(std::lround(frame.y));
        const int right = static_cast<int>(std::lround(frame.maxX()));
        const int bottom = static_cast<int>(std::lround(frame.maxY()));
        // Both edges are rounded separately, so widths can differ by a point. For example, frames
        // spanning 0–10.4 and 10.4–20.8 become widths 10 and 11. The zero floor stops negative
        // sizes.
        placed[i]->setGeometry(
            QRect(inner.x() + left, inner.y() + top, std::max(right - left, 0), std::max(bottom - top, 0)));
    }
}

}  // namespace varnel
