/*
 * Checks module identifiers and the Demand option set. Module ids must parse only from their exact
 * words, convert back by name, and keep a fixed order that index() agrees with. Demand behaves as
 * a bit set whose raw value keeps even bits that no named option owns. Its insert, remove and
 * update report only what actually changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Core/Samples/Demand.h"
#include "Core/Samples/ModuleID.h"

namespace varnel {
namespace demand_tests {

TEST(ModuleIDTests, RawTextsAreExactAndCaseSensitive) {
    struct Case {
        const char* text;
        std::optional<ModuleID> expected;
    };
    // Any change of case, any surrounding space and the empty string must fail; each of the seven
    // exact words parses and prints back as the same text.
    const Case cases[] = {
        {"cpu", ModuleID::cpu},         {"memory", ModuleID::memory},
        {"network", ModuleID::network}, {"disks", ModuleID::disks},
        {"battery", ModuleID::battery}, {"weather", ModuleID::weather},
        {"sensors", ModuleID::sensors}, {"CPU", std::nullopt},
        {" cpu", std::nullopt},         {"", std::nullopt},
        {"Sensors", std::nullopt},      {"cpu ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(moduleIDFromString(c.text), c.expected) << '"' << c.text << '"';
        if (c.expected) {
            EXPECT_EQ(toString(*c.expected), c.text);
        }
    }
}

// The interface's module kinds check the same seven names: a module converts between the two
// sides only by name.
TEST(ModuleIDTests, NamesAreTheSevenSharedWordsAndConvertBack) {
    std::vector<std::string_view> names;
    for (ModuleID module : allModuleIDs) {
        names.push_back(moduleName(module));
        EXPECT_EQ(moduleIDFromName(moduleName(module)), module);
    }
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string_view>{"battery", "cpu", "disks", "memory", "network", "sensors",
                                                    "weather"}));
    EXPECT_EQ(moduleIDFromName("Weather"), std::nullopt);
}

// Weather and sensors sit last in allModuleIDs, the built-in list ends with battery, and index()
// of each id equals its position in the list.
TEST(ModuleIDTests, OrderOfAllAndBuiltIn) {
    EXPECT_EQ(allModuleIDs[5], ModuleID::weather);
    EXPECT_EQ(allModuleIDs[6], ModuleID::sensors);
    EXPECT_EQ(builtInModuleIDs.back(), ModuleID::battery);
    for (std::size_t i = 0; i < allModuleIDs.size(); ++i)
        EXPECT_EQ(index(allModuleIDs[i]), i);
}

TEST(ModuleIDTests, ModuleSetInsertsAndRemoves) {
    ModuleSet set{ModuleID::cpu, ModuleID::sensors};
    EXPECT_TRUE(set.contains(ModuleID::sensors));
    EXPECT_FALSE(set.contains(ModuleID::weather));
    set.remove(ModuleID::cpu);
    EXPECT_EQ(set, ModuleSet{ModuleID::sensors});
    EXPECT_EQ(set.size(), 1U);
}

// The cases fix the rule: background-only holds when the background bit 0x80 is set and neither
// visible bit (0x1, 0x2) is. Other bits such as 0x4, 0x100 or 0x200 do not matter, so 0x1F8 and
// 0x280 pass, while 0x81 to 0x83 and 0x200 alone fail.
TEST(DemandTests, BackgroundOnlyFollowsTheMask) {
    struct Case {
        Demand::RawValue raw;
        bool backgroundOnly;
    };
    const Case cases[] = {
        {0x80, true},  {0x84, true},  {0x180, true}, {0x1F8, true},  {0x81, false},
        {0x82, false}, {0x83, false}, {0x0, false},  {0x200, false}, {0x280, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Demand(c.raw).isBackgroundOnly(), c.backgroundOnly) << std::hex << c.raw;
    }
}

TEST(DemandTests, OptionsAndVisible) {
    EXPECT_EQ((Demand{Demand::menuBar, Demand::detail}), Demand::visible);
    EXPECT_EQ(Demand::visible.rawValue(), 0x3);
    EXPECT_EQ(Demand::live.rawValue(), 0x100);
    EXPECT_TRUE(Demand().isEmpty());
    EXPECT_EQ((Demand{Demand::background, Demand::live}).rawValue(), 0x180);
}

// Inserting an existing member returns false with that member. remove returns only the part that
// was present (removing detail and live from visible yields detail), or nullopt when nothing was.
// update returns the part already present: gpu is absent the first time, so nullopt, then the
// second call reports gpu while adding live, leaving 0x1 | 0x20 | 0x100 = 0x121.
TEST(DemandTests, SetAlgebraReportsWhatChanged) {
    Demand set{Demand::menuBar, Demand::detail};
    auto [inserted, member] = set.insert(Demand::detail);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(member, Demand::detail);
    EXPECT_EQ(set, Demand::visible);

    Demand menuBarOnly = Demand::menuBar;
    EXPECT_EQ(menuBarOnly.remove(Demand::processes), std::nullopt);
    EXPECT_EQ(menuBarOnly, Demand::menuBar);
    EXPECT_EQ(set.remove(Demand{Demand::detail, Demand::live}), Demand::detail);
    EXPECT_EQ(set, Demand::menuBar);

    EXPECT_EQ(set.update(Demand::gpu), std::nullopt);
    EXPECT_EQ(set.update(Demand{Demand::gpu, Demand::live}), Demand::gpu);
    EXPECT_EQ(set.rawValue(), 0x121);

    EXPECT_TRUE(Demand::visible.isSupersetOf(Demand::detail));
    EXPECT_TRUE(Demand::detail.isSubsetOf(Demand::visible));
    EXPECT_TRUE(Demand::gpu.isDisjointWith(Demand::visible));
    // visible 0x3 xor detail|gpu 0x22 gives 0x21.
    EXPECT_EQ(Demand::visible.symmetricDifference(Demand{Demand::detail, Demand::gpu}).rawValue(), 0x21);
    EXPECT_EQ(Demand::visible.subtracting(Demand::menuBar), Demand::detail);
}

// A bit outside every named option still counts as content: it makes the set non-empty, survives a
// union, and takes part in equality and hashing.
TEST(DemandTests, UnnamedBitsAreKept) {
    const Demand unnamed(Demand::RawValue{0x200});
    EXPECT_FALSE(unnamed.isEmpty());
    EXPECT_FALSE(unnamed.isBackgroundOnly());
    for (Demand option :
         {Demand::menuBar, Demand::detail, Demand::gpuUsage, Demand::perCore, Demand::processes, Demand::gpu,
          Demand::diskSpace, Demand::background, Demand::live}) {
        EXPECT_FALSE(unnamed.contains(option));
    }
    EXPECT_EQ(unnamed.unionWith(Demand::menuBar).rawValue(), 0x201);
    EXPECT_NE(unnamed, Demand());
    std::unordered_set<Demand> set{unnamed, Demand(Demand::RawValue{0x200})};
    EXPECT_EQ(set.size(), 1U);
}

}  // namespace demand_tests
}  // namespace varnel
