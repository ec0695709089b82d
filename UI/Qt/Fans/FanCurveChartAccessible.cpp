/*
 * Exposes the fan curve chart to assistive technology as a chart whose children are slider
 * elements, one per curve point. The chart interface creates point elements lazily by index and
 * registers them with Qt's accessibility registry. It deletes them when it is destroyed. Each
 * point reads everything from the chart widget on demand and turns invalid once its index passes
 * the curve's end. Value steps and named actions go to the widget's perform, the same path the
 * keyboard uses. install must run before Qt asks for a chart's interface; the widget's constructor
 * calls it.
 */
#include "UI/Qt/Fans/FanCurveChartAccessible.h"

#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include "UI/Fans/FanCurveChartGeometry.h"
#include "UI/Qt/Fans/FanCurveChartWidget.h"

namespace varnel {

namespace {

// Converts UTF-8 with an explicit length rather than relying on a terminating null.
QString qtText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// One point of the chart. It asks the chart for everything by its index, so it never holds a
/// point the curve no longer has. Owned by Qt's accessibility registry, which the chart's interface
/// deletes it from.
class FanCurvePointAccessible final : public QAccessibleInterface,
                                      public QAccessibleValueInterface,
                                      public QAccessibleActionInterface {
public:
    FanCurvePointAccessible(FanCurveChartAccessible* chart, int index) : chart_(chart), index_(index) {}

    // Valid only while the chart is valid and the index is below the current point count: index 3
    // is invalid once the curve has 3 points.
    bool isValid() const override {
        return chart_->isValid() && static_cast<std::size_t>(index_) < points().size();
    }
    // A point has no QObject of its own; it exists only as an interface under the chart.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return chart_->window(); }
    QAccessibleInterface* parent() const override { return chart_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (kind == QAccessible::Name)
            return qtText(fanCurvePointLabel(static_cast<std::size_t>(index_), points().size()));
        if (kind == QAccessible::Value) return qtText(chart_->chart().pointValue(index()));
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The point's 10-point frame in widget coordinates, moved to screen coordinates.
    QRect rect() const override {
        if (!isValid()) return {};
        const FanCurveChartWidget& widget = chart_->chart();
        const QRect local = widget.pointFrame(index()).toAlignedRect();
        return QRect(widget.mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const FanCurveChartWidget& widget = chart_->chart();
        s.focusable = true;
        s.selectable = true;
        // Focused needs both keyboard focus on the widget and this index being its focused point.
        s.focused = widget.hasFocus() && widget.focused() == index();
        s.selected = widget.selected() == index();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The adjustment: the point's speed, one speed step a time.
    QVariant currentValue() const override { return isValid() ? points()[index()].fraction : 0.0; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    // The step is whatever fanCurveSpeedStep gives for the chart's RPM range; the value itself is
    // the speed fraction from 0 to 1.
    QVariant minimumStepSize() const override { return fanCurveSpeedStep(chart_->chart().range()); }

    // Increase and decrease come first, then the named commands in fanCurveNamedActions order.
    QStringList actionNames() const override {
        QStringList names{increaseAction(), decreaseAction()};
        for (const FanCurveChartCommand command : fanCurveNamedActions)
            names << qtText(fanCurveActionName(command));
        return names;
    }
    // Increase maps to faster, decrease to slower, and the rest match by display text; an unknown
    // name does nothing.
    void doAction(const QString& name) override {
        if (!isValid()) return;
        FanCurveChartWidget& widget = chart_->chart();
        if (name == increaseAction()) return widget.perform(index(), FanCurveChartCommand::faster);
        if (name == decreaseAction()) return widget.perform(index(), FanCurveChartCommand::slower);
        for (const FanCurveChartCommand command : fanCurveNamedActions) {
            if (name == qtText(fanCurveActionName(command))) return widget.perform(index(), command);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const FanCurveEditing::Curve& points() const { return chart_->chart().points(); }
    std::size_t index() const { return static_cast<std::size_t>(index_); }

    FanCurveChartAccessible* chart_;
    int index_;
};

// Returning null for any other object leaves it to Qt's other factories and defaults.
QAccessibleInterface* makeCurveAccessible(const QString&, QObject* object) {
    if (auto* chart = dynamic_cast<FanCurveChartWidget*>(object)) return new FanCurveChartAccessible(chart);
    return nullptr;
}

}  // namespace

FanCurveChartAccessible::FanCurveChartAccessible(FanCurveChartWidget* chart)
    : QAccessibleWidget(chart, QAccessible::Chart) {}

// Deletes every point element this chart registered, including those past the curve's current end.
FanCurveChartAccessible::~FanCurveChartAccessible() {
    for (const auto& [index, id] : points_)
        QAccessible::deleteAccessibleInterface(id);
}

void FanCurveChartAccessible::install() {
    // The function-local static runs the registration once, however many charts are built.
    static const bool installed = [] {
        QAccessible::installFactory(makeCurveAccessible);
        return true;
    }();
    (void)installed;
}

FanCurveChartWidget& FanCurveChartAccessible::chart() const {
    return *static_cast<FanCurveChartWidget*>(widget());
}

QAccessible::Role FanCurveChartAccessible::role() const { return QAccessible::Chart; }

QString FanCurveChartAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name && isValid()) return qtText(chart().accessibleLabel());
    return QAccessibleWidget::text(kind);
}

int FanCurveChartAccessible::childCount() const {
    return isValid() ? static_cast<int>(chart().points().size()) : 0;
}

QAccessibleInterface* FanCurveChartAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // operator[] inserts a zero id on first use, meaning not yet made. The element is then created
    // and registered, and later calls return that same one.
    QAccessible::Id& id = points_[index];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(
            new FanCurvePointAccessible(const_cast<FanCurveChartAccessible*>(this), index));
    return QAccessible::accessibleInterface(id);
}

int FanCurveChartAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (const auto& [index, id] : points_) {
        // A registered element past the current end is not counted as a child.
        if (QAccessible::accessibleInterface(id) == child) return index < childCount() ? index : -1;
    }
    return -1;
}

QAccessibleInterface* FanCurveChartAccessible::childAt(int x, int y) const {
    // The topmost point, as the pointer finds it: the last one drawn.
    for (int index = childCount() - 1; index >= 0; --index) {
        QAccessibleInterface* point = child(index);
        if (point != nullptr && point->rect().contains(x, y)) return point;
    }
    return nullptr;
}

QAccessibleInterface* FanCurveChartAccessible::focusChild() const {
    const std::optional<std::size_t> focused = chart().focused();
    // No point is focused unless the widget itself has keyboard focus.
    if (!chart().hasFocus() || !focused) return nullptr;
    return child(static_cast<int>(*focused));
}

}  // namespace varnel
