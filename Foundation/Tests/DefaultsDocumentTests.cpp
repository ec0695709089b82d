/*
 * Checks the JSON document that holds a defaults dictionary: writing and reading back each value
 * kind, reading hand-written files, refusing malformed or too deeply nested text, recovering the
 * readable members of damaged text, and the date and base64 texts it relies on. Data, addresses
 * and dates are written as one-member objects tagged "$data", "$url" and "$date", and
 * "$dictionary" wraps a plain dictionary whose content would otherwise look like a tag. A tagged
 * object whose content does not decode reads back as the plain dictionary it is, so nothing in a
 * file is lost.
 */
#include "Foundation/DefaultsDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace varnel {
namespace defaults_document_tests {

// Copies the text's characters into bytes, for comparing with base64 and data results.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// One value of each kind plus edge cases: the smallest int64, the smallest positive double 5e-324,
// text with quotes, a backslash, a newline and a tab, empty text, data and dictionary, and an
// empty key.
DefaultsDictionary everyKind() {
    DefaultsDictionary nested{{"a", DefaultsValue(std::int64_t{1})}, {"b", DefaultsValue("two")}};
    return {
        {"yes", DefaultsValue(true)},
        {"no", DefaultsValue(false)},
        {"one", DefaultsValue(1)},
        {"big", DefaultsValue(std::int64_t{-9223372036854775807 - 1})},
        {"two point zero", DefaultsValue(2.0)},
        {"position", DefaultsValue(100128.5)},
        {"tiny", DefaultsValue(5e-324)},
        {"text", DefaultsValue("G\xC3\xA9n\xC3\xA9ral \"quoted\" \\ \n tab\t")},
        {"empty text", DefaultsValue("")},
        {"data", DefaultsValue(DefaultsData{{0x00, 0xFF, 0x10, 0x80, 0x7F}})},
        {"empty data", DefaultsValue(DefaultsData{})},
        {"address", DefaultsValue(DefaultsURL{"https://example.invalid/a?b=c"})},
        {"date", DefaultsValue(DefaultsDate{std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} +
                                            std::chrono::milliseconds(19'200'125)})},
        {"array", DefaultsValue(DefaultsArray{DefaultsValue(true), DefaultsValue(1), DefaultsValue("x"),
                                              DefaultsValue(DefaultsData{{1, 2}}), DefaultsValue(nested)})},
        {"dictionary", DefaultsValue(nested)},
        {"empty dictionary", DefaultsValue(DefaultsDictionary{})},
        // Dictionaries that look like the tagged kinds must come back as dictionaries.
        {"looks like data", DefaultsValue(DefaultsDictionary{{"$data", DefaultsValue("AAAA")}})},
        {"looks like an address", DefaultsValue(DefaultsDictionary{{"$url", DefaultsValue("x")}})},
        {"looks like a date",
         DefaultsValue(DefaultsDictionary{{"$date", DefaultsValue("2026-12-13T05:20:00.125Z")}})},
        {"looks like a wrapper",
         DefaultsValue(DefaultsDictionary{{"$dictionary", DefaultsValue(DefaultsDictionary{})}})},
        {"two members with a tag", DefaultsValue(DefaultsDictionary{{"$data", DefaultsValue("AAAA")},
                                                                    {"other", DefaultsValue(false)}})},
        {"", DefaultsValue("an empty key")},
    };
}

TEST(DefaultsDocument, EveryKindReadsBackAsWritten) {
    const DefaultsDictionary values = everyKind();
    const std::optional<std::string> text = defaultsDocumentText(values);
    ASSERT_TRUE(text);
    const std::optional<DefaultsDictionary> read = defaultsFromDocument(*text);
    ASSERT_TRUE(read);
    // Equality is by kind as well as by value, so this also proves no boolean came back as an
    // integer or integer as a double.
    EXPECT_EQ(*read, values);
    // The kinds stay apart: true is not 1, the whole number 1 is not the double 1.0.
    EXPECT_NE(DefaultsValue(true), DefaultsValue(1));
    EXPECT_NE(DefaultsValue(2), DefaultsValue(2.0));
    ASSERT_TRUE(read->at("yes").as<bool>());
    ASSERT_TRUE(read->at("one").as<std::int64_t>());
    ASSERT_TRUE(read->at("two point zero").as<double>());
}

// Besides tags, the file has an integer beyond int64, a "$dictionary" wrapper, tags with content
// that does not decode, and nulls at the top level and in a list.
TEST(DefaultsDocument, ReadsHandWrittenFiles) {
    const char* text = R"({
        "flag": true, "count": 1, "ratio": 2.0, "huge": 18446744073709551615,
        "data": {"$data": "aGVsbG8="}, "address": {"$url": "file:///tmp"},
        "wrapped": {"$dictionary": {"$data": 5}},
        "bad base64": {"$data": "not base64!"}, "numeric address": {"$url": 5},
        "nothing": null, "list": [1, null, "a"]
    })";
    const std::optional<DefaultsDictionary> read = defaultsFromDocument(text);
    ASSERT_TRUE(read);
    const DefaultsDictionary expected{
        {"flag", DefaultsValue(true)},
        {"count", DefaultsValue(1)},
        {"ratio", DefaultsValue(2.0)},
        {"huge", DefaultsValue(18446744073709551615.0)},
        {"data", DefaultsValue(DefaultsData{bytesOf("hello")})},
        {"address", DefaultsValue(DefaultsURL{"file:///tmp"})},
        {"wrapped", DefaultsValue(DefaultsDictionary{{"$data", DefaultsValue(5)}})},
        // A tag that does not decode leaves a plain dictionary: nothing of the file is lost.
        {"bad base64", DefaultsValue(DefaultsDictionary{{"$data", DefaultsValue("not base64!")}})},
        {"numeric address", DefaultsValue(DefaultsDictionary{{"$url", DefaultsValue(5)}})},
        // null is no value.
        {"list", DefaultsValue(DefaultsArray{DefaultsValue(1), DefaultsValue("a")})},
    };
    EXPECT_EQ(*read, expected);
}

// The top level must be one object; trailing commas, invalid UTF-8, a second value after the first
// and numbers beyond a double all refuse the whole text.
TEST(DefaultsDocument, RefusesWhatIsNoDocument) {
    // 300 nested arrays, deep enough that the reader refuses it inside an object, as the second
    // check below shows.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const std::string deepInObject = "{\"k\": " + deep + "}";
    const char* texts[] = {"",
                           "{",
                           "not json",
                           "[]",
                           "5",
                           "\"text\"",
                           "null",
                           "{\"a\": 1,}",
                           "{\"a\": \"\xFF\"}",  // invalid UTF-8
                           "{} {}",
                           "{\"a\": 1e400}"};  // the last: a number beyond a double
    for (const char* text : texts)
        EXPECT_FALSE(defaultsFromDocument(text)) << text;
    EXPECT_FALSE(defaultsFromDocument(deepInObject));
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(defaultsFromDocument("{\"k\": \"" + deep + "\"}"));
}

// Recovery keeps each member that reads on its own, counts in lost the members it had to drop, and
// names the kind of damage.
TEST(DefaultsDocument, RecoversEveryMemberThatReadsOnItsOwn) {
    const DefaultsValue one(std::int64_t{1}), three(std::int64_t{3});
    struct Case {
        const char* text;
        DefaultsDictionary values;
        std::size_t lost;
        DefaultsDamage damage;
    };
    // Lost counts in order: the cut number and the cut name count one each; a trailing comma loses
    // nothing; the member "x": @ is lost; "b" without its colon is lost; a duplicate name or a
    // null member is not counted as lost; a top-level array gives nothing and counts nothing.
    const Case cases[] = {
        // A number cut at the end could read as another number: a value reaching the end is dropped.
        {"{\"a\": 1, \"interval\": 36", {{"a", one}}, 1, DefaultsDamage::cutShort},
        {"{\"a\": 1, \"nam", {{"a", one}}, 1, DefaultsDamage::cutShort},
        {"{\"a\": 1,", {{"a", one}}, 0, DefaultsDamage::cutShort},
        // Commas, brackets and braces inside strings and nested values are no member's end.
        {"{\"s\": \"x}, \\\"y\", \"n\": {\"m\": [1, {\"p\": \"]\"}]}, \"c\": 3, \"x\": @}",
         {{"s", DefaultsValue("x}, \"y")},
          {"n", DefaultsValue(DefaultsDictionary{
                    {"m", DefaultsValue(DefaultsArray{
                              one, DefaultsValue(DefaultsDictionary{{"p", DefaultsValue("]")}})})}})},
          {"c", three}},
         1,
         DefaultsDamage::invalidText},
        // Stray bytes between members are skipped; a name without its colon is lost.
        {"{\"a\": 1, \x01\x02 \"b\" 2, \"c\": 3}",
         {{"a", one}, {"c", three}},
         1,
         DefaultsDamage::invalidText},
        // Whole members, then something after the object; a later member of a name wins; null is
        // no value.
        {"{\"a\": 0, \"a\": 1, \"z\": null} trailing", {{"a", one}}, 0, DefaultsDamage::invalidText},
        {"[1, 2]", {}, 0, DefaultsDamage::notAnObject},
    };
    for (const Case& c : cases) {
        const DefaultsRecoveredDocument recovered = recoverDefaultsDocument(c.text);
        EXPECT_EQ(recovered.values, c.values) << c.text;
        EXPECT_EQ(recovered.lost, c.lost) << c.text;
        EXPECT_EQ(recovered.damage, c.damage) << c.text;
    }
}

// The writer refuses whole dictionaries whose text could not read back equal: non-finite numbers,
// even nested in an array, and text or keys that are not valid UTF-8.
TEST(DefaultsDocument, RefusesValuesItCouldNotReadBack) {
    const DefaultsValue unwritable[] = {
        DefaultsValue(std::numeric_limits<double>::quiet_NaN()),
        DefaultsValue(std::numeric_limits<double>::infinity()),
        DefaultsValue(std::string("\xFF\xFE")),
        DefaultsValue(DefaultsArray{DefaultsValue(-std::numeric_limits<double>::infinity())}),
    };
    for (const DefaultsValue& value : unwritable)
        EXPECT_FALSE(defaultsDocumentText({{"key", value}}));
    EXPECT_FALSE(defaultsDocumentText({{std::string("\xC3"), DefaultsValue(1)}}));  // a truncated key

    // Starting from one empty array and wrapping it 300 times gives 301 levels of nesting.
    DefaultsValue deep(DefaultsArray{});
    for (int level = 0; level < 300; ++level)
        deep = DefaultsValue(DefaultsArray{deep});
    EXPECT_FALSE(defaultsDocumentText({{"deep", deep}}));
}

// Dates are UTC texts to the millisecond; a tag whose text is not exactly that form, or not a real
// date a program date holds, reads as the dictionary it is.
TEST(DefaultsDocument, DatesAreTaggedUTCTextsToTheMillisecond) {
    using namespace std::chrono;
    struct Written {
        sys_time<milliseconds> time;
        const char* text;
    };
    // Both directions are checked for each row: the instant to its text and the text back to the
    // same instant.
    const Written written[] = {
        {sys_days{year{1970} / 1 / 1} + milliseconds(0), "1970-01-01T00:00:00.000Z"},
        {sys_days{year{1970} / 1 / 1} - milliseconds(1), "1969-12-31T23:59:59.999Z"},
        {sys_days{year{2024} / 2 / 29} + hours(23) + minutes(59) + std::chrono::seconds(59) + milliseconds(5),
         "2024-02-29T23:59:59.005Z"},
        {sys_days{year{2026} / 12 / 13} + hours(5) + minutes(20) + milliseconds(125),
         "2026-12-13T05:20:00.125Z"},
    };
    for (const Written& row : written) {
        EXPECT_EQ(defaultsDateText(DefaultsDate{row.time}), row.text);
        EXPECT_EQ(defaultsDateFromText(row.text), DefaultsDate{row.time}) << row.text;
    }
    // A date is floored to its millisecond, also before 1970.
    const system_clock::time_point early{-nanoseconds(1)};
    EXPECT_EQ(defaultsDateText(DefaultsDate::from(early)), "1969-12-31T23:59:59.999Z");

    // Refused, in order: an impossible day, missing milliseconds, a missing Z, a space for T, hour
    // 24, minute 60, two years refused as out of range, a letter among the digits, a sign before
    // the year, and empty text.
    for (const char* text :
         {"2026-02-30T00:00:00.000Z", "2026-12-13T05:20:00Z", "2026-12-13T05:20:00.125",
          "2026-12-13 05:20:00.125Z", "2026-12-13T24:00:00.000Z", "2026-12-13T05:60:00.000Z",
          "1677-12-31T23:59:59.999Z", "2262-01-01T00:00:00.000Z", "2026-12-13T05:20:00.12aZ",
          "+026-12-13T05:20:00.125Z", ""}) {
        EXPECT_EQ(defaultsDateFromText(text), std::nullopt) << text;
        // Each refused text must also survive inside a document as the plain one-member
        // dictionary, not make the whole document fail.
        const std::string document = std::string(R"({"d": {"$date": ")") + text + R"("}})";
        const std::optional<DefaultsDictionary> read = defaultsFromDocument(document);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->at("d"), DefaultsValue(DefaultsDictionary{{"$date", DefaultsValue(text)}})) << text;
    }
    // A "$date" tag needs text; a number under it leaves a plain dictionary.
    const std::optional<DefaultsDictionary> number = defaultsFromDocument(R"({"d": {"$date": 5}})");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->at("d"), DefaultsValue(DefaultsDictionary{{"$date", DefaultsValue(5)}}));
}

TEST(DefaultsDocument, Base64FollowsRFC4648) {
    // The test vectors of RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encoded(bytesOf(plain)), encoded);
        EXPECT_EQ(base64Decoded(encoded), bytesOf(plain)) << encoded;
    }
    // Bytes 0xFB 0xFF use the last two symbols of the alphabet, so this checks '+' and '/' and not
    // a URL-safe variant.
    EXPECT_EQ(base64Encoded(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
    // Refused: missing or excess padding, whitespace, a character after padding, the URL-safe '-',
    // padding first, "Zh==" whose bits past its one byte are not zero, and padding in the middle.
    const char* invalid[] = {"Zg",   "Zg=",  "Z===", "Zm9v\n", "Zm 9",
                             "Zg=a", "Zm9-", "=Zm9", "Zh==",   "Zm9=Zm9v"};
    for (const char* text : invalid)
        EXPECT_FALSE(base64Decoded(text)) << text;
}

}  // namespace defaults_document_tests
}  // namespace varnel
