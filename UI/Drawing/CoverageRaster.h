#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/Color.h"
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// Premultiplied pixels 0xAARRGGBB as a bitmap holds them: `height` rows of `width` pixels, each row
/// `stride` pixels after the last.
struct PixelRows {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

/// An axis-aligned map from user space to device pixels: (sx·x + dx, sy·y + dy).
struct PixelMap {
    double sx = 1;
    double sy = 1;
    double dx = 0;
    double dy = 0;
    Point operator()(Point p) const noexcept { return {sx * p.x + dx, sy * p.y + dy}; }
};

/// What a fill lays on the pixels it covers: one colour, or a linear gradient from `start` at `from`
/// to `end` at `to` (user space), padded with the end colours beyond them.
struct RasterPaint {
    Color start;
    Color end;
    Point from;
    Point to;
    bool gradient = false;

    static RasterPaint solid(Color color) noexcept { return {color, color, {}, {}, false}; }
    static RasterPaint linear(Point from, Color start, Point to, Color end) noexcept {
        return {start, end, from, to, true};
    }
};

/// Antialiased shapes written straight into premultiplied pixels, source over, each pixel weighted by
/// the area of it the shape covers. It serves the two shapes a general paint engine draws slowly:
/// paths of many small pieces (a chart's columns), and long lines of round caps and joins, which it
/// draws as the set of points within half the line's width of the line, with no outline to build.
///
/// Coverage is kept in a buffer the raster reuses, so drawing allocates only when a shape needs more
/// room than any before. The coverage of the last few lines is kept too, so a line drawn again under
/// the same map into a picture of the same size costs only the blending. One thread at a time.
class CoverageRaster {
public:
    /// Fills `path` by the non-zero winding rule with `paint`, under `map`, clipped to the target. Pieces
    /// lying in separate pixel columns, in order from left to right, are covered one at a time. False,
    /// with nothing drawn, when a point lies a billion pixels or more away (or is not finite), a side
    /// of the map is not positive, or the path covers more than about two million pixels of the target.
    bool fill(PixelRows target, const CanvasPath& path, PixelMap map, const RasterPaint& paint);

    /// Strokes `path` (moves, lines and closes only) in `color` with round caps and joins, `width`
    /// user units wide, under `map`, which must scale both axes alike. False, with nothing drawn, for
    /// any other element, a point a billion pixels or more away (or not finite), a map that scales the
    /// axes apart, a line narrower than 1.5 device pixels (whose two edges may cross one pixel) or one
    /// wider than a hundred thousand, or a line whose box in the target holds more than about a million
    /// pixels.
    bool strokeRound(PixelRows target, const CanvasPath& path, PixelMap map, double width, Color color);

    /// The premultiplied pixel of a colour, its components rounded to 8 bits.
    static std::uint32_t premultiplied(Color color) noexcept;
    /// `source` weighted by `coverage` (0–255) over `destination`.
    static std::uint32_t blend(std::uint32_t destination, std::uint32_t source, unsigned coverage) noexcept;

private:
    struct Segment {
        Point a;
        Point b;
    };
    /// Whole pixels of the target, columns [x0, x1) and rows [y0, y1).
    struct PixelSpan {
        int x0 = 0;
        int x1 = 0;
        int y0 = 0;
        int y1 = 0;
        bool empty() const noexcept { return x0 >= x1 || y0 >= y1; }
        std::size_t area() const noexcept {
            return empty() ? 0 : static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0);
        }
    };
    /// A box of device space, growing to take in points.
    struct Box {
        double left = 0;
        double right = 0;
        double top = 0;
        double bottom = 0;
        static Box around(Point p) noexcept;
        void take(Point p) noexcept;
        void take(const Box& other) noexcept;
        /// The target's pixels the box touches, grown by `grow` on every side.
        PixelSpan pixels(double grow, PixelRows target) const noexcept;
    };
    struct Piece {
        std::size_t first = 0;  // segments [first, last)
        std::size_t last = 0;
        Box box;
    };
    /// A line's segment: its direction, the inverse of its squared length, whether the next segment
    /// goes on from its end, and which way the line turns there (0: no turn that matters).
    struct Turn {
        double dx = 0;
        double dy = 0;
        double inverse = 0;
        bool joinsNext = false;
        int next = 0;
    };
    /// A line drawn lately: what drew it, and the coverage it left, pixel by pixel (x in the low 16
    /// bits, y in the high).
    struct KeptLine {
        CanvasPath path;
        double width = 0;
        PixelMap map;
        int columns = 0;
        int rows = 0;
        std::vector<std::uint32_t> places;
        std::vector<std::uint8_t> levels;
    };
    struct ArcTurn {
        double from = 0;
        double sweep = 0;
        int pieces = 0;
        std::vector<Point> points;
    };
    /// The pixels a line is drawn in (its box, from its top left pixel), its half width `r` and how far
    /// from it a pixel's centre may lie and still get some of it, in pixels.
    struct LineFrame {
        int x0 = 0;
        int y0 = 0;
        int columns = 0;
        int rows = 0;
        double r = 0;
        double reach = 0;
    };
    /// The edge of a line nearest a pixel's centre: how far inside it the centre lies, its outward
    /// normal, and whether it is the circle round an end of a segment.
    struct Edge {
        double inside = 0;
        double nx = 0;
        double ny = 0;
        bool round = false;
    };

    /// The part of a pixel inside `edge` of a line of half width `r`: by the straight edge across the
    /// pixel, less the sliver past the circle for a round edge.
    static double edgeCoverage(const Edge& edge, double r) noexcept;

    /// The points of an arc of the unit circle from angle `from` turning `sweep` radians in `pieces`
    /// equal steps (cosine, sine), kept for the next arcs that turn alike.
    const std::vector<Point>& arcTurn(double from, double sweep, int pieces);
    /// The device segments of `path`'s outline, closing every subpath, into `segments_` and `pieces_`.
    bool flatten(const CanvasPath& path, PixelMap map);
    Box boxOf(std::size_t first, std::size_t last) const noexcept;
    void coverPieces(PixelRows target, std::size_t first, std::size_t last, const RasterPaint& paint,
                     PixelMap map);
    void accumulate(Point a, Point b, int columns, int rows);
    void accumulateLine(Point a, Point b, int columns, int rows);

    /// The device segments of a line into `segments_`; false for an element other than a move, a line
    /// or a close, or a point too far off.
    bool lineSegments(const CanvasPath& path, PixelMap map);
    /// Lays down the kept coverage of the line, if it is kept; whether it was.
    bool layKeptLine(PixelRows target, const CanvasPath& path, PixelMap map, double width, Color color);
    /// A place to keep the coverage of the line about to be drawn, or none.
    KeptLine* startKeeping(PixelRows target, const CanvasPath& path, PixelMap map, double width);
    /// `turns_` for `segments_`.
    void measureTurns();
    /// The nearest two segments of each pixel of the frame, into the scan's buffers.
    void scanNearest(const LineFrame& frame);
    Edge edgeOf(std::size_t k, double px, double py, double r) const noexcept;
    /// Whether a point lies on the inner side of the turn from segment k to k + 1.
    bool insideTurn(std::size_t k, double px, double py) const noexcept;
    /// The part of the pixel centred at (px, py) the line covers, its nearest segment `k` and, when
    /// `secondCloseness` is above 0, segment `j` next.
    double pixelCoverage(std::size_t k, float secondCloseness, std::size_t j, double px, double py,
                         double r) const noexcept;
    /// Blends the line's coverage from the scan's buffers, clearing them, and keeps it in `keeping`.
    void coverLine(PixelRows target, const LineFrame& frame, Color color, KeptLine* keeping);

    std::vector<Segment> segments_;
    std::vector<Piece> pieces_;
    std::vector<std::size_t> groupStarts_;  // the first piece of each group a fill covers at once
    std::vector<float> cells_;              // zero between calls
    // For a line's pixels: how near the nearest two segments come (zero between calls), and which.
    std::vector<float> nearest_;
    std::vector<std::uint32_t> nearestSegment_;
    std::vector<float> second_;
    std::vector<std::uint32_t> secondSegment_;
    std::vector<Turn> turns_;
    std::vector<KeptLine> keptLines_;  // the most recent last
    std::vector<ArcTurn> arcTurns_;    // the newest last
    std::vector<int> columnTop_;
    std::vector<int> columnBottom_;
    /// Pixels [from, to) of a row, each covered `level` (1–255).
    struct Run {
        int from = 0;
        int to = 0;
        unsigned level = 0;
    };
    std::vector<Run> runs_;                  // of the row covered last
    std::vector<std::uint32_t> rowColours_;  // the paint's colour in each row of the target
    bool perPixel_ = false;                  // whether the colour changes along a row
};

}  // namespace varnel
