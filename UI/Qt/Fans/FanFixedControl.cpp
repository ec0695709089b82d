/*
 * Shows and edits a fan's fixed speed under its row. `FanTargetLine` draws "Target" and the speed
 * on a shared baseline. `FanFixedControl` holds the slider row, that line and a status line. While
 * the knob moves, `onChanged` keeps the speed in `dragged_` and refreshes, so the view follows the
 * knob without writing to the model. `onCommit` clears `dragged_` and sends the fixed choice.
 * `refresh` asks `FanControls::fixedControl` what to show for the fan's row and any dragged speed.
 */
#include "UI/Qt/Fans/FanFixedControl.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include "UI/Qt/Fans/FanControlRefresh.h"
#include "UI/Qt/Fans/FanSpeedSliderWidget.h"
#include "UI/Qt/Fans/FanTextLine.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

/// "Target" and the speed at the trailing edge, on one baseline; the speed in the primary colour
/// once applied. Silent for the screen reader: the slider speaks the speed.
class FanTargetLine final : public QWidget {
public:
    // The height is the taller of the two fonts' lines, so both texts fit on one row.
    explicit FanTargetLine(QWidget* parent = nullptr) : QWidget(parent) {
        const TextMeasurer& measurer = SensorsPainting::measurer();
        setFixedHeight(static_cast<int>(
            std::ceil(std::max(measurer.lineHeight(VNFont::caption), measurer.lineHeight(VNFont::value)))));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Nothing is repainted when neither the speed text nor the applied flag changed, although
    // `refresh` calls this on every change.
    void display(std::string speed, bool applied) {
        if (speed == speed_ && applied == applied_) return;
        speed_ = std::move(speed);
        applied_ = applied;
        update();
    }

protected:
    // Both texts share the larger ascender as their baseline, and each is drawn at that baseline
    // minus its own ascender. The speed is flush right, and the label ends 4 pixels before it. For
    // example, with a width of 200 and a speed 60 wide, the speed starts at 140; a label 30 wide
    // then starts at 106.
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const TextMeasurer& measurer = SensorsPainting::measurer();
            const double baseline =
                std::max(measurer.ascender(VNFont::caption), measurer.ascender(VNFont::value));
            const double speedWidth = measurer.advance(speed_, VNFont::value);
            const double speedX = width() - speedWidth;
            canvas.drawText(
                speed_, Point{speedX, baseline - measurer.ascender(VNFont::value)}, VNFont::value,
                (applied_ ? SensorsPainting::primaryText : VNColor::textSecondary).resolve(appearance));
            const std::string& label = FanControls::target();
            canvas.drawText(label,
                            Point{speedX - 4 - measurer.advance(label, VNFont::caption),
                                  baseline - measurer.ascender(VNFont::caption)},
                            VNFont::caption, VNColor::textSecondary.resolve(appearance));
        });
    }

private:
    std::string speed_;
    bool applied_ = false;
};

FanFixedControl::FanFixedControl(const FanControlViewModel& model, int fanIndex, QWidget* parent)
    : QWidget(parent), model_(model), fanIndex_(fanIndex) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    sliderRow_ = new QWidget;
    auto* row = new QHBoxLayout(sliderRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    lowest_ = new FanTextLine(VNFont::caption, VNColor::textTertiary, false);
    slider_ = new FanSpeedSliderWidget;
    highest_ = new FanTextLine(VNFont::caption, VNColor::textTertiary, false);
    // The slider speaks the speed; its two limits stay silent.
    for (FanTextLine* label : {lowest_, highest_})
        label->setSilent();
    row->addWidget(lowest_, 0, Qt::AlignVCenter);
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    row->addWidget(highest_, 0, Qt::AlignVCenter);
    column->addWidget(sliderRow_);
    target_ = new FanTargetLine;
    column->addWidget(target_);
    status_ = new FanTextLine(VNFont::detail, VNColor::textSecondary, true);
    column->addWidget(status_);

    // A move only records the dragged speed and redraws; the model is not asked for anything.
    slider_->onChanged = [this](double speed) {
        dragged_ = speed;
        refresh();
    };
    // `dragged_` is cleared before the choice is sent, so the following `refresh` shows the
    // model's value rather than the knob's.
    slider_->onCommit = [this](double speed) {
        dragged_.reset();
        model_.actions().setChoice(fanIndex_, FanControlRow::Choice::fixed(speed));
        refresh();
    };
    refresh();
    // The first `refresh` has already run; later ones follow changes to the model's fans.
    observation_ = refreshingOnFans(*this, model_, [this] { refresh(); });
}

FanFixedControl::~FanFixedControl() { observation_.cancel(); }

// Without a row for `fanIndex_`, a default `FixedControl` is shown. When `shows` is false, the
// control hides and leaves its children as they were.
void FanFixedControl::refresh() {
    const FanControlRow* row = FanControls::controlledFan(model_, fanIndex_);
    shown_ = row ? FanControls::fixedControl(*row, dragged_) : FanControls::FixedControl{};
    if (!shown_.shows) {
        hide();
        return;
    }
    // The slider and target appear only when there is a speed to show. The status line is decided
    // on its own below.
    const bool speed = shown_.value.has_value();
    sliderRow_->setVisible(speed);
    target_->setVisible(speed);
    if (speed) {
        // The limit labels and the slider both take the fan's range, and the speed is formatted
        // the same way for the target line.
        const auto [lowest, highest] = *row->range();
        lowest_->setText(VNFormat::rpm(lowest, false));
        highest_->setText(VNFormat::rpm(highest, false));
        slider_->setRange(lowest, highest);
        slider_->setValue(*shown_.value);
        slider_->setTitle(row->title);
        target_->display(VNFormat::rpm(*shown_.value, false), shown_.targetApplied);
    }
    status_->setVisible(shown_.status.has_value());
    status_->setText(shown_.status.value_or(std::string()));
    // Shown again only inside a parent, because a widget without a parent would open as a window
    // of its own.
    if (isHidden() && parentWidget()) show();
}

}  // namespace varnel
