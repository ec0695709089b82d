/*
 * Builds a BarOnScreen from the screen frames of the application's status items, and uses it to
 * lay out a wanted order with markers where other applications' items stand. fromHost looks up
 * each item's frame and passes the frames it finds to fromFrames. fromFrames orders them left to
 * right, rejects unusable layouts and records the gaps wider than othersGap. annotated then reads
 * that result.
 */
#include "UI/MenuBar/BarOnScreen.h"

#include <algorithm>

namespace varnel {

// Gives nullopt when any frame lacks a positive width (NaN included) or when neighbours overlap by
// more than 1. The stable sort keeps the given order for equal x.
std::optional<BarOnScreen> BarOnScreen::fromFrames(const std::vector<std::pair<Item, Rect>>& frames) {
    std::vector<std::pair<Item, Rect>> ordered = frames;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second.x < b.second.x; });
    for (const auto& [item, frame] : ordered)
        if (!(frame.width > 0)) return std::nullopt;
    std::set<std::int64_t> others;
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        const double gap = ordered[i + 1].second.x - ordered[i].second.maxX();
        if (gap < -1) return std::nullopt;
        if (gap > othersGap) others.insert(static_cast<std::int64_t>(i));
    }
    std::vector<Item> items;
    items.reserve(ordered.size());
    for (const auto& [item, frame] : ordered)
        items.push_back(item);
    return BarOnScreen(std::move(items), others);
}

std::optional<BarOnScreen> BarOnScreen::fromHost(const StatusBarHost& host,
                                                 const std::vector<std::pair<Item, StatusItemID>>& items) {
    std::vector<std::pair<Item, Rect>> frames;
    frames.reserve(items.size());
    // Items whose frame the host can't give are left out.
    for (const auto& [item, id] : items)
        if (const std::optional<Rect> frame = host.screenFrame(id)) frames.emplace_back(item, *frame);
    return fromFrames(frames);
}

// Example: items A B C with othersAfter {1}. Wanted A C gives A, others, C, because 1 lies in [0,
// 2). Wanted A B gives no marker, because 1 is not below 1.
std::vector<BarOnScreen::Slot> BarOnScreen::annotated(const std::vector<Item>& wanted) const {
    const auto position = [&](const Item& item) -> std::optional<std::int64_t> {
        const auto found = std::find(items.begin(), items.end(), item);
        if (found == items.end()) return std::nullopt;
        return static_cast<std::int64_t>(found - items.begin());
    };
    std::vector<Slot> slots;
    slots.reserve(wanted.size() * 2);
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        slots.push_back(Slot::of(wanted[k]));
        if (k + 1 == wanted.size()) break;
        const std::optional<std::int64_t> from = position(wanted[k]);
        const std::optional<std::int64_t> to = position(wanted[k + 1]);
        // No marker when a neighbour isn't on screen or the two stand in reverse order.
        if (!from || !to || *from >= *to) continue;
        const auto gap = othersAfter.lower_bound(*from);
        if (gap != othersAfter.end() && *gap < *to) slots.push_back(Slot::others());
    }
    return slots;
}

}  // namespace varnel
