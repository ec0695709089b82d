/*
 * Checks how SensorCatalog chooses temperature groups, their SMC keys and their HID fallback names
 * from a parsed chip identity and an optional model identifier. ChipIdentity::fromName turns a
 * brand text into a generation and a variant. The catalog then lists group definitions in
 * allSensorGroups order, answers isNamed through each group's membership test, and exposes fixed
 * keys plus fan-mode key builders. Two helpers flatten catalog output into key texts and group
 * lists, so expectations can be plain vectors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sensors/Access/SensorCatalog.h"

namespace varnel {
namespace sensor_catalog_tests {

// Keeps the stored key order, so comparisons check order as well as content.
std::vector<std::string> keyTexts(const TemperatureGroupDefinition& definition) {
    std::vector<std::string> texts;
    for (SMCKey key : definition.keys)
        texts.push_back(key.description());
    return texts;
}

std::vector<SensorGroup> groupsOf(const SensorCatalog& catalog) {
    std::vector<SensorGroup> groups;
    for (const auto& definition : catalog.groups)
        groups.push_back(definition.group);
    return groups;
}

// Extra spaces and the variant's letter case are tolerated, and words after the variant are
// ignored. A bare "Apple M5" gives base, but an unknown word, including the literal "base", keeps
// the generation and leaves the variant empty. A lowercase m, a missing number, letters glued to
// the number or a "+-" sign leave both empty, though "M+7" still reads as 7. name always keeps the
// brand text unchanged, even padded or empty.
TEST(ChipIdentityTests, BrandTexts) {
    using V = ChipIdentity::Variant;
    struct Case {
        const char* brand;
        std::optional<int> generation;
        std::optional<V> variant;
    };
    const Case cases[] = {
        {"Apple M5 Max", 5, V::max},
        {"Apple M5", 5, V::base},
        {"Apple  M3  ULTRA", 3, V::ultra},
        {"  Apple M2 PRO  ", 2, V::pro},
        {"Apple M4 Max Engineering", 4, V::max},
        {"Apple M4 Turbo", 4, std::nullopt},
        {"Apple M4 base", 4, std::nullopt},
        {"Apple M+7 Pro", 7, V::pro},
        {"Apple m5", std::nullopt, std::nullopt},
        {"Apple M", std::nullopt, std::nullopt},
        {"Apple M5X", std::nullopt, std::nullopt},
        {"Apple M+-5", std::nullopt, std::nullopt},
        {"Apple", std::nullopt, std::nullopt},
        {"AMD Ryzen 7 7840U", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ChipIdentity chip = ChipIdentity::fromName(c.brand);
        EXPECT_EQ(chip.generation, c.generation) << c.brand;
        EXPECT_EQ(chip.variant, c.variant) << c.brand;
        EXPECT_EQ(chip.name, c.brand);
    }
}

// With generation five and the max variant, all eight groups appear in allSensorGroups order, and
// the key order within each group is checked exactly. The "Mac17,6" model adds left and right fan
// positions.
TEST(SensorCatalogTests, GenerationFiveMaxHasAllEightGroups) {
    const SensorCatalog catalog(ChipIdentity::fromName("Apple M5 Max"), "Mac17,6");
    EXPECT_EQ(groupsOf(catalog), std::vector<SensorGroup>(allSensorGroups.begin(), allSensorGroups.end()));
    const std::vector<std::vector<std::string>> keys{
        {"Tp0C", "Tp00", "Tp08", "Tp0X", "Tp0O", "Tp0p", "Tp0g", "Tp0G"},
        {"Tg6C", "Tg6I", "Tg76", "Tg70", "Tg6L", "Tg7C", "Tg6w", "Tg63"},
        {"TB0T", "TB1T", "TB2T"},
        {"TH0x", "TH0a", "TH0b"},
        {"TaLP", "TaRF"},
        {"TW0P"},
        {"TaLT"},
        {"TaRT"},
    };
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keyTexts(catalog.groups[i]), keys[i]) << toString(catalog.groups[i].group);
    // Here only battery and ssd carry HID fallback names, and cpu has none.
    EXPECT_EQ(catalog.definition(SensorGroup::battery)->hidFallbackNames,
              std::vector<std::string>{"gas gauge battery"});
    EXPECT_EQ(catalog.definition(SensorGroup::ssd)->hidFallbackNames,
              std::vector<std::string>{"NAND CH0 temp"});
    EXPECT_TRUE(catalog.definition(SensorGroup::cpu)->hidFallbackNames.empty());
    EXPECT_TRUE(catalog.hasVerifiedChipGroups());
    EXPECT_EQ(catalog.fanPositions, (std::vector<FanPosition>{FanPosition::left, FanPosition::right}));
}

// Any other Apple brand, and any brand that fails to parse (empty included), drops the first two
// entries of allSensorGroups, cpu among them. These catalogs use single ssd and Thunderbolt keys
// that differ from the M5 Max ones, report no verified chip groups and give no fan positions.
TEST(SensorCatalogTests, OtherAppleChipsHaveSixGroupsWithTheirOwnKeys) {
    for (const char* brand : {"Apple M5 Pro", "Apple M4 Max", "Apple M5X", "Apple M5 Turbo", ""}) {
        const SensorCatalog catalog(ChipIdentity::fromName(brand), std::nullopt);
        EXPECT_EQ(groupsOf(catalog),
                  (std::vector<SensorGroup>(allSensorGroups.begin() + 2, allSensorGroups.end())))
            << brand;
        EXPECT_EQ(keyTexts(*catalog.definition(SensorGroup::ssd)), std::vector<std::string>{"TH0x"});
        EXPECT_EQ(keyTexts(*catalog.definition(SensorGroup::thunderboltLeft)),
                  std::vector<std::string>{"TTLD"});
        EXPECT_EQ(keyTexts(*catalog.definition(SensorGroup::thunderboltRight)),
                  std::vector<std::string>{"TTRD"});
        EXPECT_EQ(catalog.definition(SensorGroup::cpu), nullptr);
        EXPECT_FALSE(catalog.hasVerifiedChipGroups());
        EXPECT_EQ(catalog.fanPositions, std::nullopt);
    }
}

// A non-Apple brand gets all eight groups, with cpu keys starting at "Tp0C" and a cpu membership
// that accepts the unlisted "Tp0Z". It still uses the ssd and Thunderbolt keys of the other Apple
// chips, and its model gives no fan positions.
TEST(SensorCatalogTests, NonAppleBrandGetsProcessorAndGraphicsGroups) {
    const SensorCatalog catalog(ChipIdentity::fromName("AMD Ryzen 7 7840U w/ Radeon 780M Graphics"), "21K5");
    EXPECT_EQ(groupsOf(catalog), std::vector<SensorGroup>(allSensorGroups.begin(), allSensorGroups.end()));
    EXPECT_TRUE(catalog.hasVerifiedChipGroups());
    EXPECT_EQ(keyTexts(*catalog.definition(SensorGroup::cpu)).front(), "Tp0C");
    EXPECT_EQ(keyTexts(*catalog.definition(SensorGroup::ssd)), std::vector<std::string>{"TH0x"});
    EXPECT_EQ(keyTexts(*catalog.definition(SensorGroup::thunderboltLeft)), std::vector<std::string>{"TTLD"});
    EXPECT_EQ(catalog.fanPositions, std::nullopt);
    EXPECT_TRUE(catalog.isNamed(smcKey("Tp0Z")));
}

// On the M5 Max catalog, "Tp0Z" and "Tg0A" count as named although they are unlisted, which shows
// prefix-based membership. Neighbours of listed keys such as "TaLQ" and "TB3T" do not count, so
// those groups match exact keys. An empty prefix matches every key, and a full four-character
// prefix matches only that key.
TEST(SensorCatalogTests, MembershipByPrefixAndExactKeys) {
    const SensorCatalog max(ChipIdentity::fromName("Apple M5 Max"), std::nullopt);
    const SensorCatalog other(ChipIdentity::fromName("Apple M4 Pro"), std::nullopt);
    struct Case {
        const char* key;
        bool namedOnMax;
        bool namedOnOther;
    };
    const Case cases[] = {
        {"Tp0Z", true, false},  {"Tg0A", true, false},  {"TH1a", true, true}, {"Tp0C", true, false},
        {"Tp1C", false, false}, {"TaLQ", false, false}, {"TB1T", true, true}, {"TB3T", false, false},
        {"TTLD", false, true},  {"TaLT", true, false},  {"TW0P", true, true}, {"Ts0P", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(max.isNamed(*SMCKey::fromText(c.key)), c.namedOnMax) << c.key;
        EXPECT_EQ(other.isNamed(*SMCKey::fromText(c.key)), c.namedOnOther) << c.key;
    }
    EXPECT_TRUE(SensorCatalog::prefixMatcher("")(smcKey("ZZZZ")));
    EXPECT_TRUE(SensorCatalog::prefixMatcher("TB0T")(smcKey("TB0T")));
    EXPECT_FALSE(SensorCatalog::prefixMatcher("TB0T")(smcKey("TB0U")));
}

// fanModeKeys gives two keys for a fan index 0…9 that differ only in the case of the third
// character, and indexes 10 and 12 give none. Fan positions need exactly "Mac17,6", so "Mac17,7"
// gives none. keysFromTexts drops texts that are not valid keys and keeps the rest in order.
TEST(SensorCatalogTests, FixedKeysFanModesAndFanPositions) {
    EXPECT_EQ(SensorCatalog::fanCountKey.description(), "FNum");
    EXPECT_EQ(SensorCatalog::powerRailKey.description(), "PSVR");
    EXPECT_EQ(SensorCatalog::fanModeKeys(3), (std::vector<SMCKey>{smcKey("F3md"), smcKey("F3Md")}));
    EXPECT_EQ(SensorCatalog::fanModeKeys(0), (std::vector<SMCKey>{smcKey("F0md"), smcKey("F0Md")}));
    EXPECT_TRUE(SensorCatalog::fanModeKeys(10).empty());
    EXPECT_TRUE(SensorCatalog::fanModeKeys(12).empty());
    EXPECT_EQ(SensorCatalog(ChipIdentity::fromName("Apple M5 Max"), "Mac17,7").fanPositions, std::nullopt);
    const std::string_view texts[] = {"TB0T", "TB0", "T\xC3\xA9T", "TB1T"};
    EXPECT_EQ(SensorCatalog::keysFromTexts(texts), (std::vector<SMCKey>{smcKey("TB0T"), smcKey("TB1T")}));
}

// Definition equality compares group, keys and fallback names but not isMember, since a
// std::function cannot be compared. Catalogs are equal only when their model identifiers match as
// well.
TEST(SensorCatalogTests, EqualityIgnoresMembershipTests) {
    TemperatureGroupDefinition a{SensorGroup::wifi, {smcKey("TW0P")}, [](SMCKey) { return true; }, {}};
    TemperatureGroupDefinition b = a;
    b.isMember = [](SMCKey) { return false; };
    EXPECT_EQ(a, b);
    b.hidFallbackNames = {"x"};
    EXPECT_NE(a, b);
    EXPECT_EQ(SensorCatalog(ChipIdentity::fromName("Apple M5 Max"), "Mac17,6"),
              SensorCatalog(ChipIdentity::fromName("Apple M5 Max"), "Mac17,6"));
    EXPECT_NE(SensorCatalog(ChipIdentity::fromName("Apple M5 Max"), "Mac17,6"),
              SensorCatalog(ChipIdentity::fromName("Apple M5 Max"), std::nullopt));
}

// Every group round-trips through its name, and parsing is case-sensitive, so "CPU" and
// "thunderboltleft" are refused.
TEST(SensorGroupTests, RawValues) {
    for (SensorGroup group : allSensorGroups)
        EXPECT_EQ(sensorGroupFromString(toString(group)), group);
    EXPECT_EQ(toString(SensorGroup::thunderboltLeft), "thunderboltLeft");
    EXPECT_EQ(sensorGroupFromString("CPU"), std::nullopt);
    EXPECT_EQ(sensorGroupFromString("thunderboltleft"), std::nullopt);
}

}  // namespace sensor_catalog_tests
}  // namespace varnel
