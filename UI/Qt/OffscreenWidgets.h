#pragma once

// What a program without Qt includes of its own needs to lay out and draw widgets offscreen (the
// widget counterpart of OffscreenRendering.h). This header includes no Qt header.

#include <memory>
#include "UI/Drawing/Bitmap.h"

class QWidget;

namespace varnel {

/// Keeps one Qt widget application on the offscreen platform alive for the object's life (an
/// existing one is used instead). Make one, on the main thread, before any widget.
class OffscreenWidgets {
public:
    OffscreenWidgets();
    ~OffscreenWidgets();
    OffscreenWidgets(const OffscreenWidgets&) = delete;
    OffscreenWidgets& operator=(const OffscreenWidgets&) = delete;

    /// Runs the posted events.
    static void processEvents();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Runs the posted events, turn after turn, until `widget` or a widget inside it has painted; false
/// when none did within `turns` turns. Benchmarks time a window or page to its first paint with it.
bool processEventsUntilPainted(QWidget& widget, int turns = 50);

/// Gives `widget` `width` points and its height for that width, and lays it out.
void layOutAtWidth(QWidget& widget, double width);

/// Draws `widget` and its children into `into` (premultiplied, at the bitmap's scale), from its
/// top-left corner; the bitmap is cleared first.
void renderWidget(QWidget& widget, Bitmap& into);

}  // namespace varnel
