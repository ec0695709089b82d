// The geometry each part asks of the canvas, drawn at x = 10 with its own width at scale 2.

#include <gtest/gtest.h>

#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"

namespace varnel {
namespace bar_part_drawing_tests {

using testing::linesStartingWith;
using testing::part;
using testing::RecordingRenderer;
using Lines = std::vector<std::string>;

// Short name for the primary tone, passed often below.
constexpr BarTone P = BarTone::primary();
const BarTone iris = BarTone::palette(PaletteColor::iris);
const BarTone coral = BarTone::palette(PaletteColor::coral);

// Slots default to 60, the Exact line width.
BarSeries series(std::vector<std::uint8_t> heights, BarTone tone = BarTone::primary(), int slots = 60) {
    return {std::move(heights), tone, slots};
}

// The shapes drawn (fills, strokes, clips), without the colour and state calls.
Lines shapes(const Lines& log) {
    Lines out;
    for (const auto& line : log)
        if (line.starts_with("fill ") || line.starts_with("stroke ") || line.starts_with("clip ") ||
            line.starts_with("fillAndStroke "))
            out.push_back(line);
    return out;
}

// The points of the first path call of the given kind.
std::vector<CanvasPath::Element> pathOf(const RecordingCanvas& canvas, CanvasCall::Kind kind, int nth = 0) {
    // nth counts down over the calls of that kind, so 0 picks the first; with too few matches the
    // result is empty.
    for (const auto& call : canvas.calls())
        if (call.kind == kind && nth-- == 0) return call.path.elements();
    return {};
}

Point pointOf(const CanvasPath::Element& element) {
    if (const auto* move = std::get_if<CanvasPath::MoveTo>(&element)) return move->point;
    if (const auto* line = std::get_if<CanvasPath::LineTo>(&element)) return line->point;
    // Any other element, such as an arc, gives (-1, -1).
    return {-1, -1};
}

TEST(BarPartDrawing, ColumnsShowTheNewestTwelveSamplesStackedOnTracks) {
    RecordingRenderer r;
    // One series of five: columns 0 to 6 show tracks only; the five heights end at column 11.
    const Lines one = shapes(r.draw(part(BarPart::Columns{{series({2, 4, 6, 8, 10})}})));
    // Twelve tracks plus one fill for each of the five heights.
    ASSERT_EQ(one.size(), 17u);
    for (int i = 0; i < 12; ++i) {
        const auto track =
            std::ranges::find(one, "fill roundedRect " + RecordingCanvas::number(11 + 3 * i) + " 3 2 16 1 1");
        EXPECT_NE(track, one.end()) << "track of column " << i;
    }
    // At scale 2 a height of 2 is 1 pt, each fill rising from y 19; the five fills start at column
    // 7, x 32, so the newest lands in column 11.
    EXPECT_EQ(linesStartingWith(one, "fill rect"),
              (Lines{"fill rect 32 18 2 1", "fill rect 35 17 2 2", "fill rect 38 16 2 3",
                     "fill rect 41 15 2 4", "fill rect 44 14 2 5"}));

    // A gap adds nothing, so the series after it starts at the bottom; a shorter series ends at column 11.
    const Lines stacked = r.draw(part(BarPart::Columns{
        {series({4, BarSeries::gap, 4}, P), series({2, 2, 2}, BarTone::secondary()), series({6}, coral)}}));
    // Column 9 (x 38) stacks 4 and 2 as 2 pt then 1 pt; column 10 has the gap, so the secondary 2
    // starts at y 19; column 11 (x 44) stacks 4, 2 and coral's 6 up to y 13.
    EXPECT_EQ(linesStartingWith(stacked, "fill rect"),
              (Lines{"fill rect 38 17 2 2", "fill rect 38 16 2 1", "fill rect 41 18 2 1",
                     "fill rect 44 17 2 2", "fill rect 44 16 2 1", "fill rect 44 13 2 3"}));
}

// A line's points spread from x to x + width with the newest at the right edge; height 8 at scale
// 2 is 4 pt, so y = 19 − 4 = 15.
TEST(BarPartDrawing, LineRunsFromTheRightEdgeOverItsSlots) {
    RecordingRenderer r;
    {
        RecordingCanvas canvas;
        const BarPart line = part(BarPart::Line{series(std::vector<std::uint8_t>(12, 8), P, 12)});
        // Drawn at x 10, width 36, scale 2.
        r.renderer.drawPart(line, canvas, 10, 36, 2, {});
        const auto path = pathOf(canvas, CanvasCall::Kind::strokePath);
        ASSERT_EQ(path.size(), 12u);
        EXPECT_NEAR(pointOf(path.front()).x, 10, 1e-9);
        EXPECT_NEAR(pointOf(path.back()).x, 46, 1e-9);
        EXPECT_EQ(pointOf(path.back()).y, 15);
        const Lines log = canvas.log();
        // The stroke uses width 1.25 with round caps and joins.
        EXPECT_NE(std::ranges::find(log, "lineWidth 1.25"), log.end());
        EXPECT_NE(std::ranges::find(log, "lineCap round"), log.end());
        EXPECT_NE(std::ranges::find(log, "lineJoin round"), log.end());
    }
    {
        // Twelve values in 60 slots cover only the right 11/59 of the width.
        RecordingCanvas canvas;
        r.renderer.drawPart(part(BarPart::Line{series(std::vector<std::uint8_t>(12, 8), P, 60)}), canvas, 10,
                            36, 2, {});
        const auto path = pathOf(canvas, CanvasCall::Kind::strokePath);
        ASSERT_EQ(path.size(), 12u);
        // With 60 slots the spacing is 36 / 59, and the first of twelve values sits 11 spacings
        // left of the right edge.
        EXPECT_NEAR(46 - pointOf(path.front()).x, 36.0 * 11 / 59, 1e-9);
    }
    // Values, gap, value: two one-point runs (lone moves), no segment.
    RecordingCanvas canvas;
    // A height of 10 is 5 pt, which puts both points at y 14.
    r.renderer.drawPart(part(BarPart::Line{series({10, BarSeries::gap, 10}, P, 3)}), canvas, 10, 36, 2, {});
    EXPECT_EQ(shapes(canvas.log()), (Lines{"stroke move 10 14; move 46 14"}));
}

TEST(BarPartDrawing, AreaStacksBandsAndBreaksEveryLaterSeriesAtAGap) {
    RecordingRenderer r;
    // Slots 4 over 36 pt: positions 10, 22, 34, 46.
    const Lines log = r.draw(
        part(BarPart::Area{{series({2, BarSeries::gap, 2, 2}, iris, 4), series({2, 2, 2, 2}, coral, 4)}}));
    // Height 2 is 1 pt above the bottom at 19; the first value stands alone before the gap, so the
    // stroke only moves there and no band is filled.
    EXPECT_EQ(shapes(log), (Lines{
                               // First series: the band over positions 2 and 3 only, at 0.4.
                               "fill move 34 18; line 46 18; line 46 19; line 34 19; close",
                               "stroke move 10 18; move 34 18; line 46 18",
                               // The second series is broken at the same position.
                               "fill move 34 17; line 46 17; line 46 18; line 34 18; close",
                               "stroke move 10 17; move 34 17; line 46 17",
                           }));
    // One fill colour per band, the first at alpha 0.4.
    const Lines colors = linesStartingWith(log, "fillColor");
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_TRUE(colors[0].ends_with(" 0.4")) << colors[0];
    // Width 1, caps, joins and no dashes, as a new canvas has them.
    EXPECT_EQ(linesStartingWith(log, "line"), (Lines{"lineWidth 1", "lineCap butt", "lineJoin miter",
                                                     "lineDash 0", "lineWidth 1", "lineWidth 1"}));
}

TEST(BarPartDrawing, MirrorGrowsUpAndDownFromItsBaseline) {
    RecordingRenderer r;
    // Even without data the mirror draws its 1 pt baseline across the full width at y 10.5.
    EXPECT_EQ(shapes(r.draw(part(BarPart::Mirror{series({}), series({})}))),
              (Lines{"fill rect 10 10.5 36 1"}));
    // Upward heights 4 and 6 are 2 and 3 pt above the baseline's top, at 8.5 and 7.5; downward 2
    // is 1 pt below its bottom at 11.5, reaching 12.5; two slots put the points at 10 and 46.
    const Lines both =
        shapes(r.draw(part(BarPart::Mirror{series({4, 6}, iris, 2), series({2, 2}, coral, 2)})));
    EXPECT_EQ(both, (Lines{"fill rect 10 10.5 36 1",
                           "fill move 10 8.5; line 46 7.5; line 46 10.5; line 10 10.5; close",
                           "stroke move 10 8.5; line 46 7.5",
                           "fill move 10 12.5; line 46 12.5; line 46 11.5; line 10 11.5; close",
                           "stroke move 10 12.5; line 46 12.5"}));
}

TEST(BarPartDrawing, CoresStandOnePointApartWithAGapBetweenLevels) {
    RecordingRenderer r;
    // Heights, level index per core, and one tone per level.
    const Lines log = r.draw(part(BarPart::Cores{{32, 0, 8, 40}, {0, 0, 1, 1}, {iris, coral}}));
    // Bars are 2.5 pt wide and 1 pt apart within a level; the change from level 0 to 1 adds 2.5 pt
    // more, so the third bar starts at 19.5 rather than 17.
    EXPECT_EQ(linesStartingWith(log, "fill roundedRect"),
              (Lines{"fill roundedRect 10 3 2.5 16 1.25 1.25", "fill roundedRect 13.5 3 2.5 16 1.25 1.25",
                     "fill roundedRect 19.5 3 2.5 16 1.25 1.25", "fill roundedRect 23 3 2.5 16 1.25 1.25"}));
    // The second core is 0: track alone. Fills are clipped to their track, in their level's tone.
    EXPECT_EQ(linesStartingWith(log, "fill rect"),
              (Lines{"fill rect 10 3 2.5 16", "fill rect 19.5 15 2.5 4", "fill rect 23 -1 2.5 20"}));
    // One clip for each core with a fill: 32 is the full 16 pt, 8 is 4 pt, and 40 overshoots to y
    // −1 inside its clip.
    EXPECT_EQ(linesStartingWith(log, "clip").size(), 3u);
    const Color coralColor = MenuBarRenderer::color(coral, {});
    // The fifth fill colour set is coral at full alpha, the tone of level 1.
    EXPECT_EQ(linesStartingWith(log, "fillColor")[4], "fillColor " + RecordingCanvas::number(coralColor.red) +
                                                          " " + RecordingCanvas::number(coralColor.green) +
                                                          " " + RecordingCanvas::number(coralColor.blue) +
                                                          " 1");

    // Ten heights and eight level indices: eight bars.
    const Lines eight =
        r.draw(part(BarPart::Cores{std::vector<std::uint8_t>(10, 4), std::vector<int>(8, 0), {P}}));
    // Bars stop at the shorter list, the eight level indices.
    EXPECT_EQ(linesStartingWith(eight, "fill roundedRect").size(), 8u);
}

TEST(BarPartDrawing, CoreGroupsFallBackToSecondaryBeyondTheirTones) {
    RecordingRenderer r;
    // Groups are 5 pt wide with radius 2.5 and 1.5 pt apart; height 10 is 5 pt up from the bottom
    // at 19.
    const Lines log = r.draw(part(BarPart::CoreGroups{{10, 10}, {0, 5}, {iris}}));
    EXPECT_EQ(linesStartingWith(log, "fill roundedRect"),
              (Lines{"fill roundedRect 10 3 5 16 2.5 2.5", "fill roundedRect 16.5 3 5 16 2.5 2.5"}));
    EXPECT_EQ(linesStartingWith(log, "fill rect"), (Lines{"fill rect 10 14 5 5", "fill rect 16.5 14 5 5"}));
    // Level 5 has no tone of its own, so its fill uses the secondary colour, here black at 0.3825.
    EXPECT_EQ(linesStartingWith(log, "fillColor").back(), "fillColor 0 0 0 0.3825");
}

TEST(BarPartDrawing, RingIsA280DegreeTrackAndAClampedValueArc) {
    RecordingRenderer r;
    // The track centres on x + 8 = 18 with radius 6.75 and turns clockwise from 2.2689 rad through
    // 4.8869 rad, the 280°.
    const std::string track = "stroke arc 18 11 6.75 2.2689280275926285 7.155849933176751 cw";
    // Neither no value nor 0 draws a value arc: only the track, stroked 2.5 wide with round caps.
    for (std::optional<std::uint8_t> none : {std::optional<std::uint8_t>(), std::optional<std::uint8_t>(0)}) {
        const Lines log = r.draw(part(BarPart::Ring{none, iris}));
        EXPECT_EQ(shapes(log), (Lines{track}));
        EXPECT_NE(std::ranges::find(log, "lineWidth 2.5"), log.end());
        EXPECT_NE(std::ranges::find(log, "lineCap round"), log.end());
    }
    const auto valueArcEnd = [&r](std::uint8_t percent) {
        RecordingCanvas canvas;
        r.renderer.drawPart(part(BarPart::Ring{percent, iris}), canvas, 10, 16, 2, {});
        // The value arc is the second stroked path; -1.0 marks its absence.
        const auto path = pathOf(canvas, CanvasCall::Kind::strokePath, 1);
        return path.empty() ? -1.0 : std::get<CanvasPath::Arc>(path[0]).endAngle;
    };
    // The end angle is the start plus the value's share of the 4.8869 rad sweep.
    EXPECT_DOUBLE_EQ(valueArcEnd(50),
                     2.2689280275926285 + 50 * 4.886921905584122 / 100);  // lower left to the top
    EXPECT_NEAR(valueArcEnd(100), 7.155849933176751, 1e-12);
    // 255 ends where 100 does, so the arc never runs past the track.
    EXPECT_EQ(valueArcEnd(255), valueArcEnd(100));
}

TEST(BarPartDrawing, LevelFillsAClampedLengthOrOutlinesWithoutAValue) {
    RecordingRenderer r;
    // 48 fills the 24 pt bar at scale 2: track, clip to it, then fill.
    EXPECT_EQ(
        shapes(r.draw(part(BarPart::Level{48, iris}))),
        (Lines{"fill roundedRect 10 8 24 6 3 3", "clip roundedRect 10 8 24 6 3 3", "fill rect 10 8 24 6"}));
    // 60 is clamped to the same 24 pt.
    EXPECT_EQ(shapes(r.draw(part(BarPart::Level{60, iris})))[2], "fill rect 10 8 24 6");
    // 0 draws the track alone, with no clip or fill.
    EXPECT_EQ(shapes(r.draw(part(BarPart::Level{0, iris}))), (Lines{"fill roundedRect 10 8 24 6 3 3"}));
    const Lines none = r.draw(part(BarPart::Level{std::nullopt, iris}));
    // Without a value the outline is stroked half a point inside the track on each side.
    EXPECT_EQ(shapes(none), (Lines{"stroke roundedRect 10.5 8.5 23 5 2.5 2.5"}));
    // The outline's alpha is 0.2975 here and 0.35 with the {true, false} appearance.
    EXPECT_EQ(linesStartingWith(none, "strokeColor"), (Lines{"strokeColor 0 0 0 0.2975"}));
    EXPECT_EQ(
        linesStartingWith(r.draw(part(BarPart::Level{std::nullopt, iris}), 10, {true, false}), "strokeColor"),
        (Lines{"strokeColor 0 0 0 0.35"}));
}

TEST(BarPartDrawing, CompositionSegmentsGiveUpTheirLastPointAndAHalf) {
    RecordingRenderer r;
    // The bar is 28 pt; each segment of n steps spans n / 2 pt less 1.5: 20 gives 8.5 from x 10, 0
    // is skipped, 36 gives 16.5 from x 20, and 2 (1 pt) leaves nothing.
    EXPECT_EQ(shapes(r.draw(part(BarPart::Composition{{{20, iris}, {0, coral}, {36, coral}, {2, iris}}}))),
              (Lines{"fill roundedRect 10 8 28 6 3 3", "clip roundedRect 10 8 28 6 3 3",
                     "fill rect 10 8 8.5 6", "fill rect 20 8 16.5 6"}));
}

TEST(BarPartDrawing, BatteryClearsItsGlyphWithAMarginThenFillsIt) {
    RecordingRenderer r;
    RecordingCanvas canvas;
    // Value 0 while charging, width 25, with the dark appearance {false, true}.
    r.renderer.drawPart(part(BarPart::Battery{0, BatteryState::charging, iris}), canvas, 10, 25, 2,
                        {false, true});
    const Lines log = canvas.log();
    const Lines s = shapes(log);
    ASSERT_EQ(s.size(), 4u);
    // The body outline is inset by 0.75 pt; the ellipse at x 33 is the terminal.
    EXPECT_EQ(s[0], "stroke roundedRect 10.75 5.75 20.75 10.5 5.25 5.25");
    EXPECT_EQ(s[1], "fill ellipse 33 9.5 2 3");  // no fill: the value is 0
    EXPECT_TRUE(s[2].starts_with("fillAndStroke move"));
    EXPECT_TRUE(s[3].starts_with("fill move"));
    // The glyph is the bolt fitted to (x + 7.925, 7, 6.4, 8).
    const auto glyph = pathOf(canvas, CanvasCall::Kind::fillPath, 1);
    ASSERT_EQ(glyph.size(), 7u);
    // The first point lies 0.62 of the glyph box's width across, at its top, 7; the fourth is at
    // its bottom, 7 + 8 = 15.
    EXPECT_NEAR(pointOf(glyph[0]).x, 17.925 + 0.62 * 6.4, 1e-9);
    EXPECT_NEAR(pointOf(glyph[0]).y, 7, 1e-9);
    EXPECT_NEAR(pointOf(glyph[3]).y, 15, 1e-9);
    // The clearing pass strokes and fills the same bolt path that is then filled.
    EXPECT_EQ(pathOf(canvas, CanvasCall::Kind::fillAndStrokePath), glyph);
    // Dark: white outline at 0.4675; the clear pass in its own saved state; the glyph in primary white.
    const auto clearPass = std::ranges::find(log, "blend clear");
    ASSERT_NE(clearPass, log.end());
    // The clear pass sits between save and restore, so its clear blend, 1.6 width and round join
    // end before the glyph is filled.
    EXPECT_EQ(*(clearPass - 1), "save");
    EXPECT_EQ(Lines(clearPass + 1, clearPass + 5),
              (Lines{"lineWidth 1.6", "lineJoin round", s[2], "restore"}));
    // The outline is white because the appearance is dark.
    EXPECT_EQ(linesStartingWith(log, "strokeColor"), (Lines{"strokeColor 1 1 1 0.4675"}));
    EXPECT_EQ(linesStartingWith(log, "fillColor").back(), "fillColor 1 1 1 0.85");

    // A fill clamped to the inner 16.75 pt; discharging draws no glyph; plugged in draws the plug.
    const Lines full = shapes(r.draw(part(BarPart::Battery{200, BatteryState::discharging, iris})));
    // 200 is clamped to the inner 16.75 pt, and discharging adds nothing after the fill.
    EXPECT_EQ(full,
              (Lines{"stroke roundedRect 10.75 5.75 20.75 10.5 5.25 5.25", "fill ellipse 33 9.5 2 3",
                     "clip roundedRect 12.75 7.75 16.75 6.5 3.25 3.25", "fill rect 12.75 7.75 16.75 6.5"}));
    // Plugged in but not charging draws one rounded-rectangle plug.
    EXPECT_EQ(linesStartingWith(r.draw(part(BarPart::Battery{10, BatteryState::pluggedNotCharging, iris})),
                                "fillAndStroke roundedRect")
                  .size(),
              1u);
    // With no value and no state the outline is black at 0.55 under {true, false}.
    EXPECT_EQ(
        linesStartingWith(r.draw(part(BarPart::Battery{std::nullopt, std::nullopt, iris}), 10, {true, false}),
                          "strokeColor"),
        (Lines{"strokeColor 0 0 0 0.55"}));
}

TEST(BarPartDrawing, StatusDotOnOffAndAbsent) {
    RecordingRenderer r;
    // The palette tone's colour with the default appearance, printed as the recorder writes
    // numbers.
    const Color irisLight = MenuBarRenderer::color(iris, {});
    const std::string irisText = RecordingCanvas::number(irisLight.red) + " " +
                                 RecordingCanvas::number(irisLight.green) + " " +
                                 RecordingCanvas::number(irisLight.blue) + " 1";
    const Lines on = r.draw(part(BarPart::StatusDot{true, iris}));
    // On fills a 6 pt disc at x 10, from y 8 to 14.
    EXPECT_EQ(shapes(on), (Lines{"fill ellipse 10 8 6 6"}));
    EXPECT_EQ(linesStartingWith(on, "fillColor"), (Lines{"fillColor " + irisText}));
    const Lines off = r.draw(part(BarPart::StatusDot{false, iris}));
    // Off strokes a 4.8 pt circle inset 0.6 pt, in the tone's colour with width 1.2.
    EXPECT_EQ(shapes(off), (Lines{"stroke ellipse 10.6 8.6 4.8 4.8"}));
    EXPECT_EQ(linesStartingWith(off, "strokeColor"), (Lines{"strokeColor " + irisText}));
    EXPECT_NE(std::ranges::find(off, "lineWidth 1.2"), off.end());
    // Absent: a track-coloured ring even for a palette tone.
    const Lines absent = r.draw(part(BarPart::StatusDot{std::nullopt, iris}));
    EXPECT_EQ(shapes(absent), (Lines{"stroke ellipse 10.6 8.6 4.8 4.8"}));
    EXPECT_EQ(linesStartingWith(absent, "strokeColor"), (Lines{"strokeColor 0 0 0 0.12"}));
}

TEST(BarPartDrawing, SymbolIsCentredVertically) {
    RecordingRenderer r;
    const Size size = SymbolTable::size("memorychip");
    // At scale 3, y = (22 − height) / 2 centres the symbol in the 22 pt bar.
    const Lines log = r.draw(part(BarPart::Symbol{"memorychip", P}), 10, {}, 3);
    ASSERT_EQ(linesStartingWith(log, "image").size(), 1u);
    EXPECT_TRUE(linesStartingWith(log, "image")[0].ends_with(
        "@3 rect 10 " + RecordingCanvas::number((22 - size.height) / 2) + " " +
        RecordingCanvas::number(size.width) + " " + RecordingCanvas::number(size.height)));
    // An unknown symbol name draws no image at all.
    EXPECT_TRUE(linesStartingWith(r.draw(part(BarPart::Symbol{"no.such.symbol", P})), "image").empty());
}

TEST(BarPartDrawing, TextPartsPlaceTheirBoxes) {
    // Line heights of the fixed measurer: value 14, stacked 11, label 10, column label 9, column value 13.
    RecordingRenderer r;
    // The box is as wide as the template "888", 19 pt, and the value is right-aligned in it.
    EXPECT_EQ(linesStartingWith(r.draw(part(BarPart::Text{"7", "888"})), "text"),
              (Lines{"text \"7\" box 10 4 19 16 right font 12 medium tabular color 0 0 0 0.85"}));

    // The wider label ("GPU5", 17 pt) decides the value column of both rows; rows overlap by 1 pt.
    const Lines stacked = linesStartingWith(
        r.draw(part(BarPart::Stacked{{"CPU", iris, "12%"}, {"GPU5", P, "3%"}, "88%"}), 10, {false, true}),
        "text");
    // The iris label takes iris's dark colour; every other text is white at 0.85 because the
    // appearance is dark.
    const Color irisDark = MenuBarRenderer::color(iris, {false, true});
    // The value boxes start 2 pt after the wider label, at 10 + 17 + 2 = 29, and are 14 pt wide.
    EXPECT_EQ(stacked,
              (Lines{"text \"CPU\" at 10 1 font 8 bold color " + RecordingCanvas::number(irisDark.red) + " " +
                         RecordingCanvas::number(irisDark.green) + " " +
                         RecordingCanvas::number(irisDark.blue) + " 1",
                     "text \"12%\" box 29 0.5 14 13 right font 9 semibold tabular color 1 1 1 0.85",
                     "text \"GPU5\" at 10 11 font 8 bold color 1 1 1 0.85",
                     "text \"3%\" box 29 10.5 14 13 right font 9 semibold tabular color 1 1 1 0.85"}));
    // Empty labels: the value boxes start 2 pt right of x.
    const Lines unlabelled =
        linesStartingWith(r.draw(part(BarPart::Stacked{{"", P, "1"}, {"", P, "2"}, "88%"})), "text");
    EXPECT_EQ(unlabelled,
              (Lines{"text \"\" at 10 1 font 8 bold color 0 0 0 0.85",
                     "text \"1\" box 12 0.5 14 13 right font 9 semibold tabular color 0 0 0 0.85",
                     "text \"\" at 10 11 font 8 bold color 0 0 0 0.85",
                     "text \"2\" box 12 10.5 14 13 right font 9 semibold tabular color 0 0 0 0.85"}));

    // The label "T" is 5 pt wide, so the value box starts at 10 + 5 + 2 = 17 and is 23 pt wide; in
    // the columns after it the second column starts 4 pt after the first, at 10 + 17 + 4 = 31.
    EXPECT_EQ(linesStartingWith(r.draw(part(BarPart::Single{{"T", P, "71°"}, "188°"})), "text"),
              (Lines{"text \"T\" at 10 6 font 8 bold color 0 0 0 0.85",
                     "text \"71°\" box 17 5.5 23 13 right font 9 semibold tabular color 0 0 0 0.85"}));

    // Columns: "CPU" under the template's 17 pt; "TEMPERATURE" (42 pt) widens its column.
    EXPECT_EQ(linesStartingWith(
                  r.draw(part(BarPart::Labeled{{{"CPU", P, "5%"}, {"TEMPERATURE", iris, "1"}}, "88%"}), 10,
                         {true, false}),
                  "text"),
              (Lines{"text \"CPU\" box 10 1 17 11 center font 7.5 semibold color 0 0 0 0.75",
                     "text \"5%\" box 10 8 17 15 center font 11 semibold tabular color 0 0 0 1",
                     "text \"TEMPERATURE\" box 31 1 42 11 center font 7.5 semibold color " +
                         RecordingCanvas::number(MenuBarRenderer::color(iris, {}).red) + " " +
                         RecordingCanvas::number(MenuBarRenderer::color(iris, {}).green) + " " +
                         RecordingCanvas::number(MenuBarRenderer::color(iris, {}).blue) + " 1",
                     "text \"1\" box 31 8 42 15 center font 11 semibold tabular color 0 0 0 1"}));
}

// Each bar is 22 pt wide, the 44 labelled-bar steps at scale 2, centred in a column as wide as its
// label or its bar.
TEST(BarPartDrawing, LabeledBarsCentreTheirBarsUnderTheLabels) {
    RecordingRenderer r;
    // 44 is a full bar; the wide item has no value, so only its track is drawn.
    const BarLabeledLevel full{"CPU", BarTone::secondary(), 44, iris};
    const BarLabeledLevel wide{"TEMPERATURE", BarTone::track(), std::nullopt, iris};
    const Lines log = r.draw(part(BarPart::LabeledBars{{full, wide}}));
    // The second column starts 4 pt after the first, at 10 + 22 + 4 = 36, and is 42 pt wide for
    // "TEMPERATURE".
    EXPECT_EQ(linesStartingWith(log, "text"),
              (Lines{"text \"CPU\" box 10 3.25 22 11 center font 7.5 semibold color 0 0 0 0.6375",
                     "text \"TEMPERATURE\" box 36 3.25 42 11 center font 7.5 semibold color 0 0 0 0.6375"}));
    // The empty bar sits at 36 + (42 − 22) / 2 = 46; the full one gets track, clip and fill.
    EXPECT_EQ(shapes(log), (Lines{"fill roundedRect 10 14.75 22 4 2 2", "clip roundedRect 10 14.75 22 4 2 2",
                                  "fill rect 10 14.75 22 4", "fill roundedRect 46 14.75 22 4 2 2"}));
}

}  // namespace bar_part_drawing_tests
}  // namespace varnel
