/*
 * Checks every design token (colours, palette entries, tints, core levels, fonts and metrics)
 * against a comma-separated table from the fixtures directory. readRows splits the file into rows
 * of fields. The single table test then branches on each row's first field, its kind, and compares
 * the live values with ones built from the other fields by parseColor, expectedColor and number.
 * Colours go through expectSame, which resolves both sides in every appearance variant, so a token
 * that differs under only one variant still fails. A second test pins single cases by hand: exact
 * palette names, pairs without increased values, out-of-range core levels and one palette colour's
 * alpha.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNMetrics.h"

namespace varnel {
namespace design_tokens_tests {

// Returns one vector of fields per line, split at every comma with no quoting, and skips blank
// lines and lines starting with '#'. A file that cannot be opened reads as no rows, which the
// row-count assertion then reports.
std::vector<std::vector<std::string>> readRows(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Parses with std::from_chars, which leaves value at its initial 0 when nothing parses and stops
// at the first character it cannot use, so "12pt" gives 12.
double number(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "#RRGGBB", "black@0.06" or "white@0.5"; "none" gives `fallback`.
Color parseColor(const std::string& text, Color fallback) {
    // "none" returns the caller's fallback: an empty Color for the plain columns, and the plain
    // light or dark value for the increased ones.
    if (text == "none") return fallback;
    // The digits after '#' are read in base 16 and passed to Color::hex as one packed value.
    if (text[0] == '#')
        return Color::hex(static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16)));
    const auto at = text.find('@');
    const double opacity = number(text.substr(at + 1));
    return text.substr(0, at) == "black" ? Color::black(opacity) : Color::white(opacity);
}

// Columns 2 to 5 hold light, dark, increased light and increased dark. An increased column of
// "none" repeats the plain value of the same side, so that side looks the same at both contrast
// levels.
AdaptiveColor expectedColor(const std::vector<std::string>& row) {
    const Color light = parseColor(row[2], {});
    const Color dark = parseColor(row[3], {});
    return {light, dark, parseColor(row[4], light), parseColor(row[5], dark)};
}

// Maps each colour token's table name to its live value. As a function-local static it is built
// once, on the first call.
const std::map<std::string, AdaptiveColor>& colorTokens() {
    static const std::map<std::string, AdaptiveColor> tokens{
        {"popoverBackground", VNColor::popoverBackground},
        {"sidebarBackground", VNColor::sidebarBackground},
        {"textSecondary", VNColor::textSecondary},
        {"textTertiary", VNColor::textTertiary},
        {"textOnTrack", VNColor::textOnTrack},
        {"cardFill", VNColor::cardFill},
        {"cardStroke", VNColor::cardStroke},
        {"track", VNColor::track},
        {"grid", VNColor::grid},
        {"chipSelected", VNColor::chipSelected},
        {"cpu", VNColor::cpu},
        {"cpuUser", VNColor::cpuUser},
        {"memory", VNColor::memory},
        {"memApp", VNColor::memApp},
        {"network", VNColor::network},
        {"flowIn", VNColor::flowIn},
        {"disks", VNColor::disks},
        {"flowOut", VNColor::flowOut},
        {"memWired", VNColor::memWired},
        {"gpu", VNColor::gpu},
        {"battery", VNColor::battery},
        {"ok", VNColor::ok},
        {"cpuSystem", VNColor::cpuSystem},
        {"memCompressed", VNColor::memCompressed},
        {"memCached", VNColor::memCached},
        {"warning", VNColor::warning},
        {"critical", VNColor::critical},
        {"flowInText", VNColor::flowInText},
        {"flowOutText", VNColor::flowOutText},
        {"gpuText", VNColor::gpuText},
        {"warningText", VNColor::warningText},
    };
    return tokens;
}

// The five tokens that also exist as ColorPair. Their names repeat entries of colorTokens, which
// is why the final count subtracts five.
const std::map<std::string, ColorPair>& pairs() {
    static const std::map<std::string, ColorPair> tokens{
        {"popoverBackground", VNColor::popoverBackgroundPair},
        {"sidebarBackground", VNColor::sidebarBackgroundPair},
        {"textSecondary", VNColor::textSecondaryPair},
        {"textTertiary", VNColor::textTertiaryPair},
        {"textOnTrack", VNColor::textOnTrackPair},
    };
    return tokens;
}

// Formats the channels as "r g b @a" so that a failed comparison shows both colours.
std::string describe(Color c) {
    std::ostringstream out;
    out << c.red << " " << c.green << " " << c.blue << " @" << c.alpha;
    return out.str();
}

void expectSame(const AdaptiveColor& actual, const AdaptiveColor& expected, const std::string& what) {
    // Compares the resolved colours rather than the stored fields, so two tokens built in
    // different ways but resolving alike count as equal.
    for (AppearanceVariant variant : allAppearanceVariants) {
        const Color a = actual.resolve(variant);
        const Color e = expected.resolve(variant);
        EXPECT_EQ(a, e) << what << " in variant " << static_cast<int>(variant) << ": " << describe(a)
                        << " vs " << describe(e);
    }
}

// A name that does not parse records a failure but returns iris, so the loop keeps checking later
// rows instead of stopping.
PaletteColor paletteNamed(const std::string& name) {
    const auto palette = paletteColorFromString(name);
    EXPECT_TRUE(palette) << name;
    return palette.value_or(PaletteColor::iris);
}

TEST(DesignTokens, EveryTokenMatchesTheTable) {
    // VARNEL_FIXTURES is a string literal joined to the path. The table must hold exactly 93 data
    // rows.
    const auto rows = readRows(VARNEL_FIXTURES "/DesignTokens/tokens.csv");
    ASSERT_EQ(rows.size(), 93u);
    // Rows per kind, checked after the loop so that no colour, font or metric is left without a
    // row.
    std::map<std::string, int> counts;
    std::vector<PaletteColor> paletteOrder;
    for (const auto& row : rows) {
        const std::string& kind = row[0];
        const std::string& name = row[1];
        ++counts[kind];
        // For both kinds, columns 2 to 5 are the expected colours. A "pair" row also checks that
        // the ColorPair resolves to the same AdaptiveColor and has increased values exactly when
        // column 4 is not "none".
        if (kind == "pair" || kind == "translucent") {
            ASSERT_TRUE(colorTokens().contains(name)) << name;
            expectSame(colorTokens().at(name), expectedColor(row), name);
            if (kind == "pair") {
                const ColorPair& pair = pairs().at(name);
                EXPECT_EQ(pair.color(), colorTokens().at(name)) << name;
                EXPECT_EQ(pair.increased.has_value(), row[4] != "none") << name;
            }
        } else if (kind == "palette") {
            // A palette row names the case in column 2 and expects that case's raw string in
            // column 1. Columns 3 and 4 are the fill's light and dark, 5 and 6 the text's.
            const PaletteColor palette = paletteNamed(row[2]);
            EXPECT_EQ(toString(palette), name);
            // Collected in table order and compared with allPaletteColors after the loop.
            paletteOrder.push_back(palette);
            // The padded row puts the colours at the offsets expectedColor reads, with "none" so
            // that the increased values equal the plain ones.
            const AdaptiveColor fill = expectedColor({"", "", row[3], row[4], "none", "none"});
            const AdaptiveColor text = expectedColor({"", "", row[5], row[6], "none", "none"});
            expectSame(color(palette), fill, name + " fill");
            expectSame(textColor(palette), text, name + " text");
            // nsColor's second argument selects dark. hex and textHex are each checked on one side
            // against the same expected colours.
            EXPECT_EQ(nsColor(palette, false), fill.light) << name;
            EXPECT_EQ(nsColor(palette, true), fill.dark) << name;
            EXPECT_EQ(Color::hex(hex(palette).dark), fill.dark) << name;
            EXPECT_EQ(Color::hex(textHex(palette).light), text.light) << name;
        } else if (kind == "fromPalette") {
            ASSERT_TRUE(colorTokens().contains(name)) << name;
            const PaletteColor palette = paletteNamed(row[2]);
            // Column 3 selects the palette's fill when it reads "fill" and its text colour for any
            // other word.
            expectSame(colorTokens().at(name), row[3] == "fill" ? color(palette) : textColor(palette), name);
        } else if (kind == "tint") {
            // The raw value is the part after the first dot. With no dot, find returns npos, npos
            // + 1 wraps to 0, and the whole name is used.
            const std::string value = name.substr(name.find('.') + 1);
            // Fill and text can come from different palette colours, named in columns 2 and 3.
            const AdaptiveColor fill = color(paletteNamed(row[2]));
            const AdaptiveColor text = textColor(paletteNamed(row[3]));
            if (name.starts_with("ModuleKind.")) {
                const auto moduleKind = moduleKindFromString(value);
                ASSERT_TRUE(moduleKind) << name;
                expectSame(tint(*moduleKind), fill, name + " tint");
                expectSame(textTint(*moduleKind), text, name + " text tint");
            } else {
                const auto level = pressureLevelFromString(value);
                ASSERT_TRUE(level) << name;
                expectSame(color(*level), fill, name + " color");
                expectSame(textColor(*level), text, name + " text color");
            }
        } else if (kind == "coreLevel") {
            // The row name is the integer level itself. std::stoi throws on a non-number, and
            // gtest reports that as a failure of this test.
            expectSame(VNColor::coreLevel(std::stoi(name)), color(paletteNamed(row[2])), "coreLevel " + name);
        } else if (kind == "font") {
            static const std::map<std::string, FontSpec> fonts{
                {"barValue", VNFont::barValue},
                {"barStacked", VNFont::barStacked},
                {"barStackedLabel", VNFont::barStackedLabel},
                {"hero", VNFont::hero},
                {"heroUnit", VNFont::heroUnit},
                {"title", VNFont::title},
                {"section", VNFont::section},
                {"label", VNFont::label},
                {"value", VNFont::value},
                {"gaugeValue", VNFont::gaugeValue},
                {"detail", VNFont::detail},
                {"caption", VNFont::caption},
                {"ringName", VNFont::ringName},
                {"ringWord", VNFont::ringWord},
            };
            static const std::map<std::string, FontWeight> weights{{"regular", FontWeight::regular},
                                                                   {"medium", FontWeight::medium},
                                                                   {"semibold", FontWeight::semibold},
                                                                   {"bold", FontWeight::bold}};
            ASSERT_TRUE(fonts.contains(name)) << name;
            // The table gives size, weight, design and then the monospaced flag, while FontSpec
            // takes size, weight, flag and design. An unknown weight makes weights.at throw.
            const FontSpec expected{number(row[2]), weights.at(row[3]), row[5] == "monospaced",
                                    row[4] == "rounded" ? FontDesign::rounded : FontDesign::standard};
            EXPECT_EQ(fonts.at(name), expected) << name;
        } else if (kind == "metric") {
            // preferencesSize gives two rows, one per dimension.
            static const std::map<std::string, double> metrics{
                {"barHeight", VNMetrics::barHeight},
                {"barGraphHeight", VNMetrics::barGraphHeight},
                {"barGraphCompact", VNMetrics::barGraphCompact},
                {"barGraphRegular", VNMetrics::barGraphRegular},
                {"barGraphWide", VNMetrics::barGraphWide},
                {"barRing", VNMetrics::barRing},
                {"barInnerSpacing", VNMetrics::barInnerSpacing},
                {"barPadding", VNMetrics::barPadding},
                {"barItemSpacing", VNMetrics::barItemSpacing},
                {"historyChartHeight", VNMetrics::historyChartHeight},
                {"popoverWidth", VNMetrics::popoverWidth},
                {"sidePanelWidth", VNMetrics::sidePanelWidth},
                {"popoverPadding", VNMetrics::popoverPadding},
                {"cardSpacing", VNMetrics::cardSpacing},
                {"cardPadding", VNMetrics::cardPadding},
                {"cardRadius", VNMetrics::cardRadius},
                {"innerRadius", VNMetrics::innerRadius},
                {"rowSpacing", VNMetrics::rowSpacing},
                {"entrySpacing", VNMetrics::entrySpacing},
                {"preferencesSidebarWidth", VNMetrics::preferencesSidebarWidth},
                {"preferencesSize.width", VNMetrics::preferencesSize.width},
                {"preferencesSize.height", VNMetrics::preferencesSize.height},
            };
            ASSERT_TRUE(metrics.contains(name)) << name;
            // The values are compared exactly as doubles, so the table must spell each metric as
            // the same number.
            EXPECT_EQ(metrics.at(name), number(row[2])) << name;
        } else {
            ADD_FAILURE() << "unknown row kind " << kind;
        }
    }
    // Every token of the table is checked, and the palette's case order is the table's.
    EXPECT_EQ(counts["pair"] + counts["translucent"] + counts["fromPalette"],
              static_cast<int>(colorTokens().size() + pairs().size() - 5));
    // These counts equal the number of entries in the fonts and metrics maps above.
    EXPECT_EQ(counts["font"], 14);
    EXPECT_EQ(counts["metric"], 22);
    EXPECT_EQ(paletteOrder, std::vector<PaletteColor>(allPaletteColors.begin(), allPaletteColors.end()));
}

TEST(DesignTokens, EdgeCasesOfResolution) {
    // Palette names match exactly: both an unknown word and a capitalised known one give nullopt.
    EXPECT_EQ(paletteColorFromString("teal"), std::nullopt);
    EXPECT_EQ(paletteColorFromString("Sky"), std::nullopt);
    EXPECT_EQ(paletteColorFromString("sky"), PaletteColor::sky);

    // No increased values: increased contrast shows the plain dark value.
    EXPECT_EQ(VNColor::popoverBackgroundPair.hex(true, true), 0x1F1F21u);
    EXPECT_EQ(VNColor::textSecondaryPair.hex(false, true), 0x3A3A3Fu);
    EXPECT_EQ(VNColor::textSecondaryPair.hex(false, false), 0x5C5C61u);
    EXPECT_EQ(VNColor::textSecondaryPair.resolve(AppearanceVariant::increasedDark), Color::hex(0xC9C9CE));

    EXPECT_EQ(VNColor::cardStroke.resolve(AppearanceVariant::increasedDark), Color::white(0.5));
    EXPECT_EQ(VNColor::track.resolve(AppearanceVariant::increasedDark), Color::white(0.12));

    // Levels below the range, down to the smallest int, resolve like iris, and level 7 resolves
    // like slate.
    EXPECT_EQ(VNColor::coreLevel(-1), color(PaletteColor::iris));
    EXPECT_EQ(VNColor::coreLevel(7), color(PaletteColor::slate));
    EXPECT_EQ(VNColor::coreLevel(std::numeric_limits<int>::min()), color(PaletteColor::iris));

    // The dark fill must also be fully opaque, not only match in its rgb value.
    const Color sky = nsColor(PaletteColor::sky, true);
    EXPECT_EQ(sky.rgb(), 0x62B6FFu);
    EXPECT_EQ(sky.alpha, 1);
}

}  // namespace design_tokens_tests
}  // namespace varnel
