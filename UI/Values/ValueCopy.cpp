/*
 * Turns a shown value into clipboard text and writes it. ICU trims Unicode white space from both
 * ends, and an empty result or the missing marker gives none. The write is confirmed by reading
 * the clipboard back. The address overload applies the same text rules.
 */
#include "UI/Values/ValueCopy.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <cstdint>
#include "UI/Values/VNFormat.h"

namespace varnel::ValueCopy {

namespace {

/// White space and line breaks by the Unicode White_Space property (tabs, line and paragraph
/// separators, no-break spaces included); an invalid byte sequence counts as text.
bool isBlank(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// Walks code points forward with U8_NEXT until a non-blank one, then backward with U8_PREV. The
// result views the caller's buffer and must not outlive it. For example, "  ab\n" gives start 2
// and end 4, so "ab".
std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // An invalid byte sequence yields a negative c, which isBlank rejects, so trimming stops
        // there.
        if (!isBlank(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        // Passing start as the lower bound keeps the backward scan out of the trimmed prefix. An
        // all-blank text ends with end equal to start, an empty view.
        U8_PREV(bytes, start, previous, c);
        if (!isBlank(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::optional<std::string> copyable(const std::optional<std::string>& shown) {
    if (!shown) return std::nullopt;
    const std::string_view text = trimmed(*shown);
    // The check runs after trimming, so a padded missing marker also yields none.
    if (text.empty() || text == VNFormat::missing) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> copyable(const PublicAddressState& state) {
    const std::string* address = state.address();
    if (address == nullptr) return std::nullopt;
    return copyable(std::optional<std::string>(*address));
}

bool copy(std::string_view text, Clipboard& clipboard) {
    clipboard.setText(text);
    // Reading back makes a refused or altered write answer false.
    const std::optional<std::string> held = clipboard.text();
    return held && *held == text;
}

}  // namespace varnel::ValueCopy
