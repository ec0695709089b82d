/*
 * Builds the compact JSON text of a record by appending to one string: key() writes the separator
 * and the quoted name, and each value writer follows with its literal, while write() in the header
 * supplies the braces and resets `first_`. Text goes through ICU's U8_NEXT one character at a
 * time, so invalid UTF-8 never reaches the output.
 */
#include "Foundation/JSONFieldWriters.h"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cmath>

namespace varnel {

void JSONTextWriter::key(std::string_view key) {
    // The comma goes before every key except the first of an object; write() sets first_ back to
    // true after each opening brace, so a nested object starts without a comma.
    if (!first_) text_ += ',';
    first_ = false;
    text_ += '"';
    text_ += key;
    text_ += "\":";
}

void JSONTextWriter::number(std::string_view key, double number) {
    this->key(key);
    if (!std::isfinite(number)) {
        // Recorded so the caller can learn that the text holds null where a number belonged.
        wroteNonFinite_ = true;
        text_ += "null";
        return;
    }
    // The shortest text that reads back as the same double, in the C locale.
    std::array<char, 32> digits{};
    // With no format argument, to_chars gives the shortest round-trip form, which fits well within
    // 32 characters for any finite double.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    text_.append(digits.data(), end);
}

void JSONTextWriter::integer(std::string_view key, int number) {
    this->key(key);
    std::array<char, 24> digits{};
    // An int needs at most 11 characters ("-2147483648"), so the buffer cannot overflow.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    text_.append(digits.data(), end);
}

void JSONTextWriter::boolean(std::string_view key, bool flag) {
    this->key(key);
    text_ += flag ? "true" : "false";
}

void JSONTextWriter::uuid(std::string_view key, const UUID& id) {
    this->key(key);
    text_ += '"';
    text_ += id.text();
    text_ += '"';
}

void JSONTextWriter::text(std::string_view key, std::string_view text) {
    this->key(key);
    text_ += '"';
    constexpr std::string_view hex = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // Advances i past one character, or past one ill-formed sequence, setting c negative in
        // that case; a lone trailing "\xC3" gives one U+FFFD.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            text_ += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no character
        } else if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += static_cast<char>(c);
        } else if (c < 0x20) {
            switch (c) {
                case '\n':
                    text_ += "\\n";
                    break;
                case '\r':
                    text_ += "\\r";
                    break;
                case '\t':
                    text_ += "\\t";
                    break;
                default:
                    text_ += "\\u00";
                    text_ += hex[static_cast<std::size_t>(c >> 4)];
                    text_ += hex[static_cast<std::size_t>(c & 0xF)];
            }
        } else {
            text_.append(text.data() + start, static_cast<std::size_t>(i - start));
        }
    }
    text_ += '"';
}

}  // namespace varnel
