#include <gtest/gtest.h>

#include "UI/MenuBar/TrayPicture.h"

namespace varnel {
namespace {

TEST(TrayPicture, TheBoxIsTheIconSizeWithinARowOrARowLessItsMargins) {
    struct Case {
        int iconSize;
        int panelSize;
        int rows;
        std::optional<int> box;
    };
    for (const Case c : {
             Case{16, 26, 1, 16},          // a new user's panel
             Case{12, 18, 1, 12},          // a small fixed icon size
             Case{24, 18, 1, 18},          // an icon size larger than the panel: the row holds it
             Case{16, 26, 2, 13},          // two rows
             Case{0, 18, 1, 12},           // fitted to a small panel: too small for a legible figure
             Case{0, 26, 1, 20},           // fitted to a new user's panel
             Case{0, 48, 2, 18},           // fitted to one of two rows
             Case{0, 0, 0, std::nullopt},  // fitted to a panel of unknown size
             Case{16, 0, 0, 16},           // a fixed icon size on a panel of unknown size
         }) {
        EXPECT_EQ(TrayPicture::trayBox(c.iconSize, c.panelSize, c.rows), c.box)
            << c.iconSize << " px icons, " << c.panelSize << " px panel, " << c.rows << " rows";
    }
}

TEST(TrayPicture, TheUnitStaysOrGoesWhateverTheValue) {
    // Glyphs 60 units wide and 70 tall each, at 100 px.
    const TrayPicture::GlyphMeasure measure = [](const std::string& text) {
        return Rect{0, -70, 60.0 * static_cast<double>(text.size()), 70};
    };
    struct Case {
        std::string figure;
        int box;
        std::string shown;
    };
    for (const Case& c : {
             Case{"9%", 16, "9"},  // fits alone, but "75%" wouldn't: the unit goes for every value
             Case{"75%", 16, "75"}, Case{"100%", 16, "100"},
             Case{"9%", 48, "9%"},  // a large box keeps it for every value
             Case{"100%", 48, "100%"},
             Case{"23.5MB/s", 16, "24"},  // too small even with its fraction: rounded
             Case{"—", 16, "—"},          // no number: the figure as it is
         }) {
        EXPECT_EQ(TrayPicture::fitFigure(c.figure, c.box, measure).text, c.shown)
            << c.figure << " in " << c.box;
    }
}

}  // namespace
}  // namespace varnel
