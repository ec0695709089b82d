#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// A message on a stream socket is one frame: a little-endian u32 length N, 1 … 65,536, then
/// exactly one message tree of N bytes. Replies come in the order of the requests, so a frame
/// carries nothing else.
inline constexpr std::size_t largestMessageFrameTree = 65'536;

/// The frame that carries `tree`. Refuses, with the error the receiving side would report, a tree
/// that breaks a limit of MessageTree or takes more than 65,536 bytes.
std::expected<std::vector<std::uint8_t>, MessageDecodingError> messageFrame(const MessageTree& tree);

/// Reassembles frames from the bytes of a stream as they arrive, in any pieces. A frame whose
/// length is 0 or above 65,536 is refused as soon as its four length bytes are in, and a frame
/// whose tree does not decode when its last byte is in; after either the stream cannot be
/// followed any further, and every later `next` gives the same error. Not thread-safe: one reader
/// per stream.
class MessageFrameReader {
public:
    /// Adds bytes read from the stream.
    void append(std::span<const std::uint8_t> bytes);

    /// The tree of the next whole frame, nullopt while its bytes are not all in yet, or the error
    /// that broke the stream.
    std::optional<std::expected<MessageTree, MessageDecodingError>> next();

    /// Bytes held that belong to no frame returned yet: 0 when the stream stands between frames.
    std::size_t pendingBytes() const noexcept { return buffer_.size() - start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::optional<MessageDecodingError> broken_;
};

}  // namespace varnel
