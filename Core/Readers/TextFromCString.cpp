#include "Core/Readers/TextFromCString.h"

#include <cstring>

namespace varnel {

namespace {

constexpr char replacement[] = "\xEF\xBF\xBD";

/// The length of the well-formed UTF-8 sequence at the start of `s`, or, when it is ill-formed,
/// minus the length of its maximal subpart (at least 1).
std::ptrdiff_t sequenceLength(const std::uint8_t* s, std::size_t available) {
    const std::uint8_t lead = s[0];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= available) return -static_cast<std::ptrdiff_t>(i);
        const std::uint8_t byte = s[i];
        const std::uint8_t lo = i == 1 ? low : 0x80;
        const std::uint8_t hi = i == 1 ? high : 0xBF;
        if (byte < lo || byte > hi) return -static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(length);
}

}  // namespace

std::string textFromUTF8(std::span<const std::uint8_t> bytes) {
    const std::size_t end = bytes.size();
    std::string text;
    text.reserve(end);
    std::size_t i = 0;
    while (i < end) {
        const std::ptrdiff_t n = sequenceLength(bytes.data() + i, end - i);
        if (n > 0) {
            text.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(n);
        } else {
            text.append(replacement);
            i += static_cast<std::size_t>(-n);
        }
    }
    return text;
}

std::string textFromCString(std::span<const std::uint8_t> buffer) {
    if (buffer.empty()) return {};
    const void* zero = std::memchr(buffer.data(), 0, buffer.size());
    const std::size_t end =
        zero == nullptr ? buffer.size() : static_cast<const std::uint8_t*>(zero) - buffer.data();
    return textFromUTF8(buffer.first(end));
}

std::string textFromCString(std::span<const char> buffer) {
    return textFromCString(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()));
}

}  // namespace varnel
