/*
 * Tests readPowerSources on small trees written to disk under sys/class/power_supply, comparing
 * the whole snapshot of external power and charge fraction. Each case writes its supplies'
 * attribute files into a fresh tree. The cases cover which figure is used first (capacity, then
 * energy, then charge), full figures of 0, batteries scoped to a device, empty slots, unreadable
 * numbers, and which of two batteries wins. A final check reads a tree with no power_supply folder
 * at all.
 */
#include "Platform/Linux/LinuxPowerSources.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_power_sources_tests {

using test::FixtureTree;

// One supply of a fixture tree: its folder name and its attribute files.
struct Supply {
    // The supply's folder under power_supply; cases use kernel-style names such as BAT0 or AC.
    std::string name;
    // Pairs of attribute file name and contents, each written with a trailing newline as the
    // kernel does.
    std::vector<std::pair<std::string, std::string>> files;
};

TEST(LinuxPowerSources, ChargeAndExternalPowerOfFixtureTrees) {
    // One scenario: a label shown on failure, the supplies to write and the snapshot expected
    // back.
    struct Case {
        const char* name;
        std::vector<Supply> supplies;
        PowerSourcesSnapshot expected;
    };
    // A mains supply shared by cases; only online distinguishes the two, so the online case
    // expects external power true.
    const Supply mainsOnline{"AC", {{"type", "Mains\n"}, {"online", "1\n"}}};
    const Supply mainsOffline{"AC", {{"type", "Mains\n"}, {"online", "0\n"}}};
    // Expected snapshots are {external power, charge fraction}, e.g. capacity 50 gives 0.5 and
    // energy 51 of 100 gives 0.51. In "the later battery overwrites", BAT1 is written first, yet
    // its 90 % wins.
    const Case cases[] = {
        {"no supplies", {}, {false, std::nullopt}},
        {"half by capacity", {{"BAT0", {{"type", "Battery\n"}, {"capacity", "50\n"}}}}, {false, 0.5}},
        {"by energy",
         {mainsOffline, {"BAT0", {{"type", "Battery\n"}, {"energy_now", "51\n"}, {"energy_full", "100\n"}}}},
         {false, 0.51}},
        {"by charge",
         {{"BAT0", {{"type", "Battery\n"}, {"charge_now", "25\n"}, {"charge_full", "100\n"}}}},
         {false, 0.25}},
        {"capacity first",
         {{"BAT0",
           {{"type", "Battery\n"}, {"capacity", "80\n"}, {"energy_now", "1\n"}, {"energy_full", "100\n"}}}},
         {false, 0.8}},
        {"mains online at 10 %",
         {mainsOnline, {"BAT0", {{"type", "Battery\n"}, {"capacity", "10\n"}}}},
         {true, 0.1}},
        {"USB adapter online",
         {{"ucsi-source-psy-USBC000:001", {{"type", "USB\n"}, {"online", "1\n"}}}},
         {true, std::nullopt}},
        {"a full of 0 is no battery",
         {{"BAT0", {{"type", "Battery\n"}, {"energy_now", "10\n"}, {"energy_full", "0\n"}}}},
         {false, std::nullopt}},
        {"a full of 0 does not overwrite an earlier battery",
         {{"BAT0", {{"type", "Battery\n"}, {"capacity", "30\n"}}},
          {"BAT1", {{"type", "Battery\n"}, {"charge_now", "10\n"}, {"charge_full", "0\n"}}}},
         {false, 0.3}},
        {"the later battery overwrites",
         {{"BAT1", {{"type", "Battery\n"}, {"capacity", "90\n"}}},
          {"BAT0", {{"type", "Battery\n"}, {"capacity", "20\n"}}}},
         {false, 0.9}},
        {"a peripheral's battery is not the machine's",
         {{"hidpp_battery_0", {{"type", "Battery\n"}, {"scope", "Device\n"}, {"capacity", "5\n"}}}},
         {false, std::nullopt}},
        {"an empty battery slot",
         {{"BAT0", {{"type", "Battery\n"}, {"present", "0\n"}}}},
         {false, std::nullopt}},
        {"unreadable figures",
         {{"BAT0", {{"type", "Battery\n"}, {"capacity", "lots\n"}}}},
         {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        FixtureTree tree;
        // The .keep file makes the power_supply folder exist even with no supplies, so "no
        // supplies" reads an empty folder rather than a missing one.
        tree.write("sys/class/power_supply/.keep", "");
        for (const Supply& supply : c.supplies)
            for (const auto& [file, content] : supply.files)
                tree.write("sys/class/power_supply/" + supply.name + "/" + file, content);
        // The case label is streamed so a failing comparison names its scenario.
        EXPECT_EQ(readPowerSources(tree.root()), c.expected) << c.name;
    }
    // Unlike every case above, this tree has no power_supply folder; the result must equal the
    // no-supplies snapshot.
    FixtureTree empty;
    EXPECT_EQ(readPowerSources(empty.root()), (PowerSourcesSnapshot{false, std::nullopt}));
}

}  // namespace linux_power_sources_tests
}  // namespace varnel
