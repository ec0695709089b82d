/*
 * Reads numbers from text in two steps: a scan that accepts only the grammar documented for each
 * reader, then std::from_chars, which ignores the process locale, on the same text with any
 * leading "+" dropped.
 */
#include "Foundation/DecimalText.h"

#include <charconv>
#include <system_error>

namespace varnel {
namespace {

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// The length of the run of digits at `position`.
std::size_t digitsAt(std::string_view text, std::size_t position) {
    std::size_t end = position;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - position;
}

// Drops a leading "+": std::from_chars takes a "-" but refuses a "+".
std::string_view withoutPlus(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

}  // namespace

std::optional<double> decimalNumber(std::string_view text) {
    // The grammar is checked here, not left to from_chars, which also reads "inf", "nan" and (in
    // some forms) hexadecimal.
    std::size_t position = 0;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
    const std::size_t whole = digitsAt(text, position);
    position += whole;
    std::size_t fraction = 0;
    if (position < text.size() && text[position] == '.') {
        ++position;
        fraction = digitsAt(text, position);
        position += fraction;
    }
    // A lone sign or point fails here: "-", "." and "+.e5" have no digit on either side of the
    // point, and neither has "e5".
    if (whole == 0 && fraction == 0) return std::nullopt;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
        const std::size_t exponent = digitsAt(text, position);
        // An exponent marker needs digits after it, so "1e" and "1e+" fail.
        if (exponent == 0) return std::nullopt;
        position += exponent;
    }
    // Any byte left over fails the whole text: "1.5 " and "1.5\n" are refused.
    if (position != text.size()) return std::nullopt;

    const std::string_view number = withoutPlus(text);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Once the grammar has passed, only the range can fail: "1e400" gives result_out_of_range and
    // is refused, not turned into an infinity.
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    std::size_t position = 0;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
    const std::size_t digits = digitsAt(text, position);
    // One optional sign, then digits to the very end: "+12" passes, while "1.0", "1e3", "-" and ""
    // do not.
    if (digits == 0 || position + digits != text.size()) return std::nullopt;

    const std::string_view number = withoutPlus(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value beyond 64 bits, such as "9223372036854775808", ends here as result_out_of_range.
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace varnel
