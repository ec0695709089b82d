#pragma once

#include <functional>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Fans/FanCurveEditorState.h"
#include "UI/Qt/DropdownContent.h"

class QPushButton;

namespace varnel {

class DropdownText;
class FanCurveChartWidget;
class FanScopeSelector;
class SidePanelContainer;

/// The side panel in which the user shapes the custom fan curve, in the side-panel frame titled
/// "Custom Curve" in coral: a card with the scope chips, the chart, the chosen point with "Remove",
/// the hint and the place of the GPU trigger row; a card "Start from" with the presets; and the row
/// of "Use the Common Curve", "Revert" and "Apply" (the default button). Reads the model when built,
/// when `refresh` is called and after the fans, the curves, the temperature now or the unit change
/// (once the event that changed them is over); stores only through the model's actions.
class FanCurveEditorPanel : public DropdownContent {
public:
    /// The anchor beside which the panel opens.
    static constexpr const char* anchorID = "fans.curve";
    /// The object name of the empty place the GPU trigger row takes when the fans card's
    /// controls provide it.
    static constexpr const char* gpuTriggerSlotName = "fans.curveEditor.gpuTriggerSlot";

    /// `close`, when given, is what the frame's close button does, once its click is over.
    explicit FanCurveEditorPanel(const FanControlViewModel& model, std::function<void()> close = {},
                                 QWidget* parent = nullptr);

    FanCurveEditorState& state() noexcept { return state_; }
    FanCurveChartWidget& chart() noexcept { return *chart_; }
    FanScopeSelector& scopeSelector() noexcept { return *scopes_; }
    SidePanelContainer& container() noexcept { return *container_; }
    QPushButton& removeButton() noexcept { return *remove_; }
    QPushButton& useCommonButton() noexcept { return *useCommon_; }
    QPushButton& revertButton() noexcept { return *revert_; }
    QPushButton& applyButton() noexcept { return *apply_; }
    /// The "Start from" buttons: quiet, balanced, performance.
    const std::vector<QPushButton*>& presetButtons() const noexcept { return presets_; }
    /// Shows the state and the model's now figures again.
    void refresh();

    double fittingHeight(double width) const override;
    QSize sizeHint() const override;

protected:
    /// Return and Enter that no control took (a focused point adds after itself) run "Apply" while
    /// it is enabled: a side panel is no dialog, so its default button is pressed here.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* editorCard();
    QWidget* presetsCard();
    QWidget* buttonRow();

    const FanControlViewModel& model_;
    FanCurveEditorState state_;
    SidePanelContainer* container_ = nullptr;
    FanScopeSelector* scopes_ = nullptr;
    FanCurveChartWidget* chart_ = nullptr;
    DropdownText* pointLine_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<QPushButton*> presets_;
    QPushButton* useCommon_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* apply_ = nullptr;
    Observation observation_;
};

}  // namespace varnel
