/*
 * A bezel-less button: a `DropdownText` title in a row layout, with the release handler calling
 * the action through `click`.
 */
#include "UI/Qt/Dropdown/PlainTextButton.h"

#include <QMouseEvent>
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

PlainTextButton::PlainTextButton(std::string title, FontSpec font, std::optional<AdaptiveColor> color,
                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    auto* stack = StackBox::row(0, StackAlignment::center, this);
    title_ = new DropdownText(title, font, color, this);
    stack->addWidget(title_);
    // The title ignores the mouse, so presses and releases reach this widget and its
    // `mouseReleaseEvent`.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QString::fromStdString(title));
}

void PlainTextButton::click() {
    // An empty action makes a click do nothing.
    if (action_) action_();
}

void PlainTextButton::mouseReleaseEvent(QMouseEvent* event) {
    // The action runs only for a left-button release inside the button; the base handler always
    // runs afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace varnel
