#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Drawing/Geometry.h"
#include "UI/MenuBar/BarDropResolver.h"
#include "UI/MenuBar/BarOnScreen.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Settings/PendingTurnOn.h"

namespace varnel {

class DashboardModel;

/// The arrangement strip's view state: the measured frames of its cells and of the combined box
/// (in the strip's coordinates), and the insertion mark while a module is dragged over it.
struct BarArrangeDrag {
    std::map<ModuleKind, Rect> frames;
    std::optional<Rect> box;
    std::optional<double> mark;
    bool markInBox = false;

    friend bool operator==(const BarArrangeDrag&, const BarArrangeDrag&) = default;
};

/// One place of the strip and what it shows.
struct BarArrangeSlot {
    enum class Shows : std::uint8_t { nothing, cell, box, others };
    BarOnScreen::Slot slot;
    Shows shows = Shows::nothing;
    /// The module of a cell.
    std::optional<ModuleKind> kind;

    friend bool operator==(const BarArrangeSlot&, const BarArrangeSlot&) = default;
};

/// An entry of a cell's shortcut menu (a divider has no title).
struct ArrangeMenuEntry {
    enum class Action : std::uint8_t { moveLeft, moveRight, toCombined, toSeparate, divider, remove, add };
    Action action = Action::divider;
    std::string title;
    bool isEnabled = true;

    friend bool operator==(const ArrangeMenuEntry&, const ArrangeMenuEntry&) = default;
};

/// What the Menu Bar page's arrangement strip shows and does, without its widgets: the slots, the
/// drop resolver built from the measured frames, the insertion mark, the drop, the moves of the
/// cell menus and of the accessibility actions, and the off-bar tray's two operations. Every change
/// goes through the arrangement operations of the preferences; a module that needs confirming
/// (sensors or weather while off) goes into `pending` instead. "Visible" is always the kinds of the
/// dashboard's visible modules, in order. Main thread; the references outlive the model.
class BarArrangeModel {
public:
    static constexpr double gap = 16;
    static constexpr double innerGap = 8;
    static constexpr double zone = 24;
    /// The opacity of the dragged module's cell while the mark is shown.
    static constexpr double draggedOpacity = 0.35;

    BarArrangeModel(DashboardModel& model, ArrangeDragSession& session,
                    Observed<std::optional<PendingTurnOn>>& pending);

    DashboardModel& dashboard() const noexcept { return model_; }
    ArrangeDragSession& session() const noexcept { return session_; }
    std::vector<ModuleKind> visible() const;
    bool isCombined() const;
    /// The modules the combined box holds: `combinedModules` of the visible ones (none per module).
    std::vector<ModuleKind> boxModules() const;
    /// The strip's places in order; the box shows exactly once in combined mode.
    std::vector<BarArrangeSlot> slots() const;

    const BarArrangeDrag& drag() const { return drag_.get(); }
    /// Stores measured frames only when they differ from the stored ones.
    void setFrames(std::map<ModuleKind, Rect> frames);
    void setBox(std::optional<Rect> box);

    BarDropResolver makeResolver() const;
    /// The mark at `x` while a drag is over the strip, or none on `exited`; writes only on change.
    void updateMark(double x, bool exited);
    /// A drop at `x`: places the session's module (or makes it pending), clears the mark and resets
    /// the session.
    void drop(double x);

    void move(ModuleKind kind, int by);
    void switchGroup(ModuleKind kind, bool isApart);
    void remove(ModuleKind kind);
    std::vector<ArrangeMenuEntry> cellMenu(ModuleKind kind) const;
    /// Runs a menu entry's action for `kind`.
    void perform(ModuleKind kind, ArrangeMenuEntry::Action action);
    /// The accessibility value of a cell: where it stands in the combined arrangement, or empty.
    std::string cellValue(ModuleKind kind) const;
    double cellOpacity(ModuleKind kind) const;

    /// The tray's "Add to Menu Bar": the module at the end of its group, at once or after
    /// confirmation.
    void add(ModuleKind kind);
    /// A drop on the tray: the session's module off the menu bar (never the last visible one); the
    /// session is reset.
    void removeDragged();

private:
    void placeOrAsk(ModuleKind kind, const BarDrop& drop);

    DashboardModel& model_;
    ArrangeDragSession& session_;
    Observed<std::optional<PendingTurnOn>>& pending_;
    Observed<BarArrangeDrag> drag_;
};

}  // namespace varnel
