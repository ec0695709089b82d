#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/CanvasFactory.h"
#include "UI/Drawing/CoverageRaster.h"
#include "UI/Qt/QtFonts.h"

namespace varnel {

/// A canvas painting a Bitmap's buffer in place through a QImage that wraps it: antialiased, every
/// path filled by winding, arcs turned from the canvas's clockwise angles into Qt's, fonts at 72 dpi
/// without hinting, texts placed by the top of their line. User space is points scaled by the bitmap's
/// scale. Needs a QGuiApplication (fonts). Main thread only.
class QtCanvas final : public Canvas {
public:
    struct Scratch;
    /// A canvas over `target`, which must outlive it and not be empty. `reusable`, when given, is an
    /// image the caller keeps between canvases: when it wraps target's buffer already and no other
    /// painter is on it, the canvas paints through it, so Qt's paint engine of that image is reused.
    /// `scratch`, when given and not in use, is lent to the canvas until it ends; its painter, when
    /// begun on `reusable`, goes on painting, and is left begun there when the canvas ends.
    explicit QtCanvas(Bitmap& target, QImage* reusable = nullptr, Scratch* scratch = nullptr);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;
    /// Canvases come one after another: the storage of the last one ended is kept for the next.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

    /// The advance of `text` in `font` as the canvases lay it out for drawing, from the texts they keep
    /// laid out (laid out here when new, so that drawing it later shapes it no more); none for a text
    /// the painter lays out itself (control and format characters). Main thread.
    static std::optional<double> laidOutAdvance(std::string_view text, const FontSpec& font);

    /// Draws shapes and lines taller than `rows` device pixel rows, where nothing clips, with the
    /// coverage raster instead of Qt's paint engine, which hands the blending of a tall shape to its
    /// thread pool. For pictures painted while other work waits (a window's widgets); off by default.
    void setOwnRasterAbove(int rows) noexcept { ownRasterRows_ = rows; }

    /// The Qt path of a canvas path (winding fill).
    static QPainterPath qtPath(const CanvasPath& path);
    /// Replaces `out` with the Qt path of a canvas path (winding fill), keeping its storage.
    static void buildPath(const CanvasPath& path, QPainterPath& out);
    /// The same for elements [first, last) of a path, which must start a subpath.
    static void buildPath(const CanvasPath& path, std::size_t first, std::size_t last, QPainterPath& out);

    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    void rotate(double radians) override;
    void setFillColor(Color color) override;
    void setStrokeColor(Color color) override;
    void setLineWidth(double width) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setBlendMode(BlendMode mode) override;
    void setMiterLimit(double limit) override;
    void setLineDash(std::vector<double> pattern, double phase = 0) override;
    void fillPathWithGradient(const CanvasPath& path, Point start, Color startColor, Point end,
                              Color endColor) override;
    void fillPath(const CanvasPath& path) override;
    void strokePath(const CanvasPath& path) override;
    void fillAndStrokePath(const CanvasPath& path) override;
    void clip(const CanvasPath& path) override;
    void drawText(std::string_view text, Rect box, const FontSpec& font, Color color,
                  TextAlignment alignment) override;
    void drawText(std::string_view text, Point topLeft, const FontSpec& font, Color color) override;
    void drawImage(const Bitmap& image, Rect rect) override;
    void beginTransparencyLayer() override;
    void endTransparencyLayer() override;

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1;
        LineCap cap = LineCap::butt;
        LineJoin join = LineJoin::miter;
        double miterLimit = 10;
        std::vector<double> dashes;
        double dashPhase = 0;
        BlendMode blend = BlendMode::normal;
        // Whether the painter holds a save for the canvas save that began this level: it is taken only
        // when the painter's own state is about to change (a transform, a clip, a blend mode).
        bool painterSaved = false;
        // A clip to one rounded rectangle not given to the painter yet (its path is in the scratch).
        std::optional<Rect> pendingClip;
    };
    struct Layer {
        std::unique_ptr<QImage> image;  // kept in place: its painter holds its address
        std::unique_ptr<QPainter> painter;
        int savedDepth = 0;  // the save depth when the layer began
    };

public:
    /// What a canvas reuses from one picture to the next: scratch paths, pen, string and stacks, and
    /// the painter of its target. A factory keeps one for its canvases, so that a picture drawn after
    /// the first takes no new storage of ours.
    struct Scratch {
        QPainterPath path;
        QPainterPath clipPath;
        QPen pen;
        QString text;
        std::vector<std::size_t> groupStarts;
        CanvasPath pendingClip;
        std::vector<State> saved;
        std::vector<Layer> layers;
        std::unique_ptr<QPainter> painter;
        bool inUse = false;
    };

private:
    QPainter& painter() { return *layers_.back().painter; }
    /// The stroke pen of the current state, updated in place.
    const QPen& pen();
    /// The solid brush of `color`, from a cache shared by the canvases (main thread).
    static const QBrush& brush(Color color);
    /// The text pen of `color`, from a cache shared by the canvases (main thread).
    static const QPen& textPen(Color color);
    /// `path` as a Qt path in the scratch path, which keeps its storage between calls.
    const QPainterPath& scratchPath(const CanvasPath& path);
    /// The pixels of the current layer and the map onto them, when a shape may be written straight into
    /// them: no clip, source over at full opacity, an axis-aligned transform growing both axes, and an
    /// image of premultiplied pixels.
    bool rasterTarget(PixelRows& rows, PixelMap& map);
    /// Fills a path of many pieces (a chart's columns) through the coverage raster, which covers them
    /// piece by piece where Qt would build and sort one shape of them all; false when it does not apply.
    bool fillManyPieces(const CanvasPath& path, const RasterPaint& paint);
    /// Fills `path` with `brush`, in groups of pieces whose device pixels lie apart where it can (see
    /// `pieceGroups`); a group of one plain rectangle is filled as a rectangle.
    void fillInGroups(const CanvasPath& path, const QBrush& brush);
    /// Fills `path` with `brush`; a tall shape with no clip in strips of device pixel rows, each clipped
    /// to its rows, so that Qt blends it on this thread.
    void fillInStrips(const QPainterPath& path, const QBrush& brush);
    /// Strokes a solid line wider than a device pixel and taller than `ownRasterRows_` by covering its
    /// outline with the coverage raster; false, with nothing drawn, where that does not apply.
    bool strokeTallLine(const CanvasPath& path);
    /// Fills a shape taller than `ownRasterRows_` (not a plain rectangle) with the coverage raster;
    /// false, with nothing drawn, where that does not apply.
    bool fillTallShape(const CanvasPath& path, const RasterPaint& paint);
    /// Fills and strokes a shape taller than `ownRasterRows_` with the coverage raster; false, with
    /// nothing drawn, where that does not apply.
    bool fillAndStrokeTallShape(const CanvasPath& path);
    /// The outline of the current pen along `line`, as polygons in a path kept for the next call.
    const CanvasPath& outlineOf(const QPainterPath& line, PixelMap map);
    /// Splits `path` into groups of whole subpaths for filling one group at a time, as the element
    /// index where each group starts (in `groupStarts_`); false when it is better filled at once.
    ///
    /// Qt's rasteriser keeps the cells of each pixel row in a sorted list, so one path of many pieces
    /// side by side (a chart's columns) takes time quadratic in the pieces a row crosses. A group
    /// starts only where every later piece lies in device pixel columns right of every earlier
    /// piece's, so no pixel gets coverage from two groups: the groups filled one by one give exactly
    /// the pixels of the path filled at once.
    bool pieceGroups(const CanvasPath& path);
    /// The Qt path kept for `path` when it is a small path drawn before, or none.
    static const QPainterPath* repeatedPath(const CanvasPath& path);
    /// An image over `image`'s buffer, from a cache shared by the canvases (main thread).
    static const QImage& wrapped(const Bitmap& image);
    /// `text` in the scratch string.
    const QString& qtString(std::string_view text);
    void applyBlend();
    /// Takes the painter save of the current level when it has not been taken yet.
    void savePainter();
    /// Gives the pending clip, if any, to the painter.
    void applyPendingClip();
    /// Fills `path` under the pending clip without giving the clip to the painter, when that gives the
    /// same pixels: `path` is one plain rectangle that covers every pixel the clip touches but on at
    /// most one side, where it ends on a device pixel edge. The clip's shape is then filled with a
    /// brush that is clear beyond that edge. False when it does not apply.
    bool fillClippedRectangle(const CanvasPath& path);
    /// A text laid out once in a font: its layout, the baseline and advance of its line, once it is
    /// drawn the advance the widgets laid it out with, how often it was drawn in a box, and, once
    /// worked out, a box holding its ink from the top left of the text (none when unknown).
    struct TextRun {
        FontSpec spec;
        QString text;
        std::unique_ptr<QTextLayout> layout;
        double baseline = 0;
        double lineAdvance = 0;
        bool drawn = false;
        double advance = 0;
        int boxedDraws = 0;
        bool inkMeasured = false;
        std::optional<QRectF> ink;
    };
    /// The run of `text` in `font`, laid out when not kept, from a cache shared by the canvases (main
    /// thread); none for a text the painter lays out itself (control and format characters).
    static TextRun* laidOut(const QString& text, const FontSpec& spec, const CachedFont& font);
    /// The same run, with its advance for drawing (`utf8` is `text` in UTF-8).
    static TextRun* textRun(std::string_view utf8, const QString& text, const FontSpec& spec,
                            const CachedFont& font);
    /// The ink of a drawn run in `font`, worked out on first use.
    static const std::optional<QRectF>& inkOf(TextRun& run, const CachedFont& font);
    void drawRun(const TextRun& run, double x, double top, double ascent, Color color);
    /// Whether `ink` lies in device pixels wholly inside `box`, so that clipping to the box changes
    /// nothing.
    bool inkInside(QRectF ink, Rect box);
    void drawTextAt(const QString& text, double x, double top, const QFont& font, double ascent, Color color);

    QImage image_;
    QImage* device_ = &image_;
    // Reused between calls, and between canvases when lent by a factory (Qt shares their data; none
    // is kept by the painter past a call but the clip path, until its state is restored).
    std::unique_ptr<Scratch> ownScratch_;
    Scratch* scratch_ = nullptr;
    QPainterPath& path_;
    QPainterPath& clipPath_;
    QPen& pen_;
    QString& text_;
    std::vector<std::size_t>& groupStarts_;
    std::vector<Layer>& layers_;
    State state_;
    std::vector<State>& saved_;
    int ownRasterRows_ = std::numeric_limits<int>::max();
};

/// The rows above which the pictures of a window's widgets draw a shape with the coverage raster
/// (see QtCanvas::setOwnRasterAbove).
inline constexpr int widgetRasterRows = 12;

/// Draws a widget's picture at `at` (the painter's coordinates) with `painter`, begun on the widget:
/// one rectangle of the region being painted at a time. Under a clip of several rectangles Qt blends
/// a picture span by span and hands the spans of a tall one to its thread pool; under one rectangle
/// it copies the rows.
void drawWidgetPicture(QPainter& painter, QPointF at, const QImage& picture);

/// One picture of a part of a widget, its top-left corner at `at` (the painter's coordinates).
struct WidgetPicture {
    QPointF at;
    QImage image;
};

/// Draws the pictures of parts of a widget as drawWidgetPicture draws one, each under the rectangles
/// of the painted region it meets.
void drawWidgetPictures(QPainter& painter, const std::vector<WidgetPicture>& pictures);

/// Makes QtCanvases.
/// Keeps the image of the last target and a painter begun on it, so that pictures drawn again into the
/// same buffer reuse Qt's paint engine and painter. Must outlive its canvases. Once drawn into, a
/// target must stay alive until the next canvas is made for another target or the factory ends.
class QtCanvasFactory final : public CanvasFactory {
public:
    std::unique_ptr<Canvas> makeCanvas(Bitmap& target) override;

private:
    QImage image_;
    QtCanvas::Scratch scratch_;
};

}  // namespace varnel
