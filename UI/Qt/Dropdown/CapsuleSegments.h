#pragma once

#include <string>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/Geometry.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel {

/// One label of a row of capsule segments, highlighted (the chosen one) or not.
struct CapsuleSegment {
    std::string label;
    bool highlighted = false;
};

/// A row of segments, 2 points apart and 2 inside a `VNColor.track` capsule at 70 %; each label
/// 11-point (semibold and primary when highlighted, medium and `VNColor.textOnTrack` otherwise) inset
/// 7 by 2.5 points; a highlighted one on a `VNColor.chipSelected` capsule with a soft shadow (black at
/// 12 %, half a point down). Pure drawing over the widget measurer.
namespace CapsuleSegments {

/// Each segment's capsule, its top at the row's inset, from the left.
std::vector<Rect> frames(const std::vector<CapsuleSegment>& segments);
/// The size of the whole row with its track.
Size size(const std::vector<CapsuleSegment>& segments);
/// How far down the frames lie in a box `height` high: the row is centred vertically.
double offsetY(double height);
/// Draws the track across `size` and the segments on it.
void draw(Canvas& canvas, Size size, AppearanceVariant appearance,
          const std::vector<CapsuleSegment>& segments);

}  // namespace CapsuleSegments

}  // namespace varnel
