#pragma once

#include <QColor>
#include <QFont>
#include "UI/Drawing/FontSpec.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Values/ColorPair.h"

class QWidget;

namespace varnel {

/// The colours of the settings window's own controls, beside the design tokens: the accent of a
/// switched-on switch, a selected segment or sidebar row, and the fill of a switched-off switch.
namespace SettingsColors {

inline constexpr AdaptiveColor accent{Color::hex(0x007AFF), Color::hex(0x0A84FF), Color::hex(0x0040DD),
                                      Color::hex(0x409CFF)};
inline constexpr AdaptiveColor switchTrack = AdaptiveColor::of(Color::black(0.09), Color::white(0.16));
inline constexpr AdaptiveColor knob = AdaptiveColor::of(Color::white(1), Color::hex(0xE8E8EA));
inline constexpr AdaptiveColor selectedRow = AdaptiveColor::of(Color::black(0.08), Color::white(0.1));
/// The fill of a form section's rows.
inline constexpr AdaptiveColor sectionFill = AdaptiveColor::of(Color::white(0.7), Color::white(0.05));

}  // namespace SettingsColors

/// The font of a standard widget (a pop-up button, a label, a list row) in the settings window: the
/// pinned family at `spec`'s size in logical pixels, so that one point of the design is one logical
/// pixel whatever the screen's dots per inch, as in the texts drawn on the canvas.
QFont widgetFont(const FontSpec& spec);

/// The Qt colour of a colour of the interface.
QColor qtColorOf(Color color);
/// `color` resolved in the appearance `widget` draws in.
QColor qtColorIn(const QWidget* widget, const AdaptiveColor& color);

}  // namespace varnel
