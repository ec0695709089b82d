#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Dropdown/FigureColumns.h"

namespace varnel {

/// One row of a two-column process list: `icon` (an empty place when null) in a 16 × 16 frame, the
/// name in `VNFont.label` (the primary text colour when `color` is none) on one line, a space of at
/// least 6 points, the two figure cells. Children centred vertically, 8 points apart.
QWidget* processRow(QWidget* icon, const std::string& name, std::optional<AdaptiveColor> color,
                    const FigureColumns& columns, const std::string& first, const std::string& second,
                    QWidget* parent);

/// A text that wraps onto as many lines as it needs at the width it is given.
QWidget* wrappedText(const std::string& text, const FontSpec& font, AdaptiveColor color, QWidget* parent);

}  // namespace varnel
