/*
 * Tests framing of MessageTree values: a frame is a four-byte little-endian length followed by the
 * tree's encoded bytes, with the length limited to 1…65536. messageFrame builds a frame or returns
 * an error. MessageFrameReader takes bytes in arbitrary pieces through append and yields one
 * result per call to next; once it reports an error, it keeps reporting that same error. Helpers
 * build trees of an exact encoded size, and raw length prefixes, to reach the edge cases.
 */
#include "Foundation/MessageFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Tests/Support/MessageTrees.h"

namespace varnel {
namespace message_frames_tests {

using Bytes = std::vector<std::uint8_t>;

using test::trees::frameOf;

/// A tree whose bytes are exactly `size` long (at least 10): an array of strings.
MessageTree treeOfSize(std::size_t size) {
    // The array itself is counted as 5 bytes and each string as 5 plus its text, so for size 10 a
    // single empty string fills the remaining 5 bytes.
    MessageTree::Array strings;
    std::size_t left = size - 5;
    while (left > 0) {
        const std::size_t text = std::min<std::size_t>(MessageTree::maximumStringBytes, left - 5);
        strings.push_back(MessageTree::string(std::string(text, 's')));
        left -= 5 + text;
    }
    return MessageTree::array(std::move(strings));
}

// Least significant byte first, matching the prefix that frameOf is compared against below.
Bytes lengthBytes(std::uint32_t length) {
    return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

TEST(MessageFrames, AFrameIsTheTreesLengthAndItsBytes) {
    const MessageTree tree = MessageTree::dictionary({{"protocolVersion", MessageTree::unsignedInteger(1)}});
    Bytes expected = lengthBytes(static_cast<std::uint32_t>(tree.encodedSize()));
    tree.encode(expected);
    EXPECT_EQ(frameOf(tree), expected);

    // 65536 is the largest accepted length; one byte more is refused, and the message includes
    // that length.
    EXPECT_TRUE(messageFrame(treeOfSize(65'536)).has_value());
    const auto tooLong = messageFrame(treeOfSize(65'537));
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_EQ(tooLong.error().description, "frame length 65537 outside 1…65536");
    // A tree the other side would refuse is not sent.
    const auto twice = messageFrame(
        MessageTree::dictionary({{"a", MessageTree::boolean(true)}, {"a", MessageTree::boolean(true)}}));
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error().description, "key \"a\" given twice");
}

TEST(MessageFrames, ReassemblesFramesFromAnyPieces) {
    const std::vector<MessageTree> trees{
        MessageTree::boolean(true),
        MessageTree::dictionary({{"hello", MessageTree::dictionary({})}}),
        treeOfSize(65'536),
    };
    Bytes stream;
    for (const auto& tree : trees) {
        const Bytes frame = frameOf(tree);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // The same stream is fed in pieces of 1, 3 and 4096 bytes, and then in one piece, so prefixes
    // and trees are split at many offsets; every pass must produce the same trees and leave
    // nothing pending.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()}) {
        MessageFrameReader reader;
        std::vector<MessageTree> read;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.append(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
            // next returns empty while a frame is incomplete, and otherwise a tree or an error, so
            // this loop takes every whole frame now buffered.
            while (auto next = reader.next()) {
                ASSERT_TRUE(next->has_value()) << next->error().description;
                read.push_back(std::move(**next));
            }
        }
        EXPECT_EQ(read, trees) << "piece " << piece;
        EXPECT_EQ(reader.pendingBytes(), 0u) << "piece " << piece;
    }
}

TEST(MessageFrames, ABrokenStreamStaysBroken) {
    struct Case {
        const char* name;
        Bytes stream;
        std::string description;
    };
    // A frame whose length of 3 is in range but whose contents the reader rejects with "bytes
    // after the tree".
    Bytes badTree = lengthBytes(3);
    badTree.insert(badTree.end(), {'B', 1, 0});
    Bytes afterGoodFrame = frameOf(MessageTree::boolean(false));
    afterGoodFrame.insert(afterGoodFrame.end(), badTree.begin(), badTree.end());
    const Case cases[] = {
        // The length is judged as soon as its four bytes are in, before any of the tree.
        {"length 0", lengthBytes(0), "frame length 0 outside 1…65536"},
        {"length 65537", lengthBytes(65'537), "frame length 65537 outside 1…65536"},
        {"length 4 GiB", lengthBytes(0xFFFFFFFF), "frame length 4294967295 outside 1…65536"},
        {"tree with a byte after it", badTree, "bytes after the tree"},
    };
    for (const Case& c : cases) {
        MessageFrameReader reader;
        reader.append(c.stream);
        std::optional<std::expected<MessageTree, MessageDecodingError>> next = reader.next();
        ASSERT_TRUE(next.has_value()) << c.name;
        ASSERT_FALSE(next->has_value()) << c.name;
        EXPECT_EQ(next->error().description, c.description) << c.name;
        // Appending a valid frame after an error does not recover the reader; the next call
        // returns an equal error.
        reader.append(frameOf(MessageTree::boolean(true)));
        const auto again = reader.next();
        ASSERT_TRUE(again.has_value() && !again->has_value()) << c.name;
        EXPECT_EQ(again->error(), next->error()) << c.name;
    }
    MessageFrameReader reader;
    reader.append(afterGoodFrame);
    // A good frame ahead of the bad one is still delivered, and only the read after it fails.
    EXPECT_EQ(reader.next(), MessageTree::boolean(false));
    const auto broken = reader.next();
    ASSERT_TRUE(broken.has_value() && !broken->has_value());
}

TEST(MessageFrames, WaitsForAWholeFrame) {
    const Bytes frame = frameOf(MessageTree::string("abc"));
    MessageFrameReader reader;
    reader.append(std::span(frame).first(frame.size() - 1));
    // With one byte missing, next returns empty and the partial bytes stay buffered until the rest
    // arrives.
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_EQ(reader.pendingBytes(), frame.size() - 1);
    reader.append(std::span(frame).last(1));
    EXPECT_EQ(reader.next(), MessageTree::string("abc"));
    EXPECT_EQ(reader.pendingBytes(), 0u);
    EXPECT_FALSE(reader.next().has_value());
}

}  // namespace message_frames_tests
}  // namespace varnel
