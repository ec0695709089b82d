#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>
#include "UI/Drawing/Geometry.h"
#include "UI/MenuBar/BarItemSpec.h"
#include "UI/MenuBar/StatusBarHost.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// The order in which the application's status items actually stand on screen, left to right,
/// and where items of other applications stand between them. A value; equal when `items` and
/// `othersAfter` are.
struct BarOnScreen {
    /// One status item: a module's own item, or the combined item (without its module list).
    struct Item {
        /// The module of a module's item; none for the combined item.
        std::optional<ModuleKind> kind;

        static constexpr Item module(ModuleKind of) noexcept { return Item{of}; }
        static constexpr Item combined() noexcept { return Item{std::nullopt}; }
        /// The item of a wanted status item: the combined item without its module list.
        static Item from(const BarItemSpec& spec) {
            return spec.isCombined() || spec.modules().empty() ? combined() : module(spec.modules().front());
        }
        constexpr bool isCombined() const noexcept { return !kind.has_value(); }

        friend bool operator==(const Item&, const Item&) = default;
    };

    /// A place in the bar: one of the application's items, or where other applications' items
    /// stand.
    struct Slot {
        /// The item; none for the others' place.
        std::optional<Item> item;

        static Slot of(Item value) noexcept { return Slot{value}; }
        static Slot others() noexcept { return Slot{std::nullopt}; }
        bool isOthers() const noexcept { return !item.has_value(); }

        friend bool operator==(const Slot&, const Slot&) = default;
    };

    /// A gap wider than this (points) between two neighbouring items means other items stand
    /// between them.
    static constexpr double othersGap = 4;

    std::vector<Item> items;
    /// The positions i such that other applications' items stand between `items[i]` and
    /// `items[i + 1]`; always 0 ≤ i < items.size() − 1.
    std::set<std::int64_t> othersAfter;

    /// The given order; positions of `othersAfter` outside 0 ≤ i < items.size() − 1 are dropped.
    BarOnScreen(std::vector<Item> items_, const std::set<std::int64_t>& othersAfter_)
        : items(std::move(items_)) {
        const auto last = static_cast<std::int64_t>(items.size()) - 1;
        for (std::int64_t position : othersAfter_)
            if (position >= 0 && position < last) othersAfter.insert(position);
    }

    /// The order read from the items' frames on screen (only their horizontal extent matters):
    /// left to right by left edge, a gap wider than `othersGap` marking others between two items.
    /// None for an inconsistent reading: an item not laid out (width 0 or less) or two items
    /// overlapping by more than 1 point.
    static std::optional<BarOnScreen> fromFrames(const std::vector<std::pair<Item, Rect>>& frames);

    /// The order of `items` as `host` shows them, from their frames on screen; items the host does
    /// not show (no frame) are left out. None for an inconsistent reading, as `fromFrames`.
    static std::optional<BarOnScreen> fromHost(const StatusBarHost& host,
                                               const std::vector<std::pair<Item, StatusItemID>>& items);

    /// The wanted items, in wanted order, with an `others` slot between two neighbours wherever
    /// both stand on screen in that order with other applications' items somewhere between them.
    std::vector<Slot> annotated(const std::vector<Item>& wanted) const;

    friend bool operator==(const BarOnScreen&, const BarOnScreen&) = default;
};

}  // namespace varnel

template <>
struct std::hash<varnel::BarOnScreen::Item> {
    std::size_t operator()(const varnel::BarOnScreen::Item& item) const noexcept {
        return item.kind ? varnel::index(*item.kind) : varnel::moduleKindCount;
    }
};

template <>
struct std::hash<varnel::BarOnScreen::Slot> {
    std::size_t operator()(const varnel::BarOnScreen::Slot& slot) const noexcept {
        return slot.item ? std::hash<varnel::BarOnScreen::Item>()(*slot.item) : varnel::moduleKindCount + 1;
    }
};
