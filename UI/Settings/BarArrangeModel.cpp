/*
 * Turns the dashboard's preferences and the shared drag session into the Menu Bar page's
 * arrangement strip and applies its edits. Reads start from visible(): slots() combines it with
 * the bar mode and the on-screen bar, and makeResolver() with the frames measured into drag_. A
 * drag moves the mark through updateMark, and drop or removeDragged ends it and resets the
 * session. Edits are written through the preferences, except that an add of a module with its own
 * bar settings, or a drop of such a module while disabled, goes into pending_.
 */
#include "UI/Settings/BarArrangeModel.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

BarArrangeModel::BarArrangeModel(DashboardModel& model, ArrangeDragSession& session,
                                 Observed<std::optional<PendingTurnOn>>& pending)
    : model_(model), session_(session), pending_(pending) {}

std::vector<ModuleKind> BarArrangeModel::visible() const {
    std::vector<ModuleKind> kinds;
    for (const ModuleSettings& settings : model_.visibleModules())
        kinds.push_back(settings.kind);
    return kinds;
}

bool BarArrangeModel::isCombined() const { return model_.preferences.barMode() == BarMode::combined; }

std::vector<ModuleKind> BarArrangeModel::boxModules() const {
    return model_.preferences.combinedModules(visible());
}

// Combined mode takes its items from barItems; when the box holds exactly one module, that
// module's slot shows the box and the combined item shows nothing, so the box appears once.
std::vector<BarArrangeSlot> BarArrangeModel::slots() const {
    const std::vector<ModuleKind> shown = visible();
    const bool combined = isCombined();
    std::vector<BarOnScreen::Item> items;
    std::optional<ModuleKind> single;
    if (combined) {
        const std::vector<ModuleKind> box = model_.preferences.combinedModules(shown);
        if (box.size() == 1) single = box.front();
        for (const BarItemSpec& spec : model_.preferences.barItems(shown, false))
            items.push_back(spec.isCombined() ? BarOnScreen::Item::combined()
                                              : BarOnScreen::Item::module(spec.modules().front()));
        // With an empty box a combined item is appended, so the box still has a place at the end
        // of the strip.
        if (box.empty()) items.push_back(BarOnScreen::Item::combined());
    } else {
        for (ModuleKind kind : shown)
            items.push_back(BarOnScreen::Item::module(kind));
    }
    std::vector<BarOnScreen::Slot> places;
    // Without an on-screen bar each item becomes a plain slot of its own.
    if (const auto& onScreen = model_.barOnScreen())
        places = onScreen->annotated(items);
    else
        for (const BarOnScreen::Item& item : items)
            places.push_back(BarOnScreen::Slot::of(item));

    std::vector<BarArrangeSlot> result;
    for (const BarOnScreen::Slot& place : places) {
        // Per-module mode (combined false) makes every module slot a cell; e.g. with box {cpu},
        // cpu's slot shows the box and the combined item's slot stays nothing.
        BarArrangeSlot slot{place, BarArrangeSlot::Shows::nothing, std::nullopt};
        if (place.isOthers()) {
            slot.shows = BarArrangeSlot::Shows::others;
        } else if (place.item->isCombined()) {
            if (combined && !single) slot.shows = BarArrangeSlot::Shows::box;
        } else if (combined && place.item->kind == single) {
            slot.shows = BarArrangeSlot::Shows::box;
        } else {
            slot.shows = BarArrangeSlot::Shows::cell;
            slot.kind = place.item->kind;
        }
        result.push_back(slot);
    }
    return result;
}

void BarArrangeModel::setFrames(std::map<ModuleKind, Rect> frames) {
    // Compared first, so an unchanged measurement leaves drag_ unwritten.
    if (drag_.peek().frames == frames) return;
    BarArrangeDrag next = drag_.peek();
    next.frames = std::move(frames);
    drag_.set(std::move(next));
}

void BarArrangeModel::setBox(std::optional<Rect> box) {
    if (drag_.peek().box == box) return;
    BarArrangeDrag next = drag_.peek();
    next.box = box;
    drag_.set(std::move(next));
}

BarDropResolver BarArrangeModel::makeResolver() const {
    const bool combined = isCombined();
    const BarArrangeDrag& state = drag_.peek();
    BarDropResolver resolver;
    // Cells follow the visible order and skip modules with no measured frame; stable_sort then
    // orders them by x, keeping that order for equal x.
    for (ModuleKind kind : visible()) {
        const auto frame = state.frames.find(kind);
        if (frame == state.frames.end()) continue;
        resolver.cells.push_back(
            {kind, frame->second, combined && model_.preferences.settings(kind).isApart});
    }
    std::stable_sort(
        resolver.cells.begin(), resolver.cells.end(),
        [](const BarDropResolver::Cell& a, const BarDropResolver::Cell& b) { return a.frame.x < b.frame.x; });
    // Per-module mode gives the resolver no box, whatever frame was measured.
    resolver.box = combined ? state.box : std::nullopt;
    resolver.gap = gap;
    resolver.innerGap = innerGap;
    resolver.zone = zone;
    return resolver;
}

void BarArrangeModel::updateMark(double x, bool exited) {
    std::optional<double> mark;
    bool inBox = false;
    if (!exited) {
        const BarDropResolver resolver = makeResolver();
        const BarDropResolver::Resolution resolution = resolver.resolve(session_.module(), x);
        mark = resolution.marker;
        // Only a resolver with a box and a drop that is not apart puts the mark in the box; in
        // per-module mode this is always false.
        inBox = resolver.box.has_value() && !resolution.drop.apart;
    }
    const BarArrangeDrag& state = drag_.peek();
    // Writes only when the mark or its box flag changes.
    if (state.mark == mark && state.markInBox == inBox) return;
    BarArrangeDrag next = state;
    next.mark = mark;
    next.markInBox = inBox;
    drag_.set(std::move(next));
}

void BarArrangeModel::placeOrAsk(ModuleKind kind, const BarDrop& drop) {
    // A module without its own bar settings, or an enabled one, is placed at once; a disabled one
    // waits in pending_ for confirmation.
    if (!hasOwnBarSettings(kind) || model_.preferences.settings(kind).isEnabled)
        model_.preferences.place(kind, drop);
    else
        pending_.set(PendingTurnOn{kind, drop});
}

void BarArrangeModel::drop(double x) {
    const std::optional<ModuleKind> dragged = session_.module();
    if (dragged) {
        // The placement is resolved from the stored frames first; with no dragged module the drop
        // only clears the mark, and the session is reset either way.
        const BarDrop placement = makeResolver().resolve(dragged, x).drop;
        updateMark(x, true);
        placeOrAsk(*dragged, placement);
    } else {
        updateMark(x, true);
    }
    session_.reset();
}

void BarArrangeModel::move(ModuleKind kind, int by) {
    if (const auto destination = model_.preferences.moveDestination(kind, by, visible()))
        model_.preferences.place(kind, *destination);
}

void BarArrangeModel::switchGroup(ModuleKind kind, bool isApart) {
    // `isApart` is the module's current side (cellMenu offers toCombined for an apart module and
    // perform passes true); the drop carries its negation and no position.
    model_.preferences.place(kind, BarDrop{std::nullopt, !isApart});
}

void BarArrangeModel::remove(ModuleKind kind) { (void)model_.preferences.removeFromBar(kind, visible()); }

std::vector<ArrangeMenuEntry> BarArrangeModel::cellMenu(ModuleKind kind) const {
    using Action = ArrangeMenuEntry::Action;
    const std::vector<ModuleKind> shown = visible();
    const char* comment = "Settings, Menu Bar: shortcut menu of an item of the arrangement";
    // Each move entry is enabled only when moveDestination finds a place in that direction.
    std::vector<ArrangeMenuEntry> entries{
        {Action::moveLeft, tr("Move Left", "Move Left", comment),
         model_.preferences.moveDestination(kind, -1, shown).has_value()},
        {Action::moveRight, tr("Move Right", "Move Right", comment),
         model_.preferences.moveDestination(kind, +1, shown).has_value()},
    };
    // The group entry exists only in combined mode and offers the side the module is not on.
    if (isCombined()) {
        if (model_.preferences.settings(kind).isApart)
            entries.push_back(
                {Action::toCombined, tr("Move to Combined Item", "Move to Combined Item", comment), true});
        else
            entries.push_back({Action::toSeparate,
                               tr("Move to \u201CSeparate\u201D", "Move to \u201CSeparate\u201D", comment),
                               true});
    }
    entries.push_back({Action::divider, {}, true});
    // Removing is enabled only with at least two visible modules, so the bar keeps one.
    entries.push_back(
        {Action::remove, tr("Remove from Menu Bar", "Remove from Menu Bar", comment), shown.size() >= 2});
    return entries;
}

void BarArrangeModel::perform(ModuleKind kind, ArrangeMenuEntry::Action action) {
    switch (action) {
        case ArrangeMenuEntry::Action::moveLeft:
            move(kind, -1);
            break;
        case ArrangeMenuEntry::Action::moveRight:
            move(kind, +1);
            break;
        case ArrangeMenuEntry::Action::toCombined:
            switchGroup(kind, true);
            break;
        case ArrangeMenuEntry::Action::toSeparate:
            switchGroup(kind, false);
            break;
        case ArrangeMenuEntry::Action::remove:
            remove(kind);
            break;
        case ArrangeMenuEntry::Action::add:
            add(kind);
            break;
        case ArrangeMenuEntry::Action::divider:
            break;
    }
}

std::string BarArrangeModel::cellValue(ModuleKind kind) const {
    return model_.preferences.barPlaceDescription(kind, visible()).value_or(std::string());
}

double BarArrangeModel::cellOpacity(ModuleKind kind) const {
    // E.g. the dragged module's cell gets 0.35 while a mark is shown and 1.0 once an exit or drop
    // clears it; other cells stay 1.0.
    return session_.module() == kind && drag_.get().mark.has_value() ? draggedOpacity : 1.0;
}

void BarArrangeModel::add(ModuleKind kind) {
    // Unlike placeOrAsk, any module with its own bar settings goes to pending_ here, even when
    // enabled.
    const BarDrop end{std::nullopt, false};
    if (hasOwnBarSettings(kind))
        pending_.set(PendingTurnOn{kind, end});
    else
        model_.preferences.place(kind, end);
}

void BarArrangeModel::removeDragged() {
    // The session is reset even when nothing was dragged.
    if (const std::optional<ModuleKind> dragged = session_.module()) remove(*dragged);
    session_.reset();
}

}  // namespace varnel
