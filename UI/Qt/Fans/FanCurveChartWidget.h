#pragma once

#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include "UI/Fans/FanCurveChartGeometry.h"

namespace varnel {

/// The fan curve editor's chart: the working curve over 30…100 °C and the fan's speed range, the
/// corner a curve must pass above when hot, where the fan is now, and the points, which the
/// pointer drags, a double-click adds and the keys of a focused point move, remove and add after.
/// Owns no curve: every edit goes through the curve editing operations and is handed out through
/// `onChange`, the editor's working copy and chosen point being written back with `setCurve`.
class FanCurveChartWidget : public QWidget {
public:
    using Curve = FanCurveEditing::Curve;
    /// The new curve and chosen point after an edit.
    using Change = std::function<void(const Curve&, std::optional<std::size_t>)>;

    explicit FanCurveChartWidget(QWidget* parent = nullptr);

    void setCurve(Curve points, std::optional<std::size_t> selected);
    void setRange(std::optional<FanCurveEditing::RPMRange> range);
    void setNow(std::optional<double> celsius, std::optional<double> rpm);
    void setUnit(TemperatureUnit unit);
    void setOnChange(Change change) { onChange_ = std::move(change); }

    const Curve& points() const noexcept { return points_; }
    std::optional<std::size_t> selected() const noexcept { return selected_; }
    /// The point that has keyboard focus.
    std::optional<std::size_t> focused() const noexcept { return focused_; }
    void setFocusedPoint(std::optional<std::size_t> index);
    FanCurveChartGeometry geometry() const noexcept { return FanCurveChartGeometry(width(), height()); }
    std::optional<FanCurveEditing::RPMRange> range() const noexcept { return range_; }

    /// What a pointer dragging point `index` does when it reaches (`x`, `y`) in the chart: the point
    /// becomes the chosen one and moves as near to where the pointer stands as the limits allow.
    void drag(std::size_t index, double x, double y);
    /// What a key or a spoken action does to point `index`; `large` as with Shift. An index that
    /// names no point, or an edit the limits refuse, changes nothing.
    void perform(std::size_t index, FanCurveChartCommand command, bool large = false);
    /// The chart's spoken label, "Speed curve, 4 points, from … to …. Now …".
    std::string accessibleLabel() const;
    /// A point's spoken value: its temperature and speed; empty for an index that names no point.
    std::string pointValue(std::size_t index) const;
    /// A point's circle in the chart's coordinates; empty for an index that names no point.
    QRectF pointFrame(std::size_t index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply(const FanCurveChartChange& change);
    void changed();
    // Tells assistive technology that the label, the points or the focused point changed.
    void announce(std::optional<std::size_t> focusedBefore);
    // The layers under the curve (grid, labels, the hot corner, floor and ceiling), drawn again only
    // when the size, pixel ratio, range, unit or colours change: a drag repaints the curve alone.
    const QPixmap& backdrop();

    Curve points_;
    std::optional<std::size_t> selected_;
    std::optional<std::size_t> focused_;
    std::optional<std::size_t> dragged_;
    std::optional<FanCurveEditing::RPMRange> range_;
    std::optional<double> nowCelsius_;
    std::optional<double> nowRPM_;
    TemperatureUnit unit_ = TemperatureUnit::celsius;
    Change onChange_;
    QPixmap backdrop_;
    // What `backdrop_` was drawn for: size, ratio, range, unit and the colours of its lines.
    struct BackdropKey {
        QSize size;
        qreal ratio = 0;
        std::optional<FanCurveEditing::RPMRange> range;
        TemperatureUnit unit = TemperatureUnit::celsius;
        std::array<QRgb, 3> colours{};
        friend bool operator==(const BackdropKey&, const BackdropKey&) = default;
    };
    std::optional<BackdropKey> backdropKey_;
};

}  // namespace varnel
