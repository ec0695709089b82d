/*
 * Builds the GPU trigger row: a checkbox button on the left and, pushed right by a stretch, a
 * CapsuleOptions of the GPU thresholds. Neither widget keeps state of its own. Clicks only call
 * the model's actions, and refresh copies the model's trigger flag, threshold and spoken value
 * back into both widgets. An observation set up in the constructor reruns refresh on a later
 * event-loop turn, and the destructor cancels it.
 */
#include "UI/Qt/Fans/FanGPUTriggerRow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include "UI/Fans/FanControls.h"
#include "UI/Qt/Fans/CapsuleOptions.h"
#include "UI/Qt/Fans/FanControlRefresh.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// Space between the checkbox square and its text. sizeHint and paintEvent both use it, so the
// measured width matches what is drawn.
constexpr double gap = 5;

// The checkbox: a ticked or empty square in the detail font's size, then its text. The whole
// rectangle answers clicks.
class TriggerToggle final : public QAbstractButton {
public:
    explicit TriggerToggle(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(QString::fromStdString(FanControls::whenGPUIsBusy()));
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Width is symbol, gap and text advance, and height is the taller of symbol and line. E.g. a
    // 14-wide symbol and 100.3 of text give 14 + 5 + 100.3 = 119.3, rounded up to 120.
    QSize sizeHint() const override {
        const TextMeasurer& measurer = SensorsPainting::measurer();
        const Size symbol = SensorsPainting::symbolSize(symbolName(), VNFont::detail.size);
        const double width =
            symbol.width + gap + measurer.advance(FanControls::whenGPUIsBusy(), VNFont::detail);
        const double height = std::max(symbol.height, measurer.lineHeight(VNFont::detail));
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
    }
    // The accessible interface reads this as the checkbox's value; refresh sets it from the model.
    std::string spokenValue;

protected:
    // The symbol is coral while checked and secondary text colour otherwise. Symbol and text fade
    // to 60% alpha while pressed, and each is centred vertically on its own height.
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const TextMeasurer& measurer = SensorsPainting::measurer();
            Color symbolColor =
                (isChecked() ? color(PaletteColor::coral) : VNColor::textSecondary).resolve(appearance);
            Color textColor = SensorsPainting::primaryText.resolve(appearance);
            if (isDown()) {
                symbolColor.alpha *= 0.6;
                textColor.alpha *= 0.6;
            }
            const Size symbol = SensorsPainting::symbolSize(symbolName(), VNFont::detail.size);
            SensorsPainting::drawSymbol(canvas, symbolName(), VNFont::detail.size,
                                        {0, (height() - symbol.height) / 2}, symbolColor);
            canvas.drawText(FanControls::whenGPUIsBusy(),
                            Point{symbol.width + gap, (height() - measurer.lineHeight(VNFont::detail)) / 2},
                            VNFont::detail, textColor);
        });
    }
    // The model turns the trigger over; the click itself changes nothing here.
    void nextCheckState() override {}

private:
    // The symbol follows the checked state, so its size can change with it; refresh calls
    // updateGeometry after setChecked for that reason.
    std::string_view symbolName() const { return isChecked() ? "checkmark.square.fill" : "square"; }
};

/// The checkbox for the screen reader: its text, checked while on, the threshold as its value.
class TriggerToggleAccessible final : public QAccessibleWidget {
public:
    explicit TriggerToggleAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {}
    TriggerToggle* toggle() const { return static_cast<TriggerToggle*>(widget()); }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return toggle()->text();
        if (kind == QAccessible::Value) return QString::fromStdString(toggle()->spokenValue);
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = toggle()->isChecked();
        return state;
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::toggleAction()}; }
    // The toggle action goes through click(), so it takes the mouse's path: the clicked signal
    // asks the model, and nextCheckState leaves the check alone.
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::toggleAction()) toggle()->click();
    }
};

// Returns null for any other object, so Qt goes on to other factories.
QAccessibleInterface* toggleAccessible(const QString&, QObject* object) {
    if (auto* toggle = dynamic_cast<TriggerToggle*>(object)) return new TriggerToggleAccessible(toggle);
    return nullptr;
}

}  // namespace

FanGPUTriggerRow::FanGPUTriggerRow(const FanControlViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // Installs the factory the first time a row is built, once per process.
    static const bool installed = [] {
        QAccessible::installFactory(toggleAccessible);
        return true;
    }();
    (void)installed;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    toggle_ = new TriggerToggle;
    // Asks the model to flip the trigger while keeping its present threshold; the check mark
    // changes only when refresh reads the model back.
    connect(toggle_, &QAbstractButton::clicked, this,
            [this] { model_.actions().setGPUTrigger(!model_.gpuTriggerOn(), model_.gpuThreshold()); });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    thresholds_ = new CapsuleOptions(FanControls::whenGPUIsBusy());
    // place indexes gpuThresholds in the same order in which refresh builds the labels.
    thresholds_->select = [this](std::size_t place) {
        model_.actions().setGPUTrigger(true, FanControls::gpuThresholds[place]);
    };
    row->addWidget(thresholds_, 0, Qt::AlignVCenter);
    refresh();
    // The row keeps its height whether the thresholds show or not.
    setMinimumHeight(thresholds_->sizeHint().height());
    // The first closure only reads the two values the row shows and discards them; the second
    // reruns refresh.
    observation_ = refreshingLater(
        *this,
        [this] {
            (void)model_.gpuTriggerOn();
            (void)model_.gpuThreshold();
        },
        [this] { refresh(); });
}

// Cancelling stops the observation from calling refresh on a row that is being destroyed.
FanGPUTriggerRow::~FanGPUTriggerRow() { observation_.cancel(); }

void FanGPUTriggerRow::refresh() {
    const bool on = model_.gpuTriggerOn();
    auto* toggle = static_cast<TriggerToggle*>(toggle_);
    toggle->setChecked(on);
    toggle->spokenValue = FanControls::gpuTriggerSpokenValue(model_);
    toggle->updateGeometry();
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (const double threshold : FanControls::gpuThresholds) {
        // Exact comparison: a model threshold equal to no entry leaves nothing selected, and among
        // equal entries the last one wins.
        if (threshold == model_.gpuThreshold()) selected = labels.size();
        labels.push_back(FanControls::thresholdLabel(threshold));
    }
    thresholds_->setOptions(std::move(labels), selected);
    // The options are updated even while hidden, so they are current when the trigger turns on.
    thresholds_->setVisible(on);
}

}  // namespace varnel
