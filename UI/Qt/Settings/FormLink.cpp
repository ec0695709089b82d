/*
 * Makes a clickable link out of a wrapping `FormText` label inside a button. The button draws
 * nothing itself, and its size comes from its layout. A click hands the URL to `onOpen` when it is
 * set, and otherwise opens it with `QDesktopServices`.
 */
#include "UI/Qt/Settings/FormLink.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

FormLink::FormLink(std::string text, std::string url, QWidget* parent)
    : QAbstractButton(parent),
      label_(new FormText(text, VNTextStyle::footnote, SettingsColors::accent, true)),
      url_(std::move(url)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label_);
    // Presses pass through the label to the button, so the whole area is clickable.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button's text is kept for accessibility and style queries; only the label draws.
    setText(QString::fromStdString(text));
    setAccessibleName(QString::fromStdString(text));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // `onOpen` is read at click time, so it can be set after construction.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onOpen)
            onOpen(url_);
        else
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url_)));
    });
}

// Delegating to the layout reports the wrapped label's height at this width.
int FormLink::heightForWidth(int width) const { return layout()->heightForWidth(width); }

QSize FormLink::sizeHint() const { return layout()->sizeHint(); }

}  // namespace varnel
