/*
 * Draws a checkable capsule switch. The constructor makes it a fixed-size, focusable toggle
 * button. `sizeHint` picks the track size from the `Size` chosen at construction. `paintEvent`
 * centres a track of that size in the widget's actual rectangle, fills it by checked state, rings
 * it while focused, and puts a shadowed knob at the left or right end.
 */
#include "UI/Qt/Settings/FormSwitch.h"

#include <QPainter>
#include <QPainterPath>
#include "UI/Qt/Settings/SettingsColors.h"

namespace varnel {

FormSwitch::FormSwitch(Size size, QWidget* parent) : QAbstractButton(parent), size_(size) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

QSize FormSwitch::sizeHint() const { return size_ == Size::regular ? QSize(32, 18) : QSize(26, 15); }

void FormSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.4);
    const QSizeF track = sizeHint();
    // Centres the track in whatever size the layout gave; e.g. a regular switch in a 40 × 24
    // widget gets its frame at (4, 3), 32 × 18.
    const QRectF frame((width() - track.width()) / 2, (height() - track.height()) / 2, track.width(),
                       track.height());
    const double radius = frame.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(frame, radius, radius);
    painter.fillPath(capsule,
                     qtColorIn(this, isChecked() ? SettingsColors::accent : SettingsColors::switchTrack));
    if (hasFocus()) {
        painter.setPen(QPen(qtColorIn(this, SettingsColors::accent), 1.5));
        // The focus ring sits 1.5 points outside the track, with its radius grown by the same
        // amount so the two curves stay parallel.
        painter.drawRoundedRect(frame.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
    const double inset = 1.5;
    // Knob diameter is the track height less both insets: 18 − 3 = 15 for regular, 15 − 3 = 12 for
    // small.
    const double knob = frame.height() - 2 * inset;
    // Checked puts the knob at the right end, unchecked at the left, each 1.5 points from the
    // edge.
    const double x = isChecked() ? frame.right() - inset - knob : frame.left() + inset;
    const QRectF knobFrame(x, frame.top() + inset, knob, knob);
    painter.setPen(Qt::NoPen);
    // A faint shadow is drawn first, half a point lower, so the knob covers all of it except a
    // thin lower rim.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobFrame.translated(0, 0.5));
    painter.setBrush(qtColorIn(this, SettingsColors::knob));
    painter.drawEllipse(knobFrame);
}

}  // namespace varnel
