/*
 * Draws and edits a fan curve. A cached backdrop holds the grid, temperature and RPM labels and a
 * hot zone. The curve line, current-reading marker and points are painted over it on every paint.
 * A press picks the nearest point and a drag moves it through FanCurveEditing::move; double clicks
 * and keys become FanCurveChartChange values that apply adopts. Local edits report points and
 * selection through changed, while setCurve only adopts what the owner passes. announce tells
 * assistive technology that the name and points changed, and which point took focus.
 */
#include "UI/Qt/Fans/FanCurveChartWidget.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Fans/FanCurveChartAccessible.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

// Temperatures in Celsius for the vertical grid lines and axis labels; the labels are formatted in
// the current unit.
constexpr double gridTemperatures[] = {40, 55, 70, 85, 100};
constexpr double pointDiameter = 10;
// A press counts on a point within 11 pixels of its centre, a little beyond its 10-point circle.
constexpr double hitRadius = 11;

QColor resolved(const QWidget* widget, const AdaptiveColor& color, double opacity = 1) {
    QColor qt = qtColorIn(widget, color);
    qt.setAlphaF(static_cast<float>(qt.alphaF() * opacity));
    return qt;
}

}  // namespace

FanCurveChartWidget::FanCurveChartWidget(QWidget* parent) : QWidget(parent) {
    // Installed here so the accessibility factory is in place before Qt asks for this widget's
    // interface.
    FanCurveChartAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(static_cast<int>(FanCurveChartGeometry::chartHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FanCurveChartWidget::sizeHint() const {
    return {268, static_cast<int>(FanCurveChartGeometry::chartHeight)};
}

void FanCurveChartWidget::setCurve(Curve points, std::optional<std::size_t> selected) {
    // An identical curve and selection does nothing, so an owner passing back what onChange_
    // reported neither announces nor repaints.
    if (points_ == points && selected_ == selected) return;
    points_ = std::move(points);
    selected_ = selected;
    // onChange_ is not called here; the curve came from the owner.
    announce(focused_);
    update();
}

void FanCurveChartWidget::setRange(std::optional<FanCurveEditing::RPMRange> range) {
    range_ = range;
    update();
}

void FanCurveChartWidget::setNow(std::optional<double> celsius, std::optional<double> rpm) {
    nowCelsius_ = celsius;
    nowRPM_ = rpm;
    update();
}

void FanCurveChartWidget::setUnit(TemperatureUnit unit) {
    unit_ = unit;
    update();
}

void FanCurveChartWidget::setFocusedPoint(std::optional<std::size_t> index) {
    const std::optional<std::size_t> before = std::exchange(focused_, index);
    // Announced only when the focused point actually changes.
    if (before != index) announce(before);
    // A point taking focus becomes the chosen one; focus leaving the points keeps the choice.
    if (index && *index < points_.size() && selected_ != index) {
        selected_ = index;
        // The new selection is reported like an edit.
        changed();
    }
    update();
}

void FanCurveChartWidget::changed() {
    if (onChange_) onChange_(points_, selected_);
    update();
}

void FanCurveChartWidget::apply(const FanCurveChartChange& change) {
    // A change without points means the command did not apply, so nothing moves or is reported.
    if (!change.points) return;
    const std::optional<std::size_t> before = focused_;
    points_ = *change.points;
    // Selection and focus move together, and only when the change asks for it.
    if (change.movesSelection) {
        selected_ = change.selection;
        focused_ = change.selection;
    }
    announce(before);
    changed();
}

void FanCurveChartWidget::announce(std::optional<std::size_t> focusedBefore) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent name(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    // The points are read afresh by index: their count, values and focus changed together.
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    // A focus event goes out only for a new, in-range focused point while the widget holds
    // keyboard focus.
    if (focused_ && focused_ != focusedBefore && *focused_ < points_.size() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(static_cast<int>(*focused_));
        QAccessible::updateAccessibility(&focus);
    }
}

void FanCurveChartWidget::perform(std::size_t index, FanCurveChartCommand command, bool large) {
    // Commands work on the widget's own points and range; `large` picks the bigger step, which
    // Shift sets in keyPressEvent.
    apply(fanCurveChartCommand(points_, index, command, large, range_));
}

std::string FanCurveChartWidget::accessibleLabel() const {
    return fanCurveChartLabel(points_, range_, nowCelsius_, nowRPM_, unit_);
}

std::string FanCurveChartWidget::pointValue(std::size_t index) const {
    // An index past the end gives an empty string.
    if (index >= points_.size()) return {};
    return FanCurveEditing::pointText(points_[index].celsius, points_[index].fraction, range_, unit_);
}

QRectF FanCurveChartWidget::pointFrame(std::size_t index) const {
    if (index >= points_.size()) return {};
    const FanCurveChartGeometry g = geometry();
    const QPointF centre(g.x(points_[index].celsius), g.y(points_[index].fraction));
    // A 10 × 10 square centred on the point's chart position.
    return {centre.x() - pointDiameter / 2, centre.y() - pointDiameter / 2, pointDiameter, pointDiameter};
}

const QPixmap& FanCurveChartWidget::backdrop() {
    const QColor track = resolved(this, VNColor::track);
    const QColor tertiary = resolved(this, VNColor::textTertiary);
    const QColor hot = resolved(this, color(PaletteColor::critical), 0.12);
    // Redrawn only when size, pixel ratio, RPM range, unit or one of the three resolved colours
    // changes, so an appearance switch rebuilds it too.
    const BackdropKey key{
        size(), devicePixelRatioF(), range_, unit_, {track.rgba(), tertiary.rgba(), hot.rgba()}};
    if (backdropKey_ == key) return backdrop_;
    backdropKey_ = key;
    // Allocated in device pixels and marked with the ratio: 268 points at ratio 2 give 536 pixels
    // drawn 268 wide.
    backdrop_ = QPixmap(size() * key.ratio);
    backdrop_.setDevicePixelRatio(key.ratio);
    backdrop_.fill(Qt::transparent);

    QPainter painter(&backdrop_);
    painter.setRenderHint(QPainter::Antialiasing);
    const FanCurveChartGeometry g = geometry();
    painter.setFont(widgetFont(VNFont::caption));

    painter.setPen(QPen(track, 0.5));
    for (const double t : gridTemperatures)
        painter.drawLine(QPointF(g.x(t), g.minY), QPointF(g.x(t), g.maxY()));

    painter.setPen(tertiary);
    for (const double t : gridTemperatures) {
        const QString text = QString::fromStdString(VNFormat::temperature(t, unit_, false));
        // Each label sits in an 80 × 16 box centred on its grid line, with its centre 10 beyond
        // maxY.
        const QRectF box(g.x(t) - 40, g.maxY() + 10 - 8, 80, 16);
        painter.drawText(box, Qt::AlignCenter, text);
    }
    // RPM labels at 0, 50 and 100 % need a range. They are right-aligned in a 58-wide column at
    // the left edge.
    if (range_) {
        for (const double f : {0.0, 0.5, 1.0}) {
            const QString text =
                QString::fromStdString(VNFormat::rpm(FanCurveEditing::rpm(f, *range_), false));
            painter.drawText(QRectF(0, g.y(f) - 8, 58, 16), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

    // The hot zone runs from 95° at half speed to the maxX, maxY corner, at 12 % of the critical
    // colour's opacity.
    painter.fillRect(QRectF(QPointF(g.x(95), g.y(0.5)), QPointF(g.maxX(), g.maxY())), hot);

    QPen dashed(tertiary, 1);
    dashed.setDashPattern({2, 3});
    painter.setPen(dashed);
    // Dashed lines mark the 0 % and 100 % speed levels.
    for (const double f : {0.0, 1.0})
        painter.drawLine(QPointF(g.minX, g.y(f)), QPointF(g.maxX(), g.y(f)));
    return backdrop_;
}

void FanCurveChartWidget::paintEvent(QPaintEvent*) {
    // Fetched before the widget's painter opens, since it may redraw its own pixmap.
    const QPixmap& under = backdrop();
    QPainter painter(this);
    painter.drawPixmap(0, 0, under);
    painter.setRenderHint(QPainter::Antialiasing);
    const FanCurveChartGeometry g = geometry();

    const QColor coral = resolved(this, color(PaletteColor::coral));
    if (!points_.empty()) {
        // The line starts at the left edge at the first point's speed and ends at the right edge
        // at the last point's, so speeds outside the points show flat.
        QPainterPath path(QPointF(g.minX, g.y(points_.front().fraction)));
        for (const FanCurveViewPoint& p : points_)
            path.lineTo(g.x(p.celsius), g.y(p.fraction));
        path.lineTo(g.maxX(), g.y(points_.back().fraction));
        painter.setPen(QPen(coral, 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    // The marker shows only when fanCurveNowMarker returns one; its diamond is filled or outlined
    // as the marker says.
    if (const std::optional<FanCurveNowMarker> now = fanCurveNowMarker(g, nowCelsius_, nowRPM_, range_)) {
        QPen line(resolved(this, VNColor::textSecondary), 1);
        line.setDashPattern({3, 2});
        painter.setPen(line);
        painter.drawLine(QPointF(now->x, g.minY), QPointF(now->x, g.maxY()));
        if (now->diamond) {
            painter.save();
            painter.translate(now->x, now->diamond->centreY);
            painter.rotate(45);
            if (now->diamond->filled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(resolved(this, primaryText));
                painter.drawRect(QRectF(-3.5, -3.5, 7, 7));
            } else {
                painter.setPen(QPen(resolved(this, VNColor::textSecondary), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(-3, -3, 6, 6));
            }
            painter.restore();
        }
    }

    // Points are drawn in order, so a later one covers an earlier one; the selected point is coral
    // with a stronger stroke.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const bool chosen = selected_ == i;
        const QPointF centre(g.x(points_[i].celsius), g.y(points_[i].fraction));
        painter.setPen(
            QPen(chosen ? resolved(this, primaryText, 0.6) : resolved(this, VNColor::cardStroke), 1));
        painter.setBrush(chosen ? coral : resolved(this, VNColor::chipSelected));
        // Radius 4.5 plus half the 1-point stroke puts the outer edge at 5, inside the 10-point
        // frame pointFrame reports.
        const double r = (pointDiameter - 1) / 2;
        painter.drawEllipse(centre, r, r);
    }
}

void FanCurveChartWidget::mousePressEvent(QMouseEvent* event) {
    const FanCurveChartGeometry g = geometry();
    const QPointF at = event->position();
    dragged_.reset();
    // Starting at hitRadius and accepting distance <= nearest picks the closest point. On a tie it
    // takes the later one, which is drawn on top.
    double nearest = hitRadius;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double distance =
            std::hypot(at.x() - g.x(points_[i].celsius), at.y() - g.y(points_[i].fraction));
        if (distance <= nearest) {
            nearest = distance;
            dragged_ = i;
        }
    }
    if (dragged_) {
        // A hit focuses and selects the point. A press on empty space leaves focus and selection
        // alone but still ends any drag.
        focused_ = dragged_;
        if (selected_ != dragged_) {
            selected_ = dragged_;
            changed();
        }
    }
    event->accept();
}

void FanCurveChartWidget::mouseMoveEvent(QMouseEvent* event) {
    // Moves act only after a press landed on a point; release clears it.
    if (dragged_) drag(*dragged_, event->position().x(), event->position().y());
}

void FanCurveChartWidget::drag(std::size_t index, double x, double y) {
    if (index >= points_.size()) return;
    const FanCurveChartGeometry g = geometry();
    selected_ = index;
    // The pointer becomes a temperature and speed, and move decides how the curve takes them; an
    // unchanged result reports nothing.
    Curve moved = FanCurveEditing::move(points_, index, g.celsius(x), g.fraction(y));
    if (moved == points_) return;
    points_ = std::move(moved);
    announce(focused_);
    changed();
}

void FanCurveChartWidget::mouseReleaseEvent(QMouseEvent*) { dragged_.reset(); }

void FanCurveChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    dragged_.reset();
    // Only the horizontal position reaches fanCurveChartDoubleClick; a change without points
    // leaves the curve alone.
    apply(fanCurveChartDoubleClick(points_, geometry(), event->position().x()));
}

void FanCurveChartWidget::keyPressEvent(QKeyEvent* event) {
    std::optional<FanCurveChartCommand> command;
    switch (event->key()) {
        case Qt::Key_Left:
            command = FanCurveChartCommand::lessTemperature;
            break;
        case Qt::Key_Right:
            command = FanCurveChartCommand::moreTemperature;
            break;
        case Qt::Key_Up:
            command = FanCurveChartCommand::faster;
            break;
        case Qt::Key_Down:
            command = FanCurveChartCommand::slower;
            break;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            command = FanCurveChartCommand::remove;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = FanCurveChartCommand::addAfter;
            break;
        default:
            break;
    }
    // True only for a focused index inside the curve.
    const bool onPoint = focused_ && *focused_ < points_.size();
    // Return on no point goes on to the panel's default button.
    if (!command || (*command == FanCurveChartCommand::addAfter && !onPoint) || !focused_) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift selects the large step.
    perform(*focused_, *command, event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

}  // namespace varnel
