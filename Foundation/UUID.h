#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// A universally unique identifier: 16 bytes, in the order of its text form.
///
/// The text form is the 36-character hyphenated 8-4-4-4-12 grouping of hexadecimal digits,
/// written in upper case ("6E1C5B2A-0000-4000-8000-0000000000AA") and read in either letter case.
/// A value; equality and ordering compare the bytes.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    /// The nil identifier, all sixteen bytes zero.
    constexpr UUID() noexcept = default;
    constexpr explicit UUID(const Bytes& bytes) noexcept : bytes_(bytes) {}

    /// A new random identifier of version 4 (RFC 9562): 122 bits from the kernel's random source
    /// (getrandom(2)), the version and variant bits set. Thread-safe.
    static UUID random();

    /// The identifier that `text` spells in the hyphenated form, hexadecimal digits in either case;
    /// nullopt for anything else (no braces, no "urn:uuid:", no blanks, no other grouping).
    static std::optional<UUID> fromString(std::string_view text) noexcept;

    /// The hyphenated text form in upper case, 36 characters.
    std::string text() const;

    constexpr const Bytes& bytes() const noexcept { return bytes_; }

    friend constexpr bool operator==(const UUID&, const UUID&) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(const UUID&, const UUID&) noexcept = default;

private:
    Bytes bytes_{};
};

}  // namespace varnel

template <>
struct std::hash<varnel::UUID> {
    std::size_t operator()(const varnel::UUID& id) const noexcept {
        // The bytes are (for random identifiers) uniformly distributed: fold them into one word.
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            high = (high << 8) | id.bytes()[i];
            low = (low << 8) | id.bytes()[i + 8];
        }
        return static_cast<std::size_t>(high ^ (low * 0x9e3779b97f4a7c15ULL));
    }
};
