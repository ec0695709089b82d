#pragma once

#include <optional>

namespace varnel {

/// The dropdown's fixed width, in points.
inline constexpr double popoverWidth = 340;

/// The tallest the dropdown may be: the usable height of its screen less 24 points, floored to a
/// whole point, but at least 200; 600 when no screen was found.
double popoverMaxHeight(std::optional<double> visibleHeight);

/// The dropdown's content height: the content's fitting height rounded up to a whole point, at
/// most `maxHeight`.
double popoverContentHeight(double fittingHeight, double maxHeight);

}  // namespace varnel
