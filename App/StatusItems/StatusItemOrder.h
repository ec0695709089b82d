#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "App/StatusItems/BarItemID.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/ModuleSettings.h"

namespace varnel {

/// A small map that keeps its keys in the order they were first inserted; lookups are linear
/// (a menu bar holds a handful of items). Overwriting a key keeps its place.
template <class Key, class Value>
class InsertionMap {
public:
    using Entry = std::pair<Key, Value>;

    const Value* find(const Key& key) const {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    bool contains(const Key& key) const { return find(key) != nullptr; }
    void set(const Key& key, Value value) {
        for (auto& entry : entries_)
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        entries_.emplace_back(key, std::move(value));
    }
    void erase(const Key& key) {
        std::erase_if(entries_, [&](const Entry& entry) { return entry.first == key; });
    }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    friend bool operator==(const InsertionMap& a, const InsertionMap& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.entries_) {
            const Value* other = b.find(key);
            if (other == nullptr || !(*other == value)) return false;
        }
        return true;
    }

private:
    std::vector<Entry> entries_;
};

/// The planning of status item positions, pure and generic over the item identifier (any type with
/// `==` and `std::hash`).
///
/// Orders run from left to right; saved positions decrease along an order (the leftmost item holds
/// the largest). New neighbours are spaced `spacing` apart; fresh positions start above `freshBase`.
/// Nothing here touches the status bar or the defaults store: the menu bar controller reads the
/// saved positions, calls these functions and carries out their result.
namespace StatusItemOrder {

inline constexpr double spacing = 64;
inline constexpr double freshBase = 100000;

/// One item's window on screen.
template <class Id>
struct Placement {
    Id kind;
    double minX = 0;
    double width = 0;
    /// The index of the window's screen in the screen list; none without one.
    std::optional<int> screen;
    /// The window lies horizontally within that screen.
    bool isInsideScreen = false;
    friend bool operator==(const Placement&, const Placement&) = default;
};

/// One step of a rebuild.
template <class Id>
struct RebuildStep {
    enum class Kind { retire, save, create };
    Kind step;
    Id id;
    /// The position of a `save`: a value to store, none to remove the saved one.
    std::optional<double> position;

    static RebuildStep retire(Id of) { return {Kind::retire, std::move(of), std::nullopt}; }
    static RebuildStep save(Id of, std::optional<double> at) { return {Kind::save, std::move(of), at}; }
    static RebuildStep create(Id of) { return {Kind::create, std::move(of), std::nullopt}; }
    friend bool operator==(const RebuildStep&, const RebuildStep&) = default;
};

/// A plan: identifier → a position to save, or an explicit none for an item not placed yet.
template <class Id>
using Plan = InsertionMap<Id, std::optional<double>>;
template <class Id>
using Saved = std::unordered_map<Id, double>;
template <class Id>
using Positions = InsertionMap<Id, double>;

template <class Id>
struct Difference {
    std::vector<Id> removed;
    std::vector<Id> added;
    bool orderChanged = false;
};

template <class Id>
struct PlanResult {
    Plan<Id> plan;
    bool rebuildAll = false;
    std::vector<Id> moved;
};

template <class Id>
struct Repositioned {
    Positions<Id> positions;
    std::vector<Id> moved;
};

namespace detail {
template <class Id>
bool contains(const std::vector<Id>& list, const Id& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}
template <class Id>
std::optional<std::size_t> indexOf(const std::vector<Id>& list, const Id& id) {
    const auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}
template <class Id>
std::optional<double> lookup(const Saved<Id>& saved, const Id& id) {
    const auto found = saved.find(id);
    if (found == saved.end()) return std::nullopt;
    return found->second;
}
}  // namespace detail

/// The current identifiers not wanted (current order), the wanted ones not current (wanted order),
/// and whether the identifiers in both stand in a different order.
template <class Id>
Difference<Id> itemDifference(const std::vector<Id>& current, const std::vector<Id>& wanted) {
    Difference<Id> result;
    std::vector<Id> commonCurrent;
    std::vector<Id> commonWanted;
    for (const Id& id : current) {
        if (detail::contains(wanted, id))
            commonCurrent.push_back(id);
        else
            result.removed.push_back(id);
    }
    for (const Id& id : wanted) {
        if (detail::contains(current, id))
            commonWanted.push_back(id);
        else
            result.added.push_back(id);
    }
    result.orderChanged = commonCurrent != commonWanted;
    return result;
}

/// Fresh positions for `ids` in order: above max(`above` + spacing, freshBase), the first largest,
/// spaced `spacing` apart, the last at base + spacing.
template <class Id>
Positions<Id> newPositions(const std::vector<Id>& ids, std::optional<double> above) {
    const double base = above ? std::max(*above + spacing, freshBase) : freshBase;
    Positions<Id> result;
    const std::size_t n = ids.size();
    for (std::size_t i = 0; i < n; ++i)
        result.set(ids[i], base + spacing * static_cast<double>(n - i));
    return result;
}

/// The heaviest common subsequence of `a` and `b` under `weight`; a tie skips the element of `a`.
template <class Id, class Weight>
std::vector<Id> heaviestCommonSubsequence(const std::vector<Id>& a, const std::vector<Id>& b, Weight weight) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0 || m == 0) return {};
    std::vector<long long> d((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> long long& { return d[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + static_cast<long long>(weight(a[i]))
                                    : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<Id> result;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            result.push_back(a[i]);
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return result;
}

/// Places the items that left their place when the order changed, between the anchors that keep
/// theirs. None when a common item has no saved position or a moved item finds no anchor.
template <class Id, class Weight>
std::optional<Repositioned<Id>> reposition(const std::vector<Id>& current, const std::vector<Id>& wanted,
                                           const Saved<Id>& saved, Weight weight) {
    std::vector<Id> common;
    for (const Id& id : current)
        if (detail::contains(wanted, id)) {
            if (!saved.contains(id)) return std::nullopt;
            common.push_back(id);
        }
    std::vector<Id> commonWanted;
    for (const Id& id : wanted)
        if (detail::contains(common, id)) commonWanted.push_back(id);
    const std::vector<Id> kept = heaviestCommonSubsequence(common, commonWanted, weight);
    Repositioned<Id> result;
    for (const Id& id : commonWanted)
        if (!detail::contains(kept, id)) result.moved.push_back(id);
    std::vector<Id> anchors;
    for (const Id& id : common)
        if (!detail::contains(result.moved, id)) anchors.push_back(id);

    Saved<Id> working = saved;
    for (const Id& m : result.moved) {
        const std::size_t i = *detail::indexOf(wanted, m);
        std::optional<std::size_t> j;
        for (std::size_t k = i; k-- > 0;)
            if (const auto at = detail::indexOf(anchors, wanted[k])) {
                j = *at + 1;
                break;
            }
        if (!j)
            for (std::size_t k = i + 1; k < wanted.size(); ++k)
                if (const auto at = detail::indexOf(anchors, wanted[k])) {
                    j = *at;
                    break;
                }
        if (!j) return std::nullopt;
        const std::optional<double> left = *j >= 1 ? detail::lookup(working, anchors[*j - 1]) : std::nullopt;
        const std::optional<double> right =
            *j < anchors.size() ? detail::lookup(working, anchors[*j]) : std::nullopt;
        double position = 0;
        if (left && right)
            position = (*left + *right) / 2;
        else if (right)
            position = *right + spacing;
        else if (left)
            position = *left - spacing;
        else
            return std::nullopt;
        anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(*j), m);
        working[m] = position;
        result.positions.set(m, position);
    }
    return result;
}

/// Places the `added` identifiers between their kept neighbours. An added item whose known position
/// already fits between them gets no entry (its saved position stays in force).
template <class Id>
Plan<Id> place(const std::vector<Id>& wanted, const Saved<Id>& known, bool rebuildAll,
               const std::vector<Id>& added) {
    std::vector<Id> kept;
    for (const Id& id : wanted)
        if (!detail::contains(added, id)) kept.push_back(id);
    Plan<Id> result;
    if (rebuildAll && !kept.empty() &&
        std::any_of(kept.begin(), kept.end(), [&](const Id& id) { return !known.contains(id); })) {
        for (const Id& id : wanted)
            result.set(id, std::nullopt);
        return result;
    }
    Saved<Id> assumed;
    for (const Id& id : kept)
        if (const auto position = detail::lookup(known, id)) assumed[id] = *position;
    for (const Id& a : added) {
        const auto i = detail::indexOf(wanted, a);
        if (!i) continue;
        std::optional<double> left;
        for (std::size_t k = *i; k-- > 0 && !left;)
            left = detail::lookup(assumed, wanted[k]);
        std::optional<double> right;
        for (std::size_t k = *i + 1; k < wanted.size() && !right; ++k)
            right = detail::lookup(assumed, wanted[k]);
        if (const auto own = detail::lookup(known, a);
            own && (!left || *own < *left) && (!right || *own > *right)) {
            assumed[a] = *own;
            continue;
        }
        std::optional<double> position;
        if (left && right)
            position = (*left + *right) / 2;
        else if (left)
            position = *left - spacing;
        else if (right)
            position = *right + spacing;
        if (position)
            assumed[a] = *position;
        else
            assumed.erase(a);
        result.set(a, position);
    }
    return result;
}

/// Gives each identifier of `order` whose plan entry is an explicit none `start`, `start` − 64, …
/// in turn; without a start the plan is returned unchanged.
template <class Id>
Plan<Id> fillPositions(Plan<Id> plan, const std::vector<Id>& order, std::optional<double> start) {
    if (!start) return plan;
    double next = *start;
    for (const Id& id : order) {
        const auto* entry = plan.find(id);
        if (entry != nullptr && !entry->has_value()) {
            plan.set(id, next);
            next -= spacing;
        }
    }
    return plan;
}

/// The plan of a change from `current` to `wanted` under the items' weights.
template <class Id, class Weight>
PlanResult<Id> plan(const std::vector<Id>& current, const std::vector<Id>& wanted, const Saved<Id>& saved,
                    Weight weight) {
    const Difference<Id> difference = itemDifference(current, wanted);
    auto dropKeptSaved = [&](Plan<Id>& target, const Plan<Id>& from) {
        for (const auto& [id, value] : from)
            if (value || !saved.contains(id)) target.set(id, value);
    };
    if (difference.orderChanged) {
        if (auto repositioned = reposition(current, wanted, saved, weight)) {
            Saved<Id> base;
            for (const Id& id : current)
                if (const auto position = detail::lookup(saved, id)) base[id] = *position;
            for (const auto& [id, position] : repositioned->positions)
                base[id] = position;
            PlanResult<Id> result;
            for (const auto& [id, position] : repositioned->positions)
                result.plan.set(id, position);
            if (!difference.added.empty())
                dropKeptSaved(result.plan, place(wanted, base, false, difference.added));
            result.moved = std::move(repositioned->moved);
            return result;
        }
    }
    Saved<Id> known;
    if (!difference.removed.empty() && !difference.added.empty()) {
        for (const Id& id : current)
            if (const auto position = detail::lookup(saved, id)) known[id] = *position;
    } else {
        known = saved;
    }
    const Plan<Id> first = place(wanted, known, difference.orderChanged, difference.added);
    std::optional<double> start;
    for (const Id& id : difference.removed)
        if (const auto position = detail::lookup(saved, id); position && (!start || *position > *start))
            start = position;
    Plan<Id> filled = fillPositions(first, wanted, start);
    PlanResult<Id> result;
    if (difference.orderChanged) {
        result.plan = std::move(filled);
        result.rebuildAll = true;
        return result;
    }
    dropKeptSaved(result.plan, filled);
    return result;
}

/// The controller's entry: `plan` under `widths` (1 for an absent width), then fresh positions for
/// every wanted item still unplaced, above the largest known position.
template <class Id>
PlanResult<Id> positions(const std::vector<Id>& current, const std::vector<Id>& wanted,
                         const Saved<Id>& saved, const std::unordered_map<Id, int>& widths) {
    auto weight = [&](const Id& id) {
        const auto found = widths.find(id);
        return found == widths.end() ? 1 : found->second;
    };
    PlanResult<Id> result = plan(current, wanted, saved, weight);
    std::vector<Id> unplaced;
    for (const Id& id : wanted) {
        const auto* entry = result.plan.find(id);
        if ((entry != nullptr && !entry->has_value()) || (entry == nullptr && !saved.contains(id)))
            unplaced.push_back(id);
    }
    if (unplaced.empty()) return result;
    std::optional<double> maxKnown;
    for (const Id& id : wanted) {
        std::optional<double> known;
        if (const auto* entry = result.plan.find(id))
            known = *entry;
        else
            known = detail::lookup(saved, id);
        if (known && (!maxKnown || *known > *maxKnown)) maxKnown = known;
    }
    for (const auto& [id, position] : newPositions(unplaced, maxKnown))
        result.plan.set(id, position);
    return result;
}

/// The steps of a rebuild: retire (current order), save (wanted order, then the rest of the plan),
/// create (from the last wanted item to the first, so that each stands left of the one before).
template <class Id>
std::vector<RebuildStep<Id>> rebuildSteps(const std::vector<Id>& current, const std::vector<Id>& wanted,
                                          const std::vector<Id>& retire, const Plan<Id>& plan) {
    std::vector<RebuildStep<Id>> steps;
    for (const Id& id : current)
        if (detail::contains(retire, id)) steps.push_back(RebuildStep<Id>::retire(id));
    for (const Id& id : wanted)
        if (const auto* entry = plan.find(id)) steps.push_back(RebuildStep<Id>::save(id, *entry));
    for (const auto& [id, position] : plan)
        if (!detail::contains(wanted, id)) steps.push_back(RebuildStep<Id>::save(id, position));
    std::vector<Id> stays;
    for (const Id& id : current)
        if (!detail::contains(retire, id)) stays.push_back(id);
    for (std::size_t i = wanted.size(); i-- > 0;)
        if (!detail::contains(stays, wanted[i])) steps.push_back(RebuildStep<Id>::create(wanted[i]));
    return steps;
}

/// The order of the entries after a rebuild: by position, largest first (stable), when every wanted
/// item has one; otherwise the wanted order.
template <class Id>
std::vector<Id> entryOrder(const std::vector<Id>& wanted, const Saved<Id>& base, const Plan<Id>& plan) {
    Saved<Id> positions = base;
    for (const auto& [id, position] : plan) {
        if (position)
            positions[id] = *position;
        else
            positions.erase(id);
    }
    for (const Id& id : wanted)
        if (!positions.contains(id)) return wanted;
    std::vector<Id> result = wanted;
    std::stable_sort(result.begin(), result.end(),
                     [&](const Id& a, const Id& b) { return positions.at(a) > positions.at(b); });
    return result;
}

/// The order expanded to modules: each module item by its module, the combined item by `combined`.
std::vector<ModuleKind> modules(const std::vector<BarItemID>& order, const std::vector<ModuleKind>& combined);

/// The settings with the listed modules taking `order` among the slots they occupy; the others
/// keep their places.
std::vector<ModuleSettings> applyOrder(const std::vector<ModuleKind>& order,
                                       const std::vector<ModuleSettings>& settings);

/// prefix + "." + the module's raw value.
std::string autosaveName(ModuleKind kind, std::string_view prefix);

}  // namespace StatusItemOrder

}  // namespace varnel
