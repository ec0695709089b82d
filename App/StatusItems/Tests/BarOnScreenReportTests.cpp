// The on-screen report: the placements that stand whole on one screen, in screen order.
#include "App/StatusItems/BarOnScreenReport.h"

#include <gtest/gtest.h>

namespace varnel {
namespace bar_on_screen_report_tests {

using Placement = StatusItemOrder::Placement<BarItemID>;
using Item = BarOnScreen::Item;
constexpr BarItemID cpu = BarItemID::module(ModuleKind::cpu);
constexpr BarItemID memory = BarItemID::module(ModuleKind::memory);
constexpr BarItemID combined = BarItemID::combined();

TEST(BarOnScreenReportTests, make_table) {
    struct Case {
        const char* name;
        std::vector<Placement> placements;
        std::optional<std::vector<Item>> items;
    };
    // "all unusable" shows one placement of each kind that is dropped: no screen, zero width, and
    // not inside its screen. "left to right" shows that items follow minX and not the input order.
    // In the screen case, memory on screen 1 is the first usable placement, so cpu on screen 0 is
    // left out even though it lies further left.
    const std::vector<Case> cases{
        {"empty", {}, std::nullopt},
        {"all unusable",
         {{cpu, 0, 20, std::nullopt, true}, {memory, 30, 0, 0, true}, {combined, 60, 20, 0, false}},
         std::nullopt},
        {"left to right",
         {{memory, 40, 20, 0, true}, {cpu, 10, 20, 0, true}},
         std::vector{Item::module(ModuleKind::cpu), Item::module(ModuleKind::memory)}},
        {"only the first usable screen counts",
         {{cpu, 0, 20, std::nullopt, true},
          {memory, 40, 20, 1, true},
          {cpu, 10, 20, 0, true},
          {combined, 90, 20, 1, true}},
         std::vector{Item::module(ModuleKind::memory), Item::combined()}},
        {"an item twice keeps its first frame",
         {{cpu, 10, 20, 0, true}, {memory, 40, 20, 0, true}, {cpu, 100, 20, 0, true}},
         std::vector{Item::module(ModuleKind::cpu), Item::module(ModuleKind::memory)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = BarOnScreenReport::make(c.placements);
        // When the report is none, no items are compared; otherwise the whole item list must
        // match.
        ASSERT_EQ(report.has_value(), c.items.has_value());
        if (report) {
            EXPECT_EQ(report->items, *c.items);
        }
    }
}

}  // namespace bar_on_screen_report_tests
}  // namespace varnel
