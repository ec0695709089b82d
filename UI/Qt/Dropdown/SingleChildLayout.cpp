/*
 * A QLayout holding at most one item, whose widget is set to exactly the layout's rect. Its size
 * hint is the child's current hint, recomputed on each call. The minimum size allows any width but
 * keeps the hint's height.
 */
#include "UI/Qt/Dropdown/SingleChildLayout.h"

namespace varnel {

SingleChildLayout::SingleChildLayout(QWidget* parent, QWidget* child) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    // With NoConstraint the layout never fixes the parent's size from these hints.
    setSizeConstraint(QLayout::SetNoConstraint);
    addWidget(child);
}

SingleChildLayout::~SingleChildLayout() { delete item_; }

void SingleChildLayout::addItem(QLayoutItem* item) {
    // Adding a second item deletes the first, so at most one is ever held.
    delete item_;
    item_ = item;
    invalidate();
}

int SingleChildLayout::count() const { return item_ != nullptr ? 1 : 0; }

QLayoutItem* SingleChildLayout::itemAt(int index) const { return index == 0 ? item_ : nullptr; }

QLayoutItem* SingleChildLayout::takeAt(int index) {
    if (index != 0 || item_ == nullptr) return nullptr;
    QLayoutItem* item = item_;
    item_ = nullptr;
    invalidate();
    return item;
}

QSize SingleChildLayout::sizeHint() const {
    const QWidget* child = item_ != nullptr ? item_->widget() : nullptr;
    return child != nullptr ? child->sizeHint() : QSize(0, 0);
}

// The width may shrink to zero, while the height stays at the child's preferred height.
QSize SingleChildLayout::minimumSize() const { return {0, sizeHint().height()}; }

void SingleChildLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // The child's geometry is set directly, with no alignment or size limits applied.
    if (QWidget* child = item_ != nullptr ? item_->widget() : nullptr) child->setGeometry(rect);
}

}  // namespace varnel
