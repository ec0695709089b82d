/*
 * Adapts `QLineEdit` to callbacks. `textEdited`, which fires only for the user's changes, feeds
 * `onEdited`. Return and focus loss feed `onCommit`. `setFieldText` leaves an equal text alone so
 * the cursor is not moved.
 */
#include "UI/Qt/Settings/FormTextField.h"

#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

FormTextField::FormTextField(const std::string& prompt, QWidget* parent) : QLineEdit(parent) {
    setFont(widgetFont(VNTextStyle::body));
    setPrompt(prompt);
    // `textEdited` is not emitted by `setText`, which keeps programmatic updates out of
    // `onEdited`.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onEdited) onEdited(text.toStdString());
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (onCommit) onCommit();
    });
}

void FormTextField::setFieldText(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    // `setText` resets the cursor, so it is called only when the shown text actually differs.
    if (shown != this->text()) setText(shown);
}

void FormTextField::setPrompt(const std::string& prompt) {
    setPlaceholderText(QString::fromStdString(prompt));
}

void FormTextField::focusOutEvent(QFocusEvent* event) {
    // The base handler runs first, so the field has finished losing focus when `onCommit` runs.
    QLineEdit::focusOutEvent(event);
    if (onCommit) onCommit();
}

}  // namespace varnel
