#include "UI/Charts/CoreColumns.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace core_columns_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<CoreLoad> twoClusters() {
    std::vector<CoreLoad> cores;
    for (int i = 0; i < 8; ++i)
        cores.push_back({i, i < 4 ? 0 : 1, 0.1 * (i + 1)});
    return cores;
}

TEST(CoreColumns, WidthCountsColumnsSpacingsAndClusterGaps) {
    const std::vector<CoreLoad> cores = twoClusters();
    EXPECT_EQ(CoreColumns::width(cores, 10, 4), 118);  // 8 × 10 + 7 × 4 + 10
    EXPECT_EQ(CoreColumns::width({}, 10, 4), 0);
    EXPECT_EQ(CoreColumns::width(std::span(cores).first(1), 10, 4), 10);
    // Three levels, listed together: two cluster gaps.
    const std::vector<CoreLoad> three{{0, 2, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}};
    EXPECT_EQ(CoreColumns::width(three, 10, 4), 4 * 10 + 3 * 4 + 2 * 10);
}

TEST(CoreColumns, TracksStartEachClusterAfterAGap) {
    const std::vector<CoreLoad> cores = twoClusters();
    CanvasPath path;
    CoreColumnsShape{cores, std::nullopt, 10, 4}.appendColumns(path, {0, 0, 118, 44});
    ASSERT_EQ(path.elements().size(), 8u);
    const std::vector<double> lefts{0, 14, 28, 42, 66, 80, 94, 108};
    for (std::size_t i = 0; i < lefts.size(); ++i) {
        const auto column = std::get<CanvasPath::RoundedRect>(path.elements()[i]);
        EXPECT_EQ(column, (CanvasPath::RoundedRect{{lefts[i], 0, 10, 44}, 5, 5})) << i;
    }
    // The last column ends at the width the list needs.
    EXPECT_EQ(lefts.back() + 10, CoreColumns::width(cores, 10, 4));
}

TEST(CoreColumns, FillsAreTheirColumnsCutFlatAtTheirLevel) {
    const std::string pi = RecordingCanvas::number(std::numbers::pi);
    struct Case {
        double usage;
        std::optional<std::string> fill;  // the fill's path in a 44-high column; none: no fill
    };
    // Core 1 is in the second cluster: x = 5 + 14 + 10; its round ends are centred at y 5 and 39.
    const std::string whole = "roundedRect 29 0 10 44 5 5";
    const std::vector<Case> cases{{0, std::nullopt},
                                  {-0.5, std::nullopt},
                                  {nan, std::nullopt},
                                  {0.25, "move 29 33; line 39 33; arc 34 39 5 0 " + pi + " cw; close"},
                                  {1, whole},
                                  {3, whole},
                                  {std::numeric_limits<double>::infinity(), whole}};
    for (const Case& c : cases) {
        const std::vector<CoreLoad> cores{{0, 0, 0.5}, {1, 1, c.usage}};
        RecordingCanvas canvas;
        CanvasPath scratch;
        CoreColumnsShape{cores, 1, 10, 4}.fill(canvas, {5, 0, 38, 44}, scratch);
        if (!c.fill) {
            EXPECT_TRUE(canvas.calls().empty()) << c.usage;
            continue;
        }
        // One shape, no clip.
        EXPECT_EQ(canvas.log(), (std::vector<std::string>{"fill " + *c.fill})) << c.usage;
    }
}

TEST(CoreColumns, AFillInARoundEndIsCutByAChord) {
    // Cuts in the bottom end, and in the top end (x = 0, the ends centred at y 5 and 39).
    for (const auto& [usage, cut] : {std::pair{0.05, 41.8}, std::pair{0.95, 2.2}}) {
        const std::vector<CoreLoad> cores{{0, 0, usage}};
        CanvasPath path;
        CoreColumnsShape{cores, 0, 10, 4}.appendFills(path, {0, 0, 10, 44});
        const auto& elements = path.elements();
        ASSERT_FALSE(elements.empty());
        // The first point lies on the cut, on the column's outline.
        const Point start = std::get<CanvasPath::MoveTo>(elements.front()).point;
        EXPECT_NEAR(start.y, cut, 1e-9) << usage;
        const double centre = cut > 22 ? 39 : 5;
        EXPECT_NEAR(std::hypot(start.x - 5, start.y - centre), 5, 1e-9) << usage;
        EXPECT_TRUE(std::holds_alternative<CanvasPath::Close>(elements.back())) << usage;
    }
}

TEST(CoreColumns, DrawsTracksThenEachLevelAscendingInItsColour) {
    // Levels listed out of order and interleaved: the drawing adds a gap at every change of level.
    const std::vector<CoreLoad> cores{{0, 1, 0.5}, {1, 0, 1}, {2, 1, 0}, {3, 0, 0.5}};
    RecordingCanvas canvas;
    CoreColumns{cores, VNColor::coreLevel, 10, 4}.draw(canvas, {0, 0, 100, 20}, AppearanceVariant::light);
    std::vector<std::string> fills;
    std::vector<Color> colours;
    for (const CanvasCall& call : canvas.calls()) {
        if (call.kind == CanvasCall::Kind::fillPath) fills.push_back(RecordingCanvas::describe(call.path));
        if (call.kind == CanvasCall::Kind::setFillColor) colours.push_back(call.color);
    }
    const std::string pi = RecordingCanvas::number(std::numbers::pi);
    EXPECT_EQ(fills,
              (std::vector<std::string>{
                  "roundedRect 0 0 10 20 5 5; roundedRect 24 0 10 20 5 5; roundedRect 48 0 10 20 5 5; "
                  "roundedRect 72 0 10 20 5 5",
                  // level 0
                  "roundedRect 24 0 10 20 5 5; move 72 10; line 82 10; arc 77 15 5 0 " + pi + " cw; close",
                  // level 1; core 2 is idle
                  "move 0 10; line 10 10; arc 5 15 5 0 " + pi + " cw; close",
              }));
    EXPECT_EQ(colours, (std::vector<Color>{VNColor::track.light, VNColor::coreLevel(0).light,
                                           VNColor::coreLevel(1).light}));
}

}  // namespace core_columns_tests
}  // namespace varnel
