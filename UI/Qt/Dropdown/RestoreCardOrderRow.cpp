/*
 * Builds a settings row of a label, a stretch and a button that empties the bound card order. The
 * button is enabled only while the binding's getter returns a non-empty list. The click handler
 * and the observation both end in refresh, which re-reads the list through that getter.
 */
#include "UI/Qt/Dropdown/RestoreCardOrderRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include "Foundation/TextCatalog.h"

namespace varnel {

RestoreCardOrderRow::RestoreCardOrderRow(CardOrderBinding order, QWidget* parent)
    : QWidget(parent), order_(std::move(order)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        new QLabel(QString::fromStdString(varnel::tr("Card order", "Card order", "Settings row label")),
                   this),
        0, Qt::AlignVCenter);
    row->addStretch(1);
    button_ = new QPushButton(QString::fromStdString(varnel::tr("Restore Default Order",
                                                                "Restore Default Order", "Settings button")),
                              this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    setToolTip(QString::fromStdString(
        varnel::tr("You can also drag the cards in the dropdown, or use their shortcut menu.",
                   "You can also drag the cards in the dropdown, or use their shortcut menu.",
                   "Help of the card order row")));
    // A binding without a setter leaves the order alone, but refresh still runs so the button
    // shows what the source really holds.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (order_.set) order_.set({});
        refresh();
    });
    observation_ = Observation::rearming([this] { refresh(); }, [] {});
}

// No getter counts as empty. For example, a stored order of three cards enables the button, and an
// empty list disables it.
void RestoreCardOrderRow::refresh() { button_->setEnabled(order_.get && !order_.get().empty()); }

}  // namespace varnel
