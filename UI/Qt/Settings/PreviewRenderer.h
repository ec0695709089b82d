#pragma once

#include <memory>

namespace varnel {

class CanvasFactory;
class MenuBarRenderer;
class QtSymbolImages;
class QtTextMeasurer;

/// A menu bar renderer with its own Qt measurer, symbol images and canvases, for a settings window
/// shown where the application's renderer is not at hand (tests, benchmarks, previews of the
/// window). The application hands its own renderer instead. Main thread; needs a QApplication.
class PreviewRenderer {
public:
    PreviewRenderer();
    ~PreviewRenderer();
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    MenuBarRenderer& renderer() const noexcept { return *renderer_; }

private:
    std::unique_ptr<QtTextMeasurer> measurer_;
    std::unique_ptr<QtSymbolImages> symbols_;
    std::unique_ptr<CanvasFactory> canvases_;
    std::unique_ptr<MenuBarRenderer> renderer_;
};

}  // namespace varnel
