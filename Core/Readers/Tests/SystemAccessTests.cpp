/*
 * Checks two helpers. textFromCString keeps a buffer's bytes up to the first zero byte and
 * replaces ill-formed UTF-8 with U+FFFD. The typed accessors of PropertyDictionary return an empty
 * optional when a key is missing, its value has another kind, or it cannot be converted.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Readers/PropertyDictionary.h"
#include "Core/Readers/TextFromCString.h"

namespace varnel {
namespace {

TEST(TextFromCStringTests, StopsAtTheFirstZeroAndReplacesIllFormedUTF8) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last cases show the replacement rule: a truncated sequence such as E2 82 gets one
    // U+FFFD, while each byte of a surrogate, overlong or above-U+10FFFF form gets its own.
    const Case cases[] = {
        {"", ""},
        {std::string("\0abc", 4), ""},
        {"abc", "abc"},  // no zero byte: the whole buffer
        {std::string("ab\0cd", 5), "ab"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},  // cut short at the end
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBD"
         "x"},                                                     // one replacement for a maximal subpart
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is ill-formed
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong form
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(textFromCString(std::span<const char>(c.bytes.data(), c.bytes.size())), c.text);
}

TEST(PropertyDictionaryTests, TypedAccessors) {
    const PropertyDictionary d{
        {"text", std::string("hello")},
        {"zero", std::int64_t{0}},
        {"yes", true},
        {"real", -2.75},
        {"huge", 1e300},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"data", PropertyData{{1, 2}}},
    };
    EXPECT_EQ(stringValue("text", d), "hello");
    EXPECT_FALSE(stringValue("zero", d));
    EXPECT_FALSE(stringValue("missing", d));

    EXPECT_EQ(boolValue("zero", d), false);
    EXPECT_EQ(boolValue("yes", d), true);
    // A real number reads as true when non-zero; text does not convert to bool.
    EXPECT_EQ(boolValue("real", d), true);
    EXPECT_FALSE(boolValue("text", d));

    EXPECT_EQ(integerValue("zero", d), 0);
    EXPECT_EQ(integerValue("yes", d), 1);
    EXPECT_EQ(integerValue("real", d), -2);  // toward zero
    // 1e300 and NaN lie outside the 64-bit range and give no integer.
    EXPECT_FALSE(integerValue("huge", d));
    EXPECT_FALSE(integerValue("nan", d));
    EXPECT_FALSE(integerValue("text", d));
    EXPECT_FALSE(integerValue("data", d));

    PropertyDictionary e = d;
    // setProperty replaces the value of an existing key and adds a missing one, so only "new"
    // grows the size.
    setProperty(e, "zero", std::int64_t{9});
    setProperty(e, "new", false);
    EXPECT_EQ(e.size(), d.size() + 1);
    EXPECT_EQ(integerValue("zero", e), 9);
    EXPECT_EQ(boolValue("new", e), false);
}

}  // namespace
}  // namespace varnel
