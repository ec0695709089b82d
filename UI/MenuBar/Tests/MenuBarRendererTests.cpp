/*
 * Tests MenuBarRenderer, which measures bar parts in points, lays them out left to right and draws
 * them into bitmaps at the snapshot's scale. RecordingRenderer connects the renderer to a factory
 * whose recorder logs each drawing command as a text line, and to a measurer and a symbol source
 * that count their calls, so the tests compare logs and counters instead of pixels. The tests pin
 * part widths, how picture sizes add up, the update dot, the colour of each tone, which
 * differences change a bar's shape, and the reuse of caches and buffers while values change.
 */
#include "UI/MenuBar/MenuBarRenderer.h"

#include <gtest/gtest.h>

#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"

namespace varnel {
namespace menu_bar_renderer_tests {

using testing::linesStartingWith;
using testing::part;
using testing::RecordingRenderer;

constexpr BarTone P = BarTone::primary();

// A labelled level with primary label and fill tones; it has no fill unless one is given.
BarLabeledLevel bar(std::string label, std::optional<std::uint8_t> fill = std::nullopt) {
    return {std::move(label), P, fill, P};
}

BarSeries series(std::vector<std::uint8_t> heights, BarTone tone = BarTone::primary(), int slots = 60) {
    return {std::move(heights), tone, slots};
}

TEST(MenuBarRenderer, PartWidthsFollowTheirTemplatesLabelsAndLevelLists) {
    // Widths here are per part, in points, before any rounding of a total and without gaps.
    RecordingRenderer r;
    struct Case {
        const char* name;
        BarPart part;
        double width;
    };
    // Chart parts are 36 pt whatever their series hold, even when they hold none.
    const std::vector<Case> cases{
        {"columns", part(BarPart::Columns{{series({1, 2})}}), 36},
        {"line", part(BarPart::Line{series({})}), 36},
        {"area", part(BarPart::Area{}), 36},
        {"mirror", part(BarPart::Mirror{}), 36},
        {"ring", part(BarPart::Ring{50, BarTone::primary()}), 16},
        {"level", part(BarPart::Level{std::nullopt, P}), 24},
        {"composition", part(BarPart::Composition{}), 28},
        {"battery", part(BarPart::Battery{std::nullopt, std::nullopt, P}), 25},
        {"statusDot", part(BarPart::StatusDot{std::nullopt, P}), 6},
        // 2.5 × 4 + 3 + 2.5: four cores on two levels.
        {"cores two levels", part(BarPart::Cores{{}, {0, 0, 1, 1}, {}}), 15.5},
        {"cores one level", part(BarPart::Cores{{9}, {3, 3, 3}, {}}), 9.5},
        {"cores none", part(BarPart::Cores{}), 0},
        {"coreGroups three levels", part(BarPart::CoreGroups{{}, {0, 1, 2}, {}}), 18},
        {"coreGroups none", part(BarPart::CoreGroups{}), 0},
        {"symbol known", part(BarPart::Symbol{"cpu", BarTone::primary()}), SymbolTable::size("cpu").width},
        {"symbol unknown", part(BarPart::Symbol{"no.such.symbol", BarTone::primary()}), 0},
        // "888" in the 12 pt value font: 3 × 6 + 0.3, rounded up.
        {"text", part(BarPart::Text{"7", "888"}), 19},
        // Labels "CPU" (13) and "GPU5" (17) in the 8 pt label font, + 2, + "88%" in 9 pt (14).
        {"stacked",
         part(BarPart::Stacked{{"CPU", BarTone::primary(), "1"}, {"GPU5", BarTone::primary(), "2"}, "88%"}),
         33},
        // "T" (5) + 2 + "188°" (five bytes at 4.5, + 0.3: 23).
        {"single", part(BarPart::Single{{"T", BarTone::primary(), "1"}, "188°"}), 30},
        // Columns: max("CPU" 12, "88%" 17) + max("TEMPERATURE" 42, 17) + 4.
        {"labeled",
         part(BarPart::Labeled{{{"CPU", BarTone::primary(), "5%"}, {"TEMPERATURE", BarTone::primary(), "1"}},
                               "88%"}),
         63},
        {"labeled empty", part(BarPart::Labeled{{}, "88%"}), 0},
        // Labels narrower than 22 pt: each column is exactly 22 pt.
        {"labeledBars narrow", part(BarPart::LabeledBars{{bar("CPU"), bar("GPU")}}), 48},
        {"labeledBars wide label", part(BarPart::LabeledBars{{bar("TEMPERATURE")}}), 42},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(r.renderer.partWidth(c.part), c.width) << c.name;
}

TEST(MenuBarRenderer, PictureSizeSumsPartsGapsAndDotAndRoundsOnlyTheTotal) {
    RecordingRenderer r;
    const std::vector<BarPart> chartAndRing{part(BarPart::Columns{}), part(BarPart::Ring{std::nullopt, P})};
    EXPECT_EQ(r.renderer.size(chartAndRing, true), (BarPictureSize{61, 22, 5}));  // 36 + 4 + 16 + 5
    // Without the dot, the third field (the dot width) is 0, and the width is 36 + 4 + 16 = 56.
    EXPECT_EQ(r.renderer.size(chartAndRing, false), (BarPictureSize{56, 22, 0}));
    // 15.5 + 4 + 19 = 38.5: the fraction is kept until the total.
    const std::vector<BarPart> fractional{part(BarPart::Cores{{}, {0, 0, 1, 1}, {}}),
                                          part(BarPart::Text{"", "888"})};
    EXPECT_EQ(r.renderer.size(fractional, false).width, 39);
    // An unknown symbol is 0 pt but still takes its gap.
    const std::vector<BarPart> unknown{part(BarPart::Symbol{"no.such.symbol", BarTone::primary()}),
                                       part(BarPart::Ring{std::nullopt, P})};
    // 0 + 4 + 16 = 20.
    EXPECT_EQ(r.renderer.size(unknown, false).width, 20);
    EXPECT_EQ(r.renderer.size({}, false).width, 0);
    // The dot alone is 5 pt, with no gap in front of it.
    EXPECT_EQ(r.renderer.size({}, true).width, 5);

    MenuBarSnapshot snapshot(ModuleKind::cpu, chartAndRing, 2);
    snapshot.showsUpdateDot = true;
    // The two flags are the dark and template switches; both are off here.
    const auto image = r.renderer.bitmap(snapshot, false, false);
    ASSERT_TRUE(image.has_value());
    // The bitmap is the point size times scale 2: 61 × 2 by 22 × 2.
    EXPECT_EQ(image->width(), 122);
    EXPECT_EQ(image->height(), 44);
    // render reports the size in points, not pixels.
    EXPECT_EQ(r.renderer.render(snapshot, false, false).size, (Size{61, 22}));
}

TEST(MenuBarRenderer, PartsAreLaidOutLeftToRightFourPointsApart) {
    RecordingRenderer r;
    const MenuBarSnapshot snapshot(ModuleKind::cpu,
                                   {part(BarPart::StatusDot{true, BarTone::primary()}),
                                    part(BarPart::Symbol{"no.such.symbol", BarTone::primary()}),
                                    part(BarPart::StatusDot{true, BarTone::primary()})},
                                   2);
    ASSERT_TRUE(r.renderer.bitmap(snapshot, false, false));
    // 6 pt, 4 gap, 0 pt, 4 gap: the second dot starts at 14.
    EXPECT_EQ(linesStartingWith(r.factory.recorder.log(), "fill "),
              (std::vector<std::string>{"fill ellipse 0 8 6 6", "fill ellipse 14 8 6 6"}));
}

TEST(MenuBarRenderer, EmptyPictureHasNoImageAndTheDotAloneIsFivePoints) {
    RecordingRenderer r;
    MenuBarSnapshot empty(ModuleKind::cpu, {}, 2);
    // With nothing to draw there is no bitmap and no image, and the factory makes nothing.
    EXPECT_FALSE(r.renderer.bitmap(empty, false, false).has_value());
    const BarImage none = r.renderer.image(empty, false);
    EXPECT_TRUE(none.bitmap.isEmpty());
    // The empty image still reports the bar height of 22.
    EXPECT_EQ(none.size, (Size{0, 22}));
    EXPECT_FALSE(r.renderer.render(empty, false, false).image.has_value());
    EXPECT_EQ(r.factory.made, 0);

    empty.showsUpdateDot = true;
    const auto dot = r.renderer.bitmap(empty, false, false);
    ASSERT_TRUE(dot.has_value());
    // The dot alone is 5 pt wide, drawn as a 4 pt circle at (0.5, 1.5).
    EXPECT_EQ(dot->pointSize(), (Size{5, 22}));
    EXPECT_EQ(r.factory.recorder.log(), (std::vector<std::string>{"save", "fillColor 0 0 0 0.85",
                                                                  "fill ellipse 0.5 1.5 4 4", "restore"}));
    // Every call counts as a render, empty ones included: the three empty calls above plus this
    // one make 4.
    EXPECT_EQ(r.renderer.renderCount(), 4);
}

TEST(MenuBarRenderer, UpdateDotSitsAtTheTopRightInEveryAppearance) {
    struct Case {
        bool dark;
        bool templateMode;
        const char* color;
    };
    for (const Case& c :
         {Case{false, false, "fillColor 0 0 0 0.85"}, Case{true, false, "fillColor 1 1 1 0.85"},
          Case{false, true, "fillColor 0 0 0 1"}, Case{true, true, "fillColor 0 0 0 1"}}) {
        RecordingRenderer r;
        // A 16 pt ring followed by the dot.
        MenuBarSnapshot snapshot(ModuleKind::cpu, {part(BarPart::Ring{std::nullopt, P})}, 2);
        snapshot.showsUpdateDot = true;
        ASSERT_TRUE(r.renderer.bitmap(snapshot, c.dark, c.templateMode));
        const auto log = r.factory.recorder.log();
        // 16 + 5 = 21 pt: the dot at (21 − 4.5, 1.5), in a state of its own.
        ASSERT_GE(log.size(), 4u);
        // The dot is drawn last, so it fills the final four lines of the log.
        EXPECT_EQ(log[log.size() - 4], "save");
        EXPECT_EQ(log[log.size() - 3], c.color);
        EXPECT_EQ(log[log.size() - 2], "fill ellipse 16.5 1.5 4 4");
        EXPECT_EQ(log.back(), "restore");
    }
}

TEST(MenuBarRenderer, ToneColoursForEveryFlagAndPaletteColoursIgnoreTemplate) {
    // Flags read {template, dark}.
    const BarDrawFlags light{false, false}, dark{false, true}, templ{true, false}, templDark{true, true};
    struct Case {
        BarTone tone;
        BarDrawFlags flags;
        double alpha;
        Color expected;
    };
    const Color irisLight = Color::hex(0x6A4BF5), irisDark = Color::hex(0x9D8CFF);
    const std::vector<Case> cases{
        {BarTone::primary(), templ, 1, Color::black(1.0)},
        {BarTone::primary(), templDark, 1, Color::black(1.0)},
        {BarTone::primary(), light, 1, Color::black(0.85)},
        {BarTone::primary(), dark, 1, Color::white(0.85)},
        {BarTone::secondary(), templ, 1, Color::black(0.45)},
        {BarTone::secondary(), light, 1, Color::black(0.3825)},
        {BarTone::secondary(), dark, 1, Color::white(0.3825)},
        {BarTone::track(), templ, 1, Color::black(0.16)},
        {BarTone::track(), light, 1, Color::black(0.12)},
        {BarTone::track(), dark, 1, Color::white(0.16)},
        {BarTone::primary(), light, 0.4, Color::black(0.85 * 0.4)},
        {BarTone::palette(PaletteColor::iris), light, 1, irisLight},
        {BarTone::palette(PaletteColor::iris), templ, 1, irisLight},
        {BarTone::palette(PaletteColor::iris), dark, 1, irisDark},
        {BarTone::palette(PaletteColor::iris), templDark, 0.4, irisDark.withAlpha(0.4)},
        {BarTone::palette(PaletteColor::critical), light, 1, Color::hex(0xD93A3A)},
    };
    for (const auto& c : cases) {
        const Color got = MenuBarRenderer::color(c.tone, c.flags, c.alpha);
        // Colour and alpha are checked apart, so the alpha can be compared with floating-point
        // tolerance.
        EXPECT_EQ(got.rgb(), c.expected.rgb());
        EXPECT_DOUBLE_EQ(got.alpha, c.expected.alpha);
    }
}

TEST(MenuBarRenderer, SameBarShapeComparesOnlyWhatDecidesTheWidth) {
    const auto text = [](std::string value, std::string templ) { return part(BarPart::Text{value, templ}); };
    const auto line = [](std::string label, std::string value) {
        return BarLine{label, BarTone::primary(), value};
    };
    struct Case {
        const char* name;
        std::vector<BarPart> a;
        bool aDot;
        std::vector<BarPart> b;
        bool bDot;
        bool same;
    };
    // Shape means what decides the width: the part count and cases, text templates, symbol names,
    // level counts, labels and the dot. Values, tones, heights and fills are ignored.
    const std::vector<Case> cases{
        {"empty lists", {}, false, {}, false, true},
        {"empty lists, dot differs", {}, true, {}, false, false},
        {"dot switched", {text("1", "88")}, true, {text("1", "88")}, false, false},
        {"text values differ", {text("1", "88")}, false, {text("75", "88")}, false, true},
        {"text templates differ", {text("1", "88")}, false, {text("1", "888")}, false, false},
        {"count differs", {text("1", "88")}, false, {text("1", "88"), text("1", "88")}, false, false},
        {"case differs", {part(BarPart::Line{})}, false, {part(BarPart::Area{})}, false, false},
        {"chart values and tones differ",
         {part(BarPart::Columns{{series({1, 2})}})},
         false,
         {part(BarPart::Columns{{series({9}, BarTone::secondary()), series({3})}})},
         false,
         true},
        {"symbol name",
         {part(BarPart::Symbol{"cpu", BarTone::primary()})},
         false,
         {part(BarPart::Symbol{"wifi", BarTone::primary()})},
         false,
         false},
        {"symbol tone",
         {part(BarPart::Symbol{"cpu", BarTone::primary()})},
         false,
         {part(BarPart::Symbol{"cpu", BarTone::palette(PaletteColor::coral)})},
         false,
         true},
        {"cores heights",
         {part(BarPart::Cores{{1, 2}, {0, 1}, {}})},
         false,
         {part(BarPart::Cores{{7, 9}, {0, 1}, {BarTone::secondary()}})},
         false,
         true},
        {"cores levels",
         {part(BarPart::Cores{{1, 2}, {0, 1}, {}})},
         false,
         {part(BarPart::Cores{{1, 2}, {0, 0}, {}})},
         false,
         false},
        {"coreGroups levels",
         {part(BarPart::CoreGroups{{}, {0, 1}, {}})},
         false,
         {part(BarPart::CoreGroups{{}, {0, 1, 2}, {}})},
         false,
         false},
        {"stacked values",
         {part(BarPart::Stacked{line("A", "1"), line("B", "2"), "88"})},
         false,
         {part(BarPart::Stacked{line("A", "7"), line("B", "8"), "88"})},
         false,
         true},
        {"stacked second label",
         {part(BarPart::Stacked{line("A", "1"), line("B", "2"), "88"})},
         false,
         {part(BarPart::Stacked{line("A", "1"), line("C", "2"), "88"})},
         false,
         false},
        {"single template",
         {part(BarPart::Single{line("A", "1"), "88"})},
         false,
         {part(BarPart::Single{line("A", "1"), "8"})},
         false,
         false},
        {"labeled values",
         {part(BarPart::Labeled{{{"A", BarTone::primary(), "1"}}, "88"})},
         false,
         {part(BarPart::Labeled{{{"A", BarTone::secondary(), "9"}}, "88"})},
         false,
         true},
        {"labeled entries",
         {part(BarPart::Labeled{{{"A", BarTone::primary(), "1"}}, "88"})},
         false,
         {part(BarPart::Labeled{{{"A", BarTone::primary(), "1"}, {"B", BarTone::primary(), "1"}}, "88"})},
         false,
         false},
        {"labeledBars fills",
         {part(BarPart::LabeledBars{{{"A", BarTone::primary(), 3}}})},
         false,
         {part(BarPart::LabeledBars{{{"A", BarTone::primary(), std::nullopt}}})},
         false,
         true},
        {"labeledBars labels",
         {part(BarPart::LabeledBars{{bar("A")}})},
         false,
         {part(BarPart::LabeledBars{{bar("B")}})},
         false,
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameBarShape(c.a, c.aDot, c.b, c.bDot), c.same) << c.name;
        // Each case is also run swapped, so the comparison must give the same answer both ways.
        EXPECT_EQ(sameBarShape(c.b, c.bDot, c.a, c.aDot), c.same) << c.name << " (swapped)";
    }
}

TEST(MenuBarRenderer, EveryPartStartsFromTheDefaultStrokeState) {
    // A ring sets round caps and a 2.5 pt line; the area after it must not inherit them.
    RecordingRenderer r;
    const MenuBarSnapshot snapshot(
        ModuleKind::cpu, {part(BarPart::Ring{50, BarTone::primary()}), part(BarPart::Area{{series({4, 8})}})},
        2);
    ASSERT_TRUE(r.renderer.bitmap(snapshot, false, false));
    const auto log = r.factory.recorder.log();
    const auto areaStroke =
        std::ranges::find_if(log, [](const std::string& l) { return l.starts_with("stroke move"); });
    ASSERT_NE(areaStroke, log.end());
    std::string cap, join, width;
    // The last cap, join and width set before that stroke are the ones in force when the area
    // draws.
    for (auto it = log.begin(); it != areaStroke; ++it) {
        if (it->starts_with("lineCap")) cap = *it;
        if (it->starts_with("lineJoin")) join = *it;
        if (it->starts_with("lineWidth")) width = *it;
    }
    // Butt caps, miter joins and a 1 pt line are the defaults each part starts from.
    EXPECT_EQ(cap, "lineCap butt");
    EXPECT_EQ(join, "lineJoin miter");
    EXPECT_EQ(width, "lineWidth 1");
}

TEST(MenuBarRenderer, CachesKeepTheirSizeWhileValuesChange) {
    RecordingRenderer r;
    auto make = [](int i) {
        // Values change every round; i % 200 keeps the fills inside a byte.
        const auto v = static_cast<std::uint8_t>(i % 200);
        // Text values vary up to three digits, while the labels and templates that decide widths
        // stay fixed.
        const std::string value = std::to_string(i % 1000);
        std::vector<BarPart> parts{
            part(BarPart::Symbol{"cpu", BarTone::primary()}),
            part(BarPart::Labeled{
                {{"CPU", BarTone::primary(), value + "%"}, {"GPU", BarTone::primary(), value}}, "88%"}),
            part(BarPart::Stacked{
                {"U", BarTone::primary(), value}, {"D", BarTone::primary(), value}, "888 KB/s"}),
            part(BarPart::Columns{{series({v, v, v})}}),
            part(BarPart::Cores{{v, v}, {0, 1}, {BarTone::palette(PaletteColor::iris)}}),
            part(BarPart::Battery{v, BatteryState::charging, BarTone::primary()}),
            part(BarPart::Text{value, "888"}),
        };
        return MenuBarSnapshot(ModuleKind::cpu, std::move(parts), 2);
    };
    Bitmap target;
    // The first render fills the caches: the one symbol and the text widths it needs.
    ASSERT_TRUE(r.renderer.renderInto(make(0), false, false, target));
    // These sizes and call counts are the baseline the loop must not exceed.
    const std::size_t widths = r.renderer.widthCacheSize();
    const std::size_t symbols = r.renderer.symbolCacheSize();
    const int measured = r.measurer.calls;
    const int symbolRequests = r.symbols.calls;
    EXPECT_GT(widths, 0u);
    EXPECT_EQ(symbols, 1u);
    for (int i = 1; i <= 10000; ++i) {
        // Clearing the log each round keeps the recorder from holding 10000 renders' worth of
        // lines.
        r.factory.recorder.clearLog();
        ASSERT_TRUE(r.renderer.renderInto(make(i), false, false, target));
    }
    // Neither cache grew, and neither the measurer nor the symbol source was asked again, so
    // changing values are drawn from cached measurements.
    EXPECT_EQ(r.renderer.widthCacheSize(), widths);
    EXPECT_EQ(r.renderer.symbolCacheSize(), symbols);
    EXPECT_EQ(r.measurer.calls, measured);
    EXPECT_EQ(r.symbols.calls, symbolRequests);
    // One render before the loop plus 10000 in it.
    EXPECT_EQ(r.renderer.renderCount(), 10001);
}

TEST(MenuBarRenderer, SymbolCacheKeysOnToneFlagsAndScale) {
    RecordingRenderer r;
    // The symbol comes back by reference, so its address identifies the cache entry.
    const Bitmap& a = r.renderer.symbol("cpu", BarTone::primary(), {}, 2);
    // The same name, tone, flags and scale hand back the very same cached bitmap.
    EXPECT_EQ(&r.renderer.symbol("cpu", BarTone::primary(), {}, 2), &a);
    // The pixel width is the symbol's point width times the scale, rounded up.
    EXPECT_EQ(a.width(), static_cast<int>(std::ceil(SymbolTable::size("cpu").width * 2)));
    r.renderer.symbol("cpu", BarTone::primary(), {false, true}, 2);
    // Dark flags reach the symbol source as white at 0.85, the primary tone in dark.
    EXPECT_EQ(r.symbols.lastColor, Color::white(0.85));
    r.renderer.symbol("cpu", BarTone::primary(), {true, false}, 2);
    r.renderer.symbol("cpu", BarTone::primary(), {}, 3);
    r.renderer.symbol("cpu", BarTone::secondary(), {}, 2);
    // The five requests differ in flags, scale or tone, so each has its own entry.
    EXPECT_EQ(r.renderer.symbolCacheSize(), 5u);
    // An unknown name yields an empty bitmap.
    EXPECT_TRUE(r.renderer.symbol("no.such.symbol", BarTone::primary(), {}, 2).isEmpty());
}

TEST(MenuBarRenderer, RenderIntoReusesTheBufferWhileTheSizeHolds) {
    RecordingRenderer r;
    // A ring with no percent, 16 pt wide.
    MenuBarSnapshot snapshot(ModuleKind::cpu, {part(BarPart::Ring{std::nullopt, P})}, 2);
    Bitmap target;
    ASSERT_TRUE(r.renderer.renderInto(snapshot, false, false, target));
    const std::uint8_t* buffer = target.bytes();
    target.pixels()[0] = 0xFFFFFFFF;  // left from an earlier picture: cleared before drawing
    snapshot.parts[0] = part(BarPart::Ring{70, BarTone::primary()});
    ASSERT_TRUE(r.renderer.renderInto(snapshot, true, false, target));
    // Same 16 pt ring with only the value and the dark switch changed, so the buffer is reused.
    EXPECT_EQ(target.bytes(), buffer);
    EXPECT_EQ(target.pixel(0, 0), 0u);
    snapshot.showsUpdateDot = true;
    ASSERT_TRUE(r.renderer.renderInto(snapshot, false, false, target));
    // The dot widens the picture to 21 pt, 42 pixels at scale 2.
    EXPECT_EQ(target.width(), 42);
    snapshot.parts.clear();
    snapshot.showsUpdateDot = false;
    // With nothing to draw, renderInto returns false and empties the target.
    EXPECT_FALSE(r.renderer.renderInto(snapshot, false, false, target));
    EXPECT_TRUE(target.isEmpty());
}

TEST(MenuBarRenderer, ImageIsTemplateExactlyWhenNoPartUsesAPaletteTone) {
    RecordingRenderer r;
    const MenuBarSnapshot plain(ModuleKind::cpu, {part(BarPart::Ring{40, BarTone::primary()})}, 2);
    // The second argument is the dark switch.
    const BarImage a = r.renderer.image(plain, true);
    EXPECT_TRUE(a.isTemplate);
    EXPECT_EQ(a.size, (Size{16, 22}));
    EXPECT_EQ(a.bitmap.width(), 32);
    // Template ink is black whatever the dark switch.
    EXPECT_EQ(linesStartingWith(r.factory.recorder.log(), "strokeColor").front(), "strokeColor 0 0 0 0.16");

    r.factory.recorder.clearLog();
    const MenuBarSnapshot coloured(ModuleKind::cpu,
                                   {part(BarPart::Ring{40, BarTone::palette(PaletteColor::sky)})}, 2);
    const BarImage b = r.renderer.image(coloured, true);
    EXPECT_FALSE(b.isTemplate);
    // With a palette tone the image is not a template, so dark mode applies and the track is white
    // at 0.16.
    EXPECT_EQ(linesStartingWith(r.factory.recorder.log(), "strokeColor").front(), "strokeColor 1 1 1 0.16");
}

}  // namespace menu_bar_renderer_tests
}  // namespace varnel
