// libFuzzer entry for the LZFSE decoder. The input is the compressed stream. Whatever the bytes,
// the decoder must stay inside its input and output (the sanitizers check every access) and write
// no more than its output holds. What it accepts must decode the same way again: into a buffer of
// exactly the decoded length to the same bytes, and into one byte less as `outputFull`, since a
// block that does not fit is refused before any of it is decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "Foundation/LZFSE.h"

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    static std::vector<std::uint8_t> output(std::size_t{4} << 20);
    const auto written = varnel::lzfse::decode(input, output);
    if (!written) return 0;
    if (*written > output.size()) broken();

    std::vector<std::uint8_t> exact(*written);
    const auto again = varnel::lzfse::decode(input, exact);
    if (!again || *again != *written) broken();
    if (*written > 0) {
        if (std::memcmp(exact.data(), output.data(), *written) != 0) broken();
        std::vector<std::uint8_t> shorter(*written - 1);
        const auto refused = varnel::lzfse::decode(input, shorter);
        if (refused || refused.error() != varnel::LZFSEError::outputFull) broken();
    }
    return 0;
}
