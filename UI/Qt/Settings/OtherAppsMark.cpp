/*
 * Builds a fixed-height mark: a centred ellipsis symbol, with one translated label serving as both
 * its tooltip and its accessible name.
 */
#include "UI/Qt/Settings/OtherAppsMark.h"

#include <QHBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Values/VNColor.h"

namespace varnel {

OtherAppsMark::OtherAppsMark(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new SymbolView("ellipsis", 12, VNColor::textTertiary);
    // The symbol lets the mouse through, so hovering reaches this widget and shows its tooltip.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
    setFixedHeight(22);
    const QString label = QString::fromStdString(varnel::tr(
        "Other apps\u2019 items", "Other apps\u2019 items", "Settings, Menu Bar: mark between two items"));
    setToolTip(label);
    setAccessibleName(label);
}

}  // namespace varnel
