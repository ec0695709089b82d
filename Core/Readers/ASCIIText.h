#pragma once

namespace varnel {

/// `c` with A–Z mapped to a–z; every other byte, UTF-8 ones included, as it is.
constexpr char asciiLowercase(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether `c` is one of 0–9.
constexpr bool isASCIIDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace varnel
