#include "UI/Dropdown/StackLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnel {
namespace stack_layout_tests {

// A metric row as the cards build it: swatch, 5-pt gap, label (priority 1), spacer ≥ 6, value (priority 2).
std::vector<StackItem> metricRow() {
    return {StackItem::fixed({8, 8}), StackItem::fixed({5, 0}), StackItem::text({100, 16}, 12, 1, 10),
            StackItem::spacer(6), StackItem::text({50, 16}, 12, 2, 10)};
}

TEST(StackLayout, RowShortensLowerPriorityFirstAndKeepsSpacerMinimums) {
    const StackLayout row{StackAxis::horizontal, 0, StackAlignment::center};
    struct Case {
        const char* name;
        double width;
        double labelX, labelWidth, valueX, valueWidth;
    };
    const Case cases[] = {
        {"roomy: the spacer takes the rest", 300, 13, 100, 250, 50},
        {"ideal width exactly", 169, 13, 100, 119, 50},
        {"narrow: the label gives first", 150, 13, 81, 100, 50},
        {"label at its minimum, then the value", 40, 13, 10, 29, 11},
        {"below every minimum: overflow, nothing negative", 10, 13, 10, 29, 10},
    };
    for (const Case& c : cases) {
        const std::vector<Rect> frames = row.place(metricRow(), {c.width, 16});
        ASSERT_EQ(frames.size(), 5u) << c.name;
        EXPECT_DOUBLE_EQ(frames[2].x, c.labelX) << c.name;
        EXPECT_DOUBLE_EQ(frames[2].width, c.labelWidth) << c.name;
        EXPECT_DOUBLE_EQ(frames[4].x, c.valueX) << c.name;
        EXPECT_DOUBLE_EQ(frames[4].width, c.valueWidth) << c.name;
        EXPECT_GE(frames[3].width, 6) << c.name;
    }
}

TEST(StackLayout, SamePriorityShrinksInProportionToWhatEachCanGive) {
    const StackLayout row{StackAxis::horizontal, 10, StackAlignment::leading};
    const std::vector<StackItem> items{StackItem::text({100, 10}, 8, 0, 0),
                                       StackItem::text({50, 10}, 8, 0, 20)};
    // 160 ideal in 130: 30 to give, 100 and 30 of slack → 23.08 and 6.92.
    const std::vector<Rect> frames = row.place(items, {130, 10});
    EXPECT_NEAR(frames[0].width, 100 - 30 * 100.0 / 130, 1e-9);
    EXPECT_NEAR(frames[1].width, 50 - 30 * 30.0 / 130, 1e-9);
    EXPECT_NEAR(frames[1].x, frames[0].width + 10, 1e-9);
}

TEST(StackLayout, SpacersShareTheRestEquallyAndFixedChildrenKeepIdeal) {
    const StackLayout row{StackAxis::horizontal, 2, StackAlignment::leading};
    const std::vector<StackItem> items{StackItem::spacer(0), StackItem::fixed({20, 10}),
                                       StackItem::spacer(4)};
    const std::vector<Rect> frames = row.place(items, {100, 10});
    // 72 points left over, 36 each on top of the minimums.
    EXPECT_DOUBLE_EQ(frames[0].width, 36);
    EXPECT_DOUBLE_EQ(frames[1].x, 38);
    EXPECT_DOUBLE_EQ(frames[2].width, 40);
    EXPECT_EQ(row.idealSize(items).width, 28);
    EXPECT_EQ(row.minimumLength(items), 28);
    // Without a spacer, children start at the leading edge at their ideal width.
    const std::vector<Rect> plain = row.place(std::vector{StackItem::fixed({20, 10})}, {100, 10});
    EXPECT_EQ(plain[0], (Rect{0, 0, 20, 10}));
}

TEST(StackLayout, FirstBaselineAlignment) {
    const StackLayout row{StackAxis::horizontal, 2, StackAlignment::firstBaseline};
    // A hero figure (ascender 30, 38 high), its unit (ascender 15, 19 high) and a box without text.
    const std::vector<StackItem> items{StackItem::text({60, 38}, 30), StackItem::text({20, 19}, 15),
                                       StackItem::fixed({10, 10})};
    const std::vector<Rect> frames = row.place(items, {200, 38});
    EXPECT_DOUBLE_EQ(frames[0].y, 0);
    EXPECT_DOUBLE_EQ(frames[1].y, 15);
    EXPECT_DOUBLE_EQ(frames[2].y, 20);  // its bottom on the baseline
    EXPECT_EQ(row.idealSize(items), (Size{94, 38}));
    EXPECT_EQ(row.firstBaseline(items), 30);
    // A unit with a deeper descent makes the row taller than either child.
    const std::vector<StackItem> deep{StackItem::text({10, 20}, 10), StackItem::text({10, 20}, 5)};
    EXPECT_EQ(row.idealSize(deep).height, 25);
}

TEST(StackLayout, ColumnStacksWithSpacingAndAlignsLeading) {
    const StackLayout column{StackAxis::vertical, 8, StackAlignment::leading};
    StackItem wideRow = StackItem::fixed({50, 16}, 12);
    wideRow.fillsCrossAxis = true;
    const std::vector<StackItem> items{wideRow, StackItem::fixed({40, 20}), StackItem::fixed({400, 10})};
    const std::vector<Rect> frames = column.place(items, {300, 200});
    EXPECT_EQ(frames[0], (Rect{0, 0, 300, 16}));
    EXPECT_EQ(frames[1], (Rect{0, 24, 40, 20}));
    EXPECT_EQ(frames[2], (Rect{0, 52, 300, 10}));  // never wider than the column
    EXPECT_EQ(column.idealSize(items), (Size{400, 62}));
    EXPECT_EQ(column.firstBaseline(items), 12);
    EXPECT_EQ(column.firstBaseline(std::vector{StackItem::fixed({1, 5}), StackItem::text({1, 10}, 7)}),
              5 + 8 + 7);
}

}  // namespace stack_layout_tests
}  // namespace varnel
