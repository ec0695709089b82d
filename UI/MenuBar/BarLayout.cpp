// The status item arrangement: which items the menu bar wants, in which order, and how the user's
// arranging edits the module settings. Members of PreferencesViewModel, kept beside the other
// menu bar rules.
#include <algorithm>
#include "Foundation/Observation.h"
#include "Foundation/TextCatalog.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

namespace {

bool contains(const std::vector<ModuleKind>& list, ModuleKind kind) {
    return std::find(list.begin(), list.end(), kind) != list.end();
}

// Index of the first occurrence of kind, or none when it is absent.
std::optional<std::size_t> positionOf(const std::vector<ModuleKind>& list, ModuleKind kind) {
    const auto found = std::find(list.begin(), list.end(), kind);
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

/// The kinds of `order` that are in `chosen`, in `order`'s order.
std::vector<ModuleKind> keptIn(const std::vector<ModuleKind>& order, const std::vector<ModuleKind>& chosen) {
    std::vector<ModuleKind> out;
    for (ModuleKind kind : order)
        if (contains(chosen, kind)) out.push_back(kind);
    return out;
}

}  // namespace

// Outside combined mode nothing is combined; in it, each visible module not set apart joins, in
// visible's order.
std::vector<ModuleKind> PreferencesViewModel::combinedModules(const std::vector<ModuleKind>& visible) const {
    if (barMode() != BarMode::combined) return {};
    std::vector<ModuleKind> combined;
    for (ModuleKind kind : visible)
        if (!settings(kind).isApart) combined.push_back(kind);
    return combined;
}

// In combined mode the combined item takes the place of its first member in visible order, while
// apart modules keep their own places. Example: visible A, B, C, D with B apart gives [combined(A,
// C, D), B].
std::vector<BarItemSpec> PreferencesViewModel::barItems(const std::vector<ModuleKind>& visible,
                                                        bool onNotchScreen) const {
    std::vector<BarItemSpec> items;
    if (barMode() != BarMode::combined) {
        for (ModuleKind kind : visible)
            items.push_back(BarItemSpec::module(kind));
        return items;
    }
    const std::vector<ModuleKind> combined = combinedModules(visible);
    std::optional<BarItemSpec> combinedSpec;
    // A lone member becomes a plain module item, and with no members there is no combined item at
    // all.
    if (combined.size() == 1)
        combinedSpec = BarItemSpec::module(combined.front());
    else if (combined.size() > 1)
        combinedSpec = BarItemSpec::combined(onNotchScreen ? notchModules(combined) : combined);
    for (ModuleKind kind : visible) {
        if (!contains(combined, kind))
            items.push_back(BarItemSpec::module(kind));
        else if (kind == combined.front() && combinedSpec)
            items.push_back(*combinedSpec);
    }
    return items;
}

// Keeps the stored choice filtered to modules still combined, in combined order. An absent choice,
// or one that keeps nothing, falls back to the first two. Example: combined A, B, C, D with choice
// {D, X} → [D]; with no choice → [A, B]; with A, B only → [A, B].
std::vector<ModuleKind> PreferencesViewModel::notchModules(const std::vector<ModuleKind>& combined) const {
    const std::optional<std::vector<ModuleKind>>& chosen = notchModules();
    std::vector<ModuleKind> kept = chosen ? keptIn(combined, *chosen) : std::vector<ModuleKind>{};
    if (!kept.empty()) return kept;
    if (combined.size() < 3) return combined;
    return {combined[0], combined[1]};
}

// The switcher row is shown only on notch screens, when the notch subset leaves at least one
// combined module out.
bool PreferencesViewModel::showsSwitcherRow(const std::vector<ModuleKind>& visible,
                                            bool onNotchScreen) const {
    if (!onNotchScreen) return false;
    const std::vector<ModuleKind> combined = combinedModules(visible);
    return combined.size() > 1 && notchModules(combined).size() < combined.size();
}

// Edits the effective subset, so the two-module fallback is stored explicitly on the first edit.
// keptIn then restores combined order and drops kinds that are not combined.
void PreferencesViewModel::setNotchModule(ModuleKind kind, bool shown,
                                          const std::vector<ModuleKind>& combined) {
    std::vector<ModuleKind> subset = notchModules(combined);
    if (shown) {
        if (!contains(subset, kind)) subset.push_back(kind);
    } else {
        // Removal is ignored while fewer than two remain, so this call never empties the subset.
        if (subset.size() < 2) return;
        std::erase(subset, kind);
    }
    setNotchModules(keptIn(combined, subset));
}

// In combined mode, pulls every enabled non-apart entry up to where the first one stands; both
// groups keep their relative order. Example: [x, A, y, B] with members A and B → [x, A, B, y].
std::vector<ModuleSettings> PreferencesViewModel::grouped(std::vector<ModuleSettings> list) const {
    if (barMode_.peek() != BarMode::combined) return list;
    const auto isMember = [](const ModuleSettings& entry) { return entry.isEnabled && !entry.isApart; };
    const auto first = std::find_if(list.begin(), list.end(), isMember);
    if (first == list.end()) return list;
    // Everything before the first member is a non-member: a stable partition of the rest puts the
    // members first, each group in its list order.
    std::stable_partition(first, list.end(), isMember);
    return list;
}

void PreferencesViewModel::assignModulesIfChanged(std::vector<ModuleSettings> list) {
    // An edit that leaves the list unchanged sets nothing.
    if (list != modules_.peek()) setModules(std::move(list));
}

// Takes kind out of the list and reinserts it before drop.before, or else after the last entry it
// belongs after. The module is always enabled, and in combined mode its apart flag comes from the
// drop.
void PreferencesViewModel::place(ModuleKind kind, const BarDrop& drop) {
    std::vector<ModuleSettings> list = modules_.peek();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [kind](const ModuleSettings& entry) { return entry.kind == kind; });
    // An unknown kind changes nothing.
    if (found == list.end()) return;
    ModuleSettings entry = *found;
    list.erase(found);
    const bool combinedMode = barMode_.peek() == BarMode::combined;
    entry.isEnabled = true;
    if (combinedMode) entry.isApart = drop.apart;

    std::size_t position = list.size();
    // A drop before the module itself counts as no target, because its entry has already been
    // removed from list.
    const auto before =
        drop.before && *drop.before != kind
            ? std::find_if(list.begin(), list.end(),
                           [&](const ModuleSettings& other) { return other.kind == *drop.before; })
            : list.end();
    if (before != list.end()) {
        position = static_cast<std::size_t>(before - list.begin());
    } else {
        // Without a target the entry follows the last enabled entry; joining the run, it follows
        // the last enabled non-apart one, and with none it goes to the end. Example: [A on, B off,
        // C on and apart], joining the run → index 1.
        const bool intoRun = combinedMode && !entry.isApart;
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i].isEnabled && (!intoRun || !list[i].isApart)) {
                position = i + 1;
                break;
            }
        }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    // grouped rejoins the run in case the insertion split it.
    assignModulesIfChanged(grouped(std::move(list)));
}

// Reorders only the entries whose apart flag equals apart, as a sublist; offsets count within it
// and the other entries keep their slots. Moved entries keep their order and land before the
// sublist entry at toOffset. Example: sublist [A, B, C, D], from {0}, to 3 → [B, C, A, D].
void PreferencesViewModel::moveModules(bool apart, const std::set<std::size_t>& fromOffsets,
                                       std::size_t toOffset) {
    std::vector<ModuleSettings> list = modules_.peek();
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].isApart == apart) positions.push_back(i);

    std::vector<ModuleSettings> moved;
    std::vector<ModuleSettings> rest;
    std::size_t insertion = 0;
    for (std::size_t offset = 0; offset < positions.size(); ++offset) {
        const ModuleSettings& entry = list[positions[offset]];
        if (fromOffsets.contains(offset)) {
            moved.push_back(entry);
        } else {
            rest.push_back(entry);
            // insertion counts the kept entries before toOffset, which turns the target into an
            // index of rest.
            if (offset < toOffset) ++insertion;
        }
    }
    // Offsets that name no sublist entry move nothing.
    if (moved.empty()) return;
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(insertion), moved.begin(), moved.end());
    // rest holds every sublist entry in the new order, written back into the sublist's own slots.
    for (std::size_t k = 0; k < positions.size(); ++k)
        list[positions[k]] = std::move(rest[k]);
    assignModulesIfChanged(grouped(std::move(list)));
}

bool PreferencesViewModel::removeFromBar(ModuleKind kind, const std::vector<ModuleKind>& visible) {
    // A module that is not visible, or the only visible one, stays, so the bar keeps at least one
    // module. The result says whether the module was hidden.
    if (!contains(visible, kind) || visible.size() < 2) return false;
    update(kind, [](ModuleSettings& entry) { entry.isEnabled = false; });
    return true;
}

// Turns a move of offset steps into a drop for place, or none when the move would leave the row.
std::optional<BarDrop> PreferencesViewModel::moveDestination(ModuleKind kind, int offset,
                                                             const std::vector<ModuleKind>& visible) const {
    const bool combinedMode = barMode() == BarMode::combined;
    const bool apart = settings(kind).isApart;
    // An apart module moves through the row of items, in which the whole combined item is one
    // slot.
    if (combinedMode && apart) {
        // The row of items: none stands for the combined item.
        const std::vector<ModuleKind> combined = combinedModules(visible);
        std::vector<std::optional<ModuleKind>> row;
        for (ModuleKind other : visible) {
            if (!contains(combined, other))
                row.emplace_back(other);
            else if (other == combined.front())
                row.emplace_back(std::nullopt);
        }
        const auto found = std::find(row.begin(), row.end(), std::optional<ModuleKind>(kind));
        if (found == row.end()) return std::nullopt;
        // Example: row [X, combined, Y], moving X by +1 gives p = 1; after reinsertion the row is
        // [combined, X, Y], so the drop is before Y.
        const auto p = static_cast<std::ptrdiff_t>(found - row.begin()) + offset;
        if (p < 0 || p >= static_cast<std::ptrdiff_t>(row.size())) return std::nullopt;
        row.erase(found);
        row.insert(row.begin() + p, kind);
        const auto next = static_cast<std::size_t>(p) + 1;
        // The item now after it; the combined item stands for its first module.
        if (next >= row.size()) return BarDrop{std::nullopt, true};
        if (row[next]) return BarDrop{row[next], true};
        // When the next slot is the combined item, the module lands just before its first module,
        // still apart.
        return BarDrop{combined.empty() ? std::nullopt : std::optional(combined.front()), true};
    }

    // Otherwise the module moves within its run: every visible module outside combined mode, and
    // only the non-apart ones inside it.
    std::vector<ModuleKind> row;
    for (ModuleKind other : visible)
        if (!combinedMode || !settings(other).isApart) row.push_back(other);
    const std::optional<std::size_t> i = positionOf(row, kind);
    if (!i) return std::nullopt;
    const auto j = static_cast<std::ptrdiff_t>(*i) + offset;
    const auto length = static_cast<std::ptrdiff_t>(row.size());
    if (j < 0 || j >= length) return std::nullopt;
    std::optional<ModuleKind> before;
    // Moving left targets the module now at j; moving right targets the one after j, or the
    // group's end. Example: row [A, B, C], B by +1 → j = 2, so before is none.
    if (offset < 0)
        before = row[static_cast<std::size_t>(j)];
    else if (j + 1 < length)
        before = row[static_cast<std::size_t>(j + 1)];
    return BarDrop{before, apart};
}

void PreferencesViewModel::move(ModuleKind kind, int offset, const std::vector<ModuleKind>& visible) {
    // Nothing happens when there is no destination; canMove reports the same condition beforehand.
    if (const std::optional<BarDrop> destination = moveDestination(kind, offset, visible))
        place(kind, *destination);
}

bool PreferencesViewModel::canMove(ModuleKind kind, int offset,
                                   const std::vector<ModuleKind>& visible) const {
    return moveDestination(kind, offset, visible).has_value();
}

std::optional<std::string> PreferencesViewModel::barPlaceDescription(
    ModuleKind kind, const std::vector<ModuleKind>& visible) const {
    // Only combined mode has places to describe.
    if (barMode() != BarMode::combined) return std::nullopt;
    const std::vector<ModuleKind> combined = combinedModules(visible);
    if (contains(combined, kind))
        return tr("In the combined item", "In the combined item",
                  "Settings, menu bar arrangement: a module's place");
    const std::optional<std::size_t> position = positionOf(visible, kind);
    // With no combined modules, or a kind that is not visible, the module is described as plain
    // Separate.
    if (combined.empty() || !position)
        return tr("Separate", "Separate", "Settings, menu bar arrangement: a module's place");
    // Left or right is read by comparing visible indexes with the combined item's first module.
    if (*position > *positionOf(visible, combined.front()))
        return tr("Separate, right of the combined item", "Separate, right of the combined item",
                  "Settings, menu bar arrangement: a module's place");
    return tr("Separate, left of the combined item", "Separate, left of the combined item",
              "Settings, menu bar arrangement: a module's place");
}

// Pairs each slot with its spec. The slots come from onScreen, whose annotation can add slots for
// other items, or else there is one per wanted item; the others' slots get none.
std::vector<std::pair<BarOnScreen::Slot, std::optional<BarItemSpec>>> PreferencesViewModel::previewItems(
    const std::vector<ModuleKind>& visible, bool onNotchScreen,
    const std::optional<BarOnScreen>& onScreen) const {
    const std::vector<BarItemSpec> specs = barItems(visible, onNotchScreen);
    std::vector<BarOnScreen::Item> items;
    items.reserve(specs.size());
    for (const BarItemSpec& spec : specs)
        items.push_back(BarOnScreen::Item::from(spec));

    std::vector<BarOnScreen::Slot> slots;
    if (onScreen) {
        slots = onScreen->annotated(items);
    } else {
        for (const BarOnScreen::Item& item : items)
            slots.push_back(BarOnScreen::Slot::of(item));
    }
    // The item slots keep the wanted order, so the k-th of them belongs to the k-th spec.
    std::vector<std::pair<BarOnScreen::Slot, std::optional<BarItemSpec>>> out;
    out.reserve(slots.size());
    std::size_t next = 0;
    for (const BarOnScreen::Slot& slot : slots) {
        if (slot.isOthers())
            out.emplace_back(slot, std::nullopt);
        else
            out.emplace_back(slot, specs[next++]);
    }
    return out;
}

}  // namespace varnel
