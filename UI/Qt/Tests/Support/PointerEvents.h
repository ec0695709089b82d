#pragma once

// Pointer events sent to widgets in the Qt tests.

#include <QPoint>

class QWidget;

namespace varnel::testing {

/// A single left click at `at` (widget points; the widget's centre when null), as the window system
/// delivers it: a press and a release, passed on to the parents while no widget takes them.
void click(QWidget* widget, QPoint at = {});

}  // namespace varnel::testing
