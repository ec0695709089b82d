#pragma once

// The property every message fuzzer checks: what decodes from the input's tree encodes again, as
// a frame that the frame reader takes whole, and decodes to a message that encodes to the same
// tree, bit for bit (so NaN speeds compare as themselves). The input itself need not come back:
// strict decoding takes keys in any order, and a double becomes the nearest 32-bit float.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Foundation/MessageFrames.h"
#include "Foundation/MessageTree.h"

namespace varnel::fuzz {

[[noreturn]] inline void broken() { __builtin_trap(); }

template <class Message>
int checkRoundTrip(const std::uint8_t* data, std::size_t size) {
    const auto tree = MessageTree::decode(std::span(data, size));
    if (!tree) return 0;
    const auto message = Message::fromMessage(*tree);
    if (!message) return 0;
    const MessageTree again = message->toMessage();
    const auto frame = messageFrame(again);
    if (!frame) broken();
    MessageFrameReader reader;
    reader.append(*frame);
    const auto read = reader.next();
    if (!read || !*read || reader.pendingBytes() != 0) broken();
    const auto second = Message::fromMessage(**read);
    if (!second || !(second->toMessage() == again)) broken();
    return 0;
}

}  // namespace varnel::fuzz
