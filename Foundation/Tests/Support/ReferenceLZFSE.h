#pragma once

#include <cstddef>
#include <cstdint>

// The reference LZFSE codec (built from the sources scripts/setup unpacks into .deps/), for
// comparisons in tests and benchmarks only. Link `lzfse_reference`.

extern "C" {

/// Compresses `source` into `destination`; the compressed size, or 0 when it does not fit.
std::size_t varnel_reference_encode(std::uint8_t* destination, std::size_t destinationSize,
                                    const std::uint8_t* source, std::size_t sourceSize);

/// Decompresses `source` into `destination`; the decoded size, `destinationSize` when the output was
/// cut short, 0 on an error.
std::size_t varnel_reference_decode(std::uint8_t* destination, std::size_t destinationSize,
                                    const std::uint8_t* source, std::size_t sourceSize);

/// Size in bytes of the reference's header with plain frequency tables ("bvx1"), as stored.
std::size_t varnel_reference_plain_header_size(void);

/// The total size of the packed header ("bvx2") at `packed`, read from its third word.
std::size_t varnel_reference_packed_header_size(const std::uint8_t* packed);

/// Turns the packed header at `packed` into the reference decoder's plain header, written to `plain`
/// (`varnel_reference_plain_header_size()` bytes). 0 on success.
int varnel_reference_plain_header(const std::uint8_t* packed, std::uint8_t* plain);
}
