/*
 * Implements the editor state: a working copy of a curve that the chart edits, read from the
 * model's stored curve for the current scope and compared with it to enable Revert and Apply. The
 * working copy is read again on the first show, on a scope change, after joining the common curve,
 * on revert and after a successful save, each time through stored(), which looks up the curve for
 * scope_. Point removal goes through FanCurveEditing::remove, so the working copy loses a point
 * only when the rest stays valid. Texts come from tr with a key, an English text and a note for
 * translators.
 */
#include "UI/Fans/FanCurveEditorState.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/Sensors/SensorFanPosition.h"

namespace varnel {

// loaded_ stays true after the first call, so reopening keeps the edits; only the explicit reloads
// replace working_.
void FanCurveEditorState::show() {
    if (loaded_) return;
    loaded_ = true;
    working_ = stored();
}

void FanCurveEditorState::setScope(std::optional<int> fan) {
    // The scope must be set before stored() is read, since stored() looks up the curve for scope_.
    scope_ = fan;
    working_ = stored();
    selected_ = std::nullopt;
}

std::optional<std::size_t> FanCurveEditorState::chosenPoint() const noexcept {
    // setWorking does not clear selected_, so an index of 4 left over after the curve shrinks to 3
    // points reads as none here.
    if (selected_ && *selected_ < working_.size()) return selected_;
    return std::nullopt;
}

std::vector<FanCurveEditorState::ScopeChip> FanCurveEditorState::scopeChips() const {
    const std::vector<FanControlRow>& fans = model_.fans();
    // With fewer than two fans no chips are made and the editor offers no choice of scope.
    if (fans.size() < 2) return {};
    std::vector<ScopeChip> chips;
    // The first chip carries no fan, stands for the common curve and is chosen while scope_ is
    // none.
    chips.push_back({std::nullopt,
                     fans.size() == 2
                         ? tr("fans.curve.scope.both", "Both", "Fan curve editor: the curve of both fans")
                         : tr("fans.curve.scope.all", "All", "Fan curve editor: the curve of all fans"),
                     !scope_});
    // A fan keeps its own title unless it equals the title titleFor gives fan 0 on the left or fan
    // 1 on the right of a two-fan list; those get the shorter Left and Right.
    const std::string left = FanControlRow::titleFor(0, SensorFanPosition::left, 2);
    const std::string right = FanControlRow::titleFor(1, SensorFanPosition::right, 2);
    for (const FanControlRow& fan : fans) {
        std::string title = fan.title;
        if (title == left) {
            title = tr("fans.curve.scope.left", "Left", "Fan curve editor: the left fan's own curve");
        } else if (title == right) {
            title = tr("fans.curve.scope.right", "Right", "Fan curve editor: the right fan's own curve");
        }
        // Comparing the optional scope_ with an int is true only when scope_ holds that index.
        chips.push_back({fan.index, std::move(title), scope_ == fan.index});
    }
    return chips;
}

const FanControlRow* FanCurveEditorState::shownFan() const noexcept {
    return FanCurveEditing::shownFan(scope_, model_.fans());
}

std::optional<FanCurveEditing::RPMRange> FanCurveEditorState::range() const noexcept {
    const FanControlRow* fan = shownFan();
    // No fan, or a fan without a usable range, gives none, and the point text then shows a percent
    // instead of rpm.
    return fan ? fan->range() : std::nullopt;
}

std::optional<std::string> FanCurveEditorState::chosenPointText() const {
    const std::optional<std::size_t> index = chosenPoint();
    if (!index) return std::nullopt;
    const FanCurveViewPoint& point = working_[*index];
    std::string words =
        FanCurveEditing::pointText(point.celsius, point.fraction, range(), model_.temperatureUnit());
    // Each ", " becomes " · "; the next search starts at the inserted text, which holds no comma,
    // so the loop moves on.
    for (std::size_t at = words.find(", "); at != std::string::npos; at = words.find(", ", at)) {
        words.replace(at, 2, " \u00B7 ");
    }
    // The catalog string is filled in by hand: %lld with the point's number counted from 1, %@
    // with the words, so index 1 reads "Point 2: …".
    std::string text = tr("Point %lld: %@", "Point %lld: %@", "Fan curve editor: the chosen point");
    if (const std::size_t at = text.find("%lld"); at != std::string::npos)
        text.replace(at, 4, std::to_string(*index + 1));
    if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, words);
    return text;
}

bool FanCurveEditorState::canRemoveChosenPoint() const {
    const std::optional<std::size_t> index = chosenPoint();
    // Runs the same removal that removeChosenPoint runs, so the button is enabled exactly when
    // pressing it would change the curve.
    return index && FanCurveEditing::remove(working_, *index).has_value();
}

void FanCurveEditorState::removeChosenPoint() {
    const std::optional<std::size_t> index = chosenPoint();
    if (!index) return;
    // A refused removal keeps both the curve and the selection.
    if (std::optional<Curve> rest = FanCurveEditing::remove(working_, *index)) {
        working_ = std::move(*rest);
        selected_ = std::nullopt;
    }
}

void FanCurveEditorState::startFrom(FanCurveViewPreset preset) {
    const auto found = model_.factoryCurves().find(preset);
    if (found == model_.factoryCurves().end()) return;
    // The preset replaces the working copy without a validity check; nothing is stored until
    // Apply.
    working_ = found->second;
    selected_ = std::nullopt;
}

bool FanCurveEditorState::showsUseCommonCurve() const {
    // True only when a fan is scoped and the model lists that fan among those with separate
    // curves.
    return scope_ && model_.separateCurves().contains(*scope_);
}

void FanCurveEditorState::useCommonCurve() {
    if (!scope_) return;
    // After the model's join action the working copy is read again for the same scope, which drops
    // unsaved edits.
    model_.actions().joinCurve(*scope_);
    working_ = stored();
}

// Compares the curves point by point, so edits that end where they started leave nothing to
// revert.
bool FanCurveEditorState::canRevert() const { return working_ != stored(); }

void FanCurveEditorState::revert() { working_ = stored(); }

// Apply needs a change and a valid curve; an unchanged curve is never saved again.
bool FanCurveEditorState::canApply() const { return canRevert() && FanCurveEditing::isValid(working_); }

bool FanCurveEditorState::apply() {
    if (!canApply()) return false;
    // A refused save returns before working_ is touched, so the edits stay.
    if (!model_.actions().saveCurve(working_, scope_)) return false;
    // The working copy becomes the stored curve, which turns canRevert and canApply false.
    working_ = stored();
    return true;
}

namespace FanCurveEditorTexts {
// Each text is a tr lookup with a key, its English text and a context note.
std::string title() { return tr("Custom Curve", "Custom Curve", "Fan curve editor: panel title"); }
std::string subtitle() {
    return tr("Temperature and speed of the fans", "Temperature and speed of the fans",
              "Fan curve editor: panel subtitle");
}
std::string noPointChosen() {
    return tr("Drag a point to change it.", "Drag a point to change it.",
              "Fan curve editor: no point chosen");
}
std::string addHint() {
    return tr("Double-click the line to add a point.", "Double-click the line to add a point.",
              "Fan curve editor: hint under the chart");
}
std::string remove() {
    return tr("fans.curve.removePoint", "Remove", "Fan curve editor: remove the chosen point");
}
std::string startFrom() { return tr("Start from", "Start from", "Fan curve editor: presets card title"); }
std::string useCommonCurve() {
    return tr("Use the Common Curve", "Use the Common Curve", "Fan curve editor: drop the fan's own curve");
}
std::string revert() { return tr("Revert", "Revert", "Fan curve editor: drop the changes"); }
std::string apply() { return tr("Apply", "Apply", "Fan curve editor: store and apply the curve"); }
}  // namespace FanCurveEditorTexts

}  // namespace varnel
