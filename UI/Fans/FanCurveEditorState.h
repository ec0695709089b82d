#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include "UI/Fans/FanCurveEditing.h"
#include "UI/ViewModels/FanControlViewModel.h"

namespace varnel {

/// What the fan curve editor holds while it is open, and its rules: which curve it edits (the
/// common curve, or one fan's own), the working copy, the chosen point, the scope chips, and what
/// its buttons do and when they are enabled. Stored curves change only through the model's
/// `saveCurve` and `joinCurve` actions; nothing is stored until Apply. A new editor opens on the
/// common curve. Main thread only, like the model, which must outlive it.
class FanCurveEditorState {
public:
    using Curve = FanCurveEditing::Curve;

    explicit FanCurveEditorState(const FanControlViewModel& model) : model_(model) {}

    /// Loads the working copy the first time only; later showings keep the edits.
    void show();

    std::optional<int> scope() const noexcept { return scope_; }
    /// Loads the scope's curve, dropping the chosen point and unsaved edits.
    void setScope(std::optional<int> fan);

    const Curve& working() const noexcept { return working_; }
    void setWorking(Curve curve) { working_ = std::move(curve); }
    std::optional<std::size_t> selected() const noexcept { return selected_; }
    void setSelected(std::optional<std::size_t> index) noexcept { selected_ = index; }
    /// The chosen point's index while it names a point of the working copy.
    std::optional<std::size_t> chosenPoint() const noexcept;

    struct ScopeChip {
        std::optional<int> fan;  ///< none for the common curve
        std::string title;
        bool chosen = false;
        friend bool operator==(const ScopeChip&, const ScopeChip&) = default;
    };
    /// "Both" (2 fans) or "All", then one chip per fan ("Left", "Right" or the fan's title); none
    /// with fewer than 2 fans.
    std::vector<ScopeChip> scopeChips() const;

    /// The fan whose range and speed the chart shows, and its usable range.
    const FanControlRow* shownFan() const noexcept;
    std::optional<FanCurveEditing::RPMRange> range() const noexcept;

    /// "Point 2: 40 °C · 2450 rpm" while a point is chosen; none otherwise.
    std::optional<std::string> chosenPointText() const;
    bool canRemoveChosenPoint() const;
    void removeChosenPoint();

    /// Loads the model's factory curve for `preset`; nothing when the model has none.
    void startFrom(FanCurveViewPreset preset);
    /// Shown while the scope names a fan that has its own curve.
    bool showsUseCommonCurve() const;
    void useCommonCurve();
    bool canRevert() const;
    void revert();
    bool canApply() const;
    /// Saves the working copy for the scope; on success the working copy becomes the curve as
    /// stored. A refused save changes nothing. Answers whether it was stored.
    bool apply();

private:
    const Curve& stored() const { return model_.customCurve(scope_); }

    const FanControlViewModel& model_;
    std::optional<int> scope_;
    Curve working_;
    std::optional<std::size_t> selected_;
    bool loaded_ = false;
};

/// The texts of the editor panel.
namespace FanCurveEditorTexts {
std::string title();
std::string subtitle();
std::string noPointChosen();
std::string addHint();
std::string remove();
std::string startFrom();
std::string useCommonCurve();
std::string revert();
std::string apply();
}  // namespace FanCurveEditorTexts

}  // namespace varnel
