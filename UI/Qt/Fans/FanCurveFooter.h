#pragma once

#include <QWidget>
#include "Foundation/Observation.h"
#include "UI/ViewModels/FanControlViewModel.h"

class QAbstractButton;

namespace varnel {

class FanGPUTriggerRow;
class FanTextLine;

/// The end of the fans card while a fan follows a curve: a divider, the curve's name with the
/// "Edit Curve…" button that opens the curve editor, the GPU trigger row and its status. Hidden
/// otherwise. The button is the place the editor's side panel opens beside. Main thread; the model
/// outlives the footer.
class FanCurveFooter final : public QWidget {
public:
    explicit FanCurveFooter(const FanControlViewModel& model, QWidget* parent = nullptr);
    ~FanCurveFooter() override;

    const std::string& title() const;
    QAbstractButton& editButton() const noexcept { return *edit_; }
    FanGPUTriggerRow& triggerRow() const noexcept { return *trigger_; }
    /// The status line under the trigger row; hidden while the trigger is off.
    FanTextLine& status() const noexcept { return *status_; }
    /// Shows the model's state now instead of on the next event-loop turn.
    void refresh();

private:
    const FanControlViewModel& model_;
    FanTextLine* title_ = nullptr;
    QAbstractButton* edit_ = nullptr;
    FanGPUTriggerRow* trigger_ = nullptr;
    FanTextLine* status_ = nullptr;
    Observation observation_;
};

}  // namespace varnel
