#pragma once

#include <optional>
#include <span>
#include "UI/Drawing/Geometry.h"
#include "UI/Sensors/SensorsBarItem.h"

namespace varnel {

/// One chip of the sensor arrangement editor: its item and its frame as laid out on screen.
struct SensorChip {
    SensorsBarItem item = SensorsBarItem::cpu;
    Rect frame{};
};

/// Where a drop would insert: before `before` (none: at the end), and the point where the editor
/// draws the insertion line.
struct SensorInsertionMark {
    std::optional<SensorsBarItem> before{};
    Point marker{};
    friend bool operator==(const SensorInsertionMark&, const SensorInsertionMark&) = default;
};

/// The insertion mark for `pointer` over `chips` (in bar order) while `dragging` is dragged (none:
/// a new item). The row is that of the chip whose vertical middle is nearest the pointer (the
/// first of equals); within it the mark goes half a `gap` left of the first chip whose horizontal
/// middle is right of the pointer, else half a gap right of the row's last chip, before the chip
/// that follows it in bar order. Without another chip: no item and the pointer itself.
SensorInsertionMark sensorInsertionMark(std::optional<SensorsBarItem> dragging,
                                        std::span<const SensorChip> chips, Point pointer, double gap);

}  // namespace varnel
