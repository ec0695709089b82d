// libFuzzer entry for frame reassembly. The input's first byte sets how the rest, a stream of
// frames, is cut into pieces of 1 to 256 bytes; every tree that comes out must be exactly the bytes
// of its frame (the encoding has one form only), keep every limit, and frame again to the same
// bytes; whatever is left over must be what the reader holds; and once the stream is broken, it
// stays broken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Foundation/Fuzz/MessageRoundTrip.h"
#include "Foundation/MessageFrames.h"

using varnel::fuzz::broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned seed = data[0];
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    varnel::MessageFrameReader reader;
    std::size_t fed = 0;
    std::size_t consumed = 0;
    bool stopped = false;
    for (unsigned piece = 0; fed < stream.size() && !stopped; ++piece) {
        const std::size_t length =
            std::min<std::size_t>(1 + (seed * (piece + 1) + piece) % 256, stream.size() - fed);
        reader.append(stream.subspan(fed, length));
        fed += length;
        while (auto next = reader.next()) {
            if (!next->has_value()) {
                stopped = true;
                break;
            }
            const varnel::MessageTree& tree = **next;
            const std::size_t treeBytes = static_cast<std::size_t>(stream[consumed]) |
                                          static_cast<std::size_t>(stream[consumed + 1]) << 8 |
                                          static_cast<std::size_t>(stream[consumed + 2]) << 16 |
                                          static_cast<std::size_t>(stream[consumed + 3]) << 24;
            const auto frame = stream.subspan(consumed, 4 + treeBytes);
            const auto again = varnel::messageFrame(tree);
            if (tree.limitProblem() || !again || !std::ranges::equal(*again, frame)) broken();
            consumed += frame.size();
        }
    }
    if (stopped) {
        const auto again = reader.next();
        if (!again || again->has_value()) broken();
    } else if (reader.pendingBytes() != fed - consumed) {
        broken();
    }
    return 0;
}
