/*
 * Tests helpers that read typed values out of nlohmann JSON. Each helper gives an empty optional,
 * or a null pointer for members, when the value is not of the asked type, instead of converting
 * it. Integers are accepted from any numeric form that holds an exact whole number in the int64
 * range.
 */
#include "Foundation/JSONReading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace varnel {
namespace json_reading_tests {

using Json = nlohmann::json;

Json parse(const char* text) {
    // The third argument turns off exceptions, so malformed text gives a discarded value, which
    // the next line reports.
    Json parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
}

TEST(JSONReading, IntegersAreExactOrAbsent) {
    struct Row {
        const char* json;
        std::optional<std::int64_t> expected;
    };
    // Floating forms count when they are whole and in range: 1.0, -0.0 and 2e3.
    // -9.223372036854775808e18 is exactly INT64_MIN and is kept, while its positive twin is one
    // past INT64_MAX and is refused. Strings, booleans, arrays and null are never coerced.
    const Row rows[] = {
        {"0", 0},
        {"-7", -7},
        {"1.0", 1},
        {"-0.0", 0},
        {"2e3", 2000},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9.223372036854775808e18", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // unsigned, above the signed range
        {"18446744073709551615", std::nullopt},
        {"9.223372036854775808e18", std::nullopt},  // 2^63 as a double
        {"1.5", std::nullopt},
        {"1e300", std::nullopt},
        {"true", std::nullopt},
        {"\"1\"", std::nullopt},
        {"[1]", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(jsonInteger(parse(row.json)), row.expected) << row.json;
}

TEST(JSONReading, BooleansStringsAndArraysCheckTheirType) {
    EXPECT_EQ(jsonBoolean(parse("true")), true);
    EXPECT_EQ(jsonBoolean(parse("false")), false);
    // Numbers and the string "true" are not booleans.
    for (const char* notBoolean : {"1", "0", "\"true\"", "null", "[]"})
        EXPECT_EQ(jsonBoolean(parse(notBoolean)), std::nullopt) << notBoolean;

    EXPECT_EQ(jsonString(parse("\"é\"")), "é");
    EXPECT_EQ(jsonString(parse("5")), std::nullopt);

    EXPECT_EQ(jsonStringArray(parse(R"(["a", ""])")), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(jsonStringArray(parse("[]")), std::vector<std::string>{});
    // One element that is not a string, including null, rejects the whole array. Empty strings are
    // allowed.
    EXPECT_EQ(jsonStringArray(parse(R"(["a", 1])")), std::nullopt);
    EXPECT_EQ(jsonStringArray(parse(R"(["a", null])")), std::nullopt);
    EXPECT_EQ(jsonStringArray(parse(R"("a")")), std::nullopt);
}

TEST(JSONReading, MemberTreatsMissingAndNullAlike) {
    const Json object = parse(R"({"a": 1, "b": null, "c": false})");
    ASSERT_NE(jsonMember(object, "a"), nullptr);
    // A member whose value is null reads the same as a missing one.
    EXPECT_EQ(jsonMember(object, "b"), nullptr);
    EXPECT_EQ(jsonMember(object, "z"), nullptr);
    // false is a present value, unlike null.
    ASSERT_NE(jsonMember(object, "c"), nullptr);
    // On a value that is not an object, the lookup gives null rather than failing.
    EXPECT_EQ(jsonMember(parse("[1]"), "a"), nullptr);
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(R"({"k": "v"})", nullptr, false);
    // The same helper works on ordered_json.
    ASSERT_NE(jsonMember(ordered, "k"), nullptr);
    EXPECT_EQ(jsonString(*jsonMember(ordered, "k")), "v");
}

}  // namespace json_reading_tests
}  // namespace varnel
