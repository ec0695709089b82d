/*
 * Draws a fan speed slider and turns pointer, key and screen-reader input into speeds. The widget
 * holds only the value, range and title its owner sets. A drag reports through onChanged, while
 * the release, the arrow keys and the increase and decrease actions commit through onCommit. None
 * of these touches value_; that changes only when the owner calls setValue. FanSpeedSlider does
 * the geometry and step arithmetic, and a factory installed on first construction gives the screen
 * reader a slider with a value interface.
 */
#include "UI/Qt/Fans/FanSpeedSliderWidget.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include "UI/Fans/FanSpeedSlider.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

/// The slider for the screen reader: one element with the fan's name, the speed as text, and an
/// increment and decrement that commit a step each. Setting a value directly does nothing.
class FanSpeedSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FanSpeedSliderAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}
    FanSpeedSliderWidget* slider() const { return static_cast<FanSpeedSliderWidget*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return QString::fromStdString(slider()->title());
        if (kind == QAccessible::Value)
            return QString::fromStdString(VNFormat::rpm(slider()->value(), false));
        return QAccessibleWidget::text(kind);
    }
    // Hands Qt the value interface, so the screen reader reads the current, lowest and highest
    // values and the step size from the slider.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::increaseAction()) slider()->step(true);
        if (name == QAccessibleActionInterface::decreaseAction()) slider()->step(false);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return slider()->highest(); }
    QVariant minimumValue() const override { return slider()->lowest(); }
    QVariant minimumStepSize() const override { return FanSpeedSlider::step; }
};

// Any other object yields null, so Qt tries other factories.
QAccessibleInterface* sliderAccessible(const QString& className, QObject* object) {
    (void)className;
    if (auto* slider = dynamic_cast<FanSpeedSliderWidget*>(object))
        return new FanSpeedSliderAccessible(slider);
    return nullptr;
}

}  // namespace

FanSpeedSliderWidget::FanSpeedSliderWidget(QWidget* parent) : CanvasWidget(parent) {
    // Runs once per process, on the first slider built.
    static const bool installed = [] {
        QAccessible::installFactory(sliderAccessible);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(static_cast<int>(FanSpeedSlider::height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The knob follows the pointer from press to release: the card it stands in does not move.
    keepsPointer(this);
}

void FanSpeedSliderWidget::setValue(double value) {
    // An unchanged value neither repaints nor sends an event. A new value does both, so the screen
    // reader hears the new speed.
    if (value == value_) return;
    value_ = value;
    update();
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
}

// No equality check here: every call repaints.
void FanSpeedSliderWidget::setRange(double lowest, double highest) {
    lowest_ = lowest;
    highest_ = highest;
    update();
}

void FanSpeedSliderWidget::setTitle(std::string title) {
    title_ = std::move(title);
    setAccessibleName(QString::fromStdString(title_));
}

void FanSpeedSliderWidget::step(bool up) {
    // Steps from the shown value, not from a drag in progress, and commits the result. The knob
    // moves only once the owner passes the speed back through setValue.
    const double speed = FanSpeedSlider::speedAfterKey(value_, up, lowest_, highest_);
    if (onCommit) onCommit(speed);
}

QSize FanSpeedSliderWidget::sizeHint() const { return {120, static_cast<int>(FanSpeedSlider::height)}; }

// Maps an x across the whole widget width onto the range from lowest to highest.
double FanSpeedSliderWidget::speedAt(double x) const {
    return FanSpeedSlider::speedAt(x, width(), lowest_, highest_);
}

void FanSpeedSliderWidget::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const FanSpeedSlider::Layout layout = FanSpeedSlider::layout(value_, lowest_, highest_, size.width);
    Color track = VNColor::track.resolve(appearance);
    canvas.setFillColor(track);
    canvas.fillPath(CanvasPath().addPill(layout.track));
    canvas.setFillColor(color(PaletteColor::coral).resolve(appearance));
    canvas.fillPath(CanvasPath().addPill(layout.fill));
    canvas.setFillColor(VNColor::chipSelected.resolve(appearance));
    canvas.fillPath(CanvasPath().addEllipse(layout.knob));
    const Rect knob = layout.knob;
    canvas.setStrokeColor(VNColor::cardStroke.resolve(appearance));
    canvas.setLineWidth(0.5);
    // The 0.5-wide outline is inset by half its width, so it lies inside the knob's rectangle.
    canvas.strokePath(
        CanvasPath().addEllipse(Rect{knob.x + 0.25, knob.y + 0.25, knob.width - 0.5, knob.height - 0.5}));
}

void FanSpeedSliderWidget::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class. A left press starts the drag and reports the speed under
    // the pointer without committing it; the commit waits for the release.
    if (event->button() != Qt::LeftButton) return CanvasWidget::mousePressEvent(event);
    dragging_ = true;
    if (onChanged) onChanged(speedAt(event->position().x()));
}

void FanSpeedSliderWidget::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && onChanged) onChanged(speedAt(event->position().x()));
}

void FanSpeedSliderWidget::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no left press before it goes to the base class. Otherwise the speed at the
    // release point is committed, which may differ from the last speed a move reported.
    if (!dragging_ || event->button() != Qt::LeftButton) return CanvasWidget::mouseReleaseEvent(event);
    dragging_ = false;
    if (onCommit) onCommit(speedAt(event->position().x()));
}

void FanSpeedSliderWidget::keyPressEvent(QKeyEvent* event) {
    // Right steps up and Left steps down; every other key goes to the base class.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        step(event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    CanvasWidget::keyPressEvent(event);
}

}  // namespace varnel
