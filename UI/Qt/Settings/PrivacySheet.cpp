/*
 * Shows the privacy summary inside the about-sheet frame: an introduction, a card listing the
 * items and a closing note. `setItems` clears the frame's content and adds all three again. It
 * skips that work when a card exists and the items are unchanged. `PrivacyCard` stacks one padded
 * row per item and paints its own rounded fill, border and dividers. The dividers sit in the
 * 1-point gaps the layout leaves between rows.
 */
#include "UI/Qt/Settings/PrivacySheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

constexpr FontSpec privacySheetTitleFont{VNTextStyle::body.size, FontWeight::semibold, true,
                                         FontDesign::standard};

// The card: radius 10, the card fill, a 1-point stroke inside its edge, and a divider above every
// row but the first.
class PrivacyCard final : public QWidget {
public:
    explicit PrivacyCard(const std::vector<PrivacySummary::Item>& items) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);  // the dividers
        for (const PrivacySummary::Item& item : items) {
            auto* row = new QWidget;
            auto* lines = new QVBoxLayout(row);
            lines->setContentsMargins(12, 12, 12, 12);
            lines->setSpacing(3);
            auto* top = new QHBoxLayout;
            top->setSpacing(12);
            top->addWidget(new FormText(item.title, privacySheetTitleFont), 0, Qt::AlignBaseline);
            top->addStretch(1);
            top->addWidget(new FormText(item.state, VNTextStyle::body, VNColor::textSecondary), 0,
                           Qt::AlignBaseline);
            lines->addLayout(top);
            lines->addWidget(new FormText(item.detail, VNTextStyle::callout, VNColor::textSecondary, true));
            // Title, state and detail are joined with ", ", so assistive technology reads the row
            // as one item.
            row->setAccessibleName(
                QString::fromStdString(item.title + ", " + item.state + ", " + item.detail));
            column->addWidget(row);
            // The row widgets are kept so `paintEvent` can find the top edge of each row.
            rows_.push_back(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-point inset puts the 1-point stroke fully inside the widget instead of
        // half-clipped at its edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, qtColorIn(this, VNColor::cardFill));
        painter.setPen(QPen(qtColorIn(this, VNColor::cardStroke), 1));
        painter.drawPath(shape);
        // Each row from the second gets a line at its y − 1, filling the spacing gap. Example:
        // rows at y 0 and 60 give one line at y 59.
        for (std::size_t i = 1; i < rows_.size(); ++i)
            painter.fillRect(QRectF(0, rows_[i]->y() - 1, width(), 1), qtColorIn(this, VNColor::cardStroke));
    }

private:
    std::vector<QWidget*> rows_;
};

}  // namespace

PrivacySheet::PrivacySheet(std::vector<PrivacySummary::Item> items, QWidget* parent)
    : AboutSheetFrame(
          varnel::tr("What Leaves Your Mac", "What Leaves Your Mac", "Settings, About: the privacy sheet"),
          true, parent) {
    setFixedSize(520, 520);
    setItems(std::move(items));
}

void PrivacySheet::setItems(std::vector<PrivacySummary::Item> items) {
    // `card_` is null on the first call, so the constructor always builds, even for an empty list.
    if (card_ != nullptr && items == items_) return;
    items_ = std::move(items);
    // The previous content, card included, is removed before the new one is added.
    clearContent();
    addContent(new FormText(PrivacySummary::intro(), VNTextStyle::body, std::nullopt, true));
    card_ = new PrivacyCard(items_);
    addContent(card_);
    addContent(makeFormNote(PrivacySummary::footer()));
}

}  // namespace varnel
