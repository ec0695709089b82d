#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/ViewModels/FanControlViewModel.h"

/// The fan control section of the settings window's sensors page, decided without a display:
/// the status row's texts, the notes, and the curve thumbnail's drawing.
namespace varnel::FanControlSectionModel {

/// What the status row says; while root's approval is awaited or was refused on the supervisor's
/// road, with root's command line, shown selectable with a button that copies it.
struct Status {
    std::string title;
    std::optional<std::string> detail;
    std::optional<std::string> command;
    friend bool operator==(const Status&, const Status&) = default;
};

/// The status row for a state; none for `off`, which has no status row.
/// The approval's detail, waiting or refused, names the road and the service (`approval`).
std::optional<Status> status(const FanControlViewModel::State& state, const HelperApproval& approval = {});
/// The switch is disabled where this copy or this machine cannot use the helper.
bool switchEnabled(const FanControlViewModel::State& state);
/// The notes show only where the switch can be turned on: elsewhere the status alone says why.
bool showsNotes(const FanControlViewModel::State& state);
/// The status row carries the button that asks for the helper's approval.
/// Only where the system asks someone for it (`HelperApprovalTexts::offersAsking`).
bool asksForApproval(const FanControlViewModel::State& state,
                     HelperApprovalRoad road = HelperApprovalRoad::systemd);
/// The custom curve row shows while the fans can be controlled and a custom curve exists.
bool showsCurveRow(const FanControlViewModel& model);

/// "Fan control", "Set fan speeds manually", "Custom curve", "Edit Curve…", and the approval
/// button's text.
std::string header();
std::string switchLabel();
std::string customCurve();
std::string approvalButton();

/// The five notes under the section, in order; the third names its two temperatures in `unit`.
/// The first says who approves the helper (`approval`); root's command itself is the status row's.
std::array<std::string, 5> notes(TemperatureUnit unit, const HelperApproval& approval = {});

/// The thumbnail's curve in a `rect`: flat from the left edge to the first point, through every
/// point, flat to the right edge; 30 °C on the left edge, 100 °C on the right, fractions held to
/// 0…1 from the bottom up. No points, no line.
CanvasPath thumbnailLine(const std::vector<FanCurveViewPoint>& points, Rect rect);
/// Draws the thumbnail: the rounded background, then the line.
void drawThumbnail(Canvas& canvas, const std::vector<FanCurveViewPoint>& points, Rect rect,
                   AppearanceVariant appearance);

}  // namespace varnel::FanControlSectionModel
