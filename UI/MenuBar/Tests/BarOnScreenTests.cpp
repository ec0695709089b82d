/*
 * Checks that a bar's on-screen record keeps only the gap indices that lie between two of its
 * items, and that comparing and hashing records and items go by the items in order and the kept
 * gaps.
 */
#include "UI/MenuBar/BarOnScreen.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace varnel {
namespace bar_on_screen_tests {

using Item = BarOnScreen::Item;

TEST(BarOnScreenTests, KeepsOnlyGapsBetweenTwoItems) {
    const std::vector<Item> items{Item::module(ModuleKind::cpu), Item::combined(),
                                  Item::module(ModuleKind::disks)};
    // Three items have two inner gaps, 0 and 1; -1 lies before the first item and 2 after the
    // last, so both are dropped.
    EXPECT_EQ(BarOnScreen(items, {-1, 0, 1, 2}).othersAfter, (std::set<std::int64_t>{0, 1}));
    EXPECT_TRUE(BarOnScreen({}, {0}).othersAfter.empty());
    EXPECT_TRUE(BarOnScreen({Item::combined()}, {0}).othersAfter.empty());
}

TEST(BarOnScreenTests, EqualWhenItemsAndGapsAre) {
    const std::vector<Item> items{Item::module(ModuleKind::cpu), Item::combined()};
    // With two items only gap 0 is inner, so the 5 is dropped and both records hold {0}.
    EXPECT_EQ(BarOnScreen(items, {0}), BarOnScreen(items, {0, 5}));
    EXPECT_NE(BarOnScreen(items, {0}), BarOnScreen(items, {}));
    EXPECT_NE(BarOnScreen(items, {}), BarOnScreen({Item::combined(), Item::module(ModuleKind::cpu)}, {}));
    EXPECT_NE(Item::combined(), Item::module(ModuleKind::cpu));

    const std::unordered_set<Item> distinct{Item::combined(), Item::module(ModuleKind::cpu),
                                            Item::module(ModuleKind::weather), Item::combined()};
    EXPECT_EQ(distinct.size(), 3u);
}

}  // namespace bar_on_screen_tests
}  // namespace varnel
