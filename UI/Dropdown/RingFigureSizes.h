#pragma once

#include <string_view>
#include "UI/Drawing/TextMeasurer.h"

namespace varnel {

/// The width a dropdown's ring gauge leaves for its figure, in points.
inline constexpr double ringFigureWidth = 51.8;
/// The first size tried, in points; sizes go down in steps of 0.5.
inline constexpr double ringFigureLargestSize = 23.5;
/// The smallest size measured is 14.5; when even that is too wide the size is this.
inline constexpr double ringFigureSmallestSize = 14;

/// The largest size from 23.5 down to 14.5 in half points at which `figure` in
/// `roundedFigureFont(size)` is at most 51.8 points wide; 14 when none is.
double fitRingDecimalFigureSize(std::string_view figure, const TextMeasurer& measurer);

/// The same search for "100" in `roundedFigureFont(size)` plus the width of "%" in
/// `roundedUnitFont` (measured once) plus 1 point.
double fitRingPercentFigureSize(const TextMeasurer& measurer);

/// The point size of two-decimal figures in the dropdowns' rings: 88.88 formatted with two
/// fraction digits, grouping on, in the current locale, fitted as `fitRingDecimalFigureSize` does.
/// Computed on the first call (thread-safe) and kept for the rest of the process, even when the
/// locale changes; later calls ignore `measurer`.
double ringDecimalFigureSize(const TextMeasurer& measurer);

/// The point size of percentages in the dropdowns' rings (`fitRingPercentFigureSize`), computed
/// on the first call and kept as `ringDecimalFigureSize` is.
double ringPercentFigureSize(const TextMeasurer& measurer);

}  // namespace varnel
