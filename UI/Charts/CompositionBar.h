#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// One slice of a composition bar: in a rectangle of width W and height H, the rectangle
/// (start × W, 0, max(width × W − gap, 0), H), so each slice leaves `gap` points of track at its
/// right end.
struct SliceShape {
    double start = 0;
    double width = 0;
    double gap = 1.5;

    /// The slice in `in`'s coordinates; none when it has no width (or is undefined).
    std::optional<Rect> rect(Rect in) const noexcept;
};

/// A capsule split into coloured slices that add up to a whole (the memory card). A value; main thread.
struct CompositionBar {
    struct Segment {
        std::string id;
        double value = 0;
        AdaptiveColor color;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    std::vector<Segment> segments;
    double total = 1;

    static constexpr double sliceGap = 1.5;

    /// The whole the segment values are shares of: `total`, or 1 when `total` is 1 or less or undefined.
    double whole() const noexcept;
    /// The slice of each segment, in order: it starts at the sum of the values before it over the
    /// whole and is its value over the whole wide. An undefined or infinite value counts as 0.
    std::vector<SliceShape> slices() const;

    /// Draws the track capsule in `VNColor.track` and each slice in its colour, all clipped to the
    /// capsule over `rect`, so slices running past the end are cut off.
    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
};

}  // namespace varnel
