#pragma once

// What a benchmark drawing through Qt sets up: one offscreen Qt application for the whole program
// (made on first use, on the main thread), then the Qt text measurer, symbol images and canvas
// factory. Header-only: only the benchmarks that include it link the Qt side.

#include <memory>
#include "UI/Drawing/CanvasFactory.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel::bench {

class QtDrawing {
    // First member, so the application exists before any Qt object below is made.
    struct Started {
        Started() { static OffscreenApplication application; }
    } started_;

public:
    QtTextMeasurer measurer;
    QtSymbolImages symbols;
    std::unique_ptr<CanvasFactory> canvases = makeQtCanvasFactory();
};

}  // namespace varnel::bench
