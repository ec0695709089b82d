#include "UI/MenuBar/StatusBarModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Foundation/MemoryDefaults.h"
#include "UI/MenuBar/StatusBarPlacement.h"

namespace varnel {
namespace status_bar_model_tests {

StatusBarScreen screen(double width, std::optional<double> notchMinX = std::nullopt,
                       std::optional<double> notchMaxX = std::nullopt) {
    return {{0, 0, width, 900}, notchMinX, notchMaxX};
}

TEST(StatusBarPlacement, ItemsStandRightToLeftUntilTheStatusAreaEnds) {
    const StatusBarPlacement placement;  // 8 pt from the right edge, 24 pt high
    struct Case {
        const char* name;
        StatusBarScreen screen;
        std::vector<double> widths;
        std::vector<std::optional<Rect>> frames;
    };
    const std::vector<Case> cases{
        {"plain", screen(1000), {40, 30}, {Rect{952, 0, 40, 24}, Rect{922, 0, 30, 24}}},
        {"negative width counts as 0", screen(1000), {-1, 30}, {Rect{992, 0, 0, 24}, Rect{962, 0, 30, 24}}},
        {"too wide for the screen", screen(100), {50, 50}, {Rect{42, 0, 50, 24}, std::nullopt}},
        {"behind the notch and beyond",
         screen(1000, 400, 600),
         {300, 90, 10},
         {Rect{692, 0, 300, 24}, Rect{602, 0, 90, 24}, std::nullopt}},
        {"one that would reach into the notch hides the rest",
         screen(1000, 400, 600),
         {300, 100, 1},
         {Rect{692, 0, 300, 24}, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placement.place(c.screen, c.widths), c.frames);
    }
}

TEST(StatusBarModel, PlacesOwnItemsNewestLeftmostAmongOtherApplicationsItems) {
    StatusBarModel host(screen(1000));
    const auto first = host.createItem(40);
    const auto second = host.createItem();  // variable: as wide as its layers reach
    host.setLayerCount(second, 2);
    host.setLayerGeometry(second, 1, {10, 0, 20, 22}, 2);
    const auto other = host.addOtherItem(24, 0);  // rightmost
    EXPECT_EQ(host.order(), (std::vector<StatusItemID>{other, first, second}));
    EXPECT_EQ(host.screenFrame(other), (Rect{968, 0, 24, 24}));
    EXPECT_EQ(host.screenFrame(first), (Rect{928, 0, 40, 24}));
    EXPECT_EQ(host.screenFrame(second), (Rect{898, 0, 30, 24}));
    EXPECT_FALSE(host.everyScreenHasNotch());
    host.setScreen(screen(1000, 900, 950));
    EXPECT_TRUE(host.everyScreenHasNotch());
    EXPECT_EQ(host.screenFrame(first), std::nullopt);

    // Other applications' items take no calls; removed items none either.
    host.setLength(other, 99);
    EXPECT_EQ(host.length(other), 24);
    host.removeItem(first);
    host.setLength(first, 10);
    EXPECT_EQ(host.item(first), nullptr);
    EXPECT_EQ(host.order(), (std::vector<StatusItemID>{other, second}));
}

// Named items stand by their saved positions (largest leftmost) among the places they hold; items
// without a position and other applications' items keep theirs. Every change that moves an item's
// window posts one move about that window; a drag moves an item and its end saves a position
// between the new neighbours.
TEST(StatusBarModel, PlacesNamedItemsBySavedPositionsAndPostsWindowMoves) {
    StatusBarModel host;
    MemoryDefaults positions;
    NotificationCenter center;
    host.setPositions(&positions);
    host.setNotificationCenter(&center);
    std::vector<const void*> moved;
    center.addObserver(StatusBarModel::windowDidMoveNotification, nullptr, nullptr,
                       [&](const Notification& note) { moved.push_back(note.object); });
    EXPECT_TRUE(positions.setDouble(StatusBarModel::positionKey("a"), 300));
    EXPECT_TRUE(positions.setDouble(StatusBarModel::positionKey("b"), 100));
    EXPECT_TRUE(positions.setDouble(StatusBarModel::positionKey("c"), 200));

    const StatusItemID other = host.addOtherItem(30, 0);
    const StatusItemID a = host.createItem(20);
    const StatusItemID b = host.createItem(20);
    const StatusItemID c = host.createItem(20);
    host.setAutosaveName(a, "a");
    host.setAutosaveName(b, "b");
    moved.clear();
    host.setAutosaveName(c, "c");
    // Right to left: the other item, then b (100), c (200), a (300).
    EXPECT_EQ(host.order(), (std::vector<StatusItemID>{other, b, c, a}));
    EXPECT_EQ(moved, (std::vector<const void*>{host.window(c), host.window(a)}));  // b kept its place
    EXPECT_EQ(host.autosaveName(c), "c");

    moved.clear();
    host.dragItem(a, 1);  // between the other item and b: rightmost of ours
    EXPECT_EQ(host.order(), (std::vector<StatusItemID>{other, a, b, c}));
    EXPECT_EQ(moved.size(), 3u);
    host.endDrag(a);
    EXPECT_EQ(positions.doubleValue(StatusBarModel::positionKey("a")), 36);
    EXPECT_EQ(host.order(), (std::vector<StatusItemID>{other, a, b, c}));

    // An item without a button has no window.
    EXPECT_EQ(host.window(host.createItemWithoutButton()), nullptr);
}

TEST(StatusBarModel, RecordsCallsCountsOutermostCommitsAndRaisesAppearance) {
    StatusBarModel host;
    const auto item = host.createItem(30);
    int changes = 0;
    host.setAppearanceHandler(item, [&] { ++changes; });
    host.beginBatch();
    host.beginBatch();
    host.setLength(item, 97.5);
    host.commit();
    EXPECT_EQ(host.commitCount(), 0);
    host.commit();
    EXPECT_EQ(host.commitCount(), 1);
    host.setLength(item, 40);
    EXPECT_EQ(host.unbatchedChanges(), 1);
    EXPECT_EQ(host.calls(),
              (std::vector<std::string>{"createItem 1 30", "beginBatch", "beginBatch", "setLength 1 97.5",
                                        "commit", "commit", "setLength 1 40"}));
    host.setDark(true, 3);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(host.isDark(item));
    const auto bare = host.createItemWithoutButton();
    EXPECT_FALSE(host.isDark(bare));
    EXPECT_EQ(host.buttonHeight(bare), std::nullopt);
}

TEST(StatusBarModel, ComposesTheStripWithLayersCentredInTheirFrames) {
    StatusBarModel host(screen(200));
    const auto item = host.createItem(20);
    host.setLayerCount(item, 1);
    host.setLayerGeometry(item, 0, {0, 0, 20, 22}, 1);
    auto image = Bitmap::make(10, 10, 1);
    ASSERT_TRUE(image);
    std::fill(image->pixels().begin(), image->pixels().end(), 0xFFFF0000u);
    host.setLayerContents(item, 0, &*image);
    const Bitmap strip = host.compose(1);
    // The item stands at x 172…192; the area starts 8 pt left of it, at 164.
    ASSERT_EQ(strip.width(), 36);
    ASSERT_EQ(strip.height(), 24);
    const auto ink = strip.inkBounds();
    EXPECT_EQ(strip.pixel(8 + 5, 7), 0xFFFF0000u);  // 5 pt in, centred: 10 wide, 10 high
    EXPECT_EQ(strip.pixel(8 + 14, 16), 0xFFFF0000u);
    EXPECT_NE(strip.pixel(8 + 4, 12), 0xFFFF0000u);
    EXPECT_NE(strip.pixel(8 + 5, 6), 0xFFFF0000u);
    EXPECT_TRUE(ink.has_value());
}

// A picture of `side` × 16 pixels at scale 2 in one colour, with a clear border of 2 pixels.
Bitmap framedPicture(int side, std::uint32_t color) {
    Bitmap image = *Bitmap::make(side, 16, 2);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < side - 2; ++x)
            image.pixels()[static_cast<std::size_t>(y * side + x)] = color;
    return image;
}

TEST(StatusBarModel, KeptStripRedrawsOnlyWhatChangedAndMatchesAWholeComposition) {
    for (const double scale : {2.0, 1.5, 1.0}) {
        SCOPED_TRACE(scale);
        StatusBarModel host(screen(300));
        std::vector<StatusItemID> items;
        for (int i = 0; i < 3; ++i) {
            items.push_back(host.createItem(20));
            host.setLayerCount(items.back(), 1);
            host.setLayerGeometry(items.back(), 0, {0, 0, 20, 22}, 2);
            const Bitmap picture = framedPicture(30, 0xFF102030u * static_cast<std::uint32_t>(i + 1));
            host.setLayerContents(items.back(), 0, &picture);
        }
        StatusBarModel::StripPicture kept;
        const auto first = host.composeChanged(kept, scale);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->width, kept.bitmap.width());
        EXPECT_EQ(kept.bitmap, host.compose(scale));
        EXPECT_EQ(host.composeChanged(kept, scale), std::nullopt);  // nothing changed

        // One item's new picture: its columns only, and the strip as a whole composition draws it.
        const Bitmap changed = framedPicture(30, 0xFFFF8000u);
        host.setLayerContents(items[1], 0, &changed);
        const auto part = host.composeChanged(kept, scale);
        ASSERT_TRUE(part);
        const Rect frame = *host.screenFrame(items[1]);
        const double left = 300 - kept.bitmap.width() / scale;
        EXPECT_LE(part->x, (frame.x - left) * scale);
        EXPECT_GE(part->maxX(), (frame.maxX() - left) * scale);
        EXPECT_LE(part->width, std::ceil(frame.width * scale) + 1);
        EXPECT_EQ(kept.bitmap, host.compose(scale));

        // A highlight, then a new appearance and a wider item (everything moves): the same as whole.
        host.setHighlight(items[0], {{0, 0, 20, 22}, Color::black(0.3), 4, true});
        EXPECT_TRUE(host.composeChanged(kept, scale));
        EXPECT_EQ(kept.bitmap, host.compose(scale));
        host.setDark(true);
        EXPECT_EQ(host.composeChanged(kept, scale)->width, kept.bitmap.width());
        EXPECT_EQ(kept.bitmap, host.compose(scale));
        host.setLength(items[2], 40);
        EXPECT_TRUE(host.composeChanged(kept, scale));
        EXPECT_EQ(kept.bitmap, host.compose(scale));
    }
}

TEST(StatusBarModel, StripDrawnSmallerThanItsPicturesKeepsThinStrokes) {
    // A picture at scale 2 with lines one pixel wide where a nearest pixel at 1.5 would read none: no
    // line is lost between the strip's pixels.
    StatusBarModel host(screen(100));
    const auto item = host.createItem(20);
    host.setLayerCount(item, 1);
    host.setLayerGeometry(item, 0, {0, 0, 20, 22}, 2);
    Bitmap image = *Bitmap::make(40, 44, 2);
    for (int x = 3; x < 38; x += 4)
        for (int y = 0; y < 44; ++y)
            image.pixels()[static_cast<std::size_t>(y * 40 + x)] = 0xFF000000u;
    host.setLayerContents(item, 0, &image);
    const Bitmap strip = host.compose(1.5);
    const double left = 100 - strip.width() / 1.5;
    const Rect frame = *host.screenFrame(item);
    const int y = strip.height() / 2;
    for (int x = 3; x < 38; x += 4) {
        // The strip's pixels around where the line falls: the darkest holds at least a third of its
        // ink (a nearest pixel would skip every fourth line).
        const int at = static_cast<int>((frame.x - left) * 1.5 + x * 0.75);
        int darkest = 255;
        for (int px = at - 1; px <= at + 1; ++px)
            darkest = std::min(darkest, static_cast<int>(strip.pixel(px, y) & 0xFF));
        EXPECT_LE(darkest, 0xEE * 2 / 3 + 2) << "line at " << x;
    }
}

}  // namespace status_bar_model_tests
}  // namespace varnel
