#pragma once

#include <functional>
#include <vector>
#include "UI/Fans/FanCurveEditorState.h"
#include "UI/Qt/DropdownContent.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace varnel {

class FanCurveChartWidget;

/// The side panel in which the user shapes the custom fan curve: the title, the scope chips, the
/// chart, the chosen point with "Remove", the hints, the place of the GPU trigger row, the
/// "Start from" presets and the Revert and Apply buttons (Apply the default one). Reads the model
/// when built and when `refresh` is called; stores only through the model's actions.
class FanCurveEditorPanel : public DropdownContent {
public:
    /// The anchor beside which the panel opens.
    static constexpr const char* anchorID = "fans.curve";
    /// The object name of the empty place the GPU trigger row takes when the fans card's
    /// controls provide it.
    static constexpr const char* gpuTriggerSlotName = "fans.curveEditor.gpuTriggerSlot";

    explicit FanCurveEditorPanel(const FanControlViewModel& model, QWidget* parent = nullptr);

    FanCurveEditorState& state() noexcept { return state_; }
    FanCurveChartWidget& chart() noexcept { return *chart_; }
    QPushButton& revertButton() noexcept { return *revert_; }
    QPushButton& applyButton() noexcept { return *apply_; }
    /// Shows the state and the model's now figures again.
    void refresh();

private:
    void rebuildChips();

    const FanControlViewModel& model_;
    FanCurveEditorState state_;
    QHBoxLayout* chips_ = nullptr;
    FanCurveChartWidget* chart_ = nullptr;
    QLabel* pointLine_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* useCommon_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace varnel
