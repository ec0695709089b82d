#pragma once

// What a program without Qt includes of its own needs to draw pictures offscreen: a GUI application
// on the offscreen platform (fonts, SVG), the Qt canvas factory, and PNG files. This header includes
// no Qt header, so tools and benchmarks outside UI/Qt can use it.

#include <memory>
#include <optional>
#include <string>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasFactory.h"

namespace varnel {

/// Keeps one Qt GUI application on the offscreen platform alive for the object's life, so fonts and
/// symbol drawings work without a display. Make one, on the main thread, before any Qt drawing.
class OffscreenApplication {
public:
    /// A GUI application, or one that can also hold widgets (windows, the application's controller).
    enum class Kind { gui, widgets };
    explicit OffscreenApplication(Kind kind = Kind::gui);
    /// Runs the events posted so far (deferred deletions included), as a turn of the event loop would.
    static void processEvents();
    ~OffscreenApplication();
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A factory of QtCanvases.
std::unique_ptr<CanvasFactory> makeQtCanvasFactory();

/// Writes the bitmap as a PNG (straight alpha, 72 dpi × its scale); false when it cannot be written
/// or is empty.
bool writePNG(const Bitmap& bitmap, const std::string& path);

/// Reads a PNG into a bitmap of the given scale; none when it cannot be read.
std::optional<Bitmap> readPNG(const std::string& path, double scale);

}  // namespace varnel
