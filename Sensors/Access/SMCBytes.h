#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace varnel {

/// The raw value of an SMC key: exactly 32 bytes, all zero when new.
struct SMCBytes {
    static constexpr std::size_t capacity = 32;

    std::array<std::uint8_t, capacity> storage{};

    constexpr SMCBytes() noexcept = default;
    /// The first 32 of `bytes` at positions 0, 1, 2 …; later positions stay zero, bytes beyond
    /// the 32nd are ignored.
    constexpr explicit SMCBytes(std::span<const std::uint8_t> bytes) noexcept {
        std::copy_n(bytes.begin(), std::min(bytes.size(), capacity), storage.begin());
    }
    constexpr SMCBytes(std::initializer_list<std::uint8_t> bytes) noexcept
        : SMCBytes(std::span<const std::uint8_t>(bytes.begin(), bytes.size())) {}

    /// The byte at `position`. Precondition: position < 32; any other position is a programming
    /// error and stops the program, in every build.
    constexpr std::uint8_t operator[](std::size_t position) const noexcept {
        if (position >= capacity) std::abort();
        return storage[position];
    }

    /// The first `count` bytes (at most 32) as two lower-case hexadecimal digits each, joined by
    /// single spaces: the value text of the helper's log ("00 00 7a 44" for 1000.0 as "flt ").
    std::string prefix(std::size_t count) const {
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (std::size_t i = 0; i < std::min(count, capacity); ++i) {
            if (i > 0) text += ' ';
            text += digits[storage[i] >> 4];
            text += digits[storage[i] & 0x0F];
        }
        return text;
    }

    friend constexpr bool operator==(const SMCBytes&, const SMCBytes&) noexcept = default;
};

}  // namespace varnel
