#pragma once

// A renderer for geometry tests: a measurer of fixed widths, symbol images of the table's sizes, and
// canvases that all record into one log.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/MenuBar/MenuBarRenderer.h"

namespace varnel::testing {

/// Every character (byte) advances half the font size, plus 0.3 pt per text so widths round up;
/// ascender 0.9 and descender −0.25 of the size, so L(font) = ceil(1.15 × size): 14 for the value font,
/// 11 stacked, 10 label, 9 column label, 13 column value.
class FixedMeasurer final : public TextMeasurer {
public:
    double advance(std::string_view text, const FontSpec& font) const override {
        ++calls;
        return text.empty() ? 0 : static_cast<double>(text.size()) * font.size / 2 + 0.3;
    }
    double ascender(const FontSpec& font) const override { return 0.9 * font.size; }
    double descender(const FontSpec& font) const override { return -0.25 * font.size; }
    mutable int calls = 0;
};

/// Images of the table's size at the scale, blank; the empty image for unknown names.
class TableSymbols final : public SymbolImages {
public:
    const Bitmap& image(std::string_view name, Color color, double scale, double pointSize) override {
        ++calls;
        lastColor = color;
        const Size size = SymbolTable::size(name, pointSize);
        auto made = Bitmap::make(size, scale);
        if (!made) return empty_;
        images_.push_back(std::make_unique<Bitmap>(std::move(*made)));
        return *images_.back();
    }
    int calls = 0;
    Color lastColor;

private:
    Bitmap empty_;
    std::vector<std::unique_ptr<Bitmap>> images_;
};

/// Canvases forwarding every call to one recording canvas.
class RecordingFactory final : public CanvasFactory {
public:
    std::unique_ptr<Canvas> makeCanvas(Bitmap& target) override {
        if (target.isEmpty()) return nullptr;
        ++made;
        return std::make_unique<Forwarding>(recorder);
    }
    RecordingCanvas recorder;
    int made = 0;

private:
    class Forwarding final : public Canvas {
    public:
        explicit Forwarding(Canvas& to) : to_(to) {}
        void save() override { to_.save(); }
        void restore() override { to_.restore(); }
        void translate(double dx, double dy) override { to_.translate(dx, dy); }
        void scale(double sx, double sy) override { to_.scale(sx, sy); }
        void rotate(double r) override { to_.rotate(r); }
        void setFillColor(Color c) override { to_.setFillColor(c); }
        void setStrokeColor(Color c) override { to_.setStrokeColor(c); }
        void setLineWidth(double w) override { to_.setLineWidth(w); }
        void setLineCap(LineCap c) override { to_.setLineCap(c); }
        void setLineJoin(LineJoin j) override { to_.setLineJoin(j); }
        void setBlendMode(BlendMode m) override { to_.setBlendMode(m); }
        void fillPath(const CanvasPath& p) override { to_.fillPath(p); }
        void strokePath(const CanvasPath& p) override { to_.strokePath(p); }
        void fillAndStrokePath(const CanvasPath& p) override { to_.fillAndStrokePath(p); }
        void clip(const CanvasPath& p) override { to_.clip(p); }
        void drawText(std::string_view t, Rect b, const FontSpec& f, Color c, TextAlignment a) override {
            to_.drawText(t, b, f, c, a);
        }
        void drawText(std::string_view t, Point p, const FontSpec& f, Color c) override {
            to_.drawText(t, p, f, c);
        }
        void drawImage(const Bitmap& i, Rect r) override { to_.drawImage(i, r); }
        void beginTransparencyLayer() override { to_.beginTransparencyLayer(); }
        void endTransparencyLayer() override { to_.endTransparencyLayer(); }

    private:
        Canvas& to_;
    };
};

struct RecordingRenderer {
    FixedMeasurer measurer;
    TableSymbols symbols;
    RecordingFactory factory;
    MenuBarRenderer renderer{measurer, symbols, factory};

    /// The log of one part drawn at `x` with its own width, scale 2 unless given.
    std::vector<std::string> draw(const BarPart& part, double x = 10, BarDrawFlags flags = {},
                                  int scale = 2) {
        RecordingCanvas canvas;
        renderer.drawPart(part, canvas, x, renderer.partWidth(part), scale, flags);
        return canvas.log();
    }
};

/// The lines of `log` that start with `prefix`.
inline std::vector<std::string> linesStartingWith(const std::vector<std::string>& log,
                                                  std::string_view prefix) {
    std::vector<std::string> out;
    std::ranges::copy_if(log, std::back_inserter(out), [prefix](const std::string& line) {
        return std::string_view(line).starts_with(prefix);
    });
    return out;
}

inline BarPart part(BarPart::Value value) { return BarPart{std::move(value)}; }

}  // namespace varnel::testing
