#pragma once

#include <cstdint>

namespace varnel {

/// The SplitMix64 pseudo-random generator (Steele, Lea and Flood's 64-bit mix with the golden
/// ratio increment). Deterministic: the same state gives the same sequence on every platform.
/// Not for anything that needs unpredictable numbers.
struct SplitMix64 {
    std::uint64_t state = 0;

    /// Advances the state by the increment and returns the mix of the new state.
    constexpr std::uint64_t next() noexcept {
        state += 0x9E37'79B9'7F4A'7C15;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
        z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
        return z ^ (z >> 31);
    }

    /// A uniform number in [0, 1): the top 53 bits of the next draw times 2⁻⁵³.
    constexpr double nextUniform() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

}  // namespace varnel
