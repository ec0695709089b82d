/*
 * Tests four drawing pieces through their public results: the arc sweep computed from start and
 * end angles, the size checks `Bitmap::make` runs, the text log a `RecordingCanvas` keeps of its
 * calls, and the sizes `SymbolTable` gives its entries. Each test builds its inputs inline and
 * compares against literal expectations, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Drawing/SymbolTable.h"

namespace varnel {
namespace drawing_tests {

// Multiplying a figure in degrees by this gives radians, so the cases below can be written in
// degrees.
constexpr double degrees = std::numbers::pi / 180;

TEST(CanvasPathTests, ArcSweepFollowsItsDirection) {
    struct Case {
        double start, end;
        ArcDirection direction;
        double sweepDegrees;
    };
    // From these expectations: a clockwise sweep is positive and a counterclockwise one negative,
    // and an end behind the start wraps by a full turn (410→130 clockwise gives 80, not −280).
    // Equal angles give 0, not a full circle. Anything beyond a turn is held to exactly one turn.
    const Case cases[] = {
        {130, 410, ArcDirection::clockwise, 280},         // the ring's track, open at the bottom
        {130, 130, ArcDirection::clockwise, 0},           // a value of 0 draws nothing
        {410, 130, ArcDirection::clockwise, 80},          // an end behind the start goes on round
        {130, 410, ArcDirection::counterClockwise, -80},  // the other way round is the gap
        {0, 720, ArcDirection::clockwise, 360},           // more than a turn is one circle
        {0, -360, ArcDirection::counterClockwise, -360},
    };
    for (const auto& c : cases) {
        const CanvasPath::Arc arc{{8, 11}, 6.75, c.start * degrees, c.end * degrees, c.direction};
        EXPECT_NEAR(CanvasPath::sweep(arc), c.sweepDegrees * degrees, 1e-9) << c.start << "→" << c.end;
    }
    // A NaN end angle must give exactly 0, not NaN; EXPECT_EQ would fail on NaN.
    EXPECT_EQ(CanvasPath::sweep({{0, 0}, 1, 0, std::nan(""), ArcDirection::clockwise}), 0);
}

TEST(BitmapTests, SizesAreCheckedBeforeAllocating) {
    // A size of 61×22 points at scale 2 becomes 122×44 pixels; 488 bytes per row is 122 pixels × 4
    // bytes.
    const auto bitmap = Bitmap::make(Size{61, 22}, 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 122);
    EXPECT_EQ(bitmap->height(), 44);
    EXPECT_EQ(bitmap->bytesPerRow(), 488);
    EXPECT_EQ(bitmap->pointSize(), (Size{61, 22}));
    // A freshly made bitmap reports no ink bounds.
    EXPECT_FALSE(bitmap->inkBounds());
    // 15.25 × 2 = 30.5 pixels, which must round up to 31 rather than truncate to 30.
    EXPECT_EQ(Bitmap::make(Size{15.25, 22}, 2)->width(), 31);  // rounded up to whole pixels

    // A zero side, an overflowing side, NaN, a zero scale and a side past `maximumSide` all have
    // to make no bitmap.
    EXPECT_FALSE(Bitmap::make(Size{0, 22}, 2));  // a picture with no parts has no bitmap
    EXPECT_FALSE(Bitmap::make(Size{1e300, 22}, 2));
    EXPECT_FALSE(Bitmap::make(Size{NAN, 22}, 2));
    EXPECT_FALSE(Bitmap::make(10, 10, 0));
    EXPECT_FALSE(Bitmap::make(Bitmap::maximumSide + 1, 1, 1));
    // A default bitmap is empty, and reading a pixel from it must return 0 rather than fail.
    EXPECT_TRUE(Bitmap().isEmpty());
    EXPECT_EQ(Bitmap().pixel(0, 0), 0u);
}

TEST(RecordingCanvasTests, LogsEveryCallWithItsExactNumbers) {
    RecordingCanvas canvas;
    canvas.save();
    canvas.setLineWidth(2.5);
    canvas.setLineCap(LineCap::round);
    canvas.setStrokeColor(Color::black(0.12));
    canvas.strokePath(
        CanvasPath().addArc({8, 11}, 6.75, 2.2689280275926285, 7.155849933176751, ArcDirection::clockwise));
    canvas.clip(CanvasPath().addPill({0, 8, 24, 6}));
    canvas.setBlendMode(BlendMode::clear);
    canvas.fillAndStrokePath(CanvasPath().moveTo({1, 2}).lineTo({3, 4.5}).close());
    canvas.drawText("88", Rect{0, 2.5, 14, 17}, FontSpec{12, FontWeight::medium}, Color::white(0.85),
                    TextAlignment::right);
    canvas.drawText("CPU", Point{0, 3}, FontSpec{8, FontWeight::bold, false}, Color::black(0.85));
    canvas.drawImage(*Bitmap::make(30, 26, 2), Rect{0, 4.5, 15, 13});
    canvas.restore();

    // The angles in the arc line are 130° and 410° in radians, printed with full round-trip
    // precision. The 24×6 pill is logged as a rounded rect with radii 3, half its height. Only the
    // font made without the `false` argument prints "tabular".
    const std::vector<std::string> expected{
        "save",
        "lineWidth 2.5",
        "lineCap round",
        "strokeColor 0 0 0 0.12",
        "stroke arc 8 11 6.75 2.2689280275926285 7.155849933176751 cw",
        "clip roundedRect 0 8 24 6 3 3",
        "blend clear",
        "fillAndStroke move 1 2; line 3 4.5; close",
        "text \"88\" box 0 2.5 14 17 right font 12 medium tabular color 1 1 1 0.85",
        "text \"CPU\" at 0 3 font 8 bold color 0 0 0 0.85",
        "image 30x26@2 rect 0 4.5 15 13",
        "restore",
    };
    EXPECT_EQ(canvas.log(), expected);
    // Call 4 is the stroke; its path must keep the arc as one element.
    EXPECT_EQ(canvas.calls()[4].path.elements().size(), 1u);
    // Call 8 is the boxed text, and the record keeps its alignment as a field as well as in the
    // log.
    EXPECT_EQ(canvas.calls()[8].alignment, TextAlignment::right);
}

TEST(SymbolTableTests, SizesAreFixedAndUnknownNamesAreEmpty) {
    EXPECT_EQ(SymbolTable::size("cpu"), (Size{15.5, 15.5}));        // a full 16-unit drawing: 1.2 × 13
    EXPECT_EQ(SymbolTable::size("bolt.fill"), (Size{10.5, 15.5}));  // narrow drawings make narrow images
    EXPECT_EQ(SymbolTable::size("bolt.horizontal"), (Size{15.5, 10.5}));  // turned a quarter
    // An unknown name, an empty name and a second argument of 0 all give a zero size.
    EXPECT_EQ(SymbolTable::size("sunrise.fill.x"), (Size{0, 0}));
    EXPECT_EQ(SymbolTable::size(""), (Size{0, 0}));
    EXPECT_EQ(SymbolTable::size("cpu", 0), (Size{0, 0}));
    // Looking each entry up by its own name must return that same entry. A duplicated name would
    // resolve to the first copy and fail here.
    for (const auto& entry : SymbolTable::entries()) {
        EXPECT_EQ(SymbolTable::entry(entry.name), &entry) << entry.name << " is listed twice";
        const Size size = SymbolTable::size(entry.name);
        EXPECT_GT(size.width, 0) << entry.name;
        EXPECT_LE(size.height, 17) << entry.name << " must fit the 22 pt bar with room";
    }
}

}  // namespace drawing_tests
}  // namespace varnel
