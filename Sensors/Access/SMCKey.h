#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Sensors/Access/SMCFourCharCode.h"

namespace varnel {

/// A System Management Controller key: four ASCII characters packed big-endian ("#KEY" is
/// 0x234B4559). Keys compare, hash and order by their unsigned code, which for printable keys is
/// byte-by-byte ASCII order.
struct SMCKey {
    std::uint32_t code = 0;

    constexpr SMCKey() noexcept = default;
    /// The key of `code`, stored unchanged.
    constexpr explicit SMCKey(std::uint32_t keyCode) noexcept : code(keyCode) {}

    /// The key of a four-byte printable text (see smcFourCharCode), or nullopt.
    static constexpr std::optional<SMCKey> fromText(std::string_view text) noexcept {
        const std::optional<std::uint32_t> packed = smcFourCharCode(text);
        if (!packed) return std::nullopt;
        return SMCKey(*packed);
    }

    /// The four characters, '?' for a byte that is not printable.
    std::string description() const { return smcFourCharDescription(code); }

    friend constexpr bool operator==(SMCKey, SMCKey) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(SMCKey, SMCKey) noexcept = default;
};

/// A key written in the program's own code; a literal that is not four printable bytes does not
/// compile.
consteval SMCKey smcKey(std::string_view literal) {
    const std::optional<SMCKey> key = SMCKey::fromText(literal);
    if (!key) throw "an SMC key is four printable ASCII bytes";
    return *key;
}

}  // namespace varnel

template <>
struct std::hash<varnel::SMCKey> {
    std::size_t operator()(varnel::SMCKey key) const noexcept { return std::hash<std::uint32_t>{}(key.code); }
};
