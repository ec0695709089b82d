#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel {

/// The number that the whole of `text` spells as a decimal in the C locale, or nullopt.
///
/// Accepted: an optional sign ("+" or "-"), digits with at most one decimal point and at least one
/// digit on either side of it ("5", "5.", ".5", "5.0"), and an optional exponent ("e" or "E", an
/// optional sign, digits). Nothing may come before or after: no blank, no line feed. Hexadecimal,
/// "inf", "nan" and a value beyond the range of a double (1e400) are not numbers. Independent of
/// the process locale.
std::optional<double> decimalNumber(std::string_view text);

/// The whole number that the whole of `text` spells (an optional sign and decimal digits only), or
/// nullopt, also when it does not fit 64 bits. Lets a text such as "9007199254740993" read
/// exactly, which it would not as a double.
std::optional<std::int64_t> decimalInteger(std::string_view text);

}  // namespace varnel
