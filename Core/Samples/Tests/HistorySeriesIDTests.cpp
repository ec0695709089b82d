/*
 * Checks the text rules of history series ids and the small vocabularies around stored history.
 * Ids are at most 64 bytes of digits, lowercase letters, dot, dash and underscore. Space, slash,
 * colon, non-ASCII bytes, NUL and the bytes just outside A-Z and a-z are rejected. isValid takes
 * the text as given, while fromRawValue and the literal constructor first fold ASCII A-Z to
 * lowercase and then apply the same limits. The weather and sensors builders compose prefixed ids
 * and return nothing when the result breaks a rule. The remaining tests pin unit raw bytes and
 * ranges, retention and range names, weather units and the equality of long histories.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/DiskHistory/DiskHistoryRange.h"
#include "Core/DiskHistory/DiskHistoryRetention.h"
#include "Core/DiskHistory/LongHistory.h"
#include "Core/Samples/HistorySeriesID.h"
#include "Core/Samples/HistoryUnit.h"
#include "Core/Samples/WeatherObservation.h"

namespace varnel {
namespace history_series_id_tests {

// Turns an optional id into its text so expectations can compare against plain optional strings.
std::optional<std::string> raw(const std::optional<HistorySeriesID>& id) {
    if (!id) return std::nullopt;
    return std::string(id->rawValue());
}

TEST(HistorySeriesIDTests, ValidityAndFolding) {
    struct Case {
        std::string text;
        bool valid;                          // isValid as given
        std::optional<std::string> fromRaw;  // fromRawValue: folded id or absent
    };
    // Length 64 is the edge: 64 lowercase bytes pass both checks, and 64 uppercase bytes fail
    // isValid yet still fold. At 65 bytes even folding yields nothing.
    const std::string sixtyFour(64, 'a');
    const std::string sixtyFive(65, 'a');
    const Case cases[] = {
        {"cpu.user", true, "cpu.user"},
        {"CPU.User", false, "cpu.user"},
        {"0-9_a.z", true, "0-9_a.z"},
        {"AZ", false, "az"},
        {"", false, std::nullopt},
        {sixtyFour, true, sixtyFour},
        {std::string(64, 'Q'), false, std::string(64, 'q')},
        {sixtyFive, false, std::nullopt},
        {std::string(65, 'Q'), false, std::nullopt},
        {"cpu user", false, std::nullopt},
        {"cpu/user", false, std::nullopt},
        {"cpu:user", false, std::nullopt},
        {"caf\xc3\xa9", false, std::nullopt},   // é: folding touches A-Z only
        {"\xc3\x84rger", false, std::nullopt},  // Ä
        {std::string("a\0b", 3), false, std::nullopt},
        {"@[`{", false, std::nullopt},  // the bytes just outside A-Z and a-z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HistorySeriesID::isValid(c.text), c.valid);
        EXPECT_EQ(raw(HistorySeriesID::fromRawValue(c.text)), c.fromRaw);
    }
    EXPECT_EQ(HistorySeriesID::maximumLength, 64U);
}

TEST(HistorySeriesIDTests, LiteralsFoldAndCompareByText) {
    // The constexpr constructor folds at compile time, as the static_assert shows. Ids compare and
    // hash by their folded text, so "CPU.User", "cpu.user" and "CPU.USER" make a single set entry.
    constexpr HistorySeriesID literal("CPU.User");
    static_assert(literal.rawValue() == "cpu.user");
    EXPECT_EQ(literal, HistorySeriesID::fromRawValue("cpu.user"));
    EXPECT_NE(literal, HistorySeriesID("cpu.system"));
    EXPECT_EQ(literal.description(), "cpu.user");
    std::unordered_set<HistorySeriesID> set{literal, *HistorySeriesID::fromRawValue("CPU.USER"),
                                            HistorySeriesID("cpu.system")};
    EXPECT_EQ(set.size(), 2U);
}

TEST(HistorySeriesIDTests, WeatherIdsFitOnlyWithinSixtyFourBytes) {
    const std::string uuid = "0F8E2A5C-19B3-4C7D-A2E6-5B1F9D3C7E40";
    // The place is lowercased and wrapped as "weather." + place + "." + variable: 8 + 36 + 1 + 4 =
    // 49 bytes for a 36-character place and wind.
    const std::optional<HistorySeriesID> windID =
        HistorySeriesID::weather(uuid, WeatherObservationVariable::wind);
    EXPECT_EQ(raw(windID), "weather.0f8e2a5c-19b3-4c7d-a2e6-5b1f9d3c7e40.wind");
    EXPECT_EQ(windID->rawValue().size(), 49U);

    for (const char* place : {"my place", "a/b", "", "x\xc3\xa9"}) {
        // An empty place still forms "weather..wind", which is valid; the others are not.
        const bool valid = std::string(place).empty();
        EXPECT_EQ(HistorySeriesID::weather(place, WeatherObservationVariable::wind).has_value(), valid)
            << place;
    }

    struct Case {
        std::size_t placeLength;
        std::set<WeatherObservationVariable> formed;
    };
    using enum WeatherObservationVariable;
    // Each row lists the variables whose id still fits in 64 bytes, with length = 8 + place + 1 +
    // name. With a 42-byte place, precipitation (13) gives exactly 64 and fits; at 43 it gives 65
    // and drops out. Temperature (11) drops at 45, humidity and pressure (8) at 48, and wind and
    // gust (4) at 52.
    const Case cases[] = {
        {40, {temperature, humidity, wind, gust, precipitation, pressure}},
        {42, {temperature, humidity, wind, gust, precipitation, pressure}},  // precipitation: 64 bytes
        {43, {temperature, humidity, wind, gust, pressure}},
        {45, {humidity, wind, gust, pressure}},
        {47, {humidity, wind, gust, pressure}},
        {48, {wind, gust}},
        {51, {wind, gust}},
        {52, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placeLength);
        const std::string place(c.placeLength, 'P');
        for (WeatherObservationVariable variable : allWeatherObservationVariables) {
            const auto id = HistorySeriesID::weather(place, variable);
            const std::size_t length = 8 + c.placeLength + 1 + toString(variable).size();
            EXPECT_EQ(id.has_value(), c.formed.contains(variable)) << toString(variable) << " " << length;
            if (id) {
                EXPECT_EQ(id->rawValue(), "weather." + std::string(c.placeLength, 'p') + "." +
                                              std::string(toString(variable)));
            }
        }
    }
}

// The sensors builder prefixes "sensors." (8 bytes) and folds the name, leaving 56 bytes for it. A
// 57-byte name fails, a space fails, and an empty name still yields the bare prefix.
TEST(HistorySeriesIDTests, SensorIdsFoldTheSeriesName) {
    EXPECT_EQ(raw(HistorySeriesID::sensors("CPU_Die.Temp-1")), "sensors.cpu_die.temp-1");
    EXPECT_EQ(raw(HistorySeriesID::sensors(std::string(56, 'F'))), "sensors." + std::string(56, 'f'));
    EXPECT_EQ(HistorySeriesID::sensors(std::string(57, 'f')), std::nullopt);
    EXPECT_EQ(HistorySeriesID::sensors("fan 1"), std::nullopt);
    EXPECT_EQ(raw(HistorySeriesID::sensors("")), "sensors.");
}

// Thirteen built-in series in a fixed column order, each with its unit. The CPU, GPU, memory and
// battery charge series are fractions, the four transfer rates are bytes per second, and battery
// power is in watts.
TEST(HistorySeriesIDTests, BuiltInSeriesInColumnOrder) {
    std::vector<std::string> ids;
    std::vector<HistoryUnit> units;
    for (const BuiltInHistorySeries& series : builtInHistorySeries) {
        ids.emplace_back(series.id.rawValue());
        units.push_back(series.unit);
    }
    using enum HistoryUnit;
    EXPECT_EQ(ids,
              (std::vector<std::string>{"cpu.user", "cpu.system", "gpu.device", "gpu.renderer", "gpu.tiler",
                                        "memory.used", "memory.pressure", "network.in", "network.out",
                                        "disks.read", "disks.write", "battery.charge", "battery.power"}));
    EXPECT_EQ(units, (std::vector<HistoryUnit>{fraction, fraction, fraction, fraction, fraction, fraction,
                                               fraction, bytesPerSecond, bytesPerSecond, bytesPerSecond,
                                               bytesPerSecond, fraction, watts}));
}

// Every byte from 0 to 12 maps to a unit whose raw value is that byte again, and every other byte
// maps to nothing, so the thirteen units cover exactly one contiguous raw range.
TEST(HistoryUnitTests, RawBytesRoundTripAndOthersAreAbsent) {
    for (int byte = 0; byte <= 255; ++byte) {
        const auto unit = historyUnitFromRawValue(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(unit.has_value(), byte <= 12) << byte;
        if (unit) {
            EXPECT_EQ(rawValue(*unit), byte);
        }
    }
    EXPECT_EQ(historyUnitFromRawValue(12), HistoryUnit::metersPerSecond);
    EXPECT_EQ(historyUnitFromRawValue(0), HistoryUnit::none);
    EXPECT_EQ(historyUnitFromRawValue(5), HistoryUnit::watts);
    EXPECT_EQ(allHistoryUnits.size(), 13U);
}

// Both ends of each range are included, since the inside lists hold the bounds themselves.
// fraction allows 0.001 beyond [0, 1] on each side. none accepts the largest finite doubles of
// either sign but no infinity, and NaN falls outside every range it is tried against.
TEST(HistoryUnitTests, ValidRangesAreClosed) {
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        HistoryUnit unit;
        std::vector<double> inside, outside;
    };
    using enum HistoryUnit;
    const Case cases[] = {
        {none, {-largest, 0, largest}, {-inf, inf, nan}},
        {fraction, {-0.001, 0, 1, 1.001}, {-0.0011, 1.0011, nan}},
        {bytesPerSecond, {0, 1e12}, {-1e-9, 1.000001e12}},
        {celsius, {-100, 200}, {-100.1, 200.1}},
        {rpm, {0, 20000}, {-1, 20001}},
        {watts, {-1000, 1000}, {-1000.5, 1000.5}},
        {volts, {-100, 100}, {-101, 101}},
        {amperes, {-100, 100}, {-101, 101}},
        {hertz, {0, 2e10}, {-1, 2.1e10}},
        {percent, {0, 100}, {-0.5, 100.5}},
        {millimeters, {0, 1000}, {-1, 1001}},
        {hectopascals, {300, 1200}, {299.9, 1200.1}},
        {metersPerSecond, {0, 150}, {-0.1, 150.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(rawValue(c.unit)));
        for (double v : c.inside)
            EXPECT_TRUE(validRange(c.unit).contains(v)) << v;
        for (double v : c.outside)
            EXPECT_FALSE(validRange(c.unit).contains(v)) << v;
    }
}

// Retention parses only the day counts 7 and 30 and defaults to thirty days; range names parse
// only as their exact camel-case text.
TEST(DiskHistoryVocabularyTests, RetentionAndRangeRawValues) {
    EXPECT_EQ(diskHistoryRetentionFromRawValue(7), DiskHistoryRetention::sevenDays);
    EXPECT_EQ(diskHistoryRetentionFromRawValue(30), DiskHistoryRetention::thirtyDays);
    for (std::int64_t other : {0, 14, -7, 31})
        EXPECT_EQ(diskHistoryRetentionFromRawValue(other), std::nullopt) << other;
    EXPECT_EQ(defaultDiskHistoryRetention, DiskHistoryRetention::thirtyDays);
    EXPECT_EQ(days(defaultDiskHistoryRetention), 30);

    EXPECT_EQ(diskHistoryRangeFromString("sevenDays"), DiskHistoryRange::sevenDays);
    EXPECT_EQ(diskHistoryRangeFromString("thirtyDays"), DiskHistoryRange::thirtyDays);
    for (const char* other : {"SevenDays", "sevendays", "7", ""})
        EXPECT_EQ(diskHistoryRangeFromString(other), std::nullopt) << other;
    // Slots tile the range exactly.
    EXPECT_EQ(slotHours(DiskHistoryRange::sevenDays) * slotCount(DiskHistoryRange::sevenDays), 7 * 24);
    EXPECT_EQ(slotHours(DiskHistoryRange::thirtyDays) * slotCount(DiskHistoryRange::thirtyDays), 30 * 24);
    // Seven days at 84 slots means 168 / 84 = 2 hours per slot.
    EXPECT_EQ(slotCount(DiskHistoryRange::sevenDays), 84);
}

TEST(WeatherObservationTests, VariablesAndEquality) {
    using enum WeatherObservationVariable;
    EXPECT_EQ(weatherObservationVariableFromString("precipitation"), precipitation);
    EXPECT_EQ(weatherObservationVariableFromString("Wind"), std::nullopt);
    EXPECT_EQ(unit(temperature), HistoryUnit::celsius);
    EXPECT_EQ(unit(humidity), HistoryUnit::percent);
    EXPECT_EQ(unit(gust), HistoryUnit::metersPerSecond);
    EXPECT_EQ(unit(pressure), HistoryUnit::hectopascals);

    // Equality includes the value map, so dropping one variable from a copy makes the two
    // observations unequal.
    const Date time = Date(std::chrono::seconds(1'700'000'000));
    WeatherObservation a{"place-1", time, {{temperature, 12.5}, {wind, 3}}};
    WeatherObservation b = a;
    EXPECT_EQ(a, b);
    b.values.erase(wind);
    EXPECT_NE(a, b);
}

// Each field is changed in turn on an equal copy; a difference in series, range, slots or
// first-saved date must each make the histories unequal.
TEST(LongHistoryTests, EqualityCoversEveryField) {
    const LongHistory base{HistorySeriesID("cpu.user"),
                           DiskHistoryRange::sevenDays,
                           {HistorySpan<double>{Date{}, 0.5, 0.9, 0.1}, HistorySpan<double>::gap(Date{})},
                           std::nullopt};
    LongHistory other = base;
    EXPECT_EQ(other, base);
    other.firstSaved = Date{};
    EXPECT_NE(other, base);
    other = base;
    other.slots[1] = HistorySpan<double>{Date{}, 0.5, 0.5, 0.5};
    EXPECT_NE(other, base);
    other = base;
    other.series = HistorySeriesID("cpu.system");
    EXPECT_NE(other, base);
    other = base;
    other.range = DiskHistoryRange::thirtyDays;
    EXPECT_NE(other, base);
}

}  // namespace history_series_id_tests
}  // namespace varnel
