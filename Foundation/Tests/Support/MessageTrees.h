#pragma once

// Short builders of message trees for tables of test cases, header-only so that the tests of every
// area whose messages travel as trees share them: D({{"key", U(1)}}), A({S("x")}) …

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageFrames.h"
#include "Foundation/MessageTree.h"

namespace varnel::test::trees {

inline MessageTree D(std::initializer_list<MessageTree::Entry> entries) {
    return MessageTree::dictionary(entries);
}
inline MessageTree A(std::initializer_list<MessageTree> elements) { return MessageTree::array(elements); }
inline MessageTree S(std::string text) { return MessageTree::string(std::move(text)); }
inline MessageTree U(std::uint64_t number) { return MessageTree::unsignedInteger(number); }
inline MessageTree I(std::int64_t number) { return MessageTree::signedInteger(number); }
inline MessageTree F(double number) { return MessageTree::floatingPoint(number); }
inline MessageTree B(bool value) { return MessageTree::boolean(value); }

/// The frame of `tree`; empty, failing the test, when it cannot be framed.
inline std::vector<std::uint8_t> frameOf(const MessageTree& tree) {
    auto frame = messageFrame(tree);
    EXPECT_TRUE(frame.has_value()) << frame.error().description;
    return frame.value_or(std::vector<std::uint8_t>{});
}

/// The tree of the one frame `frame` holds, read through a frame reader; an empty dictionary,
/// failing the test, when there is none.
inline MessageTree treeOfFrame(const std::vector<std::uint8_t>& frame) {
    MessageFrameReader reader;
    reader.append(frame);
    auto tree = reader.next();
    EXPECT_TRUE(tree.has_value() && tree->has_value()) << "no whole tree in the frame";
    EXPECT_EQ(reader.pendingBytes(), 0u);
    return tree && *tree ? **tree : MessageTree();
}

/// An expected refusal: its kind and path, and its description where a protocol fixes it ("" for
/// the wordings that are ours alone, which are not compared).
struct Refusal {
    MessageDecodingError::Kind kind;
    std::string path;
    std::string description;
};

/// Checks one row of a decoding table: `decoded` is the expected value, or the expected refusal.
template <class T>
void expectDecoded(const std::expected<T, MessageDecodingError>& decoded,
                   const std::variant<T, Refusal>& expected, const char* name) {
    if (const T* value = std::get_if<T>(&expected)) {
        ASSERT_TRUE(decoded.has_value()) << name << ": " << decoded.error().description;
        EXPECT_EQ(*decoded, *value) << name;
        return;
    }
    const Refusal& refusal = std::get<Refusal>(expected);
    ASSERT_FALSE(decoded.has_value()) << name;
    EXPECT_EQ(decoded.error().kind, refusal.kind) << name << ": " << decoded.error().description;
    EXPECT_EQ(toString(decoded.error().codingPath), refusal.path) << name;
    if (!refusal.description.empty()) {
        EXPECT_EQ(decoded.error().description, refusal.description) << name;
    }
}

}  // namespace varnel::test::trees
