#include "UI/Qt/QtCanvas.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPen>
#include <QStringDecoder>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include "UI/Qt/QtFonts.h"
#include "UI/Qt/WidgetMeasurer.h"

namespace varnel {

namespace {

constexpr double degreesPerRadian = 180 / std::numbers::pi;

QColor qtColor(Color color) {
    auto unit = [](double c) { return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(static_cast<float>(unit(color.red)), static_cast<float>(unit(color.green)),
                            static_cast<float>(unit(color.blue)), static_cast<float>(unit(color.alpha)));
}

QRectF qtRect(Rect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

bool wraps(const QImage& image, const Bitmap& bitmap) {
    return !image.isNull() && image.constBits() == bitmap.bytes() && image.width() == bitmap.width() &&
           image.height() == bitmap.height() && image.bytesPerLine() == bitmap.bytesPerRow() &&
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

QImage wrap(Bitmap& bitmap) {
    QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    setPointResolution(image);
    return image;
}

std::unique_ptr<QPainter> makePainter(QImage& image) {
    auto painter = std::make_unique<QPainter>(&image);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                            QPainter::SmoothPixmapTransform);
    return painter;
}

QtCanvas::Scratch* lent(QtCanvas::Scratch* scratch) {
    if (!scratch || scratch->inUse) return nullptr;
    scratch->inUse = true;
    return scratch;
}

}  // namespace

QtCanvas::QtCanvas(Bitmap& target, QImage* reusable, Scratch* scratch)
    : ownScratch_(lent(scratch) ? nullptr : std::make_unique<Scratch>()),
      scratch_(ownScratch_ ? ownScratch_.get() : scratch),
      path_(scratch_->path),
      clipPath_(scratch_->clipPath),
      pen_(scratch_->pen),
      text_(scratch_->text),
      groupStarts_(scratch_->groupStarts),
      layers_(scratch_->layers),
      saved_(scratch_->saved) {
    layers_.clear();
    saved_.clear();
    std::unique_ptr<QPainter> painter = std::move(scratch_->painter);
    // The last canvas over the same buffer left its painter begun on the reusable image: beginning a
    // painter costs Qt a new state and font each time.
    const bool begun = painter && painter->isActive();
    const bool reuse = reusable && wraps(*reusable, target);
    const bool goOn = begun && reuse && painter->device() == reusable;
    if (begun && !goOn) painter->end();
    if (goOn || (reuse && !reusable->paintingActive())) {
        device_ = reusable;
    } else {
        image_ = wrap(target);
    }
    if (goOn) {
        // As begun: no transform, clip or blend of the last picture.
        painter->resetTransform();
        if (painter->hasClipping()) painter->setClipping(false);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setBrushOrigin(0, 0);
    } else if (painter) {
        painter->begin(device_);
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                QPainter::SmoothPixmapTransform);
    } else {
        painter = makePainter(*device_);
    }
    layers_.reserve(2);
    layers_.push_back({nullptr, std::move(painter), 0});
    this->painter().scale(target.scale(), target.scale());
}

QtCanvas::~QtCanvas() {
    while (layers_.size() > 1)
        endTransparencyLayer();
    // Saves left open end with the canvas, so the painter is as it began.
    while (!saved_.empty()) {
        if (state_.painterSaved) painter().restore();
        state_ = saved_.back();
        saved_.pop_back();
    }
    // Drawing is complete either way: Qt's raster painter writes the pixels as it goes. A painter on
    // the reusable image stays begun for the next canvas; the factory ends it when the target changes.
    if (ownScratch_ || device_ == &image_) painter().end();
    if (!ownScratch_) {
        scratch_->painter = std::move(layers_.back().painter);
        layers_.clear();
        scratch_->inUse = false;
    }
}

namespace {
// The storage of the last canvas ended, kept for the next (main thread).
void* spareCanvas = nullptr;
std::size_t spareSize = 0;
}  // namespace

void* QtCanvas::operator new(std::size_t size) {
    if (spareCanvas && spareSize == size) return std::exchange(spareCanvas, nullptr);
    return ::operator new(size);
}

void QtCanvas::operator delete(void* pointer, std::size_t size) noexcept {
    if (!pointer) return;
    if (!spareCanvas) {
        spareCanvas = pointer;
        spareSize = size;
        return;
    }
    ::operator delete(pointer);
}

QPainterPath QtCanvas::qtPath(const CanvasPath& path) {
    QPainterPath out;
    buildPath(path, out);
    return out;
}

const QPainterPath& QtCanvas::scratchPath(const CanvasPath& path) {
    buildPath(path, path_);
    return path_;
}

void QtCanvas::buildPath(const CanvasPath& path, QPainterPath& out) {
    buildPath(path, 0, path.elements().size(), out);
}

void QtCanvas::buildPath(const CanvasPath& path, std::size_t first, std::size_t last, QPainterPath& out) {
    out.clear();

    out.setFillRule(Qt::WindingFill);
    // Whether the current subpath has a point an arc joins by a line. Kept here: a Qt path that only
    // had its fill rule set already holds a move to (0, 0), so its element count cannot tell.
    bool open = false;
    const auto& elements = path.elements();
    last = std::min(last, elements.size());
    for (std::size_t i = first; i < last; ++i) {
        std::visit(
            [&out, &open](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, CanvasPath::MoveTo>) {
                    out.moveTo(e.point.x, e.point.y);
                    open = true;
                } else if constexpr (std::is_same_v<E, CanvasPath::LineTo>) {
                    out.lineTo(e.point.x, e.point.y);
                    open = true;
                } else if constexpr (std::is_same_v<E, CanvasPath::Arc>) {
                    // Canvas angles turn clockwise on screen (y down); Qt's turn counter-clockwise.
                    const QRectF box(e.center.x - e.radius, e.center.y - e.radius, 2 * e.radius,
                                     2 * e.radius);
                    const double start = -e.startAngle * degreesPerRadian;
                    const double sweep = -CanvasPath::sweep(e) * degreesPerRadian;
                    if (!open) out.arcMoveTo(box, start);
                    out.arcTo(box, start, sweep);  // joined to the current point by a line
                    open = true;
                } else if constexpr (std::is_same_v<E, CanvasPath::RoundedRect>) {
                    const QRectF rect = qtRect(e.rect);
                    const double rx = std::min(std::max(e.radiusX, 0.0), std::abs(e.rect.width) / 2);
                    const double ry = std::min(std::max(e.radiusY, 0.0), std::abs(e.rect.height) / 2);
                    if (rx == 0 || ry == 0) {
                        out.addRect(rect);
                    } else {
                        out.addRoundedRect(rect, rx, ry);
                    }
                } else if constexpr (std::is_same_v<E, CanvasPath::Ellipse>) {
                    out.addEllipse(qtRect(e.rect));
                } else {
                    out.closeSubpath();
                }
                // A rectangle or an ellipse is a closed subpath of its own; so is a closed one.
                if constexpr (std::is_same_v<E, CanvasPath::RoundedRect> ||
                              std::is_same_v<E, CanvasPath::Ellipse> || std::is_same_v<E, CanvasPath::Close>)
                    open = false;
            },
            elements[i]);
    }
}

bool QtCanvas::pieceGroups(const CanvasPath& path) {
    // Larger groups measured slower: the fill's fixed cost is small beside the cell lists' growth.
    constexpr std::size_t piecesPerGroup = 1;
    groupStarts_.clear();
    const auto& elements = path.elements();
    if (elements.size() < 2 * piecesPerGroup) return false;
    const QTransform t = painter().combinedTransform();
    // Only a scale and a move keep x apart the same way in device pixels.
    if (t.type() > QTransform::TxScale) return false;

    // The device pixel columns a piece may touch: [lo, hi).
    double lo = 0;
    double hi = 0;
    bool inPiece = false;
    std::size_t pieceStart = 0;
    std::size_t groupPieces = 0;
    double groupHi = -std::numeric_limits<double>::infinity();     // the current group's right end
    double finishedHi = -std::numeric_limits<double>::infinity();  // every earlier group's
    bool open = false;
    // Ends the current piece: joins it to the current group, or starts a new group with it.
    auto endPiece = [&]() {
        if (!inPiece) return true;
        inPiece = false;
        const double a = std::floor(t.m11() * lo + t.dx());
        const double b = std::ceil(t.m11() * hi + t.dx());
        const double left = std::min(a, b);
        const double right = std::max(a, b);
        if (!std::isfinite(left) || !std::isfinite(right)) return false;
        if (groupStarts_.empty()) {
            groupStarts_.push_back(pieceStart);
        } else if (groupPieces >= piecesPerGroup && left >= groupHi) {
            finishedHi = std::max(finishedHi, groupHi);
            groupStarts_.push_back(pieceStart);
            groupPieces = 0;
            groupHi = -std::numeric_limits<double>::infinity();
        } else if (left < finishedHi) {
            return false;  // reaches back into a group before: fill at once
        }
        ++groupPieces;
        groupHi = std::max(groupHi, right);
        return true;
    };
    auto extend = [&](double x0, double x1) {
        lo = std::min(lo, x0);
        hi = std::max(hi, x1);
    };
    auto startPiece = [&](std::size_t index, double x0, double x1) {
        if (!endPiece()) return false;
        inPiece = true;
        pieceStart = index;
        lo = x0;
        hi = x1;
        return true;
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        bool ok = true;
        if (const auto* move = std::get_if<CanvasPath::MoveTo>(&element)) {
            ok = startPiece(i, move->point.x, move->point.x);
            open = true;
        } else if (const auto* line = std::get_if<CanvasPath::LineTo>(&element)) {
            // A line after a close starts from the closed subpath's first point, inside the piece.
            if (!inPiece) return false;
            extend(line->point.x, line->point.x);
            open = true;
        } else if (const auto* arc = std::get_if<CanvasPath::Arc>(&element)) {
            const double x0 = arc->center.x - std::abs(arc->radius);
            const double x1 = arc->center.x + std::abs(arc->radius);
            if (open) {
                if (!inPiece) return false;
                extend(x0, x1);
            } else {
                ok = startPiece(i, x0, x1);
            }
            open = true;
        } else if (const auto* rect = std::get_if<CanvasPath::RoundedRect>(&element)) {
            ok = startPiece(i, std::min(rect->rect.x, rect->rect.maxX()),
                            std::max(rect->rect.x, rect->rect.maxX()));
            open = false;
        } else if (const auto* ellipse = std::get_if<CanvasPath::Ellipse>(&element)) {
            ok = startPiece(i, std::min(ellipse->rect.x, ellipse->rect.maxX()),
                            std::max(ellipse->rect.x, ellipse->rect.maxX()));
            open = false;
        } else {
            open = false;  // a close: the piece goes on until the next one starts
        }
        if (!ok) return false;
    }
    if (!endPiece()) return false;
    return groupStarts_.size() > 1;
}

namespace {

// A plain rectangle alone: Qt fills it without converting a path.
const CanvasPath::RoundedRect* loneRectangle(const CanvasPath& path) {
    if (path.elements().size() != 1) return nullptr;
    const auto* r = std::get_if<CanvasPath::RoundedRect>(&path.elements().front());
    return r && (r->radiusX <= 0 || r->radiusY <= 0) ? r : nullptr;
}

std::size_t hashOf(const CanvasPath& path) {
    std::size_t seed = path.elements().size();
    auto mix = [&seed](double v) {
        seed ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (const auto& element : path.elements()) {
        mix(static_cast<double>(element.index()));
        std::visit(
            [&mix](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, CanvasPath::MoveTo> ||
                              std::is_same_v<E, CanvasPath::LineTo>) {
                    mix(e.point.x);
                    mix(e.point.y);
                } else if constexpr (std::is_same_v<E, CanvasPath::Arc>) {
                    mix(e.center.x);
                    mix(e.center.y);
                    mix(e.radius);
                    mix(e.startAngle);
                    mix(e.endAngle);
                } else if constexpr (std::is_same_v<E, CanvasPath::RoundedRect>) {
                    mix(e.rect.x);
                    mix(e.rect.y);
                    mix(e.rect.width);
                    mix(e.rect.height);
                    mix(e.radiusX);
                } else if constexpr (std::is_same_v<E, CanvasPath::Ellipse>) {
                    mix(e.rect.x);
                    mix(e.rect.y);
                    mix(e.rect.width);
                    mix(e.rect.height);
                }
            },
            element);
    }
    return seed;
}

}  // namespace

const QPainterPath* QtCanvas::repeatedPath(const CanvasPath& path) {
    // Qt converts a path for its paint engine on every fill or clip of a path it has not converted
    // before, taking new storage each time; a path it keeps is converted once. Small paths drawn
    // again and again (a picture's tracks and clip shapes) are kept here once seen twice; paths seen
    // once (values that change) only leave their hash. Main thread; both lists start over when full.
    struct Kept {
        CanvasPath path;
        QPainterPath qt;
    };
    static std::vector<Kept> kept;
    static std::array<std::size_t, 64> seen{};
    static std::size_t next = 0;
    constexpr std::size_t smallPath = 8;
    if (path.elements().size() > smallPath) return nullptr;
    for (const Kept& k : kept) {
        if (k.path == path) return &k.qt;
    }
    const std::size_t hash = hashOf(path);
    if (std::find(seen.begin(), seen.end(), hash) == seen.end()) {
        seen[next++ % seen.size()] = hash;
        return nullptr;
    }
    if (kept.size() >= 64) kept.clear();
    kept.reserve(64);
    Kept& k = kept.emplace_back(Kept{path, qtPath(path)});
    return &k.qt;
}

void QtCanvas::fillInStrips(const QPainterPath& path, const QBrush& brush) {
    // Qt hands every batch of 96 spans or more that it blends to its thread pool, in pieces of about
    // 64, and waits for them: for a tall shape of short spans (a hover marker, a read-out box) waking
    // the threads takes far longer than the blending. A strip of 24 device pixel rows gives fewer spans
    // than that (a row of such a shape has at most three but where it curves); clipped to its rows on
    // pixel edges, each strip fills the shape's own pixels there.
    constexpr int rows = 24;
    QPainter& p = painter();
    const QTransform t = p.combinedTransform();
    if (p.hasClipping() || t.type() > QTransform::TxScale) {
        p.fillPath(path, brush);
        return;
    }
    // Only the device's own rows are filled; the columns are the shape's, a pixel wider either side.
    const QRectF device =
        t.mapRect(path.controlPointRect())
            .intersected(QRectF(-1, 0, p.device()->width() + 2.0, static_cast<double>(p.device()->height())));
    if (!std::isfinite(device.left()) || !std::isfinite(device.right()) || device.isEmpty() ||
        std::ceil(device.bottom()) - std::floor(device.top()) <= 2 * rows) {
        p.fillPath(path, brush);
        return;
    }
    const int top = static_cast<int>(std::floor(device.top()));
    const int bottom = static_cast<int>(std::ceil(device.bottom()));
    const int left = static_cast<int>(std::floor(device.left())) - 1;
    const int width = static_cast<int>(std::ceil(device.right())) + 1 - left;
    const QTransform world = p.worldTransform();
    for (int y = top; y < bottom; y += rows) {
        p.save();
        p.resetTransform();
        p.setClipRect(QRect(left, y, width, rows), Qt::IntersectClip);
        p.setWorldTransform(world);
        p.fillPath(path, brush);
        p.restore();
    }
}

void QtCanvas::fillInGroups(const CanvasPath& path, const QBrush& brush) {
    QPainter& p = painter();
    if (const auto* r = loneRectangle(path)) {
        p.fillRect(qtRect(r->rect).normalized(), brush);
        return;
    }
    if (!pieceGroups(path)) {
        const QPainterPath* kept = repeatedPath(path);
        fillInStrips(kept ? *kept : scratchPath(path), brush);
        return;
    }
    const std::size_t count = path.elements().size();
    for (std::size_t g = 0; g < groupStarts_.size(); ++g) {
        const std::size_t last = g + 1 < groupStarts_.size() ? groupStarts_[g + 1] : count;
        // A lone rectangle goes through Qt's rectangle filler, which sweeps spans instead of cells.
        if (last == groupStarts_[g] + 1) {
            if (const auto* r = std::get_if<CanvasPath::RoundedRect>(&path.elements()[groupStarts_[g]]);
                r && (r->radiusX <= 0 || r->radiusY <= 0)) {
                p.fillRect(qtRect(r->rect).normalized(), brush);
                continue;
            }
        }
        buildPath(path, groupStarts_[g], last, path_);
        p.fillPath(path_, brush);
    }
}

const QBrush& QtCanvas::brush(Color color) {
    // The paint engine keeps a copy of the last brush, so a brush changed in place would be copied
    // each time; a brush per colour never changes. Pictures use few colours; the cache starts over
    // when it is full.
    static std::vector<QBrush> brushes;
    const QColor wanted = qtColor(color);
    for (const QBrush& b : brushes) {
        if (b.color() == wanted) return b;
    }
    if (brushes.size() >= 64) brushes.clear();
    brushes.reserve(64);
    return brushes.emplace_back(wanted);
}

const QPen& QtCanvas::textPen(Color color) {
    // As the brushes: one pen per colour, never changed.
    static std::vector<QPen> pens;
    const QColor wanted = qtColor(color);
    for (const QPen& pen : pens) {
        if (pen.color() == wanted) return pen;
    }
    if (pens.size() >= 64) pens.clear();
    pens.reserve(64);
    return pens.emplace_back(wanted);
}

const QPen& QtCanvas::pen() {
    QPen& pen = pen_;
    pen.setStyle(Qt::SolidLine);  // no dashes, offset 0
    pen.setColor(qtColor(state_.stroke));
    pen.setWidthF(state_.lineWidth);
    pen.setCapStyle(state_.cap == LineCap::round    ? Qt::RoundCap
                    : state_.cap == LineCap::square ? Qt::SquareCap
                                                    : Qt::FlatCap);
    pen.setJoinStyle(state_.join == LineJoin::round   ? Qt::RoundJoin
                     : state_.join == LineJoin::bevel ? Qt::BevelJoin
                                                      : Qt::MiterJoin);
    // The canvas's limit is a miter's length over the line width; Qt counts how far the miter reaches
    // from the join point, in line widths, which is half of that.
    pen.setMiterLimit(state_.miterLimit / 2);
    // Qt's dashes are in line widths, and its pattern needs pairs (an odd pattern repeats twice, as the
    // canvas's does).
    if (!state_.dashes.empty() && state_.lineWidth > 0) {
        QList<qreal> pattern;
        const int repeats = state_.dashes.size() % 2 == 0 ? 1 : 2;
        for (int r = 0; r < repeats; ++r) {
            for (double length : state_.dashes)
                pattern.append(std::max(length, 0.0) / state_.lineWidth);
        }
        pen.setDashPattern(pattern);
        pen.setDashOffset(state_.dashPhase / state_.lineWidth);
    }
    return pen;
}

void QtCanvas::applyBlend() {
    switch (state_.blend) {
        case BlendMode::normal:
            painter().setCompositionMode(QPainter::CompositionMode_SourceOver);
            break;
        case BlendMode::clear:
            painter().setCompositionMode(QPainter::CompositionMode_Clear);
            break;
        case BlendMode::destinationOut:
            painter().setCompositionMode(QPainter::CompositionMode_DestinationOut);
            break;
    }
}

void QtCanvas::save() {
    // A level's pending clip is given to the painter before a nested level begins, so a saved state
    // never holds one.
    applyPendingClip();
    saved_.push_back(state_);
    state_.painterSaved = false;
}

void QtCanvas::restore() {
    if (saved_.size() <= static_cast<std::size_t>(layers_.back().savedDepth)) return;
    const bool painterSaved = state_.painterSaved;
    state_ = saved_.back();
    saved_.pop_back();
    if (painterSaved) {
        painter().restore();
        applyBlend();
    }
}

void QtCanvas::savePainter() {
    // A painter save costs Qt a new state; most saved levels only change colours and widths, which
    // live here. A level begun outside the current transparency layer ends with the layer's painter.
    if (state_.painterSaved || saved_.size() <= static_cast<std::size_t>(layers_.back().savedDepth)) return;
    painter().save();
    state_.painterSaved = true;
}

void QtCanvas::applyPendingClip() {
    if (!state_.pendingClip) return;
    state_.pendingClip.reset();
    savePainter();
    if (const QPainterPath* kept = repeatedPath(scratch_->pendingClip)) {
        painter().setClipPath(*kept, Qt::IntersectClip);
        return;
    }
    buildPath(scratch_->pendingClip, clipPath_);
    painter().setClipPath(clipPath_, Qt::IntersectClip);
}

void QtCanvas::translate(double dx, double dy) {
    applyPendingClip();
    savePainter();
    painter().translate(dx, dy);
}

void QtCanvas::scale(double sx, double sy) {
    applyPendingClip();
    savePainter();
    painter().scale(sx, sy);
}

void QtCanvas::rotate(double radians) {
    applyPendingClip();
    savePainter();
    painter().rotate(radians * degreesPerRadian);
}
void QtCanvas::setFillColor(Color color) { state_.fill = color; }
void QtCanvas::setStrokeColor(Color color) { state_.stroke = color; }
void QtCanvas::setLineWidth(double width) { state_.lineWidth = width; }
void QtCanvas::setLineCap(LineCap cap) { state_.cap = cap; }
void QtCanvas::setLineJoin(LineJoin join) { state_.join = join; }

void QtCanvas::setBlendMode(BlendMode mode) {
    applyPendingClip();
    savePainter();
    state_.blend = mode;
    applyBlend();
}

void QtCanvas::setMiterLimit(double limit) { state_.miterLimit = limit; }

void QtCanvas::setLineDash(std::vector<double> pattern, double phase) {
    state_.dashes = std::move(pattern);
    state_.dashPhase = phase;
}

namespace {

// The coverage raster of every canvas (main thread): its buffers and the coverage of recent lines
// outlast a canvas, as a widget makes one for each paint.
CoverageRaster& raster() {
    static CoverageRaster shared;
    return shared;
}

}  // namespace

bool QtCanvas::rasterTarget(PixelRows& rows, PixelMap& map) {
    if (state_.blend != BlendMode::normal) return false;
    QPainter& p = painter();
    if (p.hasClipping() || p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = p.combinedTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0)) return false;
    auto* image = dynamic_cast<QImage*>(p.device());
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || image->isNull()) return false;
    // Qt's raster engine has written every earlier shape by now; the painter keeps nothing of the
    // pixels it would need to know of a change made beside it.
    rows = {reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image->constBits())), image->width(),
            image->height(), image->bytesPerLine() / 4};
    map = {t.m11(), t.m22(), t.dx(), t.dy()};
    return true;
}

bool QtCanvas::fillManyPieces(const CanvasPath& path, const RasterPaint& paint) {
    // Qt fills a few shapes faster (a bar's cores measured so); a chart's columns cost it a shape and
    // a sort of cells each.
    constexpr std::size_t fewest = 48;
    std::size_t pieces = 0;
    for (const CanvasPath::Element& e : path.elements()) {
        if (std::holds_alternative<CanvasPath::MoveTo>(e) ||
            std::holds_alternative<CanvasPath::RoundedRect>(e) ||
            std::holds_alternative<CanvasPath::Ellipse>(e))
            ++pieces;
    }
    if (pieces < fewest) return false;
    PixelRows rows;
    PixelMap map;
    return rasterTarget(rows, map) && raster().fill(rows, path, map, paint);
}

void QtCanvas::fillPathWithGradient(const CanvasPath& path, Point start, Color startColor, Point end,
                                    Color endColor) {
    applyPendingClip();
    if (fillManyPieces(path, RasterPaint::linear(start, startColor, end, endColor))) return;
    QLinearGradient gradient(QPointF(start.x, start.y), QPointF(end.x, end.y));
    gradient.setColorAt(0, qtColor(startColor));
    gradient.setColorAt(1, qtColor(endColor));
    gradient.setSpread(QGradient::PadSpread);
    fillInGroups(path, QBrush(gradient));
}

namespace {

// Which side of a rectangle cuts a clip shape, and where.
enum class Cut { none, top, bottom, left, right };

// A brush of `color` on one side of a line through the brush origin and clear on the other: clear
// above the line (top), below it (bottom), left of it (left) or right of it (right). The colour
// changes within a quarter of a device pixel of the line, so every pixel centre, half a pixel or more
// away from a line on a pixel edge, gets one of the two. From a cache shared by the canvases (main
// thread), which starts over when full.
const QBrush& cutBrush(Color color, Cut cut, double quarterPixel) {
    struct Kept {
        QColor color;
        Cut cut;
        double quarterPixel;
        QBrush brush;
    };
    static std::vector<Kept> kept;
    const QColor wanted = qtColor(color);
    for (const Kept& k : kept) {
        if (k.color == wanted && k.cut == cut && k.quarterPixel == quarterPixel) return k.brush;
    }
    const double d = quarterPixel;
    const bool vertical = cut == Cut::top || cut == Cut::bottom;
    // From the clear side to the coloured side.
    const double from = cut == Cut::top || cut == Cut::left ? -d : d;
    QLinearGradient gradient(vertical ? QPointF(0, from) : QPointF(from, 0),
                             vertical ? QPointF(0, -from) : QPointF(-from, 0));
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(1, wanted);
    gradient.setSpread(QGradient::PadSpread);
    if (kept.size() >= 32) kept.clear();
    kept.reserve(32);
    return kept.emplace_back(Kept{wanted, cut, quarterPixel, QBrush(gradient)}).brush;
}

bool onPixelEdge(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

bool QtCanvas::fillClippedRectangle(const CanvasPath& path) {
    // Under a clip, Qt multiplies the clip's coverage of each pixel by the fill's. A rectangle whose
    // sides lie beyond every pixel the clip touches, or on pixel edges, covers each such pixel wholly
    // or not at all, so the product is the clip's own coverage where the rectangle is: the clip's shape
    // filled with a brush clear beyond the rectangle's edge.
    if (state_.blend != BlendMode::normal) return false;
    const auto* r = loneRectangle(path);
    if (!r) return false;
    QPainter& p = painter();
    const QTransform t = p.combinedTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return false;
    const QRectF clip = t.mapRect(qtRect(*state_.pendingClip).normalized());
    const QRectF fill = t.mapRect(qtRect(r->rect).normalized());
    if (fill.isEmpty()) return true;  // nothing to fill
    Cut cut = Cut::none;
    // One side: whether it passes every pixel the clip touches, or else cuts the clip on a pixel edge.
    auto side = [&cut](double edge, double beyond, bool low, Cut which) {
        if (low ? edge <= std::floor(beyond) : edge >= std::ceil(beyond)) return true;
        if (cut != Cut::none || !onPixelEdge(edge)) return false;
        cut = which;
        return true;
    };
    if (!side(fill.left(), clip.left(), true, Cut::left) ||
        !side(fill.right(), clip.right(), false, Cut::right) ||
        !side(fill.top(), clip.top(), true, Cut::top) ||
        !side(fill.bottom(), clip.bottom(), false, Cut::bottom))
        return false;
    // A cut must fall inside the clip's pixels, or the rectangle misses them all.
    const bool inside = cut == Cut::left     ? fill.left() < std::ceil(clip.right())
                        : cut == Cut::right  ? fill.right() > std::floor(clip.left())
                        : cut == Cut::top    ? fill.top() < std::ceil(clip.bottom())
                        : cut == Cut::bottom ? fill.bottom() > std::floor(clip.top())
                                             : true;
    if (!inside) return true;

    const CanvasPath& shape = scratch_->pendingClip;
    const QPainterPath* kept = repeatedPath(shape);
    const QPainterPath& qtShape = kept ? *kept : scratchPath(shape);
    if (cut == Cut::none) {
        p.fillPath(qtShape, brush(state_.fill));
        return true;
    }
    const bool vertical = cut == Cut::top || cut == Cut::bottom;
    const double pixel = 1 / (vertical ? t.m22() : t.m11());  // a device pixel in user units
    const QPointF origin = cut == Cut::left    ? QPointF(std::min(r->rect.x, r->rect.maxX()), 0)
                           : cut == Cut::right ? QPointF(std::max(r->rect.x, r->rect.maxX()), 0)
                           : cut == Cut::top   ? QPointF(0, std::min(r->rect.y, r->rect.maxY()))
                                               : QPointF(0, std::max(r->rect.y, r->rect.maxY()));
    p.setBrushOrigin(origin);
    p.fillPath(qtShape, cutBrush(state_.fill, cut, pixel / 4));
    p.setBrushOrigin(0, 0);
    return true;
}

void QtCanvas::fillPath(const CanvasPath& path) {
    if (state_.pendingClip && fillClippedRectangle(path)) return;
    applyPendingClip();
    if (fillManyPieces(path, RasterPaint::solid(state_.fill))) return;
    if (fillTallShape(path, RasterPaint::solid(state_.fill))) return;
    fillInGroups(path, brush(state_.fill));
}

void QtCanvas::strokePath(const CanvasPath& path) {
    applyPendingClip();
    // A solid line of round caps and joins is the set of points within half its width of the path: the
    // raster covers that straight from the segments, where Qt builds the outline of every join first.
    if (state_.cap == LineCap::round && state_.join == LineJoin::round && state_.dashes.empty()) {
        PixelRows rows;
        PixelMap map;
        if (rasterTarget(rows, map) && raster().strokeRound(rows, path, map, state_.lineWidth, state_.stroke))
            return;
    }
    if (ownRasterRows_ != std::numeric_limits<int>::max() && strokeTallLine(path)) return;
    painter().strokePath(scratchPath(path), pen());
}

bool QtCanvas::strokeTallLine(const CanvasPath& path) {
    // Qt strokes a line wider than a device pixel by filling its outline, and hands the spans of a
    // tall outline (a ring) to its thread pool. The outline, flattened for the device's scale as Qt's
    // paint engine flattens it, goes to the coverage raster instead.
    if (!state_.dashes.empty() || state_.blend != BlendMode::normal) return false;
    PixelRows rows;
    PixelMap map;
    if (!rasterTarget(rows, map) || !(state_.lineWidth * std::min(map.sx, map.sy) > 1)) return false;
    const QPainterPath& line = scratchPath(path);
    const QRectF reach = line.controlPointRect().adjusted(-state_.lineWidth, -state_.lineWidth,
                                                          state_.lineWidth, state_.lineWidth);
    if (!(reach.height() * map.sy > ownRasterRows_)) return false;
    return raster().fill(rows, outlineOf(line, map), map, RasterPaint::solid(state_.stroke));
}

const CanvasPath& QtCanvas::outlineOf(const QPainterPath& line, PixelMap map) {
    // Flattened as Qt's paint engine flattens a stroke for the device's scale.
    QPainterPathStroker stroker(pen());
    stroker.setCurveThreshold(0.25 / std::max(map.sx, map.sy));
    thread_local CanvasPath polygons;
    polygons.clear();
    for (const QPolygonF& polygon : stroker.createStroke(line).toSubpathPolygons()) {
        if (polygon.isEmpty()) continue;
        polygons.moveTo({polygon.front().x(), polygon.front().y()});
        for (qsizetype i = 1; i < polygon.size(); ++i)
            polygons.lineTo({polygon[i].x(), polygon[i].y()});
        polygons.close();
    }
    return polygons;
}

bool QtCanvas::fillAndStrokeTallShape(const CanvasPath& path) {
    if (ownRasterRows_ == std::numeric_limits<int>::max() || !state_.dashes.empty() ||
        state_.blend != BlendMode::normal)
        return false;
    PixelRows rows;
    PixelMap map;
    if (!rasterTarget(rows, map)) return false;
    const QPainterPath& inside = scratchPath(path);
    if (!(inside.controlPointRect().height() * map.sy > ownRasterRows_)) return false;
    const CanvasPath& outline = outlineOf(inside, map);
    // Where the raster cannot take the outline, nothing is drawn and Qt draws both.
    PixelRows probe = rows;
    probe.height = 0;
    if (!raster().fill(probe, outline, map, RasterPaint::solid(state_.stroke))) return false;
    if (!raster().fill(rows, path, map, RasterPaint::solid(state_.fill))) return false;
    raster().fill(rows, outline, map, RasterPaint::solid(state_.stroke));
    return true;
}

bool QtCanvas::fillTallShape(const CanvasPath& path, const RasterPaint& paint) {
    // Qt hands every batch of 96 spans or more it blends to its thread pool; a tall shape with curved
    // edges gives that many in a few rows. The coverage raster covers it on this thread.
    if (ownRasterRows_ == std::numeric_limits<int>::max() || loneRectangle(path) != nullptr) return false;
    PixelRows rows;
    PixelMap map;
    if (!rasterTarget(rows, map)) return false;
    if (!(scratchPath(path).controlPointRect().height() * map.sy > ownRasterRows_)) return false;
    return raster().fill(rows, path, map, paint);
}

void QtCanvas::fillAndStrokePath(const CanvasPath& path) {
    applyPendingClip();
    if (fillAndStrokeTallShape(path)) return;
    // One shape: the stroke's outline united with the inside, so a clear blend clears it once.
    const QPainterPath& inside = scratchPath(path);
    QPainterPathStroker stroker(pen());
    QPainterPath outline = stroker.createStroke(inside);
    outline.setFillRule(Qt::WindingFill);
    if (state_.fill == state_.stroke || state_.blend != BlendMode::normal) {
        painter().fillPath(inside.united(outline), brush(state_.fill));
    } else {
        painter().fillPath(inside, brush(state_.fill));
        painter().fillPath(outline, brush(state_.stroke));
    }
}

void QtCanvas::clip(const CanvasPath& path) {
    applyPendingClip();
    // A clip to one rounded rectangle in a saved level waits: the fills made under it may not need it.
    if (path.elements().size() == 1 && saved_.size() > static_cast<std::size_t>(layers_.back().savedDepth)) {
        if (const auto* r = std::get_if<CanvasPath::RoundedRect>(&path.elements().front())) {
            scratch_->pendingClip = path;
            state_.pendingClip = r->rect;
            return;
        }
    }
    savePainter();
    // A scratch path of its own: the painter's state shares it until the state is restored, and
    // fills drawn meanwhile must not make the fill path take new storage.
    if (const QPainterPath* kept = repeatedPath(path)) {
        painter().setClipPath(*kept, Qt::IntersectClip);
        return;
    }
    buildPath(path, clipPath_);
    painter().setClipPath(clipPath_, Qt::IntersectClip);
}

const QString& QtCanvas::qtString(std::string_view text) {
    // Refilled in place: the string keeps its storage while nothing else shares it.
    // UTF-16 never needs more units than UTF-8 has bytes; bad sequences decode as replacement
    // characters, as QString::fromUtf8 does.
    text_.resize(static_cast<qsizetype>(text.size()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QChar* const start = text_.data();
    QChar* const end =
        decoder.appendToBuffer(start, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    text_.resize(end - start);
    return text_;
}

namespace {

// Characters that a one-line layout and the painter's own text drawing may treat differently.
bool plainLine(const QString& text) {
    return std::ranges::none_of(text, [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format ||
               c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
    });
}

}  // namespace

QtCanvas::TextRun* QtCanvas::laidOut(const QString& text, const FontSpec& spec, const CachedFont& font) {
    // Qt lays a text out anew on every measure and draw, taking new storage each time; a layout that
    // keeps its glyphs measures and draws them again as they are, through the same path and to the
    // same pixels. Pictures show few texts again and again (labels, and values that come back); the
    // cache starts over when full. Main thread.
    static std::unordered_multimap<std::size_t, TextRun> runs;
    constexpr std::size_t limit = 1024;
    if (!plainLine(text)) return nullptr;
    const std::size_t hash = qHash(text) ^ (FontSpecHash{}(spec)*0x9e3779b97f4a7c15ULL);
    for (auto [it, end] = runs.equal_range(hash); it != end; ++it) {
        if (it->second.spec == spec && it->second.text == text) return &it->second;
    }

    TextRun run;
    run.spec = spec;
    run.text = text;
    run.layout = std::make_unique<QTextLayout>(text, font.font, &pointDevice());
    QTextLayout& layout = *run.layout;
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);  // as the painter lays out a text
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);  // drawn again without laying it out again
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) return nullptr;
    layout.endLayout();
    run.baseline = line.y() + line.ascent();
    // The line's advance, trailing spaces and all, is the one the font's metrics give the text.
    run.lineAdvance = line.horizontalAdvance();
    if (runs.size() >= limit) runs.clear();
    return &runs.emplace(hash, std::move(run))->second;
}

std::optional<double> QtCanvas::laidOutAdvance(std::string_view text, const FontSpec& font) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The metrics measure a text only up to its first U+009C, which separates the variants of a
    // shortened text; a layout does not.
    if (string.contains(QChar(0x9c))) return std::nullopt;
    const TextRun* run = laidOut(string, font, cachedQtFont(font));
    if (run == nullptr) return std::nullopt;
    return run->lineAdvance;
}

QtCanvas::TextRun* QtCanvas::textRun(std::string_view utf8, const QString& text, const FontSpec& spec,
                                     const CachedFont& font) {
    TextRun* run = laidOut(text, spec, font);
    if (run == nullptr || run->drawn) return run;
    // The advance the widgets laid the text out with, most often measured already. Measuring may lay
    // out and keep another text, so the run is looked up again.
    const double advance = qtWidgetMeasurer().advance(utf8, spec);
    run = laidOut(text, spec, font);
    if (run == nullptr) return nullptr;
    run->advance = advance;
    run->drawn = true;
    return run;
}

const std::optional<QRectF>& QtCanvas::inkOf(TextRun& run, const CachedFont& font) {
    if (run.inkMeasured) return run.ink;
    run.inkMeasured = true;
    // From the origin at the text's top left: the glyphs' own boxes (the first glyph's left bearing,
    // the last one's right bearing from the end of the advance, the highest and lowest glyph) united
    // with the outlines' tight box. Marks and surrogates, which may reach past their neighbours,
    // leave the ink unknown.
    const QString& text = run.text;
    const QFontMetricsF& metrics = font.metrics;
    bool known = true;
    double inkTop = std::numeric_limits<double>::infinity();
    double inkBottom = -inkTop;
    for (const QChar c : text) {
        if (c.isSurrogate() || c.isMark()) known = false;
        const QRectF glyph = metrics.boundingRect(c);
        inkTop = std::min(inkTop, glyph.top());
        inkBottom = std::max(inkBottom, glyph.bottom());
    }
    if (known && !text.isEmpty()) {
        const QRectF boxes(QPointF(metrics.leftBearing(text.front()), inkTop),
                           QPointF(run.advance - metrics.rightBearing(text.back()), inkBottom));
        run.ink = boxes.united(metrics.tightBoundingRect(text)).translated(0, font.ascent);
    }
    return run.ink;
}

void QtCanvas::drawRun(const TextRun& run, double x, double top, double ascent, Color color) {
    QPainter& p = painter();
    p.setPen(textPen(color));
    // The line's baseline goes where the font's ascent puts it.
    const QPointF origin(x, top + ascent - run.baseline);
    run.layout->draw(&p, origin);
}

void QtCanvas::drawTextAt(const QString& text, double x, double top, const QFont& font, double ascent,
                          Color color) {
    QPainter& p = painter();
    p.setFont(font);
    p.setPen(textPen(color));
    p.drawText(QPointF(x, top + ascent), text);
}

void QtCanvas::drawText(std::string_view text, Rect box, const FontSpec& font, Color color,
                        TextAlignment alignment) {
    if (text.empty()) return;
    const QString& string = qtString(text);
    const CachedFont& qfont = cachedQtFont(font);
    TextRun* run = textRun(text, string, font, qfont);
    // A text wider than its box keeps its start and is cut at the box's end, whatever the alignment.
    const double advance = run ? run->advance : qfont.metrics.horizontalAdvance(string);
    const double room = alignment == TextAlignment::left ? 0 : std::max(0.0, box.width - advance);
    const double x = box.x + (alignment == TextAlignment::left     ? 0
                              : alignment == TextAlignment::center ? room / 2
                                                                   : room);
    applyPendingClip();
    // A text is clipped to its box the first time it is drawn in one: working its ink out costs
    // more than the clip, and most figures are drawn once. Clipping a text whose ink lies inside its
    // box changes none of its pixels.
    const bool again = run != nullptr && ++run->boxedDraws > 1;
    if (again && inkOf(*run, qfont) && inkInside(inkOf(*run, qfont)->translated(x, box.y), box)) {
        drawRun(*run, x, box.y, qfont.ascent, color);
        return;
    }
    QPainter& p = painter();
    p.save();
    p.setClipRect(qtRect(box), Qt::IntersectClip);
    if (run) {
        drawRun(*run, x, box.y, qfont.ascent, color);
    } else {
        drawTextAt(string, x, box.y, qfont.font, qfont.ascent, color);
    }
    p.restore();
    applyBlend();
}

bool QtCanvas::inkInside(QRectF ink, Rect box) {
    const QTransform t = painter().combinedTransform();
    if (t.type() > QTransform::TxScale) return false;
    const QRectF inkPixels = t.mapRect(ink);
    const QRectF boxPixels = t.mapRect(qtRect(box).normalized());
    // Glyph images reach into every pixel their box touches; half a pixel more allows for their
    // placement. Those pixels must lie wholly inside the box, but for a side of the box on or past the
    // device's own edge, which cuts the text there anyway.
    const QPaintDevice* device = painter().device();
    const double width = device->width();
    const double height = device->height();
    constexpr double slack = 0.5;
    return (boxPixels.left() <= 0 || std::floor(inkPixels.left() - slack) >= std::ceil(boxPixels.left())) &&
           (boxPixels.right() >= width ||
            std::ceil(inkPixels.right() + slack) <= std::floor(boxPixels.right())) &&
           (boxPixels.top() <= 0 || std::floor(inkPixels.top() - slack) >= std::ceil(boxPixels.top())) &&
           (boxPixels.bottom() >= height ||
            std::ceil(inkPixels.bottom() + slack) <= std::floor(boxPixels.bottom()));
}

void QtCanvas::drawText(std::string_view text, Point topLeft, const FontSpec& font, Color color) {
    if (text.empty()) return;
    applyPendingClip();
    const CachedFont& qfont = cachedQtFont(font);
    const QString& string = qtString(text);
    if (const TextRun* run = textRun(text, string, font, qfont)) {
        drawRun(*run, topLeft.x, topLeft.y, qfont.ascent, color);
        return;
    }
    drawTextAt(string, topLeft.x, topLeft.y, qfont.font, qfont.ascent, color);
}

void QtCanvas::drawImage(const Bitmap& image, Rect rect) {
    if (image.isEmpty()) return;
    applyPendingClip();
    QPainter& p = painter();
    const QRectF device = p.transform().mapRect(qtRect(rect));
    const QSize size(static_cast<int>(std::lround(device.width())),
                     static_cast<int>(std::lround(device.height())));
    // Qt blends an image scaled or off the pixel grid span by span and hands a tall one to its thread
    // pool: where that must not happen, the image is scaled first if needed and its rows copied at
    // the nearest device pixel.
    if (size.height() > ownRasterRows_ && p.transform().type() <= QTransform::TxScale && !size.isEmpty()) {
        const QImage& source = wrapped(image);
        const QImage scaled = size == source.size()
                                  ? source
                                  : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.save();
        p.resetTransform();
        p.drawImage(
            QPoint(static_cast<int>(std::lround(device.x())), static_cast<int>(std::lround(device.y()))),
            scaled);
        p.restore();
        return;
    }
    p.drawImage(qtRect(rect), wrapped(image));
}

const QImage& QtCanvas::wrapped(const Bitmap& image) {
    // An image wrapping a buffer only refers to it: one made for the same address, size and row
    // length shows the same pixels, whichever bitmap owns that buffer now. Pictures draw few images
    // (their symbols, from a cache); the list starts over when it is full.
    static std::vector<QImage> images;
    for (const QImage& wrapper : images) {
        if (wrapper.constBits() == image.bytes() && wrapper.width() == image.width() &&
            wrapper.height() == image.height() && wrapper.bytesPerLine() == image.bytesPerRow())
            return wrapper;
    }
    if (images.size() >= 32) images.clear();
    images.reserve(32);
    return images.emplace_back(image.bytes(), image.width(), image.height(), image.bytesPerRow(),
                               QImage::Format_ARGB32_Premultiplied);
}

void QtCanvas::beginTransparencyLayer() {
    applyPendingClip();
    QPainter& parent = painter();
    Layer layer{std::make_unique<QImage>(device_->size(), QImage::Format_ARGB32_Premultiplied), nullptr,
                static_cast<int>(saved_.size())};
    setPointResolution(*layer.image);
    layer.image->fill(Qt::transparent);
    layer.painter = makePainter(*layer.image);
    layer.painter->setTransform(parent.transform());
    if (parent.hasClipping()) layer.painter->setClipPath(parent.clipPath());
    layers_.push_back(std::move(layer));
    applyBlend();
}

void QtCanvas::endTransparencyLayer() {
    if (layers_.size() <= 1) return;
    // Unmatched saves made inside the layer end with it.
    while (saved_.size() > static_cast<std::size_t>(layers_.back().savedDepth)) {
        state_ = saved_.back();
        saved_.pop_back();
    }
    Layer layer = std::move(layers_.back());
    layers_.pop_back();
    layer.painter->end();
    QPainter& p = painter();
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.resetTransform();
    p.drawImage(QPointF(0, 0), *layer.image);
    p.restore();
    applyBlend();
}

std::unique_ptr<Canvas> QtCanvasFactory::makeCanvas(Bitmap& target) {
    if (target.isEmpty()) return nullptr;
    if (!wraps(image_, target)) {
        // A painter left begun on the last target ends before the image moves to this one.
        if (!scratch_.inUse && scratch_.painter && scratch_.painter->isActive()) scratch_.painter->end();
        if (!image_.paintingActive()) image_ = wrap(target);
    }
    return std::make_unique<QtCanvas>(target, &image_, &scratch_);
}

void drawWidgetPicture(QPainter& painter, QPointF at, const QImage& picture) {
    drawWidgetPictures(painter, {{at, picture}});
}

void drawWidgetPictures(QPainter& painter, const std::vector<WidgetPicture>& pictures) {
    const QPaintEngine* engine = painter.paintEngine();
    const QRegion painted = engine != nullptr ? engine->systemClip() : QRegion();
    if (painted.rectCount() <= 1) {
        for (const WidgetPicture& picture : pictures)
            painter.drawImage(picture.at, picture.image);
        return;
    }
    // The region is in device pixels; each of its rectangles, mapped back, clips the copy to itself.
    const QTransform toWidget = painter.deviceTransform().inverted();
    painter.save();
    for (const QRect& part : painted) {
        const QRectF clip = toWidget.mapRect(QRectF(part));
        bool clipped = false;
        for (const WidgetPicture& picture : pictures) {
            if (pictures.size() > 1 &&
                !clip.intersects(QRectF(picture.at, picture.image.deviceIndependentSize())))
                continue;
            if (!clipped) painter.setClipRect(clip, Qt::ReplaceClip);
            clipped = true;
            painter.drawImage(picture.at, picture.image);
        }
    }
    painter.restore();
}

}  // namespace varnel
