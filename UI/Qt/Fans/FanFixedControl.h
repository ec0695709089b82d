#pragma once

#include <QWidget>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/Fans/FanControls.h"
#include "UI/ViewModels/FanControlViewModel.h"

namespace varnel {

class FanSpeedSliderWidget;
class FanTargetLine;
class FanTextLine;

/// What stands under a fan's row of the fans card: the fixed-speed slider between the fan's lowest
/// and highest speed, the target speed at the trailing edge, and a status line with the fan's issue
/// or "Applying…", each only when the fan's choice calls for it. While the knob is dragged the
/// slider and the target show the dragged speed and nothing leaves the control; letting go asks
/// the model for that fixed speed. Hidden while there is nothing to show. Main thread; the model
/// outlives the control.
class FanFixedControl final : public QWidget {
public:
    FanFixedControl(const FanControlViewModel& model, int fanIndex, QWidget* parent = nullptr);
    ~FanFixedControl() override;

    int fanIndex() const noexcept { return fanIndex_; }
    FanSpeedSliderWidget& slider() const noexcept { return *slider_; }
    const std::optional<double>& dragged() const noexcept { return dragged_; }
    /// What the control shows now.
    const FanControls::FixedControl& shown() const noexcept { return shown_; }
    /// Shows the model's state now instead of on the next event-loop turn.
    void refresh();

private:
    const FanControlViewModel& model_;
    int fanIndex_;
    std::optional<double> dragged_;
    FanControls::FixedControl shown_;
    QWidget* sliderRow_ = nullptr;
    FanTextLine* lowest_ = nullptr;
    FanSpeedSliderWidget* slider_ = nullptr;
    FanTextLine* highest_ = nullptr;
    FanTargetLine* target_ = nullptr;
    FanTextLine* status_ = nullptr;
    Observation observation_;
};

}  // namespace varnel
