#pragma once

#include "UI/Drawing/TextMeasurer.h"

namespace varnel {

/// The measurer every widget of the interface lays out and draws its texts with: Qt's font engine
/// (`QtTextMeasurer`) behind one `CachingTextMeasurer` of the process, so that laying out and drawing
/// texts measured before asks the engine nothing. Widgets keep no measurer of their own. Main thread
/// only; needs a QGuiApplication.
const TextMeasurer& widgetMeasurer();

/// The process's cached Qt measurer behind `widgetMeasurer()`, whatever a `ScopedWidgetMeasurer`
/// puts in its place: the canvas takes the advances it draws with from here, so that a text laid out
/// and then drawn is measured by the font engine once. Main thread only; needs a QGuiApplication.
const TextMeasurer& qtWidgetMeasurer();

/// While it lives, `widgetMeasurer()` answers with `measurer` instead, say one that counts what the
/// widgets ask and passes it on to a `QtTextMeasurer`. Scopes nest; each restores the measurer before
/// it. `measurer` must outlive the scope, and no widget may be laid out with it after the scope ends.
/// Main thread only.
class ScopedWidgetMeasurer {
public:
    explicit ScopedWidgetMeasurer(const TextMeasurer& measurer);
    ~ScopedWidgetMeasurer();
    ScopedWidgetMeasurer(const ScopedWidgetMeasurer&) = delete;
    ScopedWidgetMeasurer& operator=(const ScopedWidgetMeasurer&) = delete;

private:
    const TextMeasurer* previous_;
};

}  // namespace varnel
