#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "Foundation/PropertyListReader.h"

// What the two property-list readers share: the count of what one reading produces, and the
// values both forms read alike.

namespace varnel {

/// Counts the values and the text and data bytes that one reading produces against
/// `PropertyListLimits`; a reading stops at the first refusal.
class PropertyListBudget {
public:
    /// Counts `count` more values; false (and nothing counted) when they would go beyond the limit.
    bool takeValues(std::size_t count = 1) noexcept {
        if (count > PropertyListLimits::values - values_) return false;
        values_ += count;
        return true;
    }
    /// Counts `count` more bytes of text or data; false (and nothing counted) when they would go
    /// beyond the limit.
    bool takeBytes(std::uint64_t count) noexcept {
        if (count > PropertyListLimits::payloadBytes - bytes_) return false;
        bytes_ += static_cast<std::size_t>(count);
        return true;
    }

private:
    std::size_t values_ = 0;
    std::size_t bytes_ = 0;
};

/// Appends the UTF-8 form of `codePoint`, which must be a Unicode scalar value (at most
/// U+10FFFF, not a surrogate).
inline void appendUTF8(std::string& out, char32_t codePoint) {
    const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (codePoint < 0x80) {
        out += byte(codePoint);
    } else if (codePoint < 0x800) {
        out += byte(0xC0 | (codePoint >> 6));
        out += byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += byte(0xE0 | (codePoint >> 12));
        out += byte(0x80 | ((codePoint >> 6) & 0x3F));
        out += byte(0x80 | (codePoint & 0x3F));
    } else {
        out += byte(0xF0 | (codePoint >> 18));
        out += byte(0x80 | ((codePoint >> 12) & 0x3F));
        out += byte(0x80 | ((codePoint >> 6) & 0x3F));
        out += byte(0x80 | (codePoint & 0x3F));
    }
}

/// A non-negative integer as the readers give it: a whole number when it fits 64 bits signed,
/// else a double.
inline DefaultsValue unsignedIntegerValue(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return DefaultsValue(static_cast<std::int64_t>(value));
    return DefaultsValue(static_cast<double>(value));
}

/// A keyed archive's reference to its object number `uid`, as the XML form writes it.
inline DefaultsValue uidValue(std::int64_t uid) {
    return DefaultsValue(DefaultsDictionary{{std::string(propertyListUIDKey), DefaultsValue(uid)}});
}

}  // namespace varnel
