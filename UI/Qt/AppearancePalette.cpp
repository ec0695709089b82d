/*
 * Chooses between the application's light and dark palettes and the variant that widgets draw in.
 * `followDesktop` sets the application palette from the desktop's preference. `showsDark` reads
 * that palette back for the system preference, so `followDesktop` must run first for "System" to
 * track the desktop. `applyAppearance` turns the answer into a variant for one window.
 */
#include "UI/Qt/AppearancePalette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include "UI/Qt/Dropdown/DropdownAppearance.h"

namespace varnel {

// Fixed colours for the active group. The disabled text roles get a dimmer grey so that disabled
// controls stay distinct from enabled ones.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2d);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xf2, 0xf2, 0xf7);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x63, 0x63, 0x66));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x63, 0x63, 0x66));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x63, 0x63, 0x66));
    return palette;
}

void followDesktop(bool prefersDark) {
    QApplication::setPalette(prefersDark ? darkPalette() : QApplication::style()->standardPalette());
}

bool showsDark(AppearancePreference appearance) {
    switch (appearance) {
        case AppearancePreference::system:
            // Lightness is on QColor's 0–255 scale. The dark palette's window (0x2b, 0x2b, 0x2d)
            // has lightness (45 + 43) / 2 = 44, below 128, so it counts as dark.
            return QApplication::palette().color(QPalette::Window).lightness() < 128;
        case AppearancePreference::light:
            return false;
        case AppearancePreference::dark:
            return true;
    }
    // Reached only for a value outside the listed enumerators, which shows light.
    return false;
}

void applyAppearance(QWidget& window, AppearancePreference appearance) {
    // The variant comes from `showsDark`, so with the system preference it reflects the
    // application palette at the moment of the call.
    setAppearance(&window, showsDark(appearance) ? AppearanceVariant::dark : AppearanceVariant::light);
}

}  // namespace varnel
