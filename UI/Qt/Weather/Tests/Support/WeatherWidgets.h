#pragma once

// Laying out and driving the weather widgets offscreen.

#include <QWidget>
#include "UI/Qt/Tests/Support/PointerEvents.h"

namespace varnel::testing {

/// Shows `widget` off screen at `width` points and its height for that width, laid out.
void showLaidOut(QWidget& widget, int width = 340);

}  // namespace varnel::testing
