#include "Foundation/DefaultsDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace varnel {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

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
        {"array", DefaultsValue(DefaultsArray{DefaultsValue(true), DefaultsValue(1), DefaultsValue("x"),
                                              DefaultsValue(DefaultsData{{1, 2}}), DefaultsValue(nested)})},
        {"dictionary", DefaultsValue(nested)},
        {"empty dictionary", DefaultsValue(DefaultsDictionary{})},
        // Dictionaries that look like the tagged kinds must come back as dictionaries.
        {"looks like data", DefaultsValue(DefaultsDictionary{{"$data", DefaultsValue("AAAA")}})},
        {"looks like an address", DefaultsValue(DefaultsDictionary{{"$url", DefaultsValue("x")}})},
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
    EXPECT_EQ(*read, values);
    // The kinds stay apart: true is not 1, the whole number 1 is not the double 1.0.
    EXPECT_NE(DefaultsValue(true), DefaultsValue(1));
    EXPECT_NE(DefaultsValue(2), DefaultsValue(2.0));
    ASSERT_TRUE(read->at("yes").as<bool>());
    ASSERT_TRUE(read->at("one").as<std::int64_t>());
    ASSERT_TRUE(read->at("two point zero").as<double>());
}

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

TEST(DefaultsDocument, RefusesWhatIsNoDocument) {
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

    DefaultsValue deep(DefaultsArray{});
    for (int level = 0; level < 300; ++level)
        deep = DefaultsValue(DefaultsArray{deep});
    EXPECT_FALSE(defaultsDocumentText({{"deep", deep}}));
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
    EXPECT_EQ(base64Encoded(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
    const char* invalid[] = {"Zg",   "Zg=",  "Z===", "Zm9v\n", "Zm 9",
                             "Zg=a", "Zm9-", "=Zm9", "Zh==",   "Zm9=Zm9v"};
    for (const char* text : invalid)
        EXPECT_FALSE(base64Decoded(text)) << text;
}

}  // namespace
}  // namespace varnel
