// The stored enumerations of the menu bar and preferences: raw values, exact matching and titles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "Foundation/TextCatalog.h"
#include "UI/Values/AppearancePreference.h"
#include "UI/Values/BarMode.h"
#include "UI/Values/BarPrecision.h"
#include "UI/Values/LabeledSources.h"
#include "UI/Values/MemoryBarValue.h"
#include "UI/Values/MenuBarGraph.h"
#include "UI/Values/MenuBarText.h"
#include "UI/Values/NetworkUnit.h"
#include "UI/Values/RateScale.h"

namespace varnel {
namespace menu_bar_styles_tests {

/// Every case's raw value, in order, after checking that each reads back to its case.
template <class Enum, std::size_t N, class FromString>
std::vector<std::string_view> rawValues(const std::array<Enum, N>& cases, FromString fromString) {
    std::vector<std::string_view> names;
    for (Enum value : cases) {
        // Goes through toString and back through the matching fromString. A mismatch is reported
        // under the raw value.
        EXPECT_EQ(fromString(toString(value)), value) << toString(value);
        names.push_back(toString(value));
    }
    return names;
}

using Names = std::vector<std::string_view>;

// The expected lists fix both the raw strings and their order in each all-cases array.
TEST(MenuBarStyles, RawValuesInOrder) {
    EXPECT_EQ(rawValues(allMenuBarGraphs, menuBarGraphFromString),
              (Names{"none", "bars", "line", "area", "ring", "cores", "mirror", "meter", "labeledBar"}));
    EXPECT_EQ(rawValues(allMenuBarTexts, menuBarTextFromString),
              (Names{"none", "percent", "labeled", "amount", "rates", "time", "byState", "percentAndTime",
                     "labeledRates"}));
    EXPECT_EQ(rawValues(allRateScales, rateScaleFromString), (Names{"automatic", "kilo", "mega"}));
    EXPECT_EQ(rawValues(allMemoryBarValues, memoryBarValueFromString), (Names{"pressure", "usage"}));
    EXPECT_EQ(rawValues(allLabeledSources, labeledSourcesFromString), (Names{"cpu", "gpu", "both"}));
    EXPECT_EQ(rawValues(allNetworkUnits, networkUnitFromString), (Names{"bytes", "bits"}));
    EXPECT_EQ(rawValues(allBarModes, barModeFromString), (Names{"perModule", "combined"}));
    EXPECT_EQ(rawValues(allBarPrecisions, barPrecisionFromString), (Names{"stable", "exact"}));
    EXPECT_EQ(rawValues(allAppearancePreferences, appearancePreferenceFromString),
              (Names{"system", "light", "dark"}));
}

// Matching is exact: a title such as "Steady", other casing and a leading space all give nullopt.
TEST(MenuBarStyles, TitlesAndLabelsAreNotRawValues) {
    EXPECT_EQ(barPrecisionFromString("Steady"), std::nullopt);
    EXPECT_EQ(labeledSourcesFromString("GPU"), std::nullopt);
    EXPECT_EQ(menuBarGraphFromString("labeledbar"), std::nullopt);
    EXPECT_EQ(barModeFromString("permodule"), std::nullopt);
    EXPECT_EQ(networkUnitFromString("Bits"), std::nullopt);
    EXPECT_EQ(appearancePreferenceFromString(" dark"), std::nullopt);
}

// Titles are English text kept apart from raw values: bars shows as "Columns", and stable as
// "Steady".
TEST(MenuBarStyles, EnglishTitles) {
    EXPECT_EQ(title(MenuBarGraph::bars), "Columns");
    EXPECT_EQ(title(MenuBarGraph::meter), "Level");
    EXPECT_EQ(title(MenuBarGraph::labeledBar), "Label over bar");
    EXPECT_EQ(title(MenuBarText::rates), "Speeds");
    EXPECT_EQ(title(MenuBarText::percentAndTime), "Percentage and time");
    EXPECT_EQ(title(NetworkUnit::bits), "Bits (Mbit/s)");
    EXPECT_EQ(title(BarPrecision::stable), "Steady");
    EXPECT_EQ(title(BarMode::perModule), "One per module");
    EXPECT_EQ(title(AppearancePreference::system), "System");
    EXPECT_EQ(title(LabeledSources::both), "CPU & GPU");
    EXPECT_EQ(title(MemoryBarValue::usage), "Usage");
    EXPECT_EQ(title(MemoryBarValue::pressure), "Pressure");
    struct ScaleRow {
        RateScale scale;
        const char* bytes;
        const char* bits;
    };
    // Rate scale titles depend on the network unit. Kilo and mega read differently for bytes and
    // bits, while automatic reads the same for both.
    for (const ScaleRow& row :
         {ScaleRow{RateScale::automatic, "Automatic", "Automatic"},
          ScaleRow{RateScale::kilo, "KB/s", "kbit/s"}, ScaleRow{RateScale::mega, "MB/s", "Mbit/s"}}) {
        EXPECT_EQ(title(row.scale, NetworkUnit::bytes), row.bytes);
        EXPECT_EQ(title(row.scale, NetworkUnit::bits), row.bits);
    }
}

// title is called here only for its side effect: the shared TextCatalog records each lookup, and
// the test then searches those records by key.
TEST(MenuBarStyles, NamedKeysCarryTheirTranslatorComments) {
    title(MemoryBarValue::pressure);
    title(RateScale::automatic, NetworkUnit::bytes);
    title(RateScale::kilo, NetworkUnit::bytes);
    title(LabeledSources::gpu);
    const auto recorded = TextCatalog::shared().recordedTexts();
    const auto find = [&](const char* key) {
        return std::find_if(recorded.begin(), recorded.end(),
                            [&](const RecordedText& text) { return text.key == key; });
    };
    // A keyed text carries a dotted key, plus its English default and a translator comment.
    const auto pressure = find("memory.pressure");
    ASSERT_NE(pressure, recorded.end());
    EXPECT_EQ(pressure->englishDefault, "Pressure");
    EXPECT_EQ(pressure->translatorComment,
              "Memory: memory pressure (legend, menu bar value, row). Not the weather's air pressure.");
    const auto automatic = find("scale.automatic");
    ASSERT_NE(automatic, recorded.end());
    EXPECT_EQ(automatic->englishDefault, "Automatic");
    // Fixed unit and chip names never reach the catalog.
    EXPECT_EQ(find("KB/s"), recorded.end());
    EXPECT_EQ(find("GPU"), recorded.end());
}

}  // namespace menu_bar_styles_tests
}  // namespace varnel
