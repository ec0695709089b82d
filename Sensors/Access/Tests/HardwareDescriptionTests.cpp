/*
 * Tests building HardwareDescription from two simulated sources, sysctl-style system values and a
 * device tree. The chip identity comes from the brand text, and performance levels come from
 * hw.nperflevels and the per-level keys. Core counts per cluster type come from /cpus, frequency
 * tables from "voltage-states" properties of "pmgr" nodes, and the GPU state count from "sgx"
 * nodes under /arm-io. The lower-level readSysctlText and readSysctlInteger rules are tested on
 * their own, as is HardwareDescription::level, which maps a cluster type to a performance level
 * through its core count. The helpers le32 and node build raw property bytes and device-tree nodes
 * for the cases.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Simulated/SimulatedHardwareProfile.h"
#include "Sensors/Access/ChipIdentity.h"
#include "Sensors/Access/HardwareDescription.h"

namespace varnel {
namespace hardware_description_tests {

// Little-endian bytes of the two's-complement word, lowest first; le32(-16) gives F0 FF FF FF and
// le32(16) gives 10 00 00 00.
std::vector<std::uint8_t> le32(std::int32_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// A node with a name and a readable property list; an unreadable list is written as
// DeviceTreeNode{name, std::nullopt} directly.
DeviceTreeNode node(std::string name,
                    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> properties) {
    return {std::move(name), std::move(properties)};
}

// The brand-text table lives with the catalogue's tests; these are the separators it leaves out.
TEST(ChipIdentityTests, OnlySpacesSeparateWords) {
    // A tab between the brand and the generation loses the generation, a tab before the variant
    // does the same, and a trailing newline loses the variant.
    EXPECT_EQ(ChipIdentity::fromName("Apple\tM5 Max").generation, std::nullopt);
    EXPECT_EQ(ChipIdentity::fromName("Apple M5\tMax").generation, std::nullopt);
    EXPECT_EQ(ChipIdentity::fromName("Apple M5 Max\n").variant, std::nullopt);
}

// Text is read up to the first zero byte, and a value without one keeps all its bytes. Empty text,
// a value of size 0, one of 4096 or more bytes, a failing read and a missing name all give
// nullopt; 4095 bytes are still accepted.
TEST(SysctlReadTests, TextAndIntegerRules) {
    SimulatedSystemValueSource source;
    source.setText("text", "Apple M5 Max");
    source.set("unterminated", {{'a', 'b'}});
    source.set("zero in the middle", {{'a', 0, 'b', 0}});
    source.set("empty text", {{0, 0}});
    source.set("size 0", {{}});
    source.set("size 4095", {std::vector<std::uint8_t>(4095, 'x')});
    source.set("size 4096", {std::vector<std::uint8_t>(4096, 'x')});
    // The second field marks the read of this value as failing even though bytes are present.
    source.set("read fails", {{'a', 0}, true});
    // Each invalid UTF-8 sequence is replaced where it stands, while the valid two-byte sequence
    // below passes through unchanged.
    source.set("invalid UTF-8", {{'a', 0xC3, 'b', 0xE2, 0x82, 0xFF, 0}});
    source.set("valid UTF-8", {{0xC2, 0xB5, 'm', 0}});
    // An integer is read only from a value of exactly four bytes; two or eight bytes, text and a
    // missing name all give nullopt.
    source.setInteger("integer", -7);
    source.set("two bytes", {{1, 0}});
    source.set("eight bytes", {{1, 0, 0, 0, 0, 0, 0, 0}});

    const struct {
        const char* name;
        std::optional<std::string> text;
    } texts[] = {
        {"text", "Apple M5 Max"},
        {"unterminated", "ab"},
        {"zero in the middle", "a"},
        {"empty text", std::nullopt},
        {"size 0", std::nullopt},
        {"size 4095", std::string(4095, 'x')},
        {"size 4096", std::nullopt},
        {"read fails", std::nullopt},
        {"missing", std::nullopt},
        {"invalid UTF-8",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"valid UTF-8", "\xC2\xB5m"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(readSysctlText(source, c.name), c.text) << c.name;

    EXPECT_EQ(readSysctlInteger(source, "integer"), -7);
    EXPECT_EQ(readSysctlInteger(source, "two bytes"), std::nullopt);
    EXPECT_EQ(readSysctlInteger(source, "eight bytes"), std::nullopt);
    EXPECT_EQ(readSysctlInteger(source, "missing"), std::nullopt);
    EXPECT_EQ(readSysctlInteger(source, "text"), std::nullopt);
}

TEST(HardwareDescriptionTests, CurrentFromTheMachineProfile) {
    // The profile is loaded from a named fixture; what it contains is known here only through the
    // expectations below.
    auto profile = SimulatedHardwareProfile::profile("hardware-m5-max");
    ASSERT_TRUE(profile) << profile.error();
    const HardwareDescription description =
        HardwareDescription::current(profile->systemValues, profile->deviceTree);

    EXPECT_EQ(description.chip, ChipIdentity::fromName("Apple M5 Max"));
    // Level 1 has no readable name, but its logical CPU count is still kept.
    EXPECT_EQ(description.levels,
              (std::vector<PerformanceLevelInfo>{{0, "Performance", 12}, {1, std::nullopt, 6}}));
    // "P\0" and "E" count; "PP", zero bytes and a missing property do not.
    EXPECT_EQ(description.coresByClusterType, (std::map<std::string, int>{{"E", 6}, {"P", 12}}));
    // The second "pmgr" replaces the first; its tables in byte order of the names: 1, 10 (refused:
    // not increasing), 11, 5 (kHz, leading zeros dropped), 8 and 9 (12 and 7 bytes: refused).
    const std::vector<std::vector<double>> expectedTables{
        {600e6, 912e6, 1284e6, 1752e6, 2256e6, 2772e6},
        {338e6, 618e6, 796e6, 924e6, 1056e6, 1182e6, 1312e6, 1380e6},
        {702e6, 1260e6, 1968e6, 2736e6, 4512e6},
    };
    // The sizes are asserted first so the loop below never indexes past the end of
    // frequencyTables.
    ASSERT_EQ(description.frequencyTables.size(), expectedTables.size());
    for (std::size_t i = 0; i < expectedTables.size(); ++i) {
        EXPECT_EQ(description.frequencyTables[i].hertz(), expectedTables[i]) << i;
    }
    // An 8-byte value leaves the count, a later "sgx" with 16 sets it; a node without a readable
    // name is skipped.
    EXPECT_EQ(description.gpuStateCount, 16);
    EXPECT_EQ(description.modelIdentifier, "Mac17,6");

    // "P" maps to level 0 because 12 is a count that only P has and only level 0 lists; "X" has no
    // core count at all, so there is no level.
    EXPECT_EQ(description.level("P"), (PerformanceLevelInfo{0, "Performance", 12}));
    EXPECT_EQ(description.level("E"), (PerformanceLevelInfo{1, std::nullopt, 6}));
    EXPECT_EQ(description.level("X"), std::nullopt);
}

TEST(HardwareDescriptionTests, CurrentFromASparseProfile) {
    auto profile = SimulatedHardwareProfile::profile("hardware-sparse");
    ASSERT_TRUE(profile) << profile.error();
    const HardwareDescription description =
        HardwareDescription::current(profile->systemValues, profile->deviceTree);
    // Doubled spaces and the upper-case variant still parse as generation 3, ultra, while name
    // keeps the brand text exactly as it was read.
    EXPECT_EQ(description.chip.generation, 3);
    EXPECT_EQ(description.chip.variant, ChipIdentity::Variant::ultra);
    EXPECT_EQ(description.chip.name, "Apple  M3  ULTRA");
    EXPECT_TRUE(description.levels.empty()) << "no performance levels listed";
    EXPECT_EQ(description.coresByClusterType, (std::map<std::string, int>{{"E", 4}, {"P", 4}}));
    EXPECT_TRUE(description.frequencyTables.empty());
    EXPECT_EQ(description.gpuStateCount, std::nullopt) << "65 is out of range and an 8-byte value leaves it";
    EXPECT_EQ(description.modelIdentifier, std::nullopt) << "a value of size 0";
    // Without levels no cluster type maps to one, even though P has a known core count.
    EXPECT_EQ(description.level("P"), std::nullopt);
}

TEST(HardwareDescriptionTests, NothingReadable) {
    SimulatedSystemValueSource values;
    SimulatedDeviceTreeSource tree;
    // Empty sources never fail; each field falls back to its empty value and the chip comes from
    // the empty name.
    const HardwareDescription description = HardwareDescription::current(values, tree);
    EXPECT_EQ(description,
              (HardwareDescription{ChipIdentity::fromName(""), {}, {}, {}, std::nullopt, std::nullopt}));
    EXPECT_EQ(description.chip.name, "");
}

// The level count comes from hw.nperflevels. A count of zero or less, or an unreadable count,
// gives no levels, and any level whose keys are absent is still listed, with no name and 0 CPUs.
TEST(HardwareDescriptionTests, Levels) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> levelCount;
        std::vector<PerformanceLevelInfo> expected;
    };
    const Case cases[] = {
        {"two levels", 2, {{0, "Performance", 12}, {1, std::nullopt, 6}}},
        {"zero levels", 0, {}},
        {"negative", -3, {}},
        {"unreadable", std::nullopt, {}},
        {"three levels, the third unknown",
         3,
         {{0, "Performance", 12}, {1, std::nullopt, 6}, {2, std::nullopt, 0}}},
    };
    for (const Case& c : cases) {
        SimulatedSystemValueSource values;
        values.setText("hw.perflevel0.name", "Performance");
        values.setInteger("hw.perflevel0.logicalcpu", 12);
        values.setInteger("hw.perflevel1.logicalcpu", 6);
        if (c.levelCount) values.setInteger("hw.nperflevels", *c.levelCount);
        SimulatedDeviceTreeSource tree;
        EXPECT_EQ(HardwareDescription::current(values, tree).levels, c.expected) << c.name;
    }
    // A corrupt count is not walked to its end.
    SimulatedSystemValueSource values;
    // A huge count is capped at 64 levels instead of being walked in full.
    values.setInteger("hw.nperflevels", 2'000'000'000);
    SimulatedDeviceTreeSource tree;
    EXPECT_EQ(HardwareDescription::current(values, tree).levels.size(), 64u);
}

// Only a four-byte value from 1 to 64 sets the count. Later "sgx" nodes win: an out-of-range value
// clears an earlier count, an eight-byte value leaves it as it was, and a valid value replaces an
// earlier rejected one.
TEST(HardwareDescriptionTests, GPUStateCount) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> values;  // one "sgx" node each, in order
        std::optional<int> expected;
    };
    const std::vector<std::uint8_t> eightBytes{16, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"16", {le32(16)}, 16},
        {"1", {le32(1)}, 1},
        {"64", {le32(64)}, 64},
        {"0", {le32(0)}, std::nullopt},
        {"65", {le32(65)}, std::nullopt},
        {"negative", {le32(-16)}, std::nullopt},
        {"8 bytes", {eightBytes}, std::nullopt},
        {"8 bytes after 16 keeps 16", {le32(16), eightBytes}, 16},
        {"65 after 16 clears it", {le32(16), le32(65)}, std::nullopt},
        {"16 after 0", {le32(0), le32(16)}, 16},
    };
    for (const Case& c : cases) {
        std::vector<DeviceTreeNode> nodes;
        for (const auto& value : c.values)
            nodes.push_back(node("sgx", {{"gpu-num-perf-states", value}}));
        SimulatedDeviceTreeSource tree;
        tree.setChildren("/arm-io", nodes);
        SimulatedSystemValueSource values;
        EXPECT_EQ(HardwareDescription::current(values, tree).gpuStateCount, c.expected) << c.name;
    }
    // A node without the property, or whose name is "sgx" only before a zero byte.
    SimulatedDeviceTreeSource tree;
    // The name is compared only up to its first zero byte, so "sgx" followed by a zero and junk
    // still counts. The first node, which has no property, leaves the count alone.
    tree.setChildren(
        "/arm-io", {node("sgx", {}), node(std::string("sgx\0junk", 8), {{"gpu-num-perf-states", le32(8)}})});
    SimulatedSystemValueSource values;
    EXPECT_EQ(HardwareDescription::current(values, tree).gpuStateCount, 8);
}

TEST(HardwareDescriptionTests, VoltageStateTablesInByteOrderOfNames) {
    // Each frequency is written as two little-endian 32-bit words, the kHz value and then zero;
    // 1'000'000 kHz becomes 40 42 0F 00 00 00 00 00 and is read back as 1e9 Hz.
    const auto kilohertz = [](std::vector<std::uint32_t> frequencies) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t f : frequencies) {
            for (std::uint32_t word : {f, 0u}) {
                for (int shift = 0; shift < 32; shift += 8)
                    bytes.push_back(static_cast<std::uint8_t>(word >> shift));
            }
        }
        return bytes;
    };
    SimulatedDeviceTreeSource tree;
    // Only "voltage-states" followed by digits is taken, so "voltage-state" and the capitalized
    // "Voltage-states2" are ignored. The rest are sorted bytewise ("…1" < "…10" < "…5"), which
    // gives 3e9, 2e9 and 1e9 Hz.
    tree.setChildren("/arm-io", {node("pmgr", {{"voltage-states5", kilohertz({1'000'000})},
                                               {"voltage-states10", kilohertz({2'000'000})},
                                               {"voltage-states1", kilohertz({3'000'000})},
                                               {"voltage-state", kilohertz({4'000'000})},
                                               {"Voltage-states2", kilohertz({5'000'000})}})});
    SimulatedSystemValueSource values;
    std::vector<std::vector<double>> hertz;
    for (const FrequencyTable& table : HardwareDescription::current(values, tree).frequencyTables) {
        hertz.push_back(table.hertz());
    }
    EXPECT_EQ(hertz, (std::vector<std::vector<double>>{{3e9}, {2e9}, {1e9}}));

    // A "pmgr" whose properties cannot be read empties the list.
    tree.setChildren("/arm-io", {node("pmgr", {{"voltage-states1", kilohertz({1'000'000})}}),
                                 DeviceTreeNode{"pmgr", std::nullopt}});
    EXPECT_TRUE(HardwareDescription::current(values, tree).frequencyTables.empty());
}

TEST(HardwareDescriptionTests, ClusterTypes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> value;
        bool counted;
    };
    // Counted only when the value is one ASCII letter, optionally followed by zero bytes; a second
    // letter, a leading zero, no bytes or a non-ASCII byte all mean no entry.
    const Case cases[] = {
        {"one letter", {'E'}, true},
        {"one letter and a zero", {'P', 0}, true},
        {"one letter and zeros", {'P', 0, 0, 0}, true},
        {"two letters", {'P', 'P'}, false},
        {"two letters and a zero", {'P', 'P', 0}, false},
        {"zero bytes", {}, false},
        {"a zero first", {0, 'P'}, false},
        {"not ASCII", {0xC3}, false},
    };
    for (const Case& c : cases) {
        SimulatedDeviceTreeSource tree;
        tree.setChildren("/cpus", {node("cpu0", {{"cluster-type", c.value}})});
        SimulatedSystemValueSource values;
        EXPECT_EQ(HardwareDescription::current(values, tree).coresByClusterType.size(), c.counted ? 1u : 0u)
            << c.name;
    }
}

// level finds the core count of the asked-for type. That count must belong to no other cluster
// type and must equal the logical CPU count of exactly one level; otherwise level gives nullopt.
TEST(HardwareDescriptionTests, LevelOfAClusterType) {
    struct Case {
        const char* name;
        std::map<std::string, int> cores;
        std::vector<PerformanceLevelInfo> levels;
        const char* clusterType;
        std::optional<int> expectedIndex;
    };
    const std::vector<PerformanceLevelInfo> twelveAndSix{{0, "Performance", 12}, {1, "Efficiency", 6}};
    const Case cases[] = {
        {"distinct counts, P", {{"P", 12}, {"E", 6}}, twelveAndSix, "P", 0},
        {"distinct counts, E", {{"P", 12}, {"E", 6}}, twelveAndSix, "E", 1},
        {"unknown type", {{"P", 12}, {"E", 6}}, twelveAndSix, "G", std::nullopt},
        // Two types of four cores: the count does not identify the type, even with a matching level.
        {"tied counts",
         {{"P", 4}, {"E", 4}},
         {{0, "Performance", 4}, {1, "Efficiency", 2}},
         "P",
         std::nullopt},
        {"two levels of the count", {{"P", 6}, {"E", 2}}, {{0, "A", 6}, {1, "B", 6}}, "P", std::nullopt},
        {"no level of the count", {{"P", 8}, {"E", 2}}, twelveAndSix, "P", std::nullopt},
        {"no levels", {{"P", 8}}, {}, "P", std::nullopt},
    };
    for (const Case& c : cases) {
        const HardwareDescription description{
            ChipIdentity::fromName("Apple M5 Max"), c.levels, c.cores, {}, std::nullopt, std::nullopt};
        const std::optional<PerformanceLevelInfo> level = description.level(c.clusterType);
        // Only the level's index is compared, so the name and count in the expectation do not
        // matter.
        EXPECT_EQ(level ? std::optional(level->index) : std::nullopt, c.expectedIndex) << c.name;
    }
}

}  // namespace hardware_description_tests
}  // namespace varnel
