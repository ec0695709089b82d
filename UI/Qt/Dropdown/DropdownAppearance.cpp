#include "UI/Qt/Dropdown/DropdownAppearance.h"

#include <QApplication>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include "UI/Qt/AppearancePalette.h"

namespace varnel {

namespace {
constexpr const char* appearanceProperty = "varnelAppearance";
}

AppearanceVariant appearanceOf(const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        // Asked at every paint, up a dozen parents: only a widget given the property is asked for it,
        // so the others (a card carries its identifier) are passed without looking the name up among
        // their class's properties.
        if (!current->dynamicPropertyNames().contains(appearanceProperty)) continue;
        const QVariant value = current->property(appearanceProperty);
        if (value.isValid()) {
            const int raw = value.toInt();
            if (raw >= 0 && raw < static_cast<int>(allAppearanceVariants.size())) {
                return allAppearanceVariants[static_cast<std::size_t>(raw)];
            }
        }
    }
    return AppearanceVariant::light;
}

void setAppearance(QWidget* widget, AppearanceVariant appearance) {
    widget->setProperty(appearanceProperty, static_cast<int>(appearance));
    // The standard widgets inside (a scroll bar, a menu) draw from the palette, not from the tokens.
    widget->setPalette(isDark(appearance) ? darkPalette() : QApplication::style()->standardPalette());
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->update();
}

void takeOpenersAppearance(QWidget* window, const QWidget* opener) {
    setAppearance(window, appearanceOf(opener));
}

}  // namespace varnel
