/*
 * Tests a binary codec for trees of values. Each value is written as a one-character tag followed
 * by a little-endian payload, and decoding a tree's encoded bytes must give back the same tree.
 * The tests also check that malformed input is refused with a description and the path to the
 * failing value. Raw builds the expected bytes by hand, and nested, booleans and keyed build trees
 * that sit just inside or just outside the depth, node and key limits. The decoder and
 * limitProblem must refuse the same trees with the same error, and the last test compares the
 * output against a separate Python implementation.
 */
#include "Foundation/MessageTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Tests/Support/MessageTreeScript.h"

namespace varnel {
namespace message_tree_tests {

using Bytes = std::vector<std::uint8_t>;

/// Raw bytes of trees written by hand, so that the expected bytes do not come from the encoder.
struct Raw {
    // The bytes written so far. Each builder returns *this, so a whole tree can be spelled in one
    // chained expression.
    Bytes bytes;
    Raw& tag(char t) {
        bytes.push_back(static_cast<std::uint8_t>(t));
        return *this;
    }
    // Writes the lowest byte first, so 0x01020304 becomes 04 03 02 01.
    Raw& u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    Raw& u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    // Text is a four-byte length followed by the raw bytes, with no terminator. For example, "ab"
    // becomes 02 00 00 00 61 62.
    Raw& text(std::string_view value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    Raw& byte(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    // A dictionary header is 'D' and the entry count. Each entry is then a bare key (text without
    // a tag) followed by a tagged value, as key and the value builders write them.
    Raw& dictionary(std::uint32_t count) { return tag('D').u32(count); }
    Raw& array(std::uint32_t count) { return tag('A').u32(count); }
    Raw& key(std::string_view value) { return text(value); }
    Raw& string(std::string_view value) { return tag('S').text(value); }
    Raw& unsignedInteger(std::uint64_t value) { return tag('U').u64(value); }
    Raw& boolean(bool value) { return tag('B').byte(value ? 1 : 0); }
};

// Wraps a boolean in the given number of one-element arrays, so the depth is arrays + 1. For
// example, nested(7) has depth 8 and nested(8) has depth 9.
MessageTree nested(std::size_t arrays) {
    MessageTree tree = MessageTree::boolean(true);
    for (std::size_t i = 0; i < arrays; ++i)
        tree = MessageTree::array({tree});
    return tree;
}

// Builds one array holding count booleans, which is count + 1 nodes. For example, booleans(1023)
// is exactly 1024 nodes.
MessageTree booleans(std::size_t count) {
    return MessageTree::array(MessageTree::Array(count, MessageTree::boolean(false)));
}

// Keys are added in the given order and duplicates are kept, so a tree with a repeated key can be
// built and encoded for the limit tests.
MessageTree keyed(std::vector<std::string> keys) {
    MessageTree::Dictionary entries;
    for (auto& key : keys)
        entries.push_back({std::move(key), MessageTree::boolean(true)});
    return MessageTree::dictionary(std::move(entries));
}

TEST(MessageTree, WritesEachTypeAsTheFormatSays) {
    struct Case {
        const char* name;
        MessageTree tree;
        Bytes bytes;
    };
    // The signed case expects the two's complement of -2, the double case expects the IEEE 754
    // bits of 1.5, and "é" is the two UTF-8 bytes C3 A9 behind a length of 2.
    const Case cases[] = {
        {"unsigned", MessageTree::unsignedInteger(0x0102030405060708),
         Raw{}.unsignedInteger(0x0102030405060708).bytes},
        {"signed", MessageTree::signedInteger(-2), Raw{}.tag('I').u64(0xFFFFFFFFFFFFFFFE).bytes},
        {"double", MessageTree::floatingPoint(1.5), Raw{}.tag('F').u64(0x3FF8000000000000).bytes},
        {"true", MessageTree::boolean(true), Raw{}.boolean(true).bytes},
        {"string", MessageTree::string("é"), Raw{}.tag('S').u32(2).byte(0xC3).byte(0xA9).bytes},
        {"array", MessageTree::array({MessageTree::boolean(false), MessageTree::string("")}),
         Raw{}.array(2).boolean(false).string("").bytes},
        // Keys stay in written order, not sorted.
        {"dictionary",
         MessageTree::dictionary(
             {{"b", MessageTree::unsignedInteger(1)}, {"a", MessageTree::dictionary({})}}),
         Raw{}.dictionary(2).key("b").unsignedInteger(1).key("a").dictionary(0).bytes},
    };
    // Each case checks three things: the encoder's bytes, that encodedSize agrees with the encoded
    // length, and that decoding the hand-written bytes gives the tree back.
    for (const Case& c : cases) {
        EXPECT_EQ(c.tree.encoded(), c.bytes) << c.name;
        EXPECT_EQ(c.tree.encodedSize(), c.bytes.size()) << c.name;
        EXPECT_EQ(MessageTree::decode(c.bytes), c.tree) << c.name;
    }
}

TEST(MessageTree, KeepsWhatJSONWouldLose) {
    const double quietNaN = std::numeric_limits<double>::quiet_NaN();
    // Every element here would collapse or change if converted to JSON: NaN, infinity, the sign of
    // zero, whether 1 is a float, unsigned or signed, and the full 64-bit ranges.
    const MessageTree tree = MessageTree::array({
        MessageTree::floatingPoint(quietNaN),
        MessageTree::floatingPoint(std::numeric_limits<double>::infinity()),
        MessageTree::floatingPoint(-0.0),
        MessageTree::floatingPoint(1),
        MessageTree::unsignedInteger(1),
        MessageTree::signedInteger(1),
        MessageTree::unsignedInteger(std::numeric_limits<std::uint64_t>::max()),
        MessageTree::signedInteger(std::numeric_limits<std::int64_t>::min()),
    });
    const auto decoded = MessageTree::decode(tree.encoded());
    ASSERT_TRUE(decoded.has_value());
    // This passes with a NaN inside because tree equality compares encodings, not numeric values.
    EXPECT_EQ(*decoded, tree);
    const auto& elements = *decoded->asArray();
    EXPECT_TRUE(std::isnan(*elements[0].asFloatingPoint()));
    EXPECT_TRUE(std::signbit(*elements[2].asFloatingPoint()));
    // Each pair holds the value 1 under different tags (float against unsigned, then unsigned
    // against signed), and the trees differ.
    EXPECT_NE(elements[3], elements[4]);
    EXPECT_NE(elements[4], elements[5]);
    // Equality is that of the bytes.
    EXPECT_NE(MessageTree::floatingPoint(0.0), MessageTree::floatingPoint(-0.0));
}

TEST(MessageTree, RefusesBytesThatAreNoWholeTree) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string description;
        std::string path;
    };
    const std::string key65(65, 'k');
    const std::string key64(64, 'k');
    // Keys k0 to k18 are followed by k3 again at the twentieth entry, so the duplicate check must
    // notice a repeat far from the first use.
    Raw manyKeys = Raw{}.dictionary(20);
    for (int i = 0; i < 20; ++i)
        manyKeys.key(i == 19 ? "k3" : "k" + std::to_string(i)).boolean(true);
    // An empty path means the failure was at the root. The "bytes / 5" case leaves 7 bytes after a
    // count of 2, which is room for one entry only, so the count is refused before the second
    // entry is read. The huge string and key lengths are refused by their size limits rather than
    // by running out of bytes.
    const Case cases[] = {
        {"no bytes", {}, "the bytes end inside a value", ""},
        {"short number", Raw{}.tag('U').u32(1).bytes, "the bytes end inside a value", ""},
        {"bytes after the tree", Raw{}.boolean(true).byte(0).bytes, "bytes after the tree", ""},
        {"unknown tag", Raw{}.tag('X').bytes, "unknown tag 0x58", ""},
        {"boolean 2", Raw{}.array(1).tag('B').byte(2).bytes, "boolean byte other than 0 or 1", "[0]"},
        // Counts are checked against the bytes before anything is allocated for them.
        {"huge dictionary count", Raw{}.dictionary(0xFFFFFFFF).bytes, "count larger than the bytes left", ""},
        {"dictionary count above bytes / 5", Raw{}.dictionary(2).key("a").boolean(true).bytes,
         "count larger than the bytes left", ""},
        {"huge array count", Raw{}.array(0xFFFFFFFF).boolean(true).bytes, "count larger than the bytes left",
         ""},
        {"huge string length", Raw{}.tag('S').u32(0xFFFFFFFF).bytes, "string longer than 4096 bytes", ""},
        {"string longer than the bytes", Raw{}.tag('S').u32(10).byte('a').bytes,
         "the bytes end inside a value", ""},
        {"huge key length", Raw{}.dictionary(1).u32(0xFFFFFFFF).boolean(true).bytes,
         "key longer than 64 bytes", ""},
        {"key of 65 bytes", Raw{}.dictionary(1).key(key65).boolean(true).bytes, "key longer than 64 bytes",
         ""},
        {"string of 4097 bytes", Raw{}.string(std::string(4097, 's')).bytes, "string longer than 4096 bytes",
         ""},
        {"key twice", Raw{}.dictionary(2).key("a").boolean(true).key("a").boolean(false).bytes,
         "key \"a\" given twice", ""},
        {"key twice among many", manyKeys.bytes, "key \"k3\" given twice", ""},
        {"NUL in a string", Raw{}.string(std::string("a\0b", 3)).bytes, "text holds NUL", ""},
        {"NUL in a key", Raw{}.dictionary(1).key(std::string("\0", 1)).boolean(true).bytes, "text holds NUL",
         ""},
        {"overlong NUL", Raw{}.string("\xC0\x80").bytes, "text is not valid UTF-8", ""},
        {"overlong three bytes", Raw{}.string("\xE0\x80\xAF").bytes, "text is not valid UTF-8", ""},
        {"surrogate", Raw{}.string("\xED\xA0\x80").bytes, "text is not valid UTF-8", ""},
        {"above U+10FFFF", Raw{}.string("\xF4\x90\x80\x80").bytes, "text is not valid UTF-8", ""},
        {"cut sequence", Raw{}.string("\xE2\x82").bytes, "text is not valid UTF-8", ""},
        {"lone continuation", Raw{}.string("\x80").bytes, "text is not valid UTF-8", ""},
        {"invalid key", Raw{}.dictionary(1).key("\xFF").boolean(true).bytes, "text is not valid UTF-8", ""},
        // The path names where the failure was found.
        {"deep failure",
         Raw{}.dictionary(1).key("command").dictionary(1).key("points").array(2).boolean(true).tag('Z').bytes,
         "unknown tag 0x5A", "command.points[1]"},
    };
    // Every case must fail as corrupted data, with the exact description and coding path.
    for (const Case& c : cases) {
        const auto decoded = MessageTree::decode(c.bytes);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error().kind, MessageDecodingError::Kind::dataCorrupted) << c.name;
        EXPECT_EQ(decoded.error().description, c.description) << c.name;
        EXPECT_EQ(toString(decoded.error().codingPath), c.path) << c.name;
    }
    // What lies just inside the limits decodes.
    for (const Bytes& bytes : {Raw{}.dictionary(1).key(key64).boolean(true).bytes,
                               Raw{}.string(std::string(4096, 's')).bytes, Raw{}.string("é€𐍈").bytes})
        EXPECT_TRUE(MessageTree::decode(bytes).has_value());
}

// Checks that decoding the encoder's output and calling limitProblem on the tree itself refuse the
// same trees with the same description and path.
TEST(MessageTree, DepthAndNodeLimitsAgreeBetweenDecodingAndTheWriterCheck) {
    struct Case {
        const char* name;
        MessageTree tree;
        std::string refusal;  // "" when within the limits
        std::string path;
    };
    // For depth 9, the path names the ninth level, under eight [0] steps. In the two-array case, 1
    // + 601 + 423 = 1025 nodes, and the limit is crossed inside the second inner array, hence [1].
    const Case cases[] = {
        {"depth 8", nested(7), "", ""},
        {"depth 9", nested(8), "nested deeper than 8", "[0][0][0][0][0][0][0][0]"},
        {"1024 nodes", booleans(1023), "", ""},
        {"1025 nodes", booleans(1024), "more than 1024 nodes", ""},
        {"1025 nodes in two arrays", MessageTree::array({booleans(600), booleans(422)}),
         "more than 1024 nodes", "[1]"},
        {"key twice", keyed({"a", "b", "a"}), "key \"a\" given twice", ""},
        {"key of 65 bytes", keyed({std::string(65, 'k')}), "key longer than 64 bytes", ""},
        {"NUL deep inside",
         MessageTree::dictionary({{"x", MessageTree::array({MessageTree::string({"\0", 1})})}}),
         "text holds NUL", "x[0]"},
    };
    // The encoder writes these trees even when they break a limit, so the decoder sees exactly the
    // bytes a writer would send.
    for (const Case& c : cases) {
        const auto decoded = MessageTree::decode(c.tree.encoded());
        const auto problem = c.tree.limitProblem();
        if (c.refusal.empty()) {
            EXPECT_EQ(decoded, c.tree) << c.name;
            EXPECT_EQ(problem, std::nullopt) << c.name;
            continue;
        }
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error().description, c.refusal) << c.name;
        EXPECT_EQ(toString(decoded.error().codingPath), c.path) << c.name;
        // limitProblem must yield the same error value that decoding produced.
        EXPECT_EQ(problem, decoded.error()) << c.name;
    }
}

TEST(MessageTree, MatchesTheIndependentPythonCodec) {
    // The test is skipped rather than failed when no Python interpreter is available.
    if (!test::independentPythonAvailable()) GTEST_SKIP() << "no /usr/bin/python3";
    const MessageTree allTypes = MessageTree::dictionary({
        {"dictionary", MessageTree::dictionary({{"inner", MessageTree::boolean(true)}})},
        {"array", MessageTree::array({MessageTree::boolean(false), MessageTree::signedInteger(-1),
                                      MessageTree::signedInteger(std::numeric_limits<std::int64_t>::min())})},
        {"text", MessageTree::string("Grüße €𐍈")},
        {"unsigned", MessageTree::unsignedInteger(std::numeric_limits<std::uint64_t>::max())},
        {"infinity", MessageTree::floatingPoint(-std::numeric_limits<double>::infinity())},
        {"zero", MessageTree::floatingPoint(-0.0)},
        {"empty", MessageTree::dictionary({})},
    });
    // Python writes the same bytes as we do…
    const auto written = test::independentFrame("all-types");
    ASSERT_TRUE(written.has_value());
    // A frame is the tree's size as a four-byte little-endian prefix, followed by the encoded tree
    // appended by encode.
    Bytes frame = Raw{}.u32(static_cast<std::uint32_t>(allTypes.encodedSize())).bytes;
    allTypes.encode(frame);
    EXPECT_EQ(*written, frame);
    // …and reads ours back as the same tree.
    const auto lines = test::independentReading(frame);
    ASSERT_TRUE(lines.has_value());
    // Python prints one line per frame it read. Numbers carry their tag letter (I, U or F) so the
    // kind of value can be compared too.
    EXPECT_EQ(*lines,
              std::vector<std::string>{
                  "{dictionary:{inner:true},array:[false,I-1,I-9223372036854775808],text:\"Grüße €𐍈\","
                  "unsigned:U18446744073709551615,infinity:F-inf,zero:F-0.0,empty:{}}"});
}

}  // namespace message_tree_tests
}  // namespace varnel
