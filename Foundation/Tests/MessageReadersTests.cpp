/*
 * Tests the typed readers over MessageTree. MessageDictionaryReader::of wraps a dictionary tree,
 * and its getters return std::expected values whose errors carry a kind, a coding path of keys and
 * array indexes, and a description. Reads are strict: an unsigned read accepts only an unsigned
 * value that fits the target width, float32 accepts only a floating-point value within float
 * range, and keyed and enumeration forms must match names exactly. outcome flattens each result to
 * text so that table rows compare one string.
 */
#include "Foundation/MessageReaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace varnel {
namespace message_readers_tests {

using Kind = MessageDecodingError::Kind;

// Wraps a value under the key "field", so each case reads it one level down with paths such as
// outer.field.
MessageTree field(MessageTree value) { return MessageTree::dictionary({{"field", std::move(value)}}); }

/// The outcome of a typed read as text: the value, or the error's kind and path.
template <class T>
std::string outcome(const std::expected<T, MessageDecodingError>& read) {
    // An error becomes "kind at path"; a success becomes the value's text, with NaN mapped to a
    // fixed word and non-arithmetic results to "read".
    if (!read) return std::string(toString(read.error().kind)) + " at " + toString(read.error().codingPath);
    if constexpr (std::is_same_v<T, std::string>)
        return *read;
    else if constexpr (std::is_same_v<T, float>) {
        if (std::isnan(*read)) return "nan";
        return std::to_string(*read);
    } else if constexpr (std::is_arithmetic_v<T>)
        return std::to_string(*read);
    else
        return "read";
}

TEST(MessageReaders, AFieldTakesOneTypeOfValueWithinItsRange) {
    enum class Read { u8, u32, f32, text };
    struct Case {
        const char* name;
        Read read;
        MessageTree value;
        std::string expected;
    };
    const double huge = 1e39;
    // Signed and floating-point values never satisfy an unsigned read even when the number fits,
    // and out-of-range values are dataCorrupted rather than clamped. float32 rounds finite values,
    // passes NaN and infinities through, and refuses magnitudes beyond float's maximum, such as
    // 1e39.
    const Case cases[] = {
        {"u8 255", Read::u8, MessageTree::unsignedInteger(255), "255"},
        {"u8 256", Read::u8, MessageTree::unsignedInteger(256), "dataCorrupted at outer.field"},
        {"u8 from I(-1)", Read::u8, MessageTree::signedInteger(-1), "typeMismatch at outer.field"},
        {"u8 from I(1)", Read::u8, MessageTree::signedInteger(1), "typeMismatch at outer.field"},
        {"u8 from F(1)", Read::u8, MessageTree::floatingPoint(1), "typeMismatch at outer.field"},
        {"u32 4294967295", Read::u32, MessageTree::unsignedInteger(4294967295u), "4294967295"},
        {"u32 2^32", Read::u32, MessageTree::unsignedInteger(4294967296u), "dataCorrupted at outer.field"},
        {"u32 from a string", Read::u32, MessageTree::string("2"), "typeMismatch at outer.field"},
        {"f32 rounds", Read::f32, MessageTree::floatingPoint(0.1), std::to_string(0.1f)},
        {"f32 NaN", Read::f32, MessageTree::floatingPoint(std::nan("")), "nan"},
        {"f32 -inf", Read::f32, MessageTree::floatingPoint(-INFINITY), std::to_string(-INFINITY)},
        {"f32 largest", Read::f32, MessageTree::floatingPoint(std::numeric_limits<float>::max()),
         std::to_string(std::numeric_limits<float>::max())},
        {"f32 beyond", Read::f32, MessageTree::floatingPoint(huge), "dataCorrupted at outer.field"},
        {"f32 beyond, negative", Read::f32, MessageTree::floatingPoint(-huge),
         "dataCorrupted at outer.field"},
        {"f32 from U", Read::f32, MessageTree::unsignedInteger(1), "typeMismatch at outer.field"},
        {"text", Read::text, MessageTree::string("x"), "x"},
        {"text from a boolean", Read::text, MessageTree::boolean(true), "typeMismatch at outer.field"},
    };
    for (const Case& c : cases) {
        // Nesting the value two levels down makes the error path show both keys.
        const MessageTree tree = MessageTree::dictionary({{"outer", field(c.value)}});
        const auto outer = MessageDictionaryReader::of(tree)->dictionary("outer");
        ASSERT_TRUE(outer.has_value());
        std::string got;
        switch (c.read) {
            case Read::u8:
                got = outcome(outer->unsignedInteger<std::uint8_t>("field"));
                break;
            case Read::u32:
                got = outcome(outer->unsignedInteger<std::uint32_t>("field"));
                break;
            case Read::f32:
                got = outcome(outer->float32("field"));
                break;
            case Read::text:
                got = outcome(outer->string("field"));
                break;
        }
        EXPECT_EQ(got, c.expected) << c.name;
        // A key that is absent is named at the dictionary that lacks it.
        EXPECT_EQ(outcome(outer->string("missing")), "keyNotFound at outer") << c.name;
    }
}

TEST(MessageReaders, KeyedAndEnumerationForms) {
    const MessageTree tree = MessageTree::dictionary({{"kind", MessageTree::string("fixed")},
                                                      {"rpm", MessageTree::floatingPoint(1)},
                                                      {"other", MessageTree::dictionary({})}});
    const auto reader = MessageDictionaryReader::of(tree);
    ASSERT_TRUE(reader.has_value());
    // Key order does not matter, but a missing key, an extra key or a wrong key all fail with the
    // same dataCorrupted error and an empty path.
    EXPECT_TRUE(reader->requireExactlyKeys({"rpm", "other", "kind"}).has_value());
    for (const auto& keys : {std::initializer_list<std::string_view>{"kind", "rpm"},
                             std::initializer_list<std::string_view>{"kind", "rpm", "other", "more"},
                             std::initializer_list<std::string_view>{"kind", "rpm", "points"}}) {
        const auto refused = reader->requireExactlyKeys(keys);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), (MessageDecodingError{Kind::dataCorrupted, {}, "unexpected keys"}));
    }

    constexpr std::array<std::string_view, 3> kinds{"automatic", "fixed", "curve"};
    // stringCase returns the index of the field's text in kinds; "fixed" is at index 1.
    EXPECT_EQ(reader->stringCase("kind", kinds), 1u);
    const MessageTree upper = MessageTree::dictionary({{"kind", MessageTree::string("Fixed")}});
    // Matching is case-sensitive, so "Fixed" is dataCorrupted, reported at the key's path.
    EXPECT_EQ(outcome(MessageDictionaryReader::of(upper)->stringCase("kind", kinds)),
              "dataCorrupted at kind");

    constexpr std::array<std::string_view, 2> cases{"rpm", "other"};
    constexpr std::array<std::string_view, 2> none{"hello", "ok"};
    // enumerationCase succeeds only when exactly one of the dictionary's keys appears in names,
    // and returns that name's index; "kind" is ignored because it is not listed, so {"rpm"} gives
    // 0.
    EXPECT_EQ(reader->enumerationCase(std::span(cases).first(1)), 0u);
    for (const auto& names :
         {std::span<const std::string_view>(cases), std::span<const std::string_view>(none)}) {
        // Two matching keys, or none, give the same typeMismatch error.
        const auto refused = reader->enumerationCase(names);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(
            refused.error(),
            (MessageDecodingError{Kind::typeMismatch, {}, "Invalid number of keys found, expected one."}));
    }
    // A tree that is not a dictionary is refused by of itself, with an empty path.
    EXPECT_EQ(outcome(MessageDictionaryReader::of(MessageTree::boolean(true))), "typeMismatch at ");
}

TEST(MessageReaders, PathsNameArrayElements) {
    const MessageTree tree = MessageTree::dictionary(
        {{"points", MessageTree::array({MessageTree::dictionary({}), MessageTree::string("x")})}});
    // The array reader extends the path with each element's index in brackets.
    const auto points = MessageDictionaryReader::of(tree)->array("points");
    ASSERT_TRUE(points.has_value());
    EXPECT_EQ(points->size(), 2u);
    // Element 0 is a dictionary without "celsius", so the missing key is reported at points[0];
    // element 1 is a string, so reading it as a dictionary is a typeMismatch.
    EXPECT_EQ(outcome(points->dictionary(0)->string("celsius")), "keyNotFound at points[0]");
    EXPECT_EQ(outcome(points->dictionary(1)), "typeMismatch at points[1]");
    // Reading an array value as a dictionary fails at the key that holds it.
    EXPECT_EQ(outcome(MessageDictionaryReader::of(tree)->dictionary("points")), "typeMismatch at points");
}

}  // namespace message_readers_tests
}  // namespace varnel
