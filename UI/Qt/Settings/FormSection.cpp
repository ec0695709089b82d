/*
 * Builds the settings card and section widgets. `FormCard` keeps its own ordered list of rows next
 * to its vertical layout, and draws the rounded fill, the border and the dividers from the rows'
 * current visibility and geometry. `FormSection` stacks an optional header, the card, a hidden
 * footer of notes and a hidden tail for extra widgets. `setFooter` rebuilds the notes only when
 * their text or visibility differs. The free helpers build the note text and the padded row
 * wrapper that both the notes and other sections use.
 */
#include "UI/Qt/Settings/FormSection.h"

#include <algorithm>

#include <QEvent>
#include <QVBoxLayout>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

constexpr double cornerRadius = 8;
constexpr double stroke = 0.5;
constexpr int sideInset = 10;

}  // namespace

FormCard::FormCard(QWidget* parent) : CanvasWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(sideInset, 2, sideInset, 2);
    column_->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FormCard::addRow(QWidget* row) {
    rows_.push_back(row);
    column_->addWidget(row);
}

void FormCard::insertRow(QWidget* row, const QWidget* after) {
    const auto found = std::find(rows_.begin(), rows_.end(), after);
    // For rows [A, B, C], inserting after B gives index 2; an unknown or null `after` gives index
    // 0.
    const auto at = found == rows_.end() ? rows_.begin() : found + 1;
    const int index = static_cast<int>(at - rows_.begin());
    rows_.insert(at, row);
    column_->insertWidget(index, row);
}

void FormCard::removeRow(QWidget* row) {
    const auto found = std::find(rows_.begin(), rows_.end(), row);
    // A widget that is not a row is ignored.
    if (found == rows_.end()) return;
    rows_.erase(found);
    column_->removeWidget(row);
    // Clearing the parent releases the card's ownership and takes the row off the card.
    row->setParent(nullptr);
    update();
}

// Only while a visible row's height follows the width: a card whose visible rows all keep one height
// (a switch that wraps nothing hidden, a row of buttons left) would otherwise be asked for a height
// its column can't give, and stand a few pixels tall with its rows cut off.
bool FormCard::hasHeightForWidth() const { return column_->hasHeightForWidth(); }

int FormCard::heightForWidth(int width) const { return column_->heightForWidth(width); }

bool FormCard::event(QEvent* event) {
    // A row shown or hidden moves the dividers.
    if (event->type() == QEvent::LayoutRequest) update();
    return CanvasWidget::event(event);
}

void FormCard::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    bool anyVisible = false;
    for (const QWidget* row : rows_)
        anyVisible = anyVisible || !row->isHidden();
    // A card whose rows are all hidden draws no empty box.
    if (!anyVisible) return;
    CanvasPath card;
    card.addRoundedRect({0, 0, size.width, size.height}, cornerRadius, cornerRadius);
    canvas.setFillColor(SettingsColors::sectionFill.resolve(appearance));
    canvas.fillPath(card);
    CanvasPath border;
    // The border is inset by half the stroke so the 0.5-point line falls inside the edge, with the
    // radius reduced to match.
    border.addRoundedRect({stroke / 2, stroke / 2, size.width - stroke, size.height - stroke},
                          cornerRadius - stroke / 2, cornerRadius - stroke / 2);
    canvas.setStrokeColor(VNColor::cardStroke.resolve(appearance));
    canvas.setLineWidth(stroke);
    canvas.strokePath(border);
    // A divider above every visible row but the first visible one.
    bool first = true;
    for (const QWidget* row : rows_) {
        if (row->isHidden()) continue;
        if (!first) {
            CanvasPath divider;
            // The divider is centred on the row's top edge.
            divider.addRect({static_cast<double>(sideInset), row->geometry().top() - stroke / 2,
                             size.width - 2 * sideInset, stroke});
            canvas.setFillColor(VNColor::cardStroke.resolve(appearance));
            canvas.fillPath(divider);
        }
        first = false;
    }
}

FormText* makeFormNote(std::string text) {
    return new FormText(std::move(text), VNTextStyle::footnote, VNColor::textSecondary, true);
}

QWidget* paddedRow(QWidget* content) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(content);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}

FormText* FormSection::addNote(std::string text) {
    FormText* note = makeFormNote(std::move(text));
    card_->addRow(paddedRow(note));
    return note;
}

// The footer and the tail stay hidden until notes or a widget are given.
FormSection::FormSection(std::optional<std::string> header, QWidget* parent)
    : QWidget(parent), card_(new FormCard), footer_(new QWidget), footerTail_(new QWidget) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (header) {
        header_ = new FormText(std::move(*header), VNTextStyle::headline, std::nullopt, true);
        column->addWidget(header_);
    }
    column->addWidget(card_);
    auto* notes = new QVBoxLayout(footer_);
    notes->setContentsMargins(sideInset, 0, sideInset, 0);
    notes->setSpacing(4);
    column->addWidget(footer_);
    footer_->hide();
    auto* tail = new QVBoxLayout(footerTail_);
    tail->setContentsMargins(sideInset, 0, sideInset, 0);
    tail->setSpacing(6);
    column->addWidget(footerTail_);
    footerTail_->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FormSection::setFooter(const std::vector<std::string>& notes) {
    std::vector<std::string> shown;
    for (const FormText* note : footerNotes())
        shown.push_back(note->text());
    // For example, empty notes with the footer already hidden return here without rebuilding.
    if (shown == notes && footer_->isHidden() == notes.empty()) return;
    QLayout* layout = footer_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // The note widgets are deleted along with their layout items.
        delete item->widget();
        delete item;
    }
    for (const std::string& note : notes)
        layout->addWidget(makeFormNote(note));
    footer_->setVisible(!notes.empty());
}

void FormSection::addFooterWidget(QWidget* widget) {
    footerTail_->layout()->addWidget(widget);
    footerTail_->show();
}

std::vector<FormText*> FormSection::footerNotes() const {
    std::vector<FormText*> notes;
    // Only `FormText` children count, so the layout, which is also a child, is skipped.
    for (QObject* child : footer_->children())
        if (auto* text = dynamic_cast<FormText*>(child)) notes.push_back(text);
    return notes;
}

}  // namespace varnel
