#pragma once

// Laying out and rendering dropdown widgets offscreen for tests.

#include <QImage>
#include <QWidget>

namespace varnel::testing {

/// Gives `widget` its size hint at `width` points (its own hint width when 0) and lays out every
/// child layout, as showing it would.
void layOut(QWidget& widget, int width = 0);

/// The widget and its children rendered at `scale` device pixels per point on a transparent image.
QImage render(QWidget& widget, double scale);

/// The rectangle of `child` in `ancestor`'s coordinates.
QRect frameIn(const QWidget& child, const QWidget& ancestor);

}  // namespace varnel::testing
