/*
 * Shows the third-party notices in an about sheet. `showEvent` defers `load` by one event-loop
 * turn when the program shows a not-yet-loaded sheet. `load` reads and parses the notices file
 * from `folder_`. `showBlocks` turns each parsed block into a widget: a headline text for
 * headings, a rich-text label for paragraphs and list items, and a monospaced card for verbatim
 * text. `isLoaded_` is set once `load` runs, so later showings keep what is there.
 */
#include "UI/Qt/Settings/LicensesSheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/InlineMarkdownDocument.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

// Links are not handed to the browser and the text is selectable only with the mouse.
QLabel* richLabel(const QString& html) {
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(widgetFont(VNTextStyle::body));
    return label;
}

// A verbatim block: monospaced, selectable, on a rounded card.
class VerbatimBlock final : public QLabel {
public:
    explicit VerbatimBlock(const std::string& text) : QLabel(QString::fromStdString(text)) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The system fixed-width font at 11 points; the 12-point margins keep the text inside the
        // card drawn under it.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(11);
        setFont(font);
        setContentsMargins(12, 12, 12, 12);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insetting half a point keeps the one-point stroke fully inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(qtColorIn(this, VNColor::cardStroke), 1));
        painter.setBrush(qtColorIn(this, VNColor::cardFill));
        painter.drawRoundedRect(frame, 8, 8);
        // The card painter is ended before `QLabel` paints the text on top, since two painters may
        // not be active on one widget.
        painter.end();
        QLabel::paintEvent(event);
    }
};

}  // namespace

QString inlineNoticeText(const std::string& markdown) { return inlineMarkdownHtml(markdown); }

LicensesSheet::LicensesSheet(std::filesystem::path folder, QWidget* parent)
    : AboutSheetFrame(
          varnel::tr("Third-Party Licenses", "Third-Party Licenses", "Settings, About: the licences sheet"),
          true, parent),
      folder_(std::move(folder)) {
    // A fixed 620 × 520 size; longer content scrolls rather than growing the sheet.
    setFixedSize(620, 520);
}

void LicensesSheet::showEvent(QShowEvent* event) {
    AboutSheetFrame::showEvent(event);
    // Spontaneous shows from the window system are skipped. The zero-delay timer lets the empty
    // sheet appear before the file is read.
    if (!event->spontaneous() && !isLoaded_) QTimer::singleShot(0, this, [this] { load(); });
}

void LicensesSheet::load() {
    // Clearing first keeps a repeated `load` from stacking a second copy of the blocks.
    clearContent();
    const auto text = ThirdPartyNotices::load(folder_);
    // Set even when the file is missing, so the missing-file message is not retried at each show.
    isLoaded_ = true;
    if (!text) {
        addContent(new FormText(varnel::tr("This copy of Varnel doesn\u2019t include the list of licenses.",
                                           "This copy of Varnel doesn\u2019t include the list of licenses.",
                                           "Settings, About: the licences sheet without its file"),
                                VNTextStyle::body, VNColor::textSecondary, true));
        return;
    }
    showBlocks(ThirdPartyNotices::parse(*text));
}

void LicensesSheet::showBlocks(const std::vector<ThirdPartyNotices::Block>& blocks) {
    using Kind = ThirdPartyNotices::Block::Kind;
    for (const ThirdPartyNotices::Block& block : blocks) {
        switch (block.kind) {
            case Kind::heading: {
                auto* heading = new FormText(block.text, VNTextStyle::headline, std::nullopt, true);
                heading->setAccessibleName(QString::fromStdString(block.text));
                // Each heading is wrapped so a 6-point top margin separates it from the block
                // before.
                auto* padded = new QWidget;
                auto* layout = new QVBoxLayout(padded);
                layout->setContentsMargins(0, 6, 0, 0);
                layout->addWidget(heading);
                addContent(padded);
                break;
            }
            case Kind::paragraph:
                addContent(richLabel(inlineNoticeText(block.text)));
                break;
            case Kind::item: {
                auto* row = new QWidget;
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(6);
                // Top alignment keeps the bullet on the first line of a wrapped item, while
                // stretch 1 gives the text the remaining width.
                auto* bullet = new QLabel(QStringLiteral("\u2022"));
                bullet->setFont(widgetFont(VNTextStyle::body));
                layout->addWidget(bullet, 0, Qt::AlignTop);
                layout->addWidget(richLabel(inlineNoticeText(block.text)), 1);
                addContent(row);
                break;
            }
            case Kind::verbatim:
                addContent(new VerbatimBlock(block.text));
                break;
        }
    }
}

}  // namespace varnel
