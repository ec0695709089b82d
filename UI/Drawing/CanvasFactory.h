#pragma once

#include <memory>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/Canvas.h"

namespace varnel {

/// Makes canvases that draw into bitmaps. Injected into the renderers; the application has one.
class CanvasFactory {
public:
    virtual ~CanvasFactory() = default;

    /// A canvas drawing into `target` (which must outlive it), user space in points scaled by the
    /// bitmap's scale, origin at the top left. None for an empty bitmap. Drawing is complete when the
    /// canvas is destroyed.
    virtual std::unique_ptr<Canvas> makeCanvas(Bitmap& target) = 0;
};

}  // namespace varnel
