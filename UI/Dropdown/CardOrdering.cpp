/*
 * Pure functions over ordered lists of card ids. `arrange` merges a saved order with the cards
 * present, `slots` hands the order out to child positions, `moved` and `placed` reorder, `target`
 * turns a drag position into an index for `placed`, and `toSave` maps the default order to the
 * empty list that is stored.
 */
#include "UI/Dropdown/CardOrdering.h"

#include <algorithm>

namespace varnel::CardOrdering {

// Saved ids still present keep their saved order. Each new present id goes right after the nearest
// earlier present id already placed, or first if none is placed. For present [a,b,c,d] and saved
// [c,a], the result becomes [c,a], then [c,a,b], then [c,d,a,b].
IDs arrange(const IDs& present, const IDs& saved) {
    IDs result;
    auto isPresent = [&present](const std::string& id) {
        return std::find(present.begin(), present.end(), id) != present.end();
    };
    for (const std::string& id : saved) {
        if (isPresent(id)) result.push_back(id);
    }
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::string& id = present[i];
        if (std::find(result.begin(), result.end(), id) != result.end()) continue;
        auto insertAt = result.begin();
        // The `j-- > 0` form walks j from i − 1 down to 0 without an unsigned underflow.
        for (std::size_t j = i; j-- > 0;) {
            auto neighbour = std::find(result.begin(), result.end(), present[j]);
            if (neighbour != result.end()) {
                insertAt = neighbour + 1;
                break;
            }
        }
        result.insert(insertAt, id);
    }
    return result;
}

// Null children stay null and do not use up an id. Children beyond the order's length also get
// null.
std::vector<std::optional<std::string>> slots(const std::vector<std::optional<std::string>>& children,
                                              const IDs& order) {
    std::vector<std::optional<std::string>> result;
    result.reserve(children.size());
    std::size_t cursor = 0;
    for (const std::optional<std::string>& child : children) {
        if (!child) {
            result.push_back(std::nullopt);
        } else if (cursor < order.size()) {
            result.push_back(order[cursor++]);
        } else {
            result.push_back(std::nullopt);
        }
    }
    return result;
}

// Swaps with the card `step` places away. An unknown id or a target outside the list returns the
// order unchanged; [a,b,c] with b and +1 gives [a,c,b].
IDs moved(const IDs& order, const std::string& id, int step) {
    const auto found = std::find(order.begin(), order.end(), id);
    if (found == order.end()) return order;
    const long i = found - order.begin();
    const long j = i + step;
    if (j < 0 || j >= static_cast<long>(order.size())) return order;
    IDs result = order;
    std::swap(result[static_cast<std::size_t>(i)], result[static_cast<std::size_t>(j)]);
    return result;
}

// Removes the id first, then inserts it at the index clamped to the shortened list, so [a,b,c]
// with a at 5 gives [b,c,a]. An id not yet in the list is simply added.
IDs placed(const IDs& order, const std::string& id, long index) {
    IDs result;
    result.reserve(order.size() + 1);
    for (const std::string& entry : order) {
        if (entry != id) result.push_back(entry);
    }
    const long clamped = std::clamp(index, 0L, static_cast<long>(result.size()));
    result.insert(result.begin() + clamped, id);
    return result;
}

// Counts the other cards whose frame midpoint lies above `center`, which is the dragged card's new
// index. Cards without a frame are not counted.
long target(const std::string& dragged, double center, const std::map<std::string, Frame>& frames,
            const IDs& order) {
    long count = 0;
    for (const std::string& id : order) {
        if (id == dragged) continue;
        const auto frame = frames.find(id);
        if (frame != frames.end() && frame->second.midY() < center) ++count;
    }
    return count;
}

// An order equal to the present one is stored as empty, which is the default order.
IDs toSave(const IDs& order, const IDs& present) { return order == present ? IDs{} : order; }

}  // namespace varnel::CardOrdering
