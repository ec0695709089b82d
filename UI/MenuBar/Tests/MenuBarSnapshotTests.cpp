/*
 * Checks MenuBarSnapshot's value rules and the views it derives from its parts. It covers equality
 * and hashing that skip the optional spoken label, comparison of BarPart and BarTone by case and
 * payload, the accessibility label, the figure (first value shown), and whether the picture counts
 * as a template. The helpers iris and labeledPart build shared fixtures. Every test builds its own
 * snapshots, so no state passes between tests and their order does not matter.
 */
#include "UI/MenuBar/MenuBarSnapshot.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace varnel {
namespace menu_bar_snapshot_tests {

// A palette tone, used wherever a test needs a tone that stops the snapshot from being a template.
BarTone iris() { return BarTone::palette(PaletteColor::iris); }

// Two labeled items (CPU 23 %, GPU 5 %) joined by a narrow no-break space, with a trailing "100 %"
// string that the SpokenLabel cases show is never spoken. Later tests expect "23 %" as the figure
// and both items in the spoken label.
BarPart labeledPart() {
    return {BarPart::Labeled{
        {{"CPU", BarTone::primary(), "23\u202F%"}, {"GPU", BarTone::secondary(), "5\u202F%"}}, "100\u202F%"}};
}

// The label is left out of both equality and hash, whether it holds other text or is reset to
// empty. The unordered_set check shows that the std::hash specialisation agrees with equality.
TEST(MenuBarSnapshot, EqualityAndHashIgnoreTheSpokenLabel) {
    MenuBarSnapshot a{
        ModuleKind::cpu, {labeledPart(), BarPart{BarPart::Ring{50, BarTone::primary()}}}, 2, "first"};
    MenuBarSnapshot b = a;
    b.label = "second";
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    b.label.reset();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MenuBarSnapshot>{}(a), std::hash<MenuBarSnapshot>{}(b));

    // Every other field counts.
    std::vector<MenuBarSnapshot> different(5, a);
    // Each copy changes exactly one field, so each EXPECT_NE pins down one field that equality
    // must compare.
    different[0].kind = ModuleKind::memory;
    different[1].scale = 1;
    different[2].showsUpdateDot = true;
    different[3].parts.pop_back();
    // The ring goes from 50 to no value, so an absent percent must differ from a present one.
    std::get<BarPart::Ring>(different[4].parts[1].value).percent = std::nullopt;
    for (const auto& other : different)
        EXPECT_NE(a, other);

    std::unordered_set<MenuBarSnapshot> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

// Parts compare by which alternative they hold before comparing payload, so Columns and Area with
// the same series are unequal.
TEST(MenuBarSnapshot, PartEqualityIsCaseAndPayload) {
    // Same payload shape, different cases.
    EXPECT_NE((BarPart{BarPart::Columns{{BarSeries{{1, 2}}}}}),
              (BarPart{BarPart::Area{{BarSeries{{1, 2}}}}}));
    // Cores and CoreGroups carry the same three lists here and must still differ.
    EXPECT_NE((BarPart{BarPart::Cores{{1}, {0}, {BarTone::primary()}}}),
              (BarPart{BarPart::CoreGroups{{1}, {0}, {BarTone::primary()}}}));
    // Tones: same case, and for palette the same colour.
    EXPECT_EQ(BarTone::palette(PaletteColor::sky), BarTone::palette(PaletteColor::sky));
    EXPECT_NE(BarTone::palette(PaletteColor::sky), BarTone::palette(PaletteColor::iris));
    EXPECT_NE(BarTone::primary(), BarTone::secondary());
    EXPECT_NE(iris(), BarTone::primary());
    // An absent value equals only an absent one; 0 is a value.
    EXPECT_NE((BarPart{BarPart::Level{std::nullopt, BarTone::primary()}}),
              (BarPart{BarPart::Level{0, BarTone::primary()}}));
    // The hash must also tell nullopt from 0, not just equality.
    EXPECT_NE(hashValue(BarPart{BarPart::Level{std::nullopt, BarTone::primary()}}),
              hashValue(BarPart{BarPart::Level{0, BarTone::primary()}}));
    // A gap is a height like any other for equality; the default series has 60 slots.
    EXPECT_NE((BarSeries{{BarSeries::gap}}), (BarSeries{{254}}));
    // A series holding only the gap must differ from one holding 254; a default-built series
    // reports 60 slots.
    EXPECT_EQ(BarSeries{}.slots, 60);
}

// The spoken label is the module title followed by each spoken value as "name value", joined by ",
// ". Symbol and Columns parts add nothing, nor do template strings such as "100 %" or "88:88". A
// set label replaces the whole text. No parts, or a Labeled part with no items, leaves only the
// title.
TEST(MenuBarSnapshot, SpokenLabel) {
    const std::string cpu = title(ModuleKind::cpu);
    struct Case {
        const char* what;
        MenuBarSnapshot snapshot;
        std::string expected;
    };
    const Case cases[] = {
        {"labeled items, columns silent",
         {ModuleKind::cpu,
          {BarPart{BarPart::Symbol{"cpu", BarTone::primary()}}, labeledPart(),
           BarPart{BarPart::Columns{{BarSeries{{1, 2, 3}}}}}},
          2},
         cpu + ", CPU 23\u202F%, GPU 5\u202F%"},
        {"stacked lines",
         {ModuleKind::network,
          {BarPart{BarPart::Stacked{
              {"↑", BarTone::primary(), "1 KB/s"}, {"↓", BarTone::primary(), "2 KB/s"}, "888"}}},
          2},
         title(ModuleKind::network) + ", ↑ 1 KB/s, ↓ 2 KB/s"},
        {"single and text; templates unspoken",
         {ModuleKind::battery,
          {BarPart{BarPart::Single{{"BAT", BarTone::primary(), "80\u202F%"}, "100\u202F%"}},
           BarPart{BarPart::Text{"1:23", "88:88"}}},
          2},
         title(ModuleKind::battery) + ", BAT 80\u202F%, 1:23"},
        {"a label wins over the parts",
         {ModuleKind::cpu, {labeledPart(), BarPart{BarPart::Text{"5", "888"}}}, 2, "Sensors, CPU 52°"},
         "Sensors, CPU 52°"},
        {"empty picture", {ModuleKind::disks, {}, 2}, title(ModuleKind::disks)},
        {"labeled with no items says nothing",
         {ModuleKind::cpu, {BarPart{BarPart::Labeled{{}, "888"}}}, 2},
         cpu},
    };
    // Streaming c.what names the failing case in the gtest output.
    for (const auto& c : cases)
        EXPECT_EQ(c.snapshot.accessibilityLabel(), c.expected) << c.what;
}

// figure scans the parts in order and returns the first value one of them shows. Symbol, Columns,
// a valueless Ring and an empty Labeled part are passed over. A Ring gives its percent as "64%"
// with no narrow space, and Stacked gives its top line. No value anywhere gives an empty string.
TEST(MenuBarSnapshot, FigureIsTheFirstValueShown) {
    struct Case {
        const char* what;
        std::vector<BarPart> parts;
        std::string expected;
    };
    const Case cases[] = {
        {"symbol and columns say nothing; the labeled part's first value",
         {BarPart{BarPart::Symbol{"cpu", BarTone::primary()}}, BarPart{BarPart::Columns{{BarSeries{{1, 2}}}}},
          labeledPart()},
         "23\u202F%"},
        {"a ring's percent", {BarPart{BarPart::Ring{64, BarTone::primary()}}, labeledPart()}, "64%"},
        {"a ring without a value is passed over",
         {BarPart{BarPart::Ring{std::nullopt, BarTone::primary()}}},
         ""},
        {"stacked: the top line",
         {BarPart{BarPart::Stacked{
             {"↑", BarTone::primary(), "1 KB/s"}, {"↓", BarTone::primary(), "2 KB/s"}, "8"}}},
         "1 KB/s"},
        {"single", {BarPart{BarPart::Single{{"BAT", BarTone::primary(), "80%"}, "100%"}}}, "80%"},
        {"text", {BarPart{BarPart::Text{"1:23", "88:88"}}}, "1:23"},
        {"labeled without items", {BarPart{BarPart::Labeled{{}, "888"}}}, ""},
        {"nothing", {}, ""},
    };
    // Kind and scale are fixed, because these cases vary only the parts.
    for (const auto& c : cases)
        EXPECT_EQ((MenuBarSnapshot{ModuleKind::cpu, c.parts, 2}.figure()), c.expected) << c.what;
}

// isTemplate holds only while no tone anywhere in the parts is a palette tone. Primary, secondary
// and track tones keep it true.
TEST(MenuBarSnapshot, TemplateOnlyWithoutPaletteTones) {
    const BarTone p = BarTone::primary();
    const BarTone t = BarTone::track();
    struct Case {
        const char* what;
        BarPart part;
    };
    // Each part has exactly one palette tone, in the place named.
    const Case withPalette[] = {
        {"symbol", {BarPart::Symbol{"cpu", iris()}}},
        {"second column series", {BarPart::Columns{{BarSeries{{1}, p}, BarSeries{{1}, iris()}}}}},
        {"line series", {BarPart::Line{BarSeries{{1}, iris()}}}},
        {"area series", {BarPart::Area{{BarSeries{{1}, iris()}}}}},
        {"mirror down", {BarPart::Mirror{BarSeries{{1}, p}, BarSeries{{1}, iris()}}}},
        {"ring", {BarPart::Ring{std::nullopt, iris()}}},
        {"unused cores tone", {BarPart::Cores{{10, 10}, {0, 0}, {p, iris()}}}},
        {"unused core group tone", {BarPart::CoreGroups{{10}, {0}, {t, iris()}}}},
        {"level", {BarPart::Level{std::nullopt, iris()}}},
        {"composition segment", {BarPart::Composition{{{3, p}, {0, iris()}}}}},
        {"battery", {BarPart::Battery{std::nullopt, std::nullopt, iris()}}},
        {"stacked bottom label", {BarPart::Stacked{{"A", p, "1"}, {"B", iris(), "2"}, "8"}}},
        {"single label", {BarPart::Single{{"A", iris(), "1"}, "8"}}},
        {"labeled label", {BarPart::Labeled{{{"A", p, "1"}, {"B", iris(), "2"}}, "8"}}},
        {"labeled bars label", {BarPart::LabeledBars{{{"A", iris(), 3, p}}}}},
        {"labeled bars fill", {BarPart::LabeledBars{{{"A", p, std::nullopt, iris()}}}}},
        {"status dot", {BarPart::StatusDot{std::nullopt, iris()}}},
    };
    for (const auto& c : withPalette) {
        // A toneless Text part comes first, so the palette tone must be found in the second part,
        // not just the first.
        const MenuBarSnapshot snapshot{ModuleKind::cpu, {BarPart{BarPart::Text{"1", "8"}}, c.part}, 2};
        EXPECT_FALSE(snapshot.isTemplate()) << c.what;
    }
    EXPECT_TRUE((MenuBarSnapshot{ModuleKind::cpu, {}, 2}.isTemplate()));
    // Symbol, Text and Cores mix primary, secondary and track tones, and the snapshot stays a
    // template.
    EXPECT_TRUE((MenuBarSnapshot{ModuleKind::cpu,
                                 {BarPart{BarPart::Symbol{"cpu", p}}, BarPart{BarPart::Text{"5", "888"}},
                                  BarPart{BarPart::Cores{{1}, {0}, {p, BarTone::secondary(), t}}}},
                                 2}
                     .isTemplate()));
}

}  // namespace menu_bar_snapshot_tests
}  // namespace varnel
