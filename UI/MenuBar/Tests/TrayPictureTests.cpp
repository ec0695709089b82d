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

}  // namespace
}  // namespace varnel
