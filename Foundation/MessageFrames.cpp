/*
 * Writes a message tree as one length-prefixed frame and reads such frames back from stream bytes.
 * The reader keeps one buffer with a start offset past the bytes already returned. It also keeps
 * an error that, once set, ends the stream.
 */
#include "Foundation/MessageFrames.h"

#include <string>

namespace varnel {

namespace {

// Length errors belong to the frame and not to any value, so their path is empty.
MessageDecodingError lengthError(std::size_t length) {
    return {MessageDecodingError::Kind::dataCorrupted,
            {},
            "frame length " + std::to_string(length) + " outside 1…65536"};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, MessageDecodingError> messageFrame(const MessageTree& tree) {
    if (auto problem = tree.limitProblem()) return std::unexpected(std::move(*problem));
    const std::size_t size = tree.encodedSize();
    if (size > largestMessageFrameTree) return std::unexpected(lengthError(size));
    std::vector<std::uint8_t> frame;
    frame.reserve(4 + size);
    // The length goes low byte first: a 300-byte tree gives 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<std::uint8_t>(size >> shift));
    tree.encode(frame);
    return frame;
}

void MessageFrameReader::append(std::span<const std::uint8_t> bytes) {
    // Bytes that arrive after a failure are dropped, since the stream can no longer be followed.
    if (broken_) return;
    // Move what is left to the front once the consumed part is the larger, so the buffer stays
    // about one frame and one read long.
    if (start_ > 0 && start_ >= buffer_.size() - start_) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<std::expected<MessageTree, MessageDecodingError>> MessageFrameReader::next() {
    if (broken_) return std::unexpected(*broken_);
    if (pendingBytes() < 4) return std::nullopt;
    const std::uint8_t* head = buffer_.data() + start_;
    const std::uint32_t length =
        static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
        static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (length == 0 || length > largestMessageFrameTree) {
        broken_ = lengthError(length);
        return std::unexpected(*broken_);
    }
    // Subtracting 4 cannot wrap, because at least four bytes are pending here.
    if (pendingBytes() - 4 < length) return std::nullopt;
    auto tree = MessageTree::decode(std::span(head + 4, length));
    // The frame is consumed whether or not its tree decodes.
    start_ += 4 + length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    if (!tree) {
        broken_ = tree.error();
        // On failure nothing held is kept, since later bytes can no longer be placed in frames.
        buffer_.clear();
        start_ = 0;
    }
    return tree;
}

}  // namespace varnel
