/*
 * Works out where a dragged sensor chip would land. It drops the dragged chip from the candidates
 * and picks the row whose vertical middle is nearest the pointer. It then scans that row in bar
 * order and places the marker beside the first chip the pointer is left of, or after the row's
 * last chip.
 */
#include "UI/Sensors/SensorInsertionMark.h"

#include <cmath>
#include <vector>

namespace varnel {

namespace {

double middleY(const Rect& frame) noexcept { return frame.y + frame.height / 2; }
double middleX(const Rect& frame) noexcept { return frame.x + frame.width / 2; }

}  // namespace

SensorInsertionMark sensorInsertionMark(std::optional<SensorsBarItem> dragging,
                                        std::span<const SensorChip> chips, Point pointer, double gap) {
    std::vector<const SensorChip*> candidates;
    candidates.reserve(chips.size());
    for (const SensorChip& chip : chips) {
        // With no dragged item every chip stays, so a new item can be placed beside any chip.
        // Otherwise the dragged chip is left out, so the mark is never placed against the chip
        // itself.
        if (!dragging || chip.item != *dragging) candidates.push_back(&chip);
    }
    if (candidates.empty()) return {std::nullopt, pointer};

    const SensorChip* nearest = candidates.front();
    for (const SensorChip* chip : candidates) {
        // Strict less-than keeps the first of equally near chips: with middles at 10 and 30 and
        // the pointer at y 20, the chip at 10 wins.
        if (std::fabs(middleY(chip->frame) - pointer.y) < std::fabs(middleY(nearest->frame) - pointer.y))
            nearest = chip;
    }
    const double rowMiddle = middleY(nearest->frame);

    const SensorChip* last = nullptr;
    std::size_t lastIndex = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const SensorChip* chip = candidates[i];
        // Chips whose vertical middle lies within 1 point of the chosen row's middle count as the
        // same row.
        if (!(std::fabs(middleY(chip->frame) - rowMiddle) < 1)) continue;
        // A chip at x 100 with width 40 has its middle at 120, so a pointer at x 110 puts the
        // marker at 100 − gap/2, before that chip.
        if (pointer.x < middleX(chip->frame))
            return {chip->item, {chip->frame.x - gap * 0.5, middleY(chip->frame)}};
        last = chip;
        lastIndex = i;
    }
    // The nearest chip is in its own row unless its frame is not a number.
    if (!last) return {std::nullopt, pointer};
    // The item after the row's last chip in the filtered list, which may open the next row. It is
    // none when that chip is the final candidate, which means append at the end.
    const std::optional<SensorsBarItem> before =
        lastIndex + 1 < candidates.size() ? std::optional(candidates[lastIndex + 1]->item) : std::nullopt;
    return {before, {last->frame.maxX() + gap * 0.5, middleY(last->frame)}};
}

}  // namespace varnel
