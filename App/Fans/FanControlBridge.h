#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Fans/FanControlController.h"
#include "UI/ViewModels/FanControlViewModel.h"

namespace varnel {

/// The title of a fan's row, given the fan and the number of fans.
using FanRowTitle = std::function<std::string(const FanControlFan& fan, int count)>;

/// Joins fan control and its view model, which know nothing of each other: installs the model's
/// actions in one set (the controller's seven each holding it weakly: once it is gone they do
/// nothing and `saveCurve` answers false; `openCurveEditor` the caller's), writes the three factory
/// curves once, copies the controller into the model now and after every change of the controller,
/// and after each such copy calls `afterChange` (also when the model is gone). Replaces the
/// controller's `onChange`. The model's `temperatureUnit` is left to the caller. Main thread only;
/// once.
void bindFanControl(const std::shared_ptr<FanControlController>& controller, FanControlViewModel& model,
                    FanRowTitle rowTitle, std::function<void()> openCurveEditor,
                    std::function<void()> afterChange);

/// Copies the controller's published values into the model, writing only those that differ; the
/// rows are built anew, one title each, and replace the model's list as a whole when any differs.
void copyFanControl(const FanControlController& controller, FanControlViewModel& model,
                    const FanRowTitle& rowTitle);

// The conversions between the two sides, case for case.
FanControlViewModel::State viewState(const FanControlState& state) noexcept;
FanControlRow::Choice viewChoice(const FanChoice& choice) noexcept;
FanChoice fanChoice(const FanControlRow::Choice& choice) noexcept;
FanControlViewModel::Curve viewCurve(const FanCurve& curve);
FanCurve fanCurve(const FanControlViewModel::Curve& points);

}  // namespace varnel
