#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CoverageRaster.h"

namespace varnel {
namespace coverage_raster_tests {

constexpr double pi = std::numbers::pi;

// Whether a point of device space is inside a shape.
using Inside = std::function<bool(double x, double y)>;

// The part of each pixel inside a shape, 0–255, from 32 × 32 samples a pixel: the truth the raster's
// areas are held to.
// A pixel whose points on a lattice of eighths agree is taken as wholly in or out: what a shape could
// hide between them is too small to show.
std::vector<int> sampledCoverage(int width, int height, const Inside& inside) {
    constexpr int n = 32;
    std::vector<int> levels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool centre = inside(x + 0.5, y + 0.5);
            bool uniform = true;
            for (int j = 0; j <= 8 && uniform; ++j) {
                for (int i = 0; i <= 8 && uniform; ++i)
                    uniform = inside(x + i / 8.0, y + j / 8.0) == centre;
            }
            if (uniform) {
                levels[static_cast<std::size_t>(y * width + x)] = centre ? 255 : 0;
                continue;
            }
            int hits = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i)
                    hits += inside(x + (i + 0.5) / n, y + (j + 0.5) / n) ? 1 : 0;
            }
            levels[static_cast<std::size_t>(y * width + x)] =
                static_cast<int>(std::lround(255.0 * hits / (n * n)));
        }
    }
    return levels;
}

PixelRows rowsOf(Bitmap& bitmap) {
    return {bitmap.pixels().data(), bitmap.width(), bitmap.height(), bitmap.width()};
}

// The largest difference between the alpha the raster left and the sampled truth, with where it is.
struct Worst {
    int difference = 0;
    int x = -1;
    int y = -1;
};
Worst compare(const Bitmap& drawn, const std::vector<int>& truth) {
    Worst worst;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const int d =
                std::abs(drawn.alpha(x, y) - truth[static_cast<std::size_t>(y * drawn.width() + x)]);
            if (d > worst.difference) worst = {d, x, y};
        }
    }
    return worst;
}

double distanceToSegment(double x, double y, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(x - a.x - dx * t, y - a.y - dy * t);
}

// Non-zero winding of a closed polygon round a point.
int winding(const std::vector<Point>& polygon, double x, double y) {
    int w = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i];
        const Point b = polygon[(i + 1) % polygon.size()];
        const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        if (a.y <= y && b.y > y && side > 0) ++w;
        if (a.y > y && b.y <= y && side < 0) --w;
    }
    return w;
}

bool insideRoundedRect(double x, double y, Rect r, double rx, double ry) {
    if (x < r.x || x > r.maxX() || y < r.y || y > r.maxY()) return false;
    const double cx = std::clamp(x, r.x + rx, r.maxX() - rx);
    const double cy = std::clamp(y, r.y + ry, r.maxY() - ry);
    const double ux = rx > 0 ? (x - cx) / rx : 0;
    const double uy = ry > 0 ? (y - cy) / ry : 0;
    return ux * ux + uy * uy <= 1;
}

TEST(CoverageRaster, FillsCoverTheAreaOfTheirShapes) {
    // Fills at scale 2, opaque black on a clear picture, held to the sampled area of the exact shape:
    // rectangles off pixel edges, rounded rectangles with round and elliptical corners (the pieces of
    // a chart's columns), an ellipse, a star crossing itself (non-zero winding), a square with an
    // opposite-wound hole, many columns (covered piece by piece) in order and out of order, and
    // shapes reaching past every side of the picture. One raster draws them all in turn, so a cell
    // left over from one shape would show in the next.
    const int width = 60;
    const int height = 40;
    struct Case {
        std::string name;
        CanvasPath path;
        Inside inside;  // in device pixels
        // Whether pixels along the edges are compared too: where a pixel holds parts wound 0 and 2
        // times, the covered area is the mean winding, which over-counts (as in Qt's rasteriser).
        bool edges = true;
    };
    std::vector<Case> cases;
    {
        const Rect r{3.15, 2.3, 20.4, 11.7};
        cases.push_back({"rectangle", CanvasPath().addRect(r), [r](double x, double y) {
                             return x >= 2 * r.x && x <= 2 * r.maxX() && y >= 2 * r.y && y <= 2 * r.maxY();
                         }});
    }
    {
        const Rect r{4.3, 3.1, 17.2, 12.9};
        cases.push_back(
            {"rounded rectangle", CanvasPath().addRoundedRect(r, 3.5, 3.5), [r](double x, double y) {
                 return insideRoundedRect(x, y, {2 * r.x, 2 * r.y, 2 * r.width, 2 * r.height}, 7, 7);
             }});
    }
    {
        const Rect r{10.4, 1.7, 1.8, 15.2};  // a pill: elliptical corners 0.9 × 7.6
        cases.push_back(
            {"narrow pill", CanvasPath().addPill(r), [r](double x, double y) {
                 return insideRoundedRect(x, y, {2 * r.x, 2 * r.y, 2 * r.width, 2 * r.height}, 1.8, 15.2);
             }});
    }
    cases.push_back({"ellipse", CanvasPath().addEllipse({2.2, 1.3, 25.1, 15.3}), [](double x, double y) {
                         const double ux = (x - 2 * (2.2 + 12.55)) / 25.1;
                         const double uy = (y - 2 * (1.3 + 7.65)) / 15.3;
                         return ux * ux + uy * uy <= 1;
                     }});
    {
        std::vector<Point> star;
        CanvasPath path;
        for (int k = 0; k < 5; ++k) {
            const double angle = -pi / 2 + k * 4 * pi / 5;
            const Point p{15 + 9.3 * std::cos(angle), 10 + 9.3 * std::sin(angle)};
            star.push_back({2 * p.x, 2 * p.y});
            if (k == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
        path.close();
        cases.push_back({"self-crossing star", path,
                         [star](double x, double y) { return winding(star, x, y) != 0; }, false});
    }
    {
        CanvasPath path;
        path.moveTo({2, 2}).lineTo({26, 2}).lineTo({26, 18}).lineTo({2, 18}).close();
        path.moveTo({8.3, 6.2}).lineTo({8.3, 12.7}).lineTo({19.6, 12.7}).lineTo({19.6, 6.2}).close();
        cases.push_back({"square with a hole", path, [](double x, double y) {
                             const bool outer = x >= 4 && x <= 52 && y >= 4 && y <= 36;
                             const bool hole = x >= 16.6 && x <= 39.2 && y >= 12.4 && y <= 25.4;
                             return outer && !hole;
                         }});
    }
    for (const bool reversed : {false, true}) {
        CanvasPath path;
        std::vector<Rect> pills;
        for (int k = 0; k < 24; ++k) {
            const int i = reversed ? 23 - k : k;
            const Rect r{0.6 + 1.15 * i, 4 + 6 * std::sin(i / 3.0) + 6, 0.5 + (i % 2) * 0.35, 0};
            const Rect column{r.x, r.y, r.width, 19.5 - r.y};
            pills.push_back({2 * column.x, 2 * column.y, 2 * column.width, 2 * column.height});
            path.addRoundedRect(column, 0.25, 0.25);
        }
        cases.push_back({reversed ? "columns right to left" : "columns", path, [pills](double x, double y) {
                             return std::ranges::any_of(
                                 pills, [&](const Rect& r) { return insideRoundedRect(x, y, r, 0.5, 0.5); });
                         }});
    }
    {
        // Pieces side by side with no gap, meeting inside pixels: neighbours share pixel columns, so they
        // must be covered together, not blended one over the other.
        CanvasPath path;
        std::vector<Rect> rects;
        for (int i = 0; i < 20; ++i) {
            for (const Rect r :
                 {Rect{1 + 1.25 * i, 3, 0.75, 12}, Rect{1.75 + 1.25 * i, 3, 0.5, 12 - i * 0.4}}) {
                rects.push_back({2 * r.x, 2 * r.y, 2 * r.width, 2 * r.height});
                path.addRect(r);
            }
        }
        cases.push_back({"abutting pieces sharing pixels", path, [rects](double x, double y) {
                             return std::ranges::any_of(rects, [&](const Rect& r) {
                                 return x >= r.x && x <= r.maxX() && y >= r.y && y <= r.maxY();
                             });
                         }});
    }
    {
        const Rect r{-5.3, -4.1, 44.6, 30.2};  // past every side
        cases.push_back(
            {"past the edges", CanvasPath().addRoundedRect(r, 6, 6), [r](double x, double y) {
                 return insideRoundedRect(x, y, {2 * r.x, 2 * r.y, 2 * r.width, 2 * r.height}, 12, 12);
             }});
    }
    CoverageRaster raster;
    for (const Case& c : cases) {
        Bitmap bitmap = *Bitmap::make(width, height, 2);
        ASSERT_TRUE(raster.fill(rowsOf(bitmap), c.path, {2, 2, 0, 0}, RasterPaint::solid(Color::black())))
            << c.name;
        std::vector<int> truth = sampledCoverage(width, height, c.inside);
        if (!c.edges) {
            // Only the pixels wholly inside or outside: the winding rule alone.
            for (std::size_t i = 0; i < truth.size(); ++i) {
                if (truth[i] != 0 && truth[i] != 255)
                    truth[i] = bitmap.alpha(static_cast<int>(i) % width, static_cast<int>(i) / width);
            }
        }
        const Worst worst = compare(bitmap, truth);
        EXPECT_LE(worst.difference, 6) << c.name << " at " << worst.x << ", " << worst.y;
        EXPECT_TRUE(bitmap.inkBounds()) << c.name;
    }
}

TEST(CoverageRaster, RoundLinesCoverThePointsWithinHalfTheirWidth) {
    // Lines of round caps and joins held to the sampled set of points within half the width of the
    // line: straight, diagonal, a zig-zag of sharp turns (whose inner corners lie along two edges),
    // two lines side by side, short segments as a chart of many slots draws them, a lone dash, a closed
    // triangle, 1.5 and 3 pixels wide, a line running out of the picture, and lines coming in from
    // hundreds of millions of pixels away (whose nearness to a pixel must not be lost in rounding).
    const int width = 64;
    const int height = 40;
    struct Case {
        std::string name;
        std::vector<std::vector<Point>> runs;  // in device pixels
        double lineWidth;
        bool closed = false;
        // Round ends are taken as their tangents less a sliver: the narrower the line, the more a
        // pixel's share of the circle strays from that.
        int tolerance = 12;
    };
    std::vector<Point> wave;
    for (int i = 0; i < 26; ++i)
        wave.push_back({2.3 + 2.3 * i, 20 + 12 * std::sin(i / 2.0)});
    const std::vector<Case> cases = {
        {"horizontal", {{{4, 10.3}, {50, 10.3}}}, 3},
        {"diagonal", {{{3, 3}, {35, 35}}}, 3},
        {"zig-zag", {{{3, 30}, {12, 5}, {21, 31}, {28, 4}, {40, 30}, {44, 8}}}, 3},
        // Two lines closer than their width: each covers one end of the pixels between them.
        {"lines side by side", {{{20.8, 34}, {20.8, 4}}, {{24.2, 4}, {24.2, 34}}}, 3},
        {"short segments", {wave}, 3},
        {"thin", {wave}, 1.5, false, 16},
        {"runs and a lone dash", {{{2, 6}, {20, 9}, {30, 4}}, {{40, 30}, {43, 30}}}, 3},
        {"closed triangle", {{{10, 5}, {50, 12}, {22, 34}}}, 3, true},
        {"out of the picture", {{{-10, -6}, {30, 20}, {80, 45}}}, 3},
        {"from far off", {{{-2e8, 9.3}, {60, 14.1}}, {{31.7, -3e8}, {22.4, 38}}}, 3},
    };
    CoverageRaster raster;
    for (const Case& c : cases) {
        CanvasPath path;
        std::vector<std::pair<Point, Point>> segments;
        for (const auto& run : c.runs) {
            path.moveTo({run[0].x / 2, run[0].y / 2});
            for (std::size_t i = 1; i < run.size(); ++i) {
                path.lineTo({run[i].x / 2, run[i].y / 2});
                segments.emplace_back(run[i - 1], run[i]);
            }
            if (c.closed) {
                path.close();
                segments.emplace_back(run.back(), run.front());
            }
        }
        Bitmap bitmap = *Bitmap::make(width, height, 2);
        ASSERT_TRUE(raster.strokeRound(rowsOf(bitmap), path, {2, 2, 0, 0}, c.lineWidth / 2, Color::black()))
            << c.name;
        const double half = c.lineWidth / 2;
        const Worst worst = compare(bitmap, sampledCoverage(width, height, [&](double x, double y) {
                                        return std::ranges::any_of(segments, [&](const auto& s) {
                                            return distanceToSegment(x, y, s.first, s.second) <= half;
                                        });
                                    }));
        EXPECT_LE(worst.difference, c.tolerance) << c.name << " at " << worst.x << ", " << worst.y;
        EXPECT_TRUE(bitmap.inkBounds()) << c.name;
    }
}

TEST(CoverageRaster, ALineDrawnAgainKeepsItsPixels) {
    // The coverage of recent lines is kept and laid down again for the same line under the same map:
    // the second picture must equal the first in another colour too, and a line with one point moved,
    // or under a moved map, must be drawn anew.
    CanvasPath line;
    for (int i = 0; i < 40; ++i)
        line.lineTo({1 + 0.7 * i, 10 + 6 * std::sin(i / 2.0)});
    CanvasPath moved = line;
    moved.lineTo({29, 3});
    auto drawn = [](CoverageRaster& raster, const CanvasPath& path, PixelMap map, Color color) {
        Bitmap bitmap = *Bitmap::make(64, 40, 2);
        EXPECT_TRUE(raster.strokeRound(rowsOf(bitmap), path, map, 1.5, color));
        return bitmap;
    };
    const Color blue{0.1, 0.3, 0.9, 0.8};
    const Color red{0.9, 0.2, 0.1, 1};
    CoverageRaster raster;
    CoverageRaster fresh;
    const Bitmap first = drawn(raster, line, {2, 2, 0, 0}, blue);
    EXPECT_EQ(drawn(raster, line, {2, 2, 0, 0}, blue), first);
    EXPECT_EQ(drawn(raster, line, {2, 2, 0, 0}, red), drawn(fresh, line, {2, 2, 0, 0}, red));
    EXPECT_EQ(drawn(raster, moved, {2, 2, 0, 0}, blue), drawn(fresh, moved, {2, 2, 0, 0}, blue));
    EXPECT_NE(drawn(raster, moved, {2, 2, 0, 0}, blue), first);
    EXPECT_EQ(drawn(raster, line, {2, 2, 0.5, 0}, blue), drawn(fresh, line, {2, 2, 0.5, 0}, blue));
    // Many lines later the first is drawn anew, as it was.
    for (int i = 0; i < 20; ++i) {
        CanvasPath other = line;
        other.lineTo({30, 1.0 + i});
        drawn(raster, other, {2, 2, 0, 0}, blue);
    }
    EXPECT_EQ(drawn(raster, line, {2, 2, 0, 0}, blue), first);
}

TEST(CoverageRaster, FillsAfterOthersEqualThoseOfAFreshRaster) {
    // A raster keeps the turns of recent arcs and the paint's colours row by row: a fill must come out
    // as a fresh raster draws it whatever came before. Ring segments alike but turned, at many angles
    // (more than are kept, then the first again), rounded columns under vertical gradients at other heights,
    // and a pill and an ellipse in between.
    std::vector<std::pair<CanvasPath, RasterPaint>> fills;
    const Color green{0.2, 0.8, 0.3, 1};
    auto ring = [](double from, double to) {
        CanvasPath path;
        path.addArc({20, 20}, 15, from, to, ArcDirection::clockwise);
        path.addArc({20, 20}, 11, to, from, ArcDirection::counterClockwise);
        return path.close();
    };
    fills.emplace_back(ring(-2, -1.5), RasterPaint::solid(green));
    fills.emplace_back(ring(1, 1.5), RasterPaint::solid(green));  // the same, turned
    for (int i = 0; i < 24; ++i)
        fills.emplace_back(ring(-pi / 2, -pi / 2 + 0.27 * (i + 1)), RasterPaint::solid(green));
    fills.emplace_back(ring(-pi / 2, -pi / 2 + 0.27), RasterPaint::solid(green));
    for (int i = 0; i < 3; ++i) {
        CanvasPath columns;
        for (int k = 0; k < 8; ++k)
            columns.addRoundedRect({1.3 + 4.1 * k, 3.0 + 7 * i + (k % 3), 2.6, 9.0 - (k % 3)}, 0.9, 0.9);
        fills.emplace_back(columns, RasterPaint::linear({0, 3.0 + 7 * i}, green, {0, 12.0 + 7 * i},
                                                        green.withAlpha(0.6 - 0.2 * i)));
    }
    fills.emplace_back(CanvasPath().addPill({3.2, 5.1, 30.4, 4.3}), RasterPaint::solid(green));
    fills.emplace_back(CanvasPath().addEllipse({6.1, 4.7, 22.3, 17.9}), RasterPaint::solid(green));
    CoverageRaster raster;
    for (std::size_t i = 0; i < fills.size(); ++i) {
        Bitmap drawn = *Bitmap::make(80, 80, 2);
        Bitmap fresh = *Bitmap::make(80, 80, 2);
        std::ranges::fill(drawn.pixels(), 0x40201008u);
        std::ranges::fill(fresh.pixels(), 0x40201008u);
        ASSERT_TRUE(raster.fill(rowsOf(drawn), fills[i].first, {2, 2, 0, 0}, fills[i].second)) << i;
        ASSERT_TRUE(CoverageRaster().fill(rowsOf(fresh), fills[i].first, {2, 2, 0, 0}, fills[i].second)) << i;
        EXPECT_EQ(drawn, fresh) << i;
    }
}

TEST(CoverageRaster, TallColumnsEqualTheirRowsDrawnOneAtATime) {
    // The rows of a tall column are crossed by its two sides alone and covered alike, so the raster
    // covers such a row as the one above it: every row must still come out as it does when drawn by
    // itself. Columns off pixel edges, under a vertical gradient to translucent, over a ground of clear
    // and translucent pixels, at one and two pixels a unit: drawn whole, then cut at every pixel row
    // into fills of their own.
    const Color violet{0.55, 0.35, 0.95, 1};
    const RasterPaint paint = RasterPaint::linear({0, 2}, violet, {0, 30}, violet.withAlpha(0.6));
    std::vector<Rect> columns;
    for (int k = 0; k < 9; ++k) {
        const double top = 2.3 + 3.1 * k - (k % 3 == 0 ? 0.0 : 0.45);
        // The fifth is a low column, within two rows.
        columns.push_back({1.2 + 4.6 * k, top, 3.45 - 0.4 * (k % 2), k == 4 ? 0.8 : 29.6 - top});
    }
    for (const double scale : {1.0, 2.0}) {
        const PixelMap map{scale, scale, 0, 0};
        auto ground = [] {
            Bitmap bitmap = *Bitmap::make(96, 64, 1);
            for (std::size_t i = 0; i < bitmap.pixels().size(); ++i)
                bitmap.pixels()[i] = i % 3 == 0 ? 0u : 0x40201008u + static_cast<std::uint32_t>(i % 7);
            return bitmap;
        };
        Bitmap whole = ground();
        CanvasPath path;
        for (const Rect& r : columns)
            path.addRect(r);
        CoverageRaster raster;
        ASSERT_TRUE(raster.fill(rowsOf(whole), path, map, paint));

        Bitmap rowByRow = ground();
        for (int row = 0; row < rowByRow.height(); ++row) {
            const double top = row / scale;
            const double bottom = (row + 1) / scale;
            CanvasPath slab;
            for (const Rect& r : columns) {
                const double from = std::max(r.y, top);
                const double to = std::min(r.maxY(), bottom);
                // Its corners as the whole column's outline has them, so that its sides are the same.
                if (from < to)
                    slab.moveTo({r.x, from})
                        .lineTo({r.maxX(), from})
                        .lineTo({r.maxX(), to})
                        .lineTo({r.x, to})
                        .close();
            }
            if (!slab.isEmpty()) {
                ASSERT_TRUE(raster.fill(rowsOf(rowByRow), slab, map, paint));
            }
        }
        EXPECT_EQ(whole, rowByRow) << "scale " << scale;
        EXPECT_NE(whole, ground()) << "scale " << scale;
    }
}

TEST(CoverageRaster, PaintsBlendOverThePictureAsPremultipliedPixels) {
    // A translucent colour over a translucent ground, and a vertical gradient from an opaque colour to
    // a translucent one: whole pixels take the paint's colour at their centre, source over.
    Bitmap bitmap = *Bitmap::make(20, 20, 1);
    std::ranges::fill(bitmap.pixels(), 0x80402010u);  // premultiplied: half-transparent dark orange
    CoverageRaster raster;
    CanvasPath pieces;
    for (int i = 0; i < 4; ++i)
        pieces.addRect({1.0 + 4 * i, 1, 3, 4});
    ASSERT_TRUE(raster.fill({bitmap.pixels().data(), 20, 20, 20}, pieces, {},
                            RasterPaint::solid(Color{0.2, 0.4, 1.0, 0.5})));
    // (51, 102, 255) at alpha 128 is (26, 51, 128) premultiplied, over the ground times 127/255:
    // (64, 32, 16, 8) added.
    EXPECT_EQ(bitmap.pixel(2, 2), 0xc03a4388u);
    EXPECT_EQ(bitmap.pixel(0, 0), 0x80402010u);

    Bitmap shaded = *Bitmap::make(20, 20, 1);
    ASSERT_TRUE(raster.fill({shaded.pixels().data(), 20, 20, 20}, pieces, {1, 1, 0, 8},
                            RasterPaint::linear({0, 0}, Color{1, 0, 0, 1}, {0, 4}, Color{1, 0, 0, 0})));
    // The pieces lie in rows 9 to 12, where the gradient runs from user y 0 to 4, 8 rows higher: the
    // centre of row 9 is 0.375 of the way (alpha 159), row 12 past its end (clear).
    EXPECT_EQ(shaded.pixel(2, 9), 0x9f9f0000u);
    EXPECT_EQ(shaded.pixel(2, 12), 0u);
    for (int y = 10; y < 12; ++y)
        EXPECT_LT(shaded.alpha(2, y), shaded.alpha(2, y - 1)) << y;

    // Across, from opaque red to clear blue: the colours mix as premultiplied pixels, as in Qt, so a
    // fade to clear takes on none of the clear colour's hue.
    Bitmap across = *Bitmap::make(20, 20, 1);
    ASSERT_TRUE(raster.fill({across.pixels().data(), 20, 20, 20}, pieces, {},
                            RasterPaint::linear({1, 0}, Color{1, 0, 0, 1}, {11, 0}, Color{0, 0, 1, 0})));
    // Column 3's centre is a quarter of the way, column 6's 0.55: red at 0.75 and 0.45, no blue.
    EXPECT_EQ(across.pixel(3, 2), 0xbfbf0000u);
    EXPECT_EQ(across.pixel(6, 2), 0x73730000u);
}

TEST(CoverageRaster, RefusesWhatItCannotDrawAndDrawsNothingThen) {
    // The caller's paint engine draws these: nothing may be drawn before the raster says no.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CanvasPath wave;
    wave.moveTo({1, 1}).lineTo({10, 5}).lineTo({20, 2});
    CanvasPath withNaN = wave;
    withNaN.lineTo({nan, 4});
    CanvasPath withArc = wave;
    withArc.addArc({10, 10}, 4, 0, pi, ArcDirection::clockwise);
    CanvasPath filledWithInf;
    for (int i = 0; i < 8; ++i)
        filledWithInf.addRect({2.0 * i, 1, 1, 5});
    filledWithInf.addRect({1, 1, inf, 3});
    CanvasPath farArc = wave;  // an arc of no sweep whose points lie past any picture
    farArc.addArc({10, 10}, 1e308, 1, 1, ArcDirection::clockwise);
    CanvasPath farOff;  // finite, but past what a coordinate of a picture could be
    farOff.moveTo({-1e300, 5}).lineTo({1e300, 5});
    CoverageRaster raster;
    Bitmap bitmap = *Bitmap::make(30, 20, 1);
    const PixelRows rows{bitmap.pixels().data(), 30, 20, 30};
    EXPECT_FALSE(raster.strokeRound(rows, withNaN, {}, 3, Color::black()));
    EXPECT_FALSE(raster.strokeRound(rows, withArc, {}, 3, Color::black()));
    EXPECT_FALSE(raster.strokeRound(rows, wave, {}, 1, Color::black()));            // two edges in one pixel
    EXPECT_FALSE(raster.strokeRound(rows, wave, {2, 1, 0, 0}, 3, Color::black()));  // an oval pen
    EXPECT_FALSE(raster.strokeRound(rows, wave, {}, 1e30, Color::black()));         // wider than floats hold
    EXPECT_FALSE(raster.fill(rows, filledWithInf, {}, RasterPaint::solid(Color::black())));
    EXPECT_FALSE(raster.strokeRound(rows, farOff, {}, 3, Color::black()));
    EXPECT_FALSE(raster.fill(rows, farArc, {}, RasterPaint::solid(Color::black())));
    EXPECT_FALSE(raster.fill(rows, farOff.lineTo({0, 1e300}), {}, RasterPaint::solid(Color::black())));
    EXPECT_FALSE(raster.fill(rows, wave, {-1, 1, 0, 0}, RasterPaint::solid(Color::black())));
    EXPECT_FALSE(bitmap.inkBounds());

    // Shapes too large for the raster's buffers are left to the caller, however much of them is near.
    Bitmap large = *Bitmap::make(2400, 1000, 1);
    const PixelRows largeRows{large.pixels().data(), 2400, 1000, 2400};
    CanvasPath diagonal;
    diagonal.moveTo({0, 0}).lineTo({2000, 1000});
    EXPECT_FALSE(raster.strokeRound(largeRows, diagonal, {}, 3, Color::black()));
    CanvasPath columns;
    for (int i = 0; i < 60; ++i)
        columns.addRect({40.0 * i, 0, 20, 1000});
    EXPECT_FALSE(raster.fill(largeRows, columns, {}, RasterPaint::solid(Color::black())));
    EXPECT_FALSE(large.inkBounds());
}

}  // namespace coverage_raster_tests
}  // namespace varnel
