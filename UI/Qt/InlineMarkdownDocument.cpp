/*
 * Fills a QTextDocument from the runs that InlineMarkdown::parse returns, giving each run its own
 * character format, and later recolours the links it made. The HTML helper builds a temporary
 * document the same way and serialises it. setLinkColor finds links by their anchor format, which
 * is the form setInlineMarkdown gives them.
 */
#include "UI/Qt/InlineMarkdownDocument.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>
#include <vector>
#include "UI/Values/InlineMarkdown.h"

namespace varnel {

void setInlineMarkdown(QTextDocument& document, const std::string& markdown, const QColor& linkColor) {
    // Clearing first makes each call a full replacement. The cursor starts at position 0 and moves
    // past each run it inserts, so the runs land in parse order.
    document.clear();
    QTextCursor cursor(&document);
    for (const InlineMarkdown::Run& run : InlineMarkdown::parse(markdown)) {
        // A fresh format for each run, so a flag set for one run never carries into the next, and
        // a run with no flags gets the default format.
        QTextCharFormat format;
        if (run.strong) format.setFontWeight(QFont::Bold);
        if (run.emphasis) format.setFontItalic(true);
        if (run.strikethrough) format.setFontStrikeOut(true);
        if (run.code) {
            format.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
            format.setFontFixedPitch(true);
        }
        if (run.link) {
            format.setAnchor(true);
            format.setAnchorHref(QString::fromStdString(*run.link));
            format.setFontUnderline(true);
            // An invalid colour (the default argument) leaves the foreground unset: the link is
            // still underlined, and setLinkColor can colour it later.
            if (linkColor.isValid()) format.setForeground(linkColor);
        }
        // Line feeds become block separators: the lines stay as written.
        cursor.insertText(QString::fromStdString(run.text), format);
    }
}

void setLinkColor(QTextDocument& document, const QColor& color) {
    // The ranges first: changing a format merges and splits the fragments being walked.
    std::vector<std::pair<int, int>> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            // Fragments already in `color` are skipped, so a second call with the same colour
            // changes nothing.
            if (fragment.isValid() && fragment.charFormat().isAnchor() &&
                fragment.charFormat().foreground().color() != color)
                links.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    }
    QTextCharFormat format;
    format.setForeground(color);
    QTextCursor cursor(&document);
    for (const auto& [begin, end] : links) {
        cursor.setPosition(begin);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // A merge changes only the foreground, so the anchor, href and underline stay.
        cursor.mergeCharFormat(format);
    }
}

QString inlineMarkdownHtml(const std::string& markdown) {
    QTextDocument document;
    setInlineMarkdown(document, markdown, QGuiApplication::palette().color(QPalette::Link));
    return document.toHtml();
}

}  // namespace varnel
