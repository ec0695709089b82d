/*
 * Bridges the clipboard interface to Qt's application clipboard, converting between UTF-8 and
 * QString; with no clipboard, setting does nothing and reading gives none.
 */
#include "UI/Qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace varnel {

void QtClipboard::setText(std::string_view text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QClipboard::Clipboard);
}

std::optional<std::string> QtClipboard::text() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return std::nullopt;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    // None when the clipboard holds no text form, so a clipboard with empty text (an empty string)
    // differs from one holding only other data.
    if (data == nullptr || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

}  // namespace varnel
