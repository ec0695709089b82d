#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnel {

/// The length (1 to 4) of the well-formed UTF-8 sequence at the start of `bytes`, or, when it is
/// ill-formed (an overlong form, a surrogate, a value above U+10FFFF, a stray continuation byte, a
/// sequence cut short), minus the length of its maximal subpart (at least 1). `bytes` is not empty.
std::ptrdiff_t utf8SequenceLength(std::span<const std::uint8_t> bytes) noexcept;

/// Whether all of `text` is well-formed UTF-8 (zero bytes included).
bool isValidUTF8(std::string_view text) noexcept;

/// `bytes` (zero bytes included) as UTF-8, each maximal ill-formed subpart replaced by U+FFFD
/// (Unicode's recommended practice).
std::string textFromUTF8(std::span<const std::uint8_t> bytes);

}  // namespace varnel
