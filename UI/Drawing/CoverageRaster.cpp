#include "UI/Drawing/CoverageRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <variant>
#include "UI/Drawing/NearestSegment.h"

namespace varnel {

namespace {

constexpr double pi = std::numbers::pi;
// How far a flattened curve may stray from the true one, in device pixels.
constexpr double curveTolerance = 0.02;
// Half the diagonal of a pixel: a pixel whose centre lies farther than this from an edge is wholly on
// one side of it.
constexpr double halfDiagonal = 0.70711;

// x × a / 255 for each 8-bit channel of a pixel, rounded as the paint engines do.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) noexcept {
    std::uint64_t t =
        ((static_cast<std::uint64_t>(x) | (static_cast<std::uint64_t>(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return static_cast<std::uint32_t>(t) | static_cast<std::uint32_t>(t >> 24);
}

double unit(double v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Whether a device point is near enough to any picture to work with: finite, and within a billion
// pixels (so that differences and squares of coordinates stay finite and exact enough).
bool usable(Point p) noexcept {
    constexpr double far = 1e9;
    return std::abs(p.x) <= far && std::abs(p.y) <= far;
}

// `v` as a whole number within [lo, hi], clamped before it is converted (a coordinate far off the
// picture does not fit an int); `lo` for NaN (0 / 0 where a curve's radius overflows), which fits no
// int either.
int within(double v, int lo, int hi) noexcept {
    if (!(v >= lo)) return lo;
    return static_cast<int>(std::min(v, static_cast<double>(hi)));
}

// The part of a pixel inside both of two straight edges, each given by its outward normal and how far
// inside it the pixel's centre lies: the pixel's square cut by each in turn.
double cornerCoverage(double s1, double nx1, double ny1, double s2, double nx2, double ny2) noexcept {
    std::array<Point, 8> a{Point{-0.5, -0.5}, Point{0.5, -0.5}, Point{0.5, 0.5}, Point{-0.5, 0.5}};
    std::array<Point, 8> b;  // NOLINT: written before read
    std::size_t n = 4;
    auto cut = [](const std::array<Point, 8>& in, std::size_t count, std::array<Point, 8>& out, double s,
                  double nx, double ny) {
        std::size_t m = 0;
        Point p = in[count - 1];
        double dp = p.x * nx + p.y * ny - s;  // ≤ 0: inside
        for (std::size_t i = 0; i < count; ++i) {
            const Point q = in[i];
            const double dq = q.x * nx + q.y * ny - s;
            if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
                const double t = dp / (dp - dq);
                out[m++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
            }
            if (dq <= 0) out[m++] = q;
            p = q;
            dp = dq;
        }
        return m;
    };
    n = cut(a, n, b, s1, nx1, ny1);
    if (n == 0) return 0;
    n = cut(b, n, a, s2, nx2, ny2);
    if (n == 0) return 0;
    double area = 0;
    Point p = a[n - 1];
    for (std::size_t i = 0; i < n; ++i) {
        area += p.x * a[i].y - a[i].x * p.y;
        p = a[i];
    }
    return std::abs(area) / 2;
}

// The number of straight pieces for `sweep` radians of a curve of device radius `radius`.
int curvePieces(double sweep, double radius) noexcept {
    if (!(radius > curveTolerance)) return 1;
    const double step = 2 * std::acos(1 - curveTolerance / radius);
    return within(std::ceil(std::abs(sweep) / step), 1, 256);
}

// The gradient's colour at `t` (0 at its start, 1 at its end), padded: the premultiplied pixels of its
// end colours (`a`, `b`) mixed, as Qt mixes them, so that a colour fading to clear takes on nothing of the
// clear end's hue.
std::uint32_t colourAt(std::uint32_t a, std::uint32_t b, double t) noexcept {
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double from = (a >> shift) & 0xff;
        const double to = (b >> shift) & 0xff;
        pixel |= static_cast<std::uint32_t>(std::lround(from + (to - from) * t)) << shift;
    }
    return pixel;
}

// Where the centre of device pixel (x, y) lies along the gradient, in user space.
double gradientPosition(const RasterPaint& paint, PixelMap map, double x, double y) noexcept {
    const double gx = paint.to.x - paint.from.x;
    const double gy = paint.to.y - paint.from.y;
    const double ux = (x + 0.5 - map.dx) / map.sx;
    const double uy = (y + 0.5 - map.dy) / map.sy;
    return ((ux - paint.from.x) * gx + (uy - paint.from.y) * gy) / (gx * gx + gy * gy);
}

std::uint32_t gradientAt(const RasterPaint& paint, PixelMap map, int x, int y) noexcept {
    return colourAt(CoverageRaster::premultiplied(paint.start), CoverageRaster::premultiplied(paint.end),
                    gradientPosition(paint, map, x, y));
}

}  // namespace

double CoverageRaster::edgeCoverage(const Edge& edge, double r) noexcept {
    // The part of the pixel (the unit square round its centre) on the inner side of the straight edge,
    // its normal folded so that a ≥ b ≥ 0: across the square's flat middle it grows evenly, near a
    // corner as a triangle's area.
    double a = std::abs(edge.nx);
    double b = std::abs(edge.ny);
    if (a < b) std::swap(a, b);
    const double s = edge.inside;
    const double half = 0.5 * (a + b);
    if (s >= half) return 1;
    if (s <= -half) return 0;
    const bool flat = std::abs(s) <= 0.5 * (a - b);
    const double u = half - std::abs(s);
    const double straight = flat ? 0.5 + s / a : (s > 0 ? 1 - u * u / (2 * a * b) : u * u / (2 * a * b));
    if (!edge.round) return straight;
    // A round edge: less the sliver between the tangent and the circle, about L³ / 24r for a chord of
    // length L across the pixel.
    const double chord = flat ? 1 / a : u / (a * b);
    return std::max(straight - chord * chord * chord / (24 * r), 0.0);
}

CoverageRaster::Box CoverageRaster::Box::around(Point p) noexcept { return {p.x, p.x, p.y, p.y}; }

void CoverageRaster::Box::take(Point p) noexcept {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
}

void CoverageRaster::Box::take(const Box& other) noexcept {
    take(Point{other.left, other.top});
    take(Point{other.right, other.bottom});
}

CoverageRaster::PixelSpan CoverageRaster::Box::pixels(double grow, PixelRows target) const noexcept {
    return {
        within(std::floor(left - grow), 0, target.width), within(std::ceil(right + grow), 0, target.width),
        within(std::floor(top - grow), 0, target.height), within(std::ceil(bottom + grow), 0, target.height)};
}

CoverageRaster::Box CoverageRaster::boxOf(std::size_t first, std::size_t last) const noexcept {
    Box box = pieces_[first].box;
    for (std::size_t i = first + 1; i < last; ++i)
        box.take(pieces_[i].box);
    return box;
}

std::uint32_t CoverageRaster::premultiplied(Color color) noexcept {
    const auto a = static_cast<std::uint32_t>(std::lround(unit(color.alpha) * 255));
    const auto channel = [a](double c) {
        const std::uint32_t x = static_cast<std::uint32_t>(std::lround(unit(c) * 255)) * a;
        return (x + (x >> 8) + 0x80) >> 8;
    };
    return (a << 24) | (channel(color.red) << 16) | (channel(color.green) << 8) | channel(color.blue);
}

std::uint32_t CoverageRaster::blend(std::uint32_t destination, std::uint32_t source,
                                    unsigned coverage) noexcept {
    const std::uint32_t s = coverage >= 255 ? source : byteMul(source, coverage);
    return s + byteMul(destination, 255 - (s >> 24));
}

const std::vector<Point>& CoverageRaster::arcTurn(double from, double sweep, int pieces) {
    const auto kept = std::ranges::find_if(arcTurns_, [&](const ArcTurn& t) {
        return t.from == from && t.sweep == sweep && t.pieces == pieces;
    });
    if (kept != arcTurns_.end()) return kept->points;
    // A few kept: the corners of a chart's columns turn through the same four quarters, and a ring
    // through its own arcs, pass after pass.
    constexpr std::size_t keptCount = 16;
    if (arcTurns_.size() < keptCount) {
        arcTurns_.emplace_back();
    } else {
        std::rotate(arcTurns_.begin(), arcTurns_.begin() + 1, arcTurns_.end());
    }
    ArcTurn& turn = arcTurns_.back();
    turn.from = from;
    turn.sweep = sweep;
    turn.pieces = pieces;
    turn.points.resize(static_cast<std::size_t>(pieces) + 1);
    for (int k = 0; k <= pieces; ++k) {
        const double angle = from + sweep * k / pieces;
        turn.points[static_cast<std::size_t>(k)] = {std::cos(angle), std::sin(angle)};
    }
    return turn.points;
}

bool CoverageRaster::flatten(const CanvasPath& path, PixelMap map) {
    segments_.clear();
    pieces_.clear();
    Point start{};
    Point current{};
    Point restart = map({0, 0});  // where a line with no subpath to go on begins
    bool open = false;
    Piece piece;
    auto closePiece = [&] {
        if (!open) return;
        if (current.x != start.x || current.y != start.y) segments_.push_back({current, start});
        piece.last = segments_.size();
        pieces_.push_back(piece);
        restart = start;
        open = false;
    };
    auto begin = [&](Point p) {
        closePiece();
        piece = {segments_.size(), segments_.size(), Box::around(p)};
        start = current = p;
        open = true;
    };
    auto lineTo = [&](Point p) {
        if (!open) begin(restart);
        segments_.push_back({current, p});
        piece.box.take(p);
        current = p;
    };
    // Points of an ellipse's arc round `center`, radii (rx, ry) in user units, from angle `from` turning
    // `sweep` radians (clockwise on screen when positive); the first joins the current point by a line.
    auto arc = [&](Point center, double rx, double ry, double from, double sweep) {
        const int n = curvePieces(sweep, std::max(rx * map.sx, ry * map.sy));
        const std::vector<Point>& turn = arcTurn(from, sweep, n);
        for (int k = 0; k <= n; ++k) {
            const Point u = turn[static_cast<std::size_t>(k)];
            const Point p = map({center.x + rx * u.x, center.y + ry * u.y});
            if (k == 0 && !open) {
                begin(p);
            } else {
                lineTo(p);
            }
        }
    };
    for (const CanvasPath::Element& element : path.elements()) {
        if (const auto* move = std::get_if<CanvasPath::MoveTo>(&element)) {
            begin(map(move->point));
        } else if (const auto* line = std::get_if<CanvasPath::LineTo>(&element)) {
            lineTo(map(line->point));
        } else if (const auto* a = std::get_if<CanvasPath::Arc>(&element)) {
            arc(a->center, a->radius, a->radius, a->startAngle, CanvasPath::sweep(*a));
        } else if (const auto* r = std::get_if<CanvasPath::RoundedRect>(&element)) {
            closePiece();
            const double x = std::min(r->rect.x, r->rect.maxX());
            const double y = std::min(r->rect.y, r->rect.maxY());
            const double w = std::abs(r->rect.width);
            const double h = std::abs(r->rect.height);
            const double rx = std::clamp(r->radiusX, 0.0, w / 2);
            const double ry = std::clamp(r->radiusY, 0.0, h / 2);
            if (!(rx > 0) || !(ry > 0)) {
                begin(map({x, y}));
                lineTo(map({x + w, y}));
                lineTo(map({x + w, y + h}));
                lineTo(map({x, y + h}));
            } else {
                arc({x + rx, y + ry}, rx, ry, pi, pi / 2);
                arc({x + w - rx, y + ry}, rx, ry, 1.5 * pi, pi / 2);
                arc({x + w - rx, y + h - ry}, rx, ry, 0, pi / 2);
                arc({x + rx, y + h - ry}, rx, ry, pi / 2, pi / 2);
            }
            closePiece();
        } else if (const auto* e = std::get_if<CanvasPath::Ellipse>(&element)) {
            closePiece();
            const double rx = std::abs(e->rect.width) / 2;
            const double ry = std::abs(e->rect.height) / 2;
            const Point center{std::min(e->rect.x, e->rect.maxX()) + rx,
                               std::min(e->rect.y, e->rect.maxY()) + ry};
            arc(center, rx, ry, 0, 2 * pi);
            closePiece();
        } else {
            closePiece();
        }
    }
    closePiece();
    for (const Segment& s : segments_) {
        if (!usable(s.a) || !usable(s.b)) return false;
    }
    return true;
}

void CoverageRaster::accumulateLine(Point p0, Point p1, int columns, int rows) {
    // Each row the edge crosses gets, in the cells it passes, the signed area it leaves to its right;
    // summing a row's cells from the left then gives each pixel's winding coverage.
    if (p0.y == p1.y) return;
    double direction = 1;
    if (p0.y > p1.y) {
        std::swap(p0, p1);
        direction = -1;
    }
    if (p1.y <= 0 || p0.y >= rows) return;
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    double x = p0.x;
    if (p0.y < 0) x -= p0.y * dxdy;
    const int first = within(std::floor(p0.y), 0, rows);
    const int last = within(std::ceil(p1.y), 0, rows);
    const auto stride = static_cast<std::size_t>(columns) + 2;
    const double right = columns;
    if (dxdy == 0) {
        // A vertical edge (a column's side) leaves the same split of each row's area in two cells.
        const double at = std::clamp(x, 0.0, right);
        const double cell = std::floor(at);
        const auto index = static_cast<std::size_t>(cell);
        const double share = at - cell;
        float* line = cells_.data() + static_cast<std::size_t>(first) * stride + index;
        for (int y = first; y < last; ++y, line += stride) {
            const double d = (std::min(y + 1.0, p1.y) - std::max(static_cast<double>(y), p0.y)) * direction;
            line[0] += static_cast<float>(d - d * share);
            line[1] += static_cast<float>(d * share);
        }
        return;
    }
    for (int y = first; y < last; ++y) {
        float* line = cells_.data() + static_cast<std::size_t>(y) * stride;
        const double dy = std::min(y + 1.0, p1.y) - std::max(static_cast<double>(y), p0.y);
        const double next = x + dxdy * dy;
        const double d = dy * direction;
        const double x0 = std::clamp(std::min(x, next), 0.0, right);
        const double x1 = std::clamp(std::max(x, next), 0.0, right);
        const double x0floor = std::floor(x0);
        const auto x0i = static_cast<int>(x0floor);
        const double x1ceil = std::ceil(x1);
        const auto x1i = static_cast<int>(x1ceil);
        if (x1i <= x0i + 1) {
            const double middle = 0.5 * (x0 + x1) - x0floor;
            line[x0i] += static_cast<float>(d - d * middle);
            line[x0i + 1] += static_cast<float>(d * middle);
        } else {
            const double s = 1 / (x1 - x0);
            const double x0f = x0 - x0floor;
            const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
            const double x1f = x1 - x1ceil + 1;
            const double am = 0.5 * s * x1f * x1f;
            line[x0i] += static_cast<float>(d * a0);
            if (x1i == x0i + 2) {
                line[x0i + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - x0f);
                line[x0i + 1] += static_cast<float>(d * (a1 - a0));
                for (int xi = x0i + 2; xi < x1i - 1; ++xi)
                    line[xi] += static_cast<float>(d * s);
                const double a2 = a1 + (x1i - x0i - 3) * s;
                line[x1i - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            line[x1i] += static_cast<float>(d * am);
        }
        x = next;
    }
}

void CoverageRaster::accumulate(Point a, Point b, int columns, int rows) {
    // Parts of the edge left of the buffer count as the same edge run down its left side (the winding
    // they give every pixel to their right); parts right of it cover nothing inside.
    const double right = columns;
    if (a.x >= 0 && a.x <= right && b.x >= 0 && b.x <= right) {
        accumulateLine(a, b, columns, rows);
        return;
    }
    // The edge cut where it crosses the buffer's sides: at most two cuts, in order along the edge.
    const double dx = b.x - a.x;
    std::array<double, 4> cuts{0, 0, 0, 1};
    std::size_t n = 1;
    if (dx != 0) {
        for (const double edge : {0.0, right}) {
            const double t = (edge - a.x) / dx;
            if (t > 0 && t < 1) cuts[n++] = t;
        }
    }
    if (n == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
    cuts[n++] = 1;
    auto at = [&](double t) { return Point{std::clamp(a.x + dx * t, 0.0, right), a.y + (b.y - a.y) * t}; };
    for (std::size_t i = 0; i + 1 < n; ++i)
        accumulateLine(at(cuts[i]), at(cuts[i + 1]), columns, rows);
}

void CoverageRaster::coverPieces(PixelRows target, std::size_t first, std::size_t last,
                                 const RasterPaint& paint, PixelMap map) {
    const PixelSpan span = boxOf(first, last).pixels(0, target);
    if (span.empty()) return;
    const int x0 = span.x0;
    const int y0 = span.y0;
    const int columns = span.x1 - span.x0;
    const int rows = span.y1 - span.y0;
    const auto stride = static_cast<std::size_t>(columns) + 2;
    if (cells_.size() < stride * static_cast<std::size_t>(rows))
        cells_.resize(stride * static_cast<std::size_t>(rows), 0.0F);
    // A row has at most a run a pixel: room for them before any cell is written.
    runs_.reserve(static_cast<std::size_t>(columns));
    for (std::size_t p = first; p < last; ++p) {
        for (std::size_t s = pieces_[p].first; s < pieces_[p].last; ++s) {
            const Segment& segment = segments_[s];
            accumulate({segment.a.x - x0, segment.a.y - y0}, {segment.b.x - x0, segment.b.y - y0}, columns,
                       rows);
        }
    }

    for (int y = 0; y < rows; ++y) {
        float* line = cells_.data() + static_cast<std::size_t>(y) * stride;
        std::uint32_t* pixels = target.pixels + static_cast<std::ptrdiff_t>(y + y0) * target.stride + x0;
        const std::uint32_t rowColour = rowColours_[static_cast<std::size_t>(y + y0)];
        if (perPixel_) {
            float sum = 0;
            for (int x = 0; x < columns; ++x) {
                sum += line[x];
                const float coverage = std::min(std::abs(sum), 1.0F);
                const auto level = static_cast<unsigned>(coverage * 255 + 0.5F);
                if (level == 0) continue;
                pixels[x] = blend(pixels[x], gradientAt(paint, map, x + x0, y + y0), level);
            }
            std::fill(line, line + columns + 2, 0.0F);
            continue;
        }
        // A row whose cells are those of the row above (crossed only by the same upright sides, as the
        // rows of a tall column are) is covered as that row was: only its colour is new. The row above
        // is cleared once it has been compared (bit by bit: a zero of another sign only draws anew).
        const bool repeats =
            y > 0 &&
            std::memcmp(line, line - stride, (static_cast<std::size_t>(columns) + 2) * sizeof(float)) == 0;
        if (y > 0) std::fill(line - stride, line - stride + columns + 2, 0.0F);
        if (!repeats) {
            // Edges leave cells only where they pass: between them the coverage holds, and each pixel
            // of a run takes the same weighted colour over it.
            runs_.clear();
            float sum = 0;
            int x = 0;
            while (x < columns) {
                sum += line[x];
                const float coverage = std::min(std::abs(sum), 1.0F);
                const auto level = static_cast<unsigned>(coverage * 255 + 0.5F);
                int end = x + 1;
                while (end < columns && line[end] == 0)
                    ++end;
                if (level != 0) runs_.push_back({x, end, level});
                x = end;
            }
        }
        for (const Run& run : runs_) {
            const std::uint32_t weighted = run.level >= 255 ? rowColour : byteMul(rowColour, run.level);
            const std::uint32_t keep = 255 - (weighted >> 24);
            if (keep == 0) {
                std::fill(pixels + run.from, pixels + run.to, weighted);
                continue;
            }
            for (int i = run.from; i < run.to; ++i) {
                // A clear pixel (most of a chart's) keeps nothing under the colour.
                const std::uint32_t under = pixels[i];
                pixels[i] = under == 0 ? weighted : weighted + byteMul(under, keep);
            }
        }
    }
    if (rows > 0) {
        float* line = cells_.data() + static_cast<std::size_t>(rows - 1) * stride;
        std::fill(line, line + columns + 2, 0.0F);
    }
}

bool CoverageRaster::fill(PixelRows target, const CanvasPath& path, PixelMap map, const RasterPaint& paint) {
    if (!(map.sx > 0) || !(map.sy > 0) || !std::isfinite(map.sx) || !std::isfinite(map.sy) ||
        !std::isfinite(map.dx) || !std::isfinite(map.dy))
        return false;
    if (!flatten(path, map)) return false;
    if (pieces_.empty() || target.width <= 0 || target.height <= 0) return true;
    // A path over a larger box goes to the caller's paint engine (a group's cells take 4 bytes a pixel),
    // before anything is drawn.
    const PixelSpan span = boxOf(0, pieces_.size()).pixels(0, target);
    constexpr std::size_t largest = std::size_t{1} << 21;
    if (span.area() + 2 * static_cast<std::size_t>(span.y1 - span.y0) > largest) return false;
    // The colour of each row, when it is one colour across (a plain colour, a vertical gradient), else
    // of each pixel. A gradient of no length is its start colour, as in Qt.
    rowColours_.assign(static_cast<std::size_t>(target.height), premultiplied(paint.start));
    const double gx = paint.to.x - paint.from.x;
    const double gy = paint.to.y - paint.from.y;
    const double length = gx * gx + gy * gy;
    perPixel_ = paint.gradient && length > 0 && std::isfinite(length) && gx != 0;
    if (paint.gradient && length > 0 && std::isfinite(length) && gx == 0) {
        // Only the rows the path reaches are read.
        const std::uint32_t start = premultiplied(paint.start);
        const std::uint32_t end = premultiplied(paint.end);
        for (int y = span.y0; y < span.y1; ++y)
            rowColours_[static_cast<std::size_t>(y)] =
                colourAt(start, end, gradientPosition(paint, map, 0, y));
    }
    // Pieces in separate pixel columns, each starting right of every earlier one, share no pixel, so
    // covering them group by group gives the pixels of the whole path; otherwise it goes at once.
    groupStarts_.assign(1, 0);
    double groupLeft = std::floor(pieces_[0].box.left);
    double groupRight = std::ceil(pieces_[0].box.right);
    for (std::size_t i = 1; i < pieces_.size(); ++i) {
        const double left = std::floor(pieces_[i].box.left);
        if (left < groupLeft) {
            groupStarts_.assign(1, 0);
            break;
        }
        if (left >= groupRight) {
            groupStarts_.push_back(i);
            groupLeft = left;
        }
        groupRight = std::max(groupRight, std::ceil(pieces_[i].box.right));
    }
    for (std::size_t g = 0; g < groupStarts_.size(); ++g) {
        const std::size_t end = g + 1 < groupStarts_.size() ? groupStarts_[g + 1] : pieces_.size();
        coverPieces(target, groupStarts_[g], end, paint, map);
    }
    return true;
}

bool CoverageRaster::lineSegments(const CanvasPath& path, PixelMap map) {
    segments_.clear();
    Point start = map({0, 0});
    Point current = start;
    bool open = false;
    for (const CanvasPath::Element& element : path.elements()) {
        if (const auto* move = std::get_if<CanvasPath::MoveTo>(&element)) {
            start = current = map(move->point);
            open = true;
        } else if (const auto* line = std::get_if<CanvasPath::LineTo>(&element)) {
            const Point p = map(line->point);
            segments_.push_back({current, p});
            current = p;
            if (!open) start = segments_.back().a;
            open = true;
        } else if (std::holds_alternative<CanvasPath::Close>(element)) {
            if (open && (current.x != start.x || current.y != start.y)) segments_.push_back({current, start});
            current = start;
        } else {
            return false;
        }
    }
    return std::ranges::all_of(segments_, [](const Segment& s) { return usable(s.a) && usable(s.b); });
}

bool CoverageRaster::layKeptLine(PixelRows target, const CanvasPath& path, PixelMap map, double width,
                                 Color color) {
    const auto kept = std::ranges::find_if(keptLines_, [&](const KeptLine& k) {
        return k.width == width && k.map.sx == map.sx && k.map.sy == map.sy && k.map.dx == map.dx &&
               k.map.dy == map.dy && k.columns == target.width && k.rows == target.height && k.path == path;
    });
    if (kept == keptLines_.end()) return false;
    const std::uint32_t colour = premultiplied(color);
    for (std::size_t i = 0; i < kept->places.size(); ++i) {
        const std::uint32_t place = kept->places[i];
        std::uint32_t& pixel =
            target.pixels[static_cast<std::ptrdiff_t>(place >> 16) * target.stride + (place & 0xffff)];
        pixel = blend(pixel, colour, kept->levels[i]);
    }
    // The most recent last, so the longest unused goes first.
    std::rotate(kept, kept + 1, keptLines_.end());
    return true;
}

CoverageRaster::KeptLine* CoverageRaster::startKeeping(PixelRows target, const CanvasPath& path, PixelMap map,
                                                       double width) {
    // In the place of the longest unused line's (whose storage it takes over), unless the picture is
    // too large to name its pixels in 16 bits.
    constexpr std::size_t keptCount = 12;
    if (target.width > 0xffff || target.height > 0xffff) return nullptr;
    if (keptLines_.size() < keptCount) {
        keptLines_.emplace_back();
    } else {
        std::rotate(keptLines_.begin(), keptLines_.begin() + 1, keptLines_.end());
    }
    KeptLine& line = keptLines_.back();
    line.rows = -1;  // matches no picture until the line is wholly kept
    line.path = path;
    line.width = width;
    line.map = map;
    line.columns = target.width;
    line.places.clear();
    line.levels.clear();
    return &line;
}

void CoverageRaster::measureTurns() {
    turns_.resize(segments_.size());
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        const Segment& s = segments_[k];
        Turn& turn = turns_[k];
        turn.dx = s.b.x - s.a.x;
        turn.dy = s.b.y - s.a.y;
        const double length = turn.dx * turn.dx + turn.dy * turn.dy;
        turn.inverse = length > 0 ? 1 / length : 0;
        turn.joinsNext =
            k + 1 < segments_.size() && s.b.x == segments_[k + 1].a.x && s.b.y == segments_[k + 1].a.y;
        turn.next = 0;
    }
    for (std::size_t k = 0; k + 1 < segments_.size(); ++k) {
        if (!turns_[k].joinsNext) continue;
        const Turn& u = turns_[k];
        const Turn& v = turns_[k + 1];
        // Nearly straight on, the corner a pixel may lie in is too shallow to matter.
        const double lengths = std::sqrt((u.dx * u.dx + u.dy * u.dy) * (v.dx * v.dx + v.dy * v.dy));
        const double cross = u.dx * v.dy - u.dy * v.dx;
        if (u.dx * v.dx + u.dy * v.dy < 0.99 * lengths) turns_[k].next = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    }
}

void CoverageRaster::scanNearest(const LineFrame& f) {
    const std::size_t size = static_cast<std::size_t>(f.columns) * static_cast<std::size_t>(f.rows);
    if (nearest_.size() < size) {
        nearest_.resize(size, 0.0F);
        nearestSegment_.resize(size, 0);
        second_.resize(size, 0.0F);
        secondSegment_.resize(size, 0);
    }
    columnTop_.assign(static_cast<std::size_t>(f.columns), f.rows);
    columnBottom_.assign(static_cast<std::size_t>(f.columns), -1);
    const auto outer = static_cast<float>(f.reach * f.reach);
    const double reach = f.reach;

    // The scan works in floats, in which a segment reaching far off the picture would lose its place by
    // whole pixels: it takes only the part of each segment within `margin` of the picture's pixels, which
    // holds every point of it within `reach` of one of them.
    const double margin = reach + 1;
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        const Point wholeA{segments_[k].a.x - f.x0, segments_[k].a.y - f.y0};
        const Point wholeB{segments_[k].b.x - f.x0, segments_[k].b.y - f.y0};
        const double wholeX = wholeB.x - wholeA.x;
        const double wholeY = wholeB.y - wholeA.y;
        double enter = 0;
        double leave = 1;
        auto keep = [&enter, &leave](double p, double d, double lo, double hi) {
            if (d == 0) return p >= lo && p <= hi;
            double u0 = (lo - p) / d;
            double u1 = (hi - p) / d;
            if (u0 > u1) std::swap(u0, u1);
            enter = std::max(enter, u0);
            leave = std::min(leave, u1);
            return enter <= leave;
        };
        auto near = [&](Point p) {
            return p.x >= -margin && p.x <= f.columns + margin && p.y >= -margin && p.y <= f.rows + margin;
        };
        if ((!near(wholeA) || !near(wholeB)) && (!keep(wholeA.x, wholeX, -margin, f.columns + margin) ||
                                                 !keep(wholeA.y, wholeY, -margin, f.rows + margin)))
            continue;
        const Point a = enter > 0 ? Point{wholeA.x + wholeX * enter, wholeA.y + wholeY * enter} : wholeA;
        const Point b = leave < 1 ? Point{wholeA.x + wholeX * leave, wholeA.y + wholeY * leave} : wholeB;
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = dx * dx + dy * dy;
        const auto segment = static_cast<std::uint32_t>(k);
        const auto dxF = static_cast<float>(dx);
        const auto dyF = static_cast<float>(dy);
        // A segment shorter than a millionth of a pixel is taken as its start: one over its length
        // squared might not fit a float.
        const auto inverse = static_cast<float>(length > 1e-12 ? 1 / length : 0);
        // Column by column, so the rows of a column follow each other in memory.
        const int firstColumn = within(std::floor(std::min(a.x, b.x) - reach), 0, f.columns);
        const int lastColumn = within(std::ceil(std::max(a.x, b.x) + reach), -1, f.columns - 1);
        // A segment within a billionth of a pixel of upright is taken as upright.
        const bool upright = !(std::abs(dx) > 1e-9);
        const double acrossX = upright ? 0 : 1 / dx;
        for (int x = firstColumn; x <= lastColumn; ++x) {
            const double px = x + 0.5;
            // The part of the segment within `reach` of this column's centre line, widened by `reach`.
            double t0 = 0;
            double t1 = 1;
            if (!upright) {
                t0 = (px - reach - a.x) * acrossX;
                t1 = (px + reach - a.x) * acrossX;
                if (t0 > t1) std::swap(t0, t1);
                t0 = std::max(t0, 0.0);
                t1 = std::min(t1, 1.0);
                if (t0 > t1) continue;
            } else if (std::abs(px - a.x) > reach) {
                continue;
            }
            const double ya = a.y + dy * t0;
            const double yb = a.y + dy * t1;
            const int firstRow = within(std::ceil(std::min(ya, yb) - reach - 0.5), 0, f.rows);
            const int lastRow = within(std::floor(std::max(ya, yb) + reach - 0.5), -1, f.rows - 1);
            if (firstRow > lastRow) continue;
            const std::size_t offset = static_cast<std::size_t>(x) * static_cast<std::size_t>(f.rows);
            const NearestSegments column{nearest_.data() + offset, nearestSegment_.data() + offset,
                                         second_.data() + offset, secondSegment_.data() + offset};
            nearestAlongColumn(column, firstRow, lastRow, static_cast<float>(px - a.x),
                               static_cast<float>(0.5 - a.y), dxF, dyF, inverse, outer, segment);
            const auto at = static_cast<std::size_t>(x);
            columnTop_[at] = std::min(columnTop_[at], firstRow);
            columnBottom_[at] = std::max(columnBottom_[at], lastRow);
        }
    }
}

CoverageRaster::Edge CoverageRaster::edgeOf(std::size_t k, double px, double py, double r) const noexcept {
    const Segment& s = segments_[k];
    const Turn& d = turns_[k];
    const double t = std::clamp(((px - s.a.x) * d.dx + (py - s.a.y) * d.dy) * d.inverse, 0.0, 1.0);
    const double ox = px - (s.a.x + d.dx * t);
    const double oy = py - (s.a.y + d.dy * t);
    const double distance = std::sqrt(ox * ox + oy * oy);
    if (!(distance > 0)) return {r, 1, 0, false};
    const double unit = 1 / distance;
    return {r - distance, ox * unit, oy * unit, t <= 0 || t >= 1};
}

bool CoverageRaster::insideTurn(std::size_t k, double px, double py) const noexcept {
    const Turn& d = turns_[k];
    const Point j = segments_[k].b;
    const double side = d.dx * (py - j.y) - d.dy * (px - j.x);
    return d.next > 0 ? side > 0 : side < 0;
}

double CoverageRaster::pixelCoverage(std::size_t k, float secondCloseness, std::size_t j, double px,
                                     double py, double r) const noexcept {
    const Edge first = edgeOf(k, px, py, r);
    double coverage = edgeCoverage(first, r);
    if (!(coverage < 1 && secondCloseness > 0)) return coverage;
    // Where another part of the line passes the pixel too, it may cover what the nearest leaves out:
    // the pixel's share is both parts' less what they share. Beside a join that is only on the inner
    // side of the turn, in the corner of two straight edges; on its outer side the line's edge is the
    // round end the two have in common.
    const std::size_t join = std::min(j, k);
    const bool neighbours = (j == k + 1 || k == j + 1) && turns_[join].joinsNext;
    if (neighbours && (first.round || turns_[join].next == 0 || !insideTurn(join, px, py))) return coverage;
    const Edge second = edgeOf(j, px, py, r);
    const double more = edgeCoverage(second, r);
    if (!(more > 0) || (neighbours && second.round) || first.nx * second.nx + first.ny * second.ny >= 0.99)
        return coverage;
    const double both = cornerCoverage(first.inside, first.nx, first.ny, second.inside, second.nx, second.ny);
    return std::clamp(coverage + more - both, std::max(coverage, more), 1.0);
}

void CoverageRaster::coverLine(PixelRows target, const LineFrame& f, Color color, KeptLine* keeping) {
    const std::uint32_t colour = premultiplied(color);
    const double inner = (f.r - halfDiagonal) * (f.r - halfDiagonal);
    const auto wholly = static_cast<float>(f.reach * f.reach - inner);
    for (int x = 0; x < f.columns; ++x) {
        const auto column = static_cast<std::size_t>(x);
        const std::size_t offset = column * static_cast<std::size_t>(f.rows);
        float* near = nearest_.data() + offset;
        float* next = second_.data() + offset;
        const std::uint32_t* which = nearestSegment_.data() + offset;
        const std::uint32_t* nextWhich = secondSegment_.data() + offset;
        std::uint32_t* pixels = target.pixels + f.x0 + x;
        const double px = f.x0 + x + 0.5;
        for (int y = columnTop_[column]; y <= columnBottom_[column]; ++y) {
            const float closeness = near[y];
            const float secondCloseness = next[y];
            near[y] = 0;
            next[y] = 0;
            if (!(closeness > 0)) continue;
            const double coverage = closeness < wholly ? pixelCoverage(which[y], secondCloseness,
                                                                       nextWhich[y], px, f.y0 + y + 0.5, f.r)
                                                       : 1.0;
            const auto level = static_cast<unsigned>(coverage * 255 + 0.5);
            if (level == 0) continue;
            std::uint32_t& pixel = pixels[static_cast<std::ptrdiff_t>(y + f.y0) * target.stride];
            pixel = blend(pixel, colour, level);
            if (keeping) {
                try {
                    keeping->places.push_back(static_cast<std::uint32_t>(y + f.y0) << 16 |
                                              static_cast<std::uint32_t>(f.x0 + x));
                    keeping->levels.push_back(static_cast<std::uint8_t>(level));
                } catch (const std::bad_alloc&) {
                    keeping = nullptr;  // not kept; the buffers are still cleared as the line is drawn
                }
            }
        }
    }
    if (keeping) keeping->rows = target.height;
}

bool CoverageRaster::strokeRound(PixelRows target, const CanvasPath& path, PixelMap map, double width,
                                 Color color) {
    if (!(map.sx > 0) || !std::isfinite(map.sx) || std::abs(map.sx - map.sy) > 1e-9 * map.sx ||
        !std::isfinite(map.dx) || !std::isfinite(map.dy))
        return false;
    const double r = width * map.sx / 2;
    // Past a hundred thousand pixels, the squared distances the scan compares in floats would lose the
    // line's edge (and overflow them, further on).
    if (!(r >= 0.75) || !(r <= 5e4)) return false;
    // A line drawn again as it was (a chart repainted while the pointer moves over it) lays its kept
    // coverage down again.
    if (layKeptLine(target, path, map, width, color)) return true;
    if (!lineSegments(path, map)) return false;
    if (segments_.empty()) return true;
    // Pixels whose centres lie within `reach` of the line get some of it.
    const double reach = r + halfDiagonal;
    Box box = Box::around(segments_[0].a);
    for (const Segment& s : segments_) {
        box.take(s.a);
        box.take(s.b);
    }
    const PixelSpan span = box.pixels(reach, target);
    if (span.empty()) return true;
    // A line over a larger box goes to the caller's paint engine: the buffers of the scan take 16 bytes
    // for each of its pixels. Everything that may fail to allocate comes before they are written.
    constexpr std::size_t largest = std::size_t{1} << 20;
    if (span.area() > largest) return false;
    measureTurns();
    KeptLine* keeping = startKeeping(target, path, map, width);
    // For each pixel near the line: how near its centre comes to the nearest two segments, and which
    // they are; then its coverage from their edges.
    const LineFrame frame{span.x0, span.y0, span.x1 - span.x0, span.y1 - span.y0, r, reach};
    scanNearest(frame);
    coverLine(target, frame, color, keeping);
    return true;
}

}  // namespace varnel
