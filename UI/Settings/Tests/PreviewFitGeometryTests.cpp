#include "UI/Settings/PreviewFitGeometry.h"

#include <gtest/gtest.h>

namespace varnel {
namespace preview_fit_geometry_tests {

using namespace PreviewFitGeometry;

TEST(PreviewFitGeometry, TrailingFitSizesAndPlacesAPictureByItsTrailingEdge) {
    const Size picture{70, 22};
    struct Case {
        std::optional<double> proposed;
        double width;
    };
    for (const Case c : {Case{40, 40}, Case{100, 70}, Case{std::nullopt, 70}, Case{-5, 0}}) {
        const Size size = trailingFitSize(picture, c.proposed);
        EXPECT_EQ(size, (Size{c.width, 22})) << c.proposed.value_or(-1);
        // The picture keeps its size; its right edge is the layout's; clipped, the trailing part shows.
        const Rect frame = trailingFitFrame({10, 0, size.width, 30}, picture);
        EXPECT_EQ(frame, (Rect{10 + c.width - 70, 4, 70, 22}));
    }
    EXPECT_EQ(trailingFitSize(std::nullopt, 40), (Size{0, 0}));
}

TEST(PreviewFitGeometry, BarPreviewFitsOrScrollsFromTheTrailingEndAndCentresTheFocus) {
    EXPECT_EQ(barPreviewFit(300, 300), Fit::whole);
    EXPECT_EQ(barPreviewFit(300.5, 300), Fit::scrolls);
    EXPECT_EQ(trailingScrollOffset(900, 300), 600);
    EXPECT_EQ(trailingScrollOffset(200, 300), 0);
    EXPECT_EQ(centredScrollOffset({400, 0, 100, 22}, 900, 300), 300);  // middle 450 at 150 of 300
    EXPECT_EQ(centredScrollOffset({10, 0, 40, 22}, 900, 300), 0);      // not before the start
    EXPECT_EQ(centredScrollOffset({860, 0, 40, 22}, 900, 300), 600);   // not past the end
}

}  // namespace preview_fit_geometry_tests
}  // namespace varnel
