#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "UI/Drawing/Canvas.h"

namespace varnel {

/// One call made on a recording canvas, with every number it was given.
struct CanvasCall {
    enum class Kind : std::uint8_t {
        save,
        restore,
        translate,
        scale,
        rotate,
        setFillColor,
        setStrokeColor,
        setLineWidth,
        setLineCap,
        setLineJoin,
        setBlendMode,
        setMiterLimit,
        setLineDash,
        fillPathWithGradient,
        fillPath,
        strokePath,
        fillAndStrokePath,
        clip,
        drawTextInBox,
        drawTextAtPoint,
        drawImage,
        beginTransparencyLayer,
        endTransparencyLayer,
    };

    Kind kind = Kind::save;
    /// The numeric arguments in order: translate/scale (x, y); rotate (radians); colours (r, g, b, a);
    /// line width; miter limit; a dash pattern (phase, then the lengths); a gradient (start x, y, end
    /// x, y, then the start and end colours' r, g, b, a); a text box (x, y, width, height) or point (x, y);
    /// an image's rect (x, y, width, height).
    std::vector<double> numbers;
    CanvasPath path;   // fills, strokes and clips
    std::string text;  // texts
    FontSpec font;     // texts
    Color color;       // colour setters and texts
    TextAlignment alignment = TextAlignment::left;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    BlendMode blend = BlendMode::normal;
    Size imagePixels;       // images: the bitmap's pixel size
    double imageScale = 0;  // images: the bitmap's scale
    /// The call as one line of text, numbers in their shortest exact form, for instance
    /// "stroke arc 8 11 6.75 2.2689280275926285 7.155849933176751 cw" or "fillColor 0 0 0 0.85".
    std::string description;
};

/// A canvas that draws nothing and logs every call, so tests can check the exact geometry a picture
/// asks for without pixels.
class RecordingCanvas final : public Canvas {
public:
    const std::vector<CanvasCall>& calls() const noexcept { return calls_; }
    /// The descriptions of the calls, in order.
    std::vector<std::string> log() const;
    void clearLog() { calls_.clear(); }

    /// A path as the log writes it: its elements joined by "; ", such as "move 0 1; line 2 3; close".
    static std::string describe(const CanvasPath& path);
    /// A number as the log writes it: the shortest text that reads back as the same double.
    static std::string number(double value);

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
    CanvasCall& add(CanvasCall::Kind kind, std::vector<double> numbers, std::string description);
    void addPathCall(CanvasCall::Kind kind, std::string_view verb, const CanvasPath& path);

    std::vector<CanvasCall> calls_;
};

}  // namespace varnel
