#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>
#include "Foundation/Executor.h"
#include "UI/Drawing/Bitmap.h"
#include "UI/MenuBar/AppearanceCoalescer.h"
#include "UI/MenuBar/CombinedLayout.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/MenuBarStabilizer.h"
#include "UI/MenuBar/StatusBarHost.h"

namespace varnel {

/// How new snapshots of the combined item differ from the shown ones: not at all, in values only
/// (redrawn when the gate allows), or in geometry or appearance (redrawn at once).
enum class CombinedChange { none, values, geometry };

/// The accessibility element of one zone of the combined item: its module and the action a screen
/// reader's press runs (on the main thread).
struct CombinedAccessibilityElement {
    CombinedAccessibilityElement(ModuleKind kind_, std::function<void()> press_)
        : kind(kind_), press(std::move(press_)) {}
    const ModuleKind kind;
    const std::function<void()> press;
};

/// Draws the combined status item: one content layer per module side by side, each showing that
/// module's picture in its zone, and the rounded highlight behind the module whose dropdown is
/// open. Re-renders only the modules whose snapshot changed and lays the zones out again only when
/// the count, kinds, shapes or button height change. Every zone is an accessibility child of the
/// button that a screen reader can press.
///
/// Main thread only. The host, the renderer and the main executor must outlive the presenter; it
/// takes its appearance handler away when it goes. Without a button the presenter keeps the
/// snapshots it is given but renders nothing (there is no layer to show a picture in).
class CombinedItemPresenter {
public:
    /// The highlight's opacity and corner radius.
    static constexpr double highlightAlpha = 0.119;
    static constexpr double highlightRadius = 5;

    CombinedItemPresenter(StatusBarHost& host, StatusItemID item, MenuBarRenderer& renderer, Executor& main);
    ~CombinedItemPresenter();
    CombinedItemPresenter(const CombinedItemPresenter&) = delete;
    CombinedItemPresenter& operator=(const CombinedItemPresenter&) = delete;

    StatusItemID item() const noexcept { return item_; }
    /// The kinds of the zones, left to right.
    std::vector<ModuleKind> modules() const;
    const CombinedLayout& layout() const noexcept { return layout_; }

    /// Run when a zone's accessibility element is pressed, with the zone's module; none at start.
    std::function<void(ModuleKind)> onAccessibilityPress;
    /// The stabilizers of the modules, filled and used by the redraw rounds.
    std::unordered_map<ModuleKind, MenuBarStabilizer> stabilizers;

    /// The module under `x` (button coordinates): none beyond the larger of the layout width and
    /// the item's length, left of 0, or without zones; at the layout's right edge the last module.
    std::optional<ModuleKind> module(double x) const;
    /// The zone of `kind` as a rectangle in the button's coordinates, at least 22 pt high.
    std::optional<Rect> zoneRect(std::optional<ModuleKind> kind) const;
    /// Marks the module whose dropdown is open (none: no module) with the highlight.
    void setActive(std::optional<ModuleKind> kind);
    std::optional<ModuleKind> active() const noexcept { return active_; }

    /// Whether the button shows the dark appearance; false without a button.
    bool isDark() const;
    /// How `snapshots` differ from the shown ones (the accessibility label is not compared).
    CombinedChange change(const std::vector<MenuBarSnapshot>& snapshots) const;
    /// Draws `snapshots` for the appearance; answers the number of module pictures rendered. The
    /// caller brackets it in a host batch.
    int draw(const std::vector<MenuBarSnapshot>& snapshots, bool dark);

    const std::vector<MenuBarSnapshot>& current() const noexcept { return current_; }
    std::optional<bool> renderedDark() const noexcept { return renderedDark_; }
    const std::vector<CombinedAccessibilityElement>& accessibilityParts() const noexcept {
        return accessibilityParts_;
    }
    const StatusItemHighlight& highlight() const noexcept { return highlight_; }

    /// Pictures rendered per module, layouts computed, and item length changes.
    int drawCount(ModuleKind kind) const;
    int layoutCount() const noexcept { return layoutCount_; }
    int lengthCount() const noexcept { return lengthCount_; }
    const AppearanceCoalescer* appearance() const noexcept { return appearance_.get(); }

private:
    double buttonHeightOrZero() const;
    void relayout(const std::vector<MenuBarSnapshot>& snapshots);
    void renderModule(std::size_t index, bool dark);
    void applyHighlightStyle(bool dark);
    void updateHighlightFrame();
    void updateAccessibility();
    std::string zoneLabel(const MenuBarSnapshot& snapshot) const;
    void appearanceChanged();
    void redrawForAppearance();

    StatusBarHost& host_;
    StatusItemID item_;
    MenuBarRenderer& renderer_;
    Executor& main_;
    bool hasButton_ = false;
    CombinedLayout layout_;
    std::vector<MenuBarSnapshot> current_;
    double laidHeight_ = 0;
    std::optional<bool> renderedDark_;
    // The pictures of the module layers, reused from drawing to drawing.
    std::vector<Bitmap> images_;
    std::size_t moduleLayers_ = 0;
    StatusItemHighlight highlight_;
    std::optional<ModuleKind> active_;
    std::vector<CombinedAccessibilityElement> accessibilityParts_;
    std::unique_ptr<AppearanceCoalescer> appearance_;
    std::unordered_map<ModuleKind, int> drawCounts_;
    int layoutCount_ = 0;
    int lengthCount_ = 0;
    // The accessibility presses hold the presenter weakly through this.
    std::shared_ptr<CombinedItemPresenter*> self_;
};

}  // namespace varnel
