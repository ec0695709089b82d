#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

/// Small scanners over kernel text. Each takes the text by reference and consumes what it read,
/// so a parser reads a line as a sequence of calls. None allocates or throws.
namespace varnel::proctext {

constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

/// Drops leading spaces and tabs.
constexpr void skipBlanks(std::string_view& text) noexcept {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
}

/// The next line without its newline; consumes the newline too.
constexpr std::string_view takeLine(std::string_view& text) noexcept {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

/// The next run of characters that are neither blank nor a newline, after any blanks.
constexpr std::string_view takeWord(std::string_view& text) noexcept {
    skipBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]) && text[end] != '\n')
        ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

/// An unsigned decimal number after any blanks; nullopt (nothing consumed but the blanks) when
/// there is none or it does not fit 64 bits.
inline std::optional<std::uint64_t> takeUnsigned(std::string_view& text) noexcept {
    skipBlanks(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

/// A decimal floating-point number after any blanks; nullopt when there is none.
inline std::optional<double> takeDouble(std::string_view& text) noexcept {
    skipBlanks(text);
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

/// `text` without the blanks and newlines around it.
constexpr std::string_view trimmed(std::string_view text) noexcept {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

/// Whether `text` begins with `prefix`; if so, consumes it.
constexpr bool consumePrefix(std::string_view& text, std::string_view prefix) noexcept {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

/// The whole of `text`, blanks and newlines around it left out, as one unsigned number; nullopt
/// when anything else is there.
inline std::optional<std::uint64_t> parseUnsignedText(std::string_view text) noexcept {
    auto value = takeUnsigned(text);
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\n'))
        text.remove_prefix(1);
    if (!text.empty()) return std::nullopt;
    return value;
}

}  // namespace varnel::proctext
