/*
 * Checks the seven module kinds: their raw strings and order, the names that convert to and from
 * the sampling side, each kind's title, symbol and feature flags, and the graph and text styles
 * each kind offers. Raw and name lookups must match exactly. The name list is sorted before
 * comparison, so only its members are fixed there. The title check also searches the shared
 * TextCatalog's recorded texts, which the title calls just made should have filled.
 */
#include "UI/Values/ModuleKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include "Foundation/TextCatalog.h"

namespace varnel {
namespace module_kind_tests {

TEST(ModuleKind, RawValuesOrderAndExactMatch) {
    std::vector<std::string_view> names;
    // The collected list follows allModuleKinds, so its order is part of what is checked.
    for (ModuleKind kind : allModuleKinds) {
        names.push_back(toString(kind));
        EXPECT_EQ(moduleKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"cpu", "memory", "network", "disks", "battery", "sensors",
                                                    "weather"}));
    // Other casing, a name outside the set, the empty string and a trailing space all fail.
    for (const char* other : {"CPU", "gpu", "Weather", "", "disks "})
        EXPECT_EQ(moduleKindFromString(other), std::nullopt) << other;
}

// The sampling side's modules check the same seven names: a module converts between the two sides
// only by name.
TEST(ModuleKind, NamesAreTheSevenSharedWordsAndConvertBack) {
    std::vector<std::string_view> names;
    for (ModuleKind kind : allModuleKinds) {
        names.push_back(moduleName(kind));
        EXPECT_EQ(moduleKindFromName(moduleName(kind)), kind);
    }
    // Sorting leaves only the set of names to compare, whatever order moduleName gives them in.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string_view>{"battery", "cpu", "disks", "memory", "network", "sensors",
                                                    "weather"}));
    // Name lookup is exact too.
    EXPECT_EQ(moduleKindFromName("Sensors"), std::nullopt);
}

TEST(ModuleKind, FixedFactsPerKind) {
    struct Row {
        ModuleKind kind;
        const char* title;
        const char* symbol;
        bool processList;
        bool backgroundHistory;
        bool ownBarSettings;
    };
    // Only sensors and weather have their own bar settings and no process list, and only weather
    // has no background history.
    const Row rows[] = {
        {ModuleKind::cpu, "CPU & GPU", "cpu", true, true, false},
        {ModuleKind::memory, "Memory", "memorychip", true, true, false},
        {ModuleKind::network, "Network", "arrow.up.arrow.down", true, true, false},
        {ModuleKind::disks, "Disks", "internaldrive", true, true, false},
        {ModuleKind::battery, "Battery", "bolt", true, true, false},
        {ModuleKind::sensors, "Sensors", "thermometer.medium", false, true, true},
        {ModuleKind::weather, "Weather", "cloud.sun", false, false, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(title(row.kind), row.title);
        EXPECT_EQ(symbolName(row.kind), row.symbol);
        EXPECT_EQ(hasProcessList(row.kind), row.processList) << row.title;
        EXPECT_EQ(hasBackgroundHistory(row.kind), row.backgroundHistory) << row.title;
        EXPECT_EQ(hasOwnBarSettings(row.kind), row.ownBarSettings) << row.title;
    }
    // Titles are asked of the catalog with the English text as key and no comment.
    const auto recorded = TextCatalog::shared().recordedTexts();
    const auto cpuTitle = std::find_if(recorded.begin(), recorded.end(),
                                       [](const RecordedText& text) { return text.key == "CPU & GPU"; });
    ASSERT_NE(cpuTitle, recorded.end());
    EXPECT_EQ(cpuTitle->englishDefault, "CPU & GPU");
}

TEST(ModuleKind, OfferedStylesPerKind) {
    using G = MenuBarGraph;
    using T = MenuBarText;
    struct Row {
        ModuleKind kind;
        std::vector<G> graphs;
        std::vector<T> texts;
    };
    // Order matters, since the returned lists are copied into vectors and compared element by
    // element. Every kind offers none first, and sensors and weather offer nothing else.
    const Row rows[] = {
        {ModuleKind::cpu,
         {G::none, G::labeledBar, G::bars, G::line, G::area, G::ring, G::cores},
         {T::none, T::percent, T::labeled}},
        {ModuleKind::memory,
         {G::none, G::labeledBar, G::bars, G::area, G::ring, G::meter},
         {T::none, T::percent, T::amount, T::labeled}},
        {ModuleKind::network,
         {G::none, G::labeledBar, G::mirror, G::bars},
         {T::none, T::rates, T::labeledRates}},
        {ModuleKind::disks,
         {G::none, G::labeledBar, G::mirror, G::ring, G::meter},
         {T::none, T::percent, T::amount, T::rates, T::labeled, T::labeledRates}},
        {ModuleKind::battery,
         {G::none, G::labeledBar, G::meter, G::ring},
         {T::none, T::percent, T::time, T::labeled, T::byState, T::percentAndTime}},
        {ModuleKind::sensors, {G::none}, {T::none}},
        {ModuleKind::weather, {G::none}, {T::none}},
    };
    for (const Row& row : rows) {
        const auto graphs = availableGraphs(row.kind);
        const auto texts = availableTexts(row.kind);
        // Copying into vectors lets the comparison work whatever container the two functions
        // return.
        EXPECT_EQ(std::vector<G>(graphs.begin(), graphs.end()), row.graphs) << toString(row.kind);
        EXPECT_EQ(std::vector<T>(texts.begin(), texts.end()), row.texts) << toString(row.kind);
    }
}

}  // namespace module_kind_tests
}  // namespace varnel
