#pragma once

// Laying out and driving the weather widgets offscreen.

#include <QPoint>
#include <QWidget>

namespace varnel::testing {

/// Shows `widget` off screen at `width` points and its height for that width, laid out.
void showLaidOut(QWidget& widget, int width = 340);

/// A left press and release at `at` (the widget's centre when null), passed on to the parents while
/// no widget takes them, as the window system delivers them.
void click(QWidget* widget, QPoint at = {});

}  // namespace varnel::testing
