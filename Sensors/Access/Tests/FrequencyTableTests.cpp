/*
 * Checks FrequencyTable, an increasing list of processor frequency levels in hertz, and
 * FrequencySummary, which weighs those levels by state residencies. fromHertz validates a list as
 * given, fromDeviceTreeData decodes packed voltage-state bytes and picks a unit, and matching
 * picks the one table agreed for a level count. compute walks state names and residencies side by
 * side, skips inactive states and maps active states to table levels in order. It returns a
 * residency-weighted frequency and the active share of time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Sensors/Access/FrequencySummary.h"
#include "Sensors/Access/FrequencyTable.h"

namespace varnel {
namespace frequency_table_tests {

// Device-tree voltage states: 8-byte entries of (frequency, voltage), little-endian words.
std::vector<std::uint8_t> voltageStates(const std::vector<std::uint32_t>& frequencies) {
    // Each entry is two 32-bit words, the frequency then a fixed voltage, each written lowest byte
    // first, so one frequency gives 8 bytes.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t frequency : frequencies) {
        for (std::uint32_t word : {frequency, std::uint32_t{850'000}}) {
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return bytes;
}

// Lets an absent table compare equal to an absent expectation, and a present one compare by its
// hertz list.
std::optional<std::vector<double>> hertzOf(const std::optional<FrequencyTable>& table) {
    if (!table) return std::nullopt;
    return table->hertz();
}

TEST(FrequencyTableTests, FromHertz) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> hertz;
        bool valid;
    };
    // In these cases a valid list is non-empty, strictly increasing and finite, with values from
    // 1e8 to 1e10 Hz inclusive. A repeated 2e9 fails just as a decreasing pair does.
    const Case cases[] = {
        {{}, false},
        {{1e9, 2e9, 3.2e9}, true},
        {{2e9, 2e9}, false},
        {{2e9, 1e9}, false},
        {{5e7}, false},
        {{9.9e7}, false},
        {{1e8}, true},
        {{1e10}, true},
        {{1.00000001e10}, false},
        {{1e9, nan}, false},
        {{1e9, infinity}, false},
    };
    for (const Case& c : cases) {
        const std::optional<FrequencyTable> table = FrequencyTable::fromHertz(c.hertz);
        EXPECT_EQ(table.has_value(), c.valid) << ::testing::PrintToString(c.hertz);
        if (table) {
            // A valid table keeps its values unchanged and counts one level per value.
            EXPECT_EQ(table->hertz(), c.hertz);
            EXPECT_EQ(table->count(), c.hertz.size());
        }
    }
}

TEST(FrequencyTableTests, FromDeviceTreeData) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::optional<std::vector<double>> hertz;
    };
    // The unit follows the largest word: from 1e8 up it is hertz, below that it is kilohertz times
    // 1000. So 600'000 becomes 6e8 Hz, and 99'000'000 becomes 9.9e10 Hz, which is over the limit.
    // Leading zero levels are dropped. A zero after a real level, or zeros only, fails, and the
    // data must be a non-empty multiple of 8 bytes.
    const Case cases[] = {
        {"kilohertz after a leading zero", voltageStates({0, 600'000}), std::vector<double>{6e8}},
        {"hertz after leading zeros", voltageStates({0, 0, 1'000'000'000, 2'000'000'000}),
         std::vector<double>{1e9, 2e9}},
        {"a zero after a level", voltageStates({1'000'000'000, 0, 2'000'000'000}), std::nullopt},
        {"zeros only", voltageStates({0, 0, 0}), std::nullopt},
        {"largest exactly 1e8 is hertz", voltageStates({100'000'000}), std::vector<double>{1e8}},
        {"largest 9.9e7 is kilohertz, too fast then", voltageStates({99'000'000}), std::nullopt},
        {"kilohertz table", voltageStates({600'000, 912'000, 3'504'000}),
         std::vector<double>{6e8, 9.12e8, 3.504e9}},
        {"non-increasing", voltageStates({2'000'000'000, 1'000'000'000}), std::nullopt},
        {"empty", {}, std::nullopt},
        {"7 bytes", std::vector<std::uint8_t>(7, 1), std::nullopt},
        {"12 bytes", std::vector<std::uint8_t>(12, 1), std::nullopt},
        // The word is unsigned: 0xFFFFFFFF is 4.29 GHz, not -1.
        {"unsigned word", voltageStates({0xFFFF'FFFF}), std::vector<double>{4294967295.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hertzOf(FrequencyTable::fromDeviceTreeData(c.data)), c.hertz) << c.name;
    }
}

TEST(FrequencyTableTests, Matching) {
    // The two five-level tables differ only in their top level.
    const FrequencyTable five = *FrequencyTable::fromHertz(std::vector<double>{1e9, 2e9, 3e9, 4e9, 5e9});
    const FrequencyTable otherFive = *FrequencyTable::fromHertz(std::vector<double>{1e9, 2e9, 3e9, 4e9, 6e9});
    const FrequencyTable three = *FrequencyTable::fromHertz(std::vector<double>{1e9, 2e9, 3e9});
    // Equal duplicates count as one choice. Two different tables of the requested size give
    // nullopt, as does having no table of that size.
    EXPECT_EQ(FrequencyTable::matching(5, std::vector{three, five, five}), five);
    EXPECT_EQ(FrequencyTable::matching(5, std::vector{five, three, otherFive}), std::nullopt);
    EXPECT_EQ(FrequencyTable::matching(3, std::vector{five, three, otherFive}), three);
    EXPECT_EQ(FrequencyTable::matching(4, std::vector{five, three}), std::nullopt);
    EXPECT_EQ(FrequencyTable::matching(4, std::vector<FrequencyTable>{}), std::nullopt);
}

TEST(FrequencySummaryTests, InactiveStateNames) {
    // Only the exact upper-case names count: lower case, a trailing space and empty text do not.
    for (const char* name : {"IDLE", "DOWN", "OFF"})
        EXPECT_TRUE(FrequencySummary::isInactiveStateName(name));
    for (const char* name : {"idle", "V0P5", "", "OFF "})
        EXPECT_FALSE(FrequencySummary::isInactiveStateName(name));
    EXPECT_EQ(FrequencySummary::inactiveStateNames().size(), 3u);
}

TEST(FrequencySummaryTests, Compute) {
    const FrequencyTable two = *FrequencyTable::fromHertz(std::vector<double>{1e9, 2e9});
    const FrequencyTable three = *FrequencyTable::fromHertz(std::vector<double>{1e9, 2e9, 3e9});
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::int64_t> residencies;
        const FrequencyTable* table;
        bool allowsExtraStates;
        FrequencySummary expected;
    };
    // In the first case IDLE holds 50 of 100 units, so the active fraction is 0.5. A and B map to
    // 1e9 and 2e9, giving (30·1e9 + 20·2e9) / 50 = 1.4e9 Hz. Unmapped active states need extra
    // states allowed, and only while under 1 % of active time. They stay out of the weighted mean
    // but count in the fraction.
    const Case cases[] = {
        {"weighted by residency", {"IDLE", "A", "B"}, {50, 30, 20}, &two, false, {1.4e9, 0.5}},
        {"inactive states anywhere", {"A", "OFF", "B", "DOWN"}, {30, 25, 20, 25}, &two, false, {1.4e9, 0.5}},
        {"extra state allowed, under 1 %",
         {"IDLE", "A", "B", "C"},
         {0, 100, 100, 1},
         &two,
         true,
         {1.5e9, 1.0}},
        {"extra state not allowed",
         {"IDLE", "A", "B", "C"},
         {0, 100, 100, 1},
         &two,
         false,
         {std::nullopt, 1.0}},
        // 2 of 202 active units unmapped: just under 1 %; 3 of 203: over.
        {"unmapped exactly under 1 %", {"A", "B", "C"}, {100, 100, 2}, &two, true, {1.5e9, 1.0}},
        {"unmapped over 1 %", {"A", "B", "C"}, {100, 100, 3}, &two, true, {std::nullopt, 1.0}},
        {"table larger than the active states",
         {"IDLE", "A", "B"},
         {50, 30, 20},
         &three,
         true,
         {std::nullopt, 0.5}},
        {"no table", {"IDLE", "A", "B"}, {50, 30, 20}, nullptr, true, {std::nullopt, 0.5}},
        {"all residencies 0", {"IDLE", "A", "B"}, {0, 0, 0}, &two, false, {}},
        {"a negative residency", {"IDLE", "A", "B"}, {50, -1, 20}, &two, false, {}},
        {"a negative residency past the names", {"A", "B"}, {30, 20, -5}, &two, false, {1.4e9, 1.0}},
        {"only inactive time", {"IDLE", "A", "B"}, {50, 0, 0}, &two, false, {std::nullopt, 0.0}},
        // The walk stops at the shorter list; the active count still counts every name, so the
        // two-entry table applies to three names only with extra states allowed.
        {"fewer residencies than names", {"A", "B", "C"}, {30, 20}, &two, true, {1.4e9, 1.0}},
        {"fewer residencies, no extra states", {"A", "B", "C"}, {30, 20}, &two, false, {std::nullopt, 1.0}},
        {"more residencies than names", {"IDLE", "A", "B"}, {50, 30, 20, 1000}, &two, false, {1.4e9, 0.5}},
        {"no states", {}, {}, &two, false, {}},
    };
    // Hertz is compared within a millihertz, since the mean is a quotient. A table larger than the
    // active states, or no table, leaves hertz absent. A zero total or a negative residency within
    // the walk leaves both figures absent.
    for (const Case& c : cases) {
        const FrequencySummary summary =
            FrequencySummary::compute(c.names, c.residencies, c.table, c.allowsExtraStates);
        ASSERT_EQ(summary.hertz.has_value(), c.expected.hertz.has_value()) << c.name;
        if (summary.hertz) {
            EXPECT_NEAR(*summary.hertz, *c.expected.hertz, 1e-3) << c.name;
        }
        ASSERT_EQ(summary.activeFraction.has_value(), c.expected.activeFraction.has_value()) << c.name;
        if (summary.activeFraction) {
            EXPECT_DOUBLE_EQ(*summary.activeFraction, *c.expected.activeFraction) << c.name;
        }
    }
}

TEST(FrequencySummaryTests, HugeResidenciesStayFinite) {
    const FrequencyTable two = *FrequencyTable::fromHertz(std::vector<double>{1e9, 2e9});
    const std::vector<std::string> names{"IDLE", "A", "B"};
    // Three int64 maxima still give 1.5e9 Hz and a fraction of 2/3, so the sums neither overflow
    // nor lose their proportions.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const FrequencySummary summary =
        FrequencySummary::compute(names, std::vector<std::int64_t>{big, big, big}, &two, false);
    ASSERT_TRUE(summary.hertz);
    EXPECT_NEAR(*summary.hertz, 1.5e9, 1);
    ASSERT_TRUE(summary.activeFraction);
    EXPECT_NEAR(*summary.activeFraction, 2.0 / 3.0, 1e-12);
}

}  // namespace frequency_table_tests
}  // namespace varnel
