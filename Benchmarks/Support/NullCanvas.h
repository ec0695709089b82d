#pragma once

// A canvas that draws nothing, for measuring a drawing's own share without the painting: it only
// keeps the optimiser from dropping the paths and texts it is handed. Header-only, so benchmarks
// that do not draw need not link it.

#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/CanvasFactory.h"

namespace varnel::bench {

class NullCanvas final : public Canvas {
public:
    void save() override {}
    void restore() override {}
    void translate(double, double) override {}
    void scale(double, double) override {}
    void rotate(double) override {}
    void setFillColor(Color) override {}
    void setStrokeColor(Color) override {}
    void setLineWidth(double) override {}
    void setLineCap(LineCap) override {}
    void setLineJoin(LineJoin) override {}
    void setBlendMode(BlendMode) override {}
    void fillPath(const CanvasPath& path) override { benchmark::DoNotOptimize(path.elements().data()); }
    void strokePath(const CanvasPath& path) override { benchmark::DoNotOptimize(path.elements().data()); }
    void fillAndStrokePath(const CanvasPath&) override {}
    void clip(const CanvasPath& path) override { benchmark::DoNotOptimize(path.elements().data()); }
    void drawText(std::string_view text, Rect, const FontSpec&, Color, TextAlignment) override {
        benchmark::DoNotOptimize(text.data());
    }
    void drawText(std::string_view text, Point, const FontSpec&, Color) override {
        benchmark::DoNotOptimize(text.data());
    }
    void drawImage(const Bitmap&, Rect) override {}
    void beginTransparencyLayer() override {}
    void endTransparencyLayer() override {}
};

/// Makes NullCanvases; none for an empty target, as a painting factory would.
class NullCanvasFactory final : public CanvasFactory {
public:
    std::unique_ptr<Canvas> makeCanvas(Bitmap& target) override {
        if (target.isEmpty()) return nullptr;
        return std::make_unique<NullCanvas>();
    }
};

}  // namespace varnel::bench
