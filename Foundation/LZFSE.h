#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

// Decoding of LZFSE streams: a sequence of blocks, each opened by a four-byte little-endian magic:
// "bvx-" (raw bytes), "bvxn" (LZVN), "bvx1" (LZ77 triples and literals entropy-coded with finite
// state tables, the tables stored plainly), "bvx2" (the same with packed tables), "bvx$" (end of
// stream). Several streams may follow one another; their outputs are joined. The format is the one
// the reference codec's BSD-licensed sources define; this is an independent decoder that checks
// every length, distance and table against both buffers, so damaged input gives an error, never a
// read or write outside them.

namespace varnel {

/// Why an LZFSE input did not decode.
enum class LZFSEError : std::uint8_t {
    truncated,            // the input ends inside a block or before an end-of-stream block
    unknownBlock,         // a block begins with no known magic
    corrupt,              // a header field, table, bit stream, length or distance is inconsistent
    outputFull,           // the output buffer is too small for the decoded bytes
    longerThanExpected,   // decodeKnownLength: the text is longer than the length it was given
    shorterThanExpected,  // decodeKnownLength: the text is shorter than the length it was given
    exceedsCap,           // decodeGrowing: the text would be longer than the cap
};

/// A short English name of `error` for diagnostics ("truncated", "output full").
std::string_view toString(LZFSEError error);

namespace lzfse {

/// The largest output `decodeGrowing` makes by default: a damaged input cannot make it take more
/// memory than this.
inline constexpr std::size_t defaultCap = std::size_t{64} << 20;

/// Decodes the whole of `input` into the front of `output` and returns the number of bytes written.
/// Allocates nothing: its working state (about 50 KB) lives on the caller's stack. Fails with
/// `outputFull` as soon as a block would not fit what is left of `output` (the bytes before it are
/// written), and with `truncated`, `unknownBlock` or `corrupt` on damaged input; the contents of
/// `output` are then unspecified. Bytes after an end-of-stream block must begin another stream. Safe
/// to call from any thread; `input` and `output` must not overlap.
std::expected<std::size_t, LZFSEError> decode(std::span<const std::uint8_t> input,
                                              std::span<std::uint8_t> output);

/// Decodes `input` in one call into a buffer of `expectedLength` + 1 bytes, so that a longer text is
/// noticed. The text when it is exactly `expectedLength` bytes long; `longerThanExpected` or
/// `shorterThanExpected` when it decodes to another length (the caller may take `decodeGrowing`);
/// a decoding error otherwise.
std::expected<std::string, LZFSEError> decodeKnownLength(std::span<const std::uint8_t> input,
                                                         std::size_t expectedLength);

/// Decodes `input` of unknown decoded length: tries a buffer of four times the input (at least
/// 64 KiB), doubled after each `outputFull`, up to `cap` bytes. `exceedsCap` when the text needs more.
std::expected<std::string, LZFSEError> decodeGrowing(std::span<const std::uint8_t> input,
                                                     std::size_t cap = defaultCap);

}  // namespace lzfse
}  // namespace varnel
