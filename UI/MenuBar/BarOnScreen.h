#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>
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
        constexpr bool isCombined() const noexcept { return !kind.has_value(); }

        friend bool operator==(const Item&, const Item&) = default;
    };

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

    friend bool operator==(const BarOnScreen&, const BarOnScreen&) = default;
};

}  // namespace varnel

template <>
struct std::hash<varnel::BarOnScreen::Item> {
    std::size_t operator()(const varnel::BarOnScreen::Item& item) const noexcept {
        return item.kind ? varnel::index(*item.kind) : varnel::moduleKindCount;
    }
};
