#pragma once

#include <QColor>
#include <QString>
#include <string>

class QTextDocument;

namespace varnel {

/// Replaces `document`'s text with `markdown` read as inline Markdown only (see `InlineMarkdown`):
/// bold, italic, struck-out and monospaced pieces and links (underlined, in `linkColor` when it is
/// valid), every space and line break kept. Nothing the text names is loaded: an image gives nothing.
void setInlineMarkdown(QTextDocument& document, const std::string& markdown, const QColor& linkColor = {});

/// Draws the links of `document` in `color` (after a change of appearance).
void setLinkColor(QTextDocument& document, const QColor& color);

/// The same as rich text for a label, with links in the application palette's link colour.
QString inlineMarkdownHtml(const std::string& markdown);

}  // namespace varnel
