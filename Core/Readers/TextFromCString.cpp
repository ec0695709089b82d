/*
 * Cuts the buffer at its first zero byte and decodes what precedes it as UTF-8; the char overload
 * only reinterprets its bytes and forwards.
 */
#include "Core/Readers/TextFromCString.h"

#include <cstring>

#include "Foundation/UTF8.h"

namespace varnel {

std::string textFromCString(std::span<const std::uint8_t> buffer) {
    if (buffer.empty()) return {};
    const void* zero = std::memchr(buffer.data(), 0, buffer.size());
    // For "ab\0cd", memchr finds the zero at index 2, so only "ab" is decoded; without a zero, the
    // whole buffer is.
    const std::size_t end =
        zero == nullptr ? buffer.size() : static_cast<const std::uint8_t*>(zero) - buffer.data();
    return textFromUTF8(buffer.first(end));
}

std::string textFromCString(std::span<const char> buffer) {
    return textFromCString(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()));
}

}  // namespace varnel
