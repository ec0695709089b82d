/*
 * Makes a full-width clickable button out of a title and an optional detail, stacked in a padded
 * column of `FormText` labels. Both labels let the mouse through to the button. The button paints
 * only a rounded highlight while hovered or pressed, and fades its labels when disabled. Its size
 * comes from the column, so wrapped text gets its height.
 */
#include "UI/Qt/Settings/FormPlainButton.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

constexpr int verticalPadding = 6;

}  // namespace

FormPlainButton::FormPlainButton(std::string title, std::optional<std::string> detail, QWidget* parent)
    : QAbstractButton(parent), title_(new FormText(title, VNTextStyle::body, std::nullopt, true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    column->setSpacing(1);
    column->addWidget(title_);
    if (detail) {
        detail_ = new FormText(std::move(*detail), VNTextStyle::footnote, VNColor::textSecondary, true);
        column->addWidget(detail_);
    }
    // `detail_` stays null when no detail was given, so only existing labels are made transparent.
    for (QWidget* text : {static_cast<QWidget*>(title_), static_cast<QWidget*>(detail_)})
        if (text != nullptr) text->setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(QString::fromStdString(title));
    // With a detail, the name reads "title, detail".
    setAccessibleName(QString::fromStdString(detail_ ? title + ", " + detail_->text() : title));
    // `WA_Hover` gives repaints on hover enter and leave, which the highlight in `paintEvent`
    // depends on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FormPlainButton::heightForWidth(int width) const { return layout()->heightForWidth(width); }

QSize FormPlainButton::sizeHint() const { return layout()->sizeHint(); }

void FormPlainButton::paintEvent(QPaintEvent*) {
    // A disabled button, or one that is neither hovered nor pressed, paints nothing and stays
    // transparent.
    if (!isEnabled() || !(underMouse() || isDown())) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qtColorIn(this, SettingsColors::selectedRow));
    // The highlight reaches 4 pixels past each side and stops 1 pixel short of the top and bottom.
    painter.drawRoundedRect(QRectF(rect()).adjusted(-4, 1, 4, -1), 5, 5);
}

void FormPlainButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Runs on every enabled change, including one inherited from a parent, and fades both
        // labels to 0.4.
        const double opacity = isEnabled() ? 1 : 0.4;
        title_->setOpacity(opacity);
        if (detail_ != nullptr) detail_->setOpacity(opacity);
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace varnel
