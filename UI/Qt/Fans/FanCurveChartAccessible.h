#pragma once

#include <QAccessibleWidget>
#include <map>

namespace varnel {

class FanCurveChartWidget;

/// What assistive technology sees of a `FanCurveChartWidget`: a chart named by its spoken label
/// ("Speed curve, 4 points, from … to …. Now …"), holding one element per point. A point is named
/// "Point 2 of 4", its value is its temperature and speed, it is adjustable (increment and decrement
/// change its speed by one speed step) and it offers, in this order, "More temperature", "Less
/// temperature" and "Remove point". Every change goes through the chart, as a key would. Main thread.
class FanCurveChartAccessible final : public QAccessibleWidget {
public:
    explicit FanCurveChartAccessible(FanCurveChartWidget* chart);
    ~FanCurveChartAccessible() override;

    /// Registers the factory that gives every `FanCurveChartWidget` this interface; idempotent.
    static void install();

    FanCurveChartWidget& chart() const;

    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    // Point elements made on demand and registered with Qt's accessibility, by index; one past the
    // curve's end reports itself invalid until the curve grows again.
    mutable std::map<int, QAccessible::Id> points_;
};

}  // namespace varnel
