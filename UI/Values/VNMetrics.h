/*
 * Fixed interface sizes in points, as compile-time constants, so every view reads one shared value
 * instead of repeating a number.
 */
#pragma once

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// Recurring sizes and spacings of the interface, in points.
namespace VNMetrics {

inline constexpr double barHeight = 22;
inline constexpr double barGraphHeight = 16;
// barGraphCompact, barGraphRegular and barGraphWide rise as 24, 36 and 52, a set of three sizes.
inline constexpr double barGraphCompact = 24;
inline constexpr double barGraphRegular = 36;
inline constexpr double barGraphWide = 52;
inline constexpr double barRing = 16;
inline constexpr double barInnerSpacing = 4;
inline constexpr double barPadding = 0;
inline constexpr double barItemSpacing = 16;
inline constexpr double historyChartHeight = 96;
inline constexpr Size preferencesSize{720, 520};
inline constexpr double popoverWidth = 340;
// sidePanelWidth holds the same 340 as popoverWidth but is its own constant, so either can change
// without the other.
inline constexpr double sidePanelWidth = 340;
inline constexpr double popoverPadding = 12;
inline constexpr double cardSpacing = 8;
inline constexpr double cardPadding = 12;
inline constexpr double cardRadius = 14;
inline constexpr double innerRadius = 8;
inline constexpr double rowSpacing = 4;
inline constexpr double entrySpacing = 8;
inline constexpr double preferencesSidebarWidth = 200;

}  // namespace VNMetrics
}  // namespace varnel
