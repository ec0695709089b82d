/*
 * Checks and repairs UTF-8 one sequence at a time. utf8SequenceLength tests one sequence against
 * the table of well-formed byte ranges and gives its length, or minus the length of its maximal
 * ill-formed subpart. isValidUTF8 and textFromUTF8 walk a buffer with it. The first stops at the
 * first bad sequence, and the second writes U+FFFD for each subpart and steps past it.
 */
#include "Foundation/UTF8.h"

namespace varnel {

std::ptrdiff_t utf8SequenceLength(std::span<const std::uint8_t> bytes) noexcept {
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    // C0 and C1 could only encode overlong forms. They fall to the -1 case, as do F5 to FF and
    // continuation bytes found where a lead byte should be.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A sequence cut short gives minus the bytes seen: E2 82 at the end gives -2.
        if (i >= bytes.size()) return -static_cast<std::ptrdiff_t>(i);
        const std::uint8_t byte = bytes[i];
        // Only the second byte has a narrowed range. E0 80 fails at i = 1 and gives -1, so E0
        // alone is replaced, and the 80 is then replaced on its own.
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
            return -static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(length);
}

bool isValidUTF8(std::string_view text) noexcept {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII bytes skip the call, since they always have length 1.
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const std::ptrdiff_t length = utf8SequenceLength(bytes.subspan(i));
        if (length < 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string textFromUTF8(std::span<const std::uint8_t> bytes) {
    std::string text;
    // The output outgrows this only when a one-byte or two-byte subpart becomes the three-byte
    // replacement.
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::ptrdiff_t length = utf8SequenceLength(bytes.subspan(i));
        if (length > 0) {
            text.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else {
            text += "\xEF\xBF\xBD";
            // -length is at least 1, so the loop always moves forward.
            i += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

}  // namespace varnel
