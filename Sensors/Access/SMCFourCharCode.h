#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// The code of a four-character SMC name (a key or a data type): exactly four bytes, each
/// printable ASCII 0x20…0x7E (space included), packed big-endian so the first character is the
/// most significant byte. nullopt for any other text; a non-ASCII letter is two bytes outside
/// the range and fails too.
constexpr std::optional<std::uint32_t> smcFourCharCode(std::string_view text) noexcept {
    if (text.size() != 4) return std::nullopt;
    std::uint32_t code = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) return std::nullopt;
        code = (code << 8) | byte;
    }
    return code;
}

/// The four characters of `code`, most significant byte first; a byte outside 0x20…0x7E reads
/// as '?'.
inline std::string smcFourCharDescription(std::uint32_t code) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>((code >> (24 - 8 * i)) & 0xFF);
        if (byte >= 0x20 && byte <= 0x7E) text[static_cast<std::size_t>(i)] = static_cast<char>(byte);
    }
    return text;
}

}  // namespace varnel
