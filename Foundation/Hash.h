#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace varnel {

/// Mixes the hash of `value` into `seed` (the boost combine step with a 64-bit constant).
template <typename T>
void hashCombine(std::size_t& seed, const T& value) noexcept {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

/// Hashes every argument in order into one value.
template <typename... Ts>
std::size_t hashValues(const Ts&... values) noexcept {
    std::size_t seed = 0;
    (hashCombine(seed, values), ...);
    return seed;
}

}  // namespace varnel
