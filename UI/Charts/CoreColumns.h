#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ColorPair.h"
#include "UI/Values/CoreLoad.h"

namespace varnel {

/// The columns of a core list, laid out from the left edge of a rectangle of height H: core i's column
/// is (x, 0, `columnWidth`, H) relative to the rectangle; x grows by `columnWidth` + `spacing` from one
/// core to the next, and by a further `columnWidth` where the next core's level differs.
struct CoreColumnsShape {
    std::span<const CoreLoad> cores;
    /// Absent: the tracks of all cores. Present: the fills of the cores of this level.
    std::optional<std::int64_t> level;
    double columnWidth = 10;
    double spacing = 4;

    /// The x of each column's left edge relative to the rectangle, in core order, by `visit(i, x)`.
    template <class Visit>
    void forEachColumn(Visit&& visit) const {
        double x = 0;
        for (std::size_t i = 0; i < cores.size(); ++i) {
            visit(i, x);
            x += columnWidth + spacing;
            if (i + 1 < cores.size() && cores[i + 1].level != cores[i].level) x += columnWidth;
        }
    }

    /// The cores of `level` with a fill above 0 in a rectangle `height` tall, by `visit(x, f)`: the x of
    /// the column's left edge relative to the rectangle and the fill's height. None without a level.
    template <class Visit>
    void forEachFill(double height, Visit&& visit) const {
        if (!level) return;
        forEachColumn([&](std::size_t i, double x) {
            if (cores[i].level != *level) return;
            const double f = fillHeight(cores[i].usage, height);
            if (f > 0) visit(x, f);
        });
    }

    /// The height of a core's fill in a column `height` tall: `height` × usage clamped to 0…1, 0 for
    /// a negative or undefined usage.
    static double fillHeight(double usage, double height) noexcept;

    /// Appends the rounded column (corners of `columnWidth` / 2) of every core the shape draws: all of
    /// them without a level, the cores of the level with a fill above 0 with one.
    void appendColumns(CanvasPath& path, Rect rect) const;
    /// Appends the flat-topped fill rectangles (x, H − f, `columnWidth`, f) of the cores of `level`
    /// with a fill above 0; nothing without a level.
    void appendFillRects(CanvasPath& path, Rect rect) const;

    /// Appends, for each core of `level` with a fill above 0, its fill rectangle intersected with its
    /// rounded column as one closed subpath: flat on top, round where it reaches the column's ends.
    /// Nothing without a level. Needs a rectangle at least `columnWidth` tall.
    void appendFills(CanvasPath& path, Rect rect) const;

    /// Fills the shape in the current fill colour: the tracks, or each fill rectangle intersected
    /// (non-zero winding) with its rounded column, so a fill is flat on top and rounded where it
    /// reaches the column's ends. `scratch` is cleared and reused.
    void fill(Canvas& canvas, Rect rect, CanvasPath& scratch) const;
};

/// One thin rounded column per processor core, filled from the bottom by the core's load and grouped
/// by cluster level with a column's width between clusters (the CPU card). A value rebuilt for every
/// redraw; main thread.
struct CoreColumns {
    /// The colour of a cluster level: the CPU card passes `VNColor::coreLevel`.
    using LevelColor = AdaptiveColor (*)(int level);

    /// One entry per core, in display order; the caller keeps the list alive while the value is used.
    std::span<const CoreLoad> cores;
    LevelColor color = nullptr;
    double columnWidth = 10;
    double spacing = 4;

    /// The width the columns of `cores` need when the cores of each level are listed together:
    /// n × `columnWidth` + `spacing` × (n − 1) + `columnWidth` × (k − 1) for n cores of k distinct
    /// levels; 0 for no core.
    static double width(std::span<const CoreLoad> cores, double columnWidth, double spacing);

    /// The distinct levels of `cores`, ascending, into `levels` (cleared first).
    static void distinctLevels(std::span<const CoreLoad> cores, std::vector<std::int64_t>& levels);

    /// Draws the tracks in `VNColor.track`, then for each level in ascending order the fills of its
    /// cores in the level's colour (the palette colour of the level without a `color`).
    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
    /// The two steps of `draw`: the tracks of every column, then each level's fills over them.
    void drawTracks(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
    void drawFills(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
};

}  // namespace varnel
