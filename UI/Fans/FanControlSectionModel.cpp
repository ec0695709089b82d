/*
 * Builds the texts, flags and curve thumbnail of the settings page's fan control section from a
 * FanControlViewModel state and a HelperApproval. Its own texts are passed to tr with the English
 * given twice and a comment naming where they appear; the approval details and command come from
 * HelperApprovalTexts. status maps each state case to a title with an optional detail and an
 * optional command. switchEnabled, showsNotes and asksForApproval derive the section's controls
 * from the same state. thumbnailLine maps curve points into a small rect, and drawThumbnail fills
 * a rounded background and strokes that line over it.
 */
#include "UI/Fans/FanControlSectionModel.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/Settings/HelperApprovalTexts.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"

namespace varnel::FanControlSectionModel {

namespace {

constexpr std::string_view statusComment = "Settings, fan control: the status row";

// Without a comment argument the text is filed under the status row.
std::string said(std::string_view english, std::string_view comment = statusComment) {
    return tr(english, english, comment);
}

Status statusOf(std::string_view title, std::string_view detail) {
    return Status{said(title), said(detail), std::nullopt};
}

// Fills the first two "%@" in order, each search starting after the value just inserted, so a
// value that itself contains "%@" is not filled again; a format with fewer placeholders simply
// ends the loop.
std::string replacingPlaceholders(std::string format, const std::array<std::string, 2>& values) {
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, value);
        from = at + value.size();
    }
    return format;
}

}  // namespace

// Only the off case gives no status; active breaks out of the switch and reaches the final
// statement.
std::optional<Status> status(const FanControlViewModel::State& state, const HelperApproval& approval) {
    using Case = FanControlViewModel::State::Case;
    switch (state.value()) {
        case Case::unavailable:
            // A hardware mismatch has its own wording; any other reason gets the text suggesting
            // the option be turned off and on again.
            if (state.reason() == FanControlViewModel::State::Unavailable::hardwareMismatch)
                return statusOf("Not available on this Mac",
                                "The helper found that this Mac\u2019s fans don\u2019t match the ones it was "
                                "tested with.");
            return statusOf("The helper couldn\u2019t be installed",
                            "Turn the option off and on again to try once more.");
        case Case::notOffered:
            // With no controllable fans the status is a title alone, with neither detail nor
            // command.
            if (state.notOfferedReason() == FanControlViewModel::State::NotOffered::noFans)
                return Status{said("This computer has no fans that can be controlled."), std::nullopt,
                              std::nullopt};
            return statusOf("Not available on this Mac yet",
                            "Varnel only controls the fans of Macs where it has been tested.");
        case Case::off:
            return std::nullopt;
        case Case::requiresDeveloperID:
            return statusOf("Requires Developer ID",
                            "This version of Varnel can\u2019t use it yet: macOS only installs the helper in "
                            "copies signed with a Developer ID.");
        case Case::requiresApproval:
            // Refused and waiting approval both carry the command from
            // HelperApprovalTexts::copiedCommand as the third field; only the title and detail
            // differ.
            if (state.approval() == HelperApprovalState::denied)
                return Status{said("Approval refused"), HelperApprovalTexts::denied(approval, statusComment),
                              HelperApprovalTexts::copiedCommand(approval)};
            return Status{said("Waiting for approval"), HelperApprovalTexts::waiting(approval, statusComment),
                          HelperApprovalTexts::copiedCommand(approval)};
        case Case::ready:
            return statusOf("On, all fans automatic", "Choose a speed for each fan in the Sensors dropdown.");
        case Case::active:
            break;
    }
    return statusOf("On, a fan at a fixed speed", "The helper is running while a fan is at a fixed speed.");
}

bool switchEnabled(const FanControlViewModel::State& state) {
    using Case = FanControlViewModel::State::Case;
    // Disabled only for notOffered and requiresDeveloperID; every other case, including
    // unavailable and off, leaves the switch usable.
    return state.value() != Case::notOffered && state.value() != Case::requiresDeveloperID;
}

bool showsNotes(const FanControlViewModel::State& state) { return switchEnabled(state); }

bool asksForApproval(const FanControlViewModel::State& state, HelperApprovalRoad road) {
    // Both waiting and refused approval count, but only on a road for which HelperApprovalTexts
    // offers asking.
    return state.value() == FanControlViewModel::State::Case::requiresApproval &&
           HelperApprovalTexts::offersAsking(road);
}

bool showsCurveRow(const FanControlViewModel& model) {
    // A model without a state yet shows no curve row, nor does one whose custom curve has no
    // points.
    return model.state() && model.state()->showsControl() && !model.customCurve().empty();
}

std::string header() { return said("Fan control", "Settings: the sensors page's fan control section"); }
std::string switchLabel() {
    return said("Set fan speeds manually", "Settings, fan control: the switch that turns fan control on");
}
std::string customCurve() { return said("Custom curve", "Settings, fan control: the custom curve row"); }
std::string approvalButton() { return said("Open System Settings\u2026", statusComment); }

// Five notes in a fixed order; only the first depends on the approval road and only the third on
// the unit, its two placeholders receiving 100 and 110 formatted in that unit.
std::array<std::string, 5> notes(TemperatureUnit unit, const HelperApproval& approval) {
    constexpr std::string_view comment = "Settings, fan control: a note under the section";
    // Where the supervisor starts the helpers nobody is asked: root approves on its command line,
    // which the status row gives while it waits (once on the page).
    return {
        approval.road == HelperApprovalRoad::systemd
            ? said("When you turn this on, Varnel installs a helper with administrator privileges that only "
                   "changes the fans\u2019 speed. macOS asks you to approve it in System Settings.",
                   comment)
            : said("When you turn this on, Varnel asks for a helper with administrator privileges that only "
                   "changes the fans\u2019 speed; root approves it with the command the status then gives.",
                   comment),
        said("The helper only runs while a fan is at a fixed speed; meanwhile, Varnel checks in with it "
             "every 10 "
             "seconds, also with the screen off. It never sets a fan below its minimum speed.",
             comment),
        replacingPlaceholders(
            tr("The fans go back to automatic when you quit Varnel, when the Mac goes to sleep, if Varnel "
               "stops "
               "responding for 30 seconds, if the Mac stays above %@ with a fan below half its speed range, "
               "and if "
               "it stays above %@. Turning this off also removes the helper.",
               "The fans go back to automatic when you quit Varnel, when the Mac goes to sleep, if Varnel "
               "stops "
               "responding for 30 seconds, if the Mac stays above %@ with a fan below half its speed range, "
               "and if "
               "it stays above %@. Turning this off also removes the helper.",
               "Settings, fan control: a note under the section; the two %@ are temperatures"),
            {VNFormat::temperature(100, unit, false), VNFormat::temperature(110, unit, false)}),
        said("With \u201cWhen GPU is busy\u201d, Varnel checks the GPU\u2019s use every 5 seconds, even when "
             "it "
             "isn\u2019t on screen.",
             comment),
        said("If you use another app to control the fans, Varnel will return them to automatic when you turn "
             "on "
             "its control.",
             comment),
    };
}

// An empty point list gives an empty path; otherwise the line opens at the rect's left edge level
// with the first point and closes at its right edge level with the last, so it spans the full
// width.
CanvasPath thumbnailLine(const std::vector<FanCurveViewPoint>& points, Rect rect) {
    CanvasPath path;
    if (points.empty()) return path;
    const auto y = [&](double fraction) {
        // Fractions are clamped to 0…1, so the line never leaves the rect vertically; fraction 0
        // lies at maxY.
        return rect.maxY() - std::clamp(fraction, 0.0, 1.0) * rect.height;
    };
    // 30 maps to the left edge and 100 to the right; 65 in a 70-wide rect at x 10 lands at 45, and
    // temperatures outside 30…100 are not clamped.
    const auto x = [&](double celsius) { return rect.x + (celsius - 30) / 70 * rect.width; };
    path.moveTo({rect.x, y(points.front().fraction)});
    for (const FanCurveViewPoint& point : points)
        path.lineTo({x(point.celsius), y(point.fraction)});
    path.lineTo({rect.maxX(), y(points.back().fraction)});
    return path;
}

void drawThumbnail(Canvas& canvas, const std::vector<FanCurveViewPoint>& points, Rect rect,
                   AppearanceVariant appearance) {
    Color background = VNColor::track.resolve(appearance);
    // The track colour's own alpha is halved rather than replaced, so a translucent track stays
    // proportionally fainter.
    background.alpha *= 0.5;
    canvas.setFillColor(background);
    canvas.fillPath(CanvasPath().addRoundedRect(rect, 4, 4));
    const CanvasPath line = thumbnailLine(points, rect);
    // With no points only the background is drawn.
    if (line.isEmpty()) return;
    canvas.setStrokeColor(color(PaletteColor::coral).resolve(appearance));
    canvas.setLineWidth(1.5);
    // Butt caps end the stroke exactly at the rect's left and right edges, where the line starts
    // and stops.
    canvas.setLineCap(LineCap::butt);
    canvas.setLineJoin(LineJoin::miter);
    canvas.setMiterLimit(10);
    canvas.strokePath(line);
}

}  // namespace varnel::FanControlSectionModel
