/*
 * Builds a stand-alone menu bar renderer from its own Qt text measurer, symbol images and canvas
 * factory. They are made before the renderer that uses them and are destroyed after it.
 */
#include "UI/Qt/Settings/PreviewRenderer.h"

#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {

PreviewRenderer::PreviewRenderer()
    : measurer_(std::make_unique<QtTextMeasurer>()),
      symbols_(std::make_unique<QtSymbolImages>()),
      canvases_(makeQtCanvasFactory()),
      renderer_(std::make_unique<MenuBarRenderer>(*measurer_, *symbols_, *canvases_)) {}

PreviewRenderer::~PreviewRenderer() = default;

}  // namespace varnel
