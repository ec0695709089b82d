#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

/// The arithmetic of a dropdown's card order, as pure functions on lists of card ids ("cpu.summary").
namespace CardOrdering {

using IDs = std::vector<std::string>;

/// The order to show: every entry of `saved` that is present, in saved order (a repeated entry once
/// per occurrence); then each present id not yet placed, inserted right after the nearest id before it
/// in `present` that is already placed, or at the front when none is. An empty `saved` gives `present`.
IDs arrange(const IDs& present, const IDs& saved);

/// For each child (its id, or none), the id of the card to show at its position: children without an
/// id get none; the others take the order's entries in turn, none once the order is used up.
std::vector<std::optional<std::string>> slots(const std::vector<std::optional<std::string>>& children,
                                              const IDs& order);

/// `order` with the first occurrence of `id` exchanged with the entry `step` places away; unchanged when
/// `id` is absent or that place is outside the list.
IDs moved(const IDs& order, const std::string& id, int step);

/// `order` with every occurrence of `id` removed and `id` inserted at `index`, clamped to 0…remaining.
IDs placed(const IDs& order, const std::string& id, long index);

/// A card's laid-out frame in the column, vertical extent only: top and height in points.
struct Frame {
    double top = 0;
    double height = 0;
    double midY() const noexcept { return top + height / 2; }
    double bottom() const noexcept { return top + height; }
    friend bool operator==(const Frame&, const Frame&) = default;
};

/// The landing index of a drop at `center`: the number of ids of `order` other than `dragged` that have
/// a frame whose vertical midpoint is strictly above (less than) `center`. Cards without a frame never
/// count; a drop exactly on a midpoint lands before that card.
long target(const std::string& dragged, double center, const std::map<std::string, Frame>& frames,
            const IDs& order);

/// The list to store: empty when `order` equals `present` entry for entry, else `order`.
IDs toSave(const IDs& order, const IDs& present);

}  // namespace CardOrdering
}  // namespace varnel
