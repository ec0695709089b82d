#pragma once

#include <QWidget>
#include "Foundation/Observation.h"
#include "UI/ViewModels/FanControlViewModel.h"

class QAbstractButton;

namespace varnel {

class CapsuleOptions;

/// The «When GPU is busy» checkbox and, while it is on, its three thresholds. The checkbox asks the
/// model to turn the trigger over at the present threshold; a threshold asks for the trigger on at
/// that threshold. It keeps nothing of its own: the model's values redraw it. The screen reader
/// hears a checkbox whose value is the threshold while on. Main thread; the model outlives the row.
class FanGPUTriggerRow final : public QWidget {
public:
    explicit FanGPUTriggerRow(const FanControlViewModel& model, QWidget* parent = nullptr);
    ~FanGPUTriggerRow() override;

    QAbstractButton& toggle() const noexcept { return *toggle_; }
    CapsuleOptions& thresholds() const noexcept { return *thresholds_; }
    /// Shows the model's values now instead of on the next event-loop turn.
    void refresh();

private:
    const FanControlViewModel& model_;
    QAbstractButton* toggle_ = nullptr;
    CapsuleOptions* thresholds_ = nullptr;
    Observation observation_;
};

}  // namespace varnel
