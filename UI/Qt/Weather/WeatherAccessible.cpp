/*
 * Supplies Qt accessibility interfaces for the weather dropdown's widgets through a factory that
 * install() registers with QAccessible; Qt asks the factory whenever it needs an interface for an
 * object. The factory chooses a role and three flags from the widget's kind, tested in a fixed
 * order, and returns null for anything else so that Qt falls back to its default interface. The
 * flags then shape the answers: combined hides the children, selected reports the element as
 * selected, and hidden reports it invisible with empty texts.
 */
#include "UI/Qt/Weather/WeatherAccessible.h"

#include <QAccessible>
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Weather/DailyCards.h"
#include "UI/Qt/Weather/HourlyStrip.h"
#include "UI/Qt/Weather/LocationPicker.h"
#include "UI/Qt/Weather/WeatherHeader.h"

namespace varnel {

namespace {

QAccessibleInterface* makeAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    // The weatherHidden property is tested before any type check, so a hidden widget of any kind
    // becomes an invisible, childless graphic.
    if (widget->property("weatherHidden").toBool())
        return new WeatherAccessible(widget, QAccessible::Graphic, true, false, true);
    if (auto* column = dynamic_cast<HourColumnView*>(widget))
        return new WeatherAccessible(column, QAccessible::StaticText, true, false, false);
    if (auto* row = dynamic_cast<DailyRowView*>(widget))
        return new WeatherAccessible(row, row->opens() ? QAccessible::Button : QAccessible::StaticText, true,
                                     row->row().isHighlighted, false);
    if (auto* header = dynamic_cast<WeatherHeader*>(widget))
        return new WeatherAccessible(header, QAccessible::Grouping, false, false, false);
    if (auto* picker = dynamic_cast<LocationPicker*>(widget))
        return new WeatherAccessible(
            picker, picker->isMenu() ? QAccessible::ButtonMenu : QAccessible::StaticText, true, false, false);
    // A card becomes a button only when its parent is an HourlyStrip whose opens() is true; any
    // other card falls through to null.
    if (dynamic_cast<Card*>(widget) != nullptr) {
        if (auto* strip = dynamic_cast<HourlyStrip*>(widget->parentWidget());
            strip != nullptr && strip->opens())
            return new WeatherAccessible(widget, QAccessible::Button, false, false, false);
    }
    return nullptr;
}

}  // namespace

WeatherAccessible::WeatherAccessible(QWidget* widget, QAccessible::Role role, bool combined, bool selected,
                                     bool hidden)
    : QAccessibleWidget(widget, role), combined_(combined), selected_(selected), hidden_(hidden) {}

void WeatherAccessible::install() {
    // The function-local static runs the lambda once, so repeated calls register the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    (void)installed;
}

QAccessible::State WeatherAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (hidden_) state.invisible = true;
    if (selected_) {
        state.selectable = true;
        state.selected = true;
    }
    return state;
}

int WeatherAccessible::childCount() const { return combined_ ? 0 : QAccessibleWidget::childCount(); }

QAccessibleInterface* WeatherAccessible::child(int index) const {
    return combined_ ? nullptr : QAccessibleWidget::child(index);
}

QString WeatherAccessible::text(QAccessible::Text kind) const {
    if (hidden_) return {};
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        if (auto* card = dynamic_cast<Card*>(widget()); card != nullptr && card->titleText() != nullptr)
            return card->titleText()->accessibleName();
    }
    return QAccessibleWidget::text(kind);
}

}  // namespace varnel
