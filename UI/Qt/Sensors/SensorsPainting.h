#pragma once

// Drawing helpers shared by the sensors dropdown's widgets: every widget paints through the Qt canvas
// in points (one point per logical pixel), so what it draws is what the measurer measured.

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ColorPair.h"

namespace varnel::SensorsPainting {

/// The dynamic property, set on the dropdown's content, holding the appearance (an int of
/// `AppearanceVariant`); widgets look for it on themselves and their ancestors. Light without it.
inline constexpr const char* appearanceProperty = "varnelAppearance";
AppearanceVariant appearanceOf(const QWidget& widget);

/// The primary text colour of the dropdown.
inline constexpr AdaptiveColor primaryText = AdaptiveColor::of(Color::black(0.87), Color::white(0.92));
/// The accent tint of the dropdown's buttons.
AdaptiveColor accent();

/// The measurer of the dropdown's widgets: `widgetMeasurer()` (main thread).
const TextMeasurer& measurer();

/// Paints `widget` by drawing into a canvas of its size at its device pixel ratio, in points.
void paint(QWidget& widget, const std::function<void(Canvas&, AppearanceVariant)>& draw);

/// Draws the symbol `name` at `pointSize` with its top left at `origin`; returns its width.
double drawSymbol(Canvas& canvas, std::string_view name, double pointSize, Point origin, Color color);
/// The size of a symbol at `pointSize`.
Size symbolSize(std::string_view name, double pointSize);

/// `text` broken into lines no wider than `width` at the spaces; a word wider than the whole width
/// is broken between its characters where the width ends.
std::vector<std::string> wrap(std::string_view text, const FontSpec& font, double width);
/// `text` cut with an ellipsis to fit `width`.
std::string elide(std::string_view text, const FontSpec& font, double width);

}  // namespace varnel::SensorsPainting
