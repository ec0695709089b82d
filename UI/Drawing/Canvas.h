#pragma once

#include <cstdint>
#include <string_view>
#include <vector>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/Color.h"
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/Geometry.h"

namespace varnel {

enum class LineCap : std::uint8_t { butt, round, square };
enum class LineJoin : std::uint8_t { miter, round, bevel };

/// How drawing combines with what is already there. `normal` is source-over; `clear` makes every pixel
/// the shape covers transparent (by the coverage of its antialiased edge); `destinationOut` erases what
/// is there by the drawn alpha.
enum class BlendMode : std::uint8_t { normal, clear, destinationOut };

enum class TextAlignment : std::uint8_t { left, center, right };

/// The drawing surface of the interface's pictures, in the manner of the platform's bitmap contexts.
///
/// User space is in points with the origin at the top left and y growing downward. State (the
/// transform, clip, colours, line width, caps, joins and blend mode) lives in the canvas and is saved
/// and restored as a stack. A new canvas starts in the default state: identity transform (over the
/// target's scale), no clip, black fill and stroke, line width 1, butt caps, miter joins with a miter
/// limit of 10, solid lines, normal blend.
/// Every fill uses the non-zero winding rule; every edge is antialiased. Texts are UTF-8, drawn in the
/// pinned family at 72 dpi without hinting, never wrapped. Main thread only; no call throws.
class Canvas {
public:
    virtual ~Canvas() = default;

    /// Pushes a copy of the whole state; `restore` pops it. An unmatched `restore` does nothing.
    virtual void save() = 0;
    virtual void restore() = 0;

    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    /// Turns user space by `radians`, clockwise on screen.
    virtual void rotate(double radians) = 0;

    virtual void setFillColor(Color color) = 0;
    virtual void setStrokeColor(Color color) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    virtual void setBlendMode(BlendMode mode) = 0;
    /// The miter limit of joins: the longest ratio of a miter's length to the line width drawn as a
    /// miter (beyond it, the join is bevelled). 10 on a new canvas.
    virtual void setMiterLimit(double limit) { (void)limit; }
    /// Dashes strokes: lengths in user-space points, alternately drawn and skipped, starting `phase`
    /// points into the pattern; an empty pattern draws solid lines (the default).
    virtual void setLineDash(std::vector<double> pattern, double phase = 0) {
        (void)pattern;
        (void)phase;
    }
    /// Sets line width 1, butt caps, miter joins with a limit of 10 and solid lines: the stroke state
    /// of a new canvas.
    void resetStrokeState() {
        setLineWidth(1);
        setLineCap(LineCap::butt);
        setLineJoin(LineJoin::miter);
        setMiterLimit(10);
        setLineDash({});
    }

    /// Fills the path in the fill colour (non-zero winding).
    virtual void fillPath(const CanvasPath& path) = 0;
    /// Fills the path (non-zero winding) with a linear gradient from `startColor` at `start` to
    /// `endColor` at `end` (user-space points), extended with the end colours beyond them. A canvas
    /// without gradients fills in the start colour.
    virtual void fillPathWithGradient(const CanvasPath& path, Point start, Color startColor, Point end,
                                      Color endColor) {
        (void)end;
        (void)endColor;
        save();
        setFillColor(startColor);
        fillPath(path);
        (void)start;
        restore();
    }
    /// Strokes the path with the line width, caps and joins, in the stroke colour.
    virtual void strokePath(const CanvasPath& path) = 0;
    /// Fills the path, then strokes it, as one shape (a cleared shape with a margin, for instance).
    virtual void fillAndStrokePath(const CanvasPath& path) = 0;
    /// Intersects the clip with the path's inside (non-zero winding).
    virtual void clip(const CanvasPath& path) = 0;

    /// Draws one line of text in `box`: its top is the top of the line (ascender), aligned within the
    /// box's width, cut at the box's edges, never wrapped.
    virtual void drawText(std::string_view text, Rect box, const FontSpec& font, Color color,
                          TextAlignment alignment) = 0;
    /// Draws one line of text whose top-left corner (top of the ascender, start of the advance) is
    /// `topLeft`; not clipped.
    virtual void drawText(std::string_view text, Point topLeft, const FontSpec& font, Color color) = 0;

    /// Draws `image` stretched to `rect` (points), source-over (or by the blend mode), upright. An empty
    /// image draws nothing.
    virtual void drawImage(const Bitmap& image, Rect rect) = 0;

    /// Starts a transparency layer: drawing goes into a clear offscreen layer of the target's size with
    /// the current state, until `endTransparencyLayer` composites it source-over (within the clip) onto
    /// what was there. Layers nest; an unmatched end does nothing.
    virtual void beginTransparencyLayer() = 0;
    virtual void endTransparencyLayer() = 0;
};

}  // namespace varnel
