#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/DecodingError.h"
#include "Foundation/RawText.h"

// Strict, non-throwing readers of single JSON values, for the tolerant key-by-key decoding of
// stored records. Every reader checks the JSON type itself before reading: nlohmann's own
// conversions are lenient (a number reads as a boolean) and throw on a mismatch, so none of them
// is called on a value whose type has not been checked. Each takes any nlohmann::basic_json
// specialisation (json or ordered_json).

namespace varnel {

/// The value under `key` of `object`, or nullptr when `object` is no object, the key is absent or
/// its value is null: the three cases a tolerant decoder treats alike.
template <class Json>
const Json* jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

/// The boolean `value` holds, or nullopt for any other type (a number is not a boolean).
template <class Json>
std::optional<bool> jsonBoolean(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.template get_ref<const typename Json::boolean_t&>();
}

/// The signed 64-bit integer `value` holds, or nullopt. A floating-point number counts when it is
/// exactly integral and in range (1.0 reads as 1, 1.5 and 1e300 read as nothing); an unsigned
/// number above the signed range reads as nothing; a boolean is not a number.
template <class Json>
std::optional<std::int64_t> jsonInteger(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return static_cast<std::int64_t>(value.template get_ref<const typename Json::number_integer_t&>());
    if (value.is_number_unsigned()) {
        const auto number = value.template get_ref<const typename Json::number_unsigned_t&>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.template get_ref<const typename Json::number_float_t&>();
        // 2^63 is exactly representable; every integral double in [-2^63, 2^63) converts exactly.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        if (number < -limit || number >= limit) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

/// The string `value` holds, or nullopt for any other type.
template <class Json>
std::optional<std::string> jsonString(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.template get_ref<const typename Json::string_t&>();
}

/// The strings of an array that holds only strings, or nullopt: one element of another type makes
/// the whole list undecodable.
template <class Json>
std::optional<std::vector<std::string>> jsonStringArray(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.template get_ref<const typename Json::string_t&>());
    }
    return strings;
}

/// The case among `cases` whose raw text equals the string `value` holds exactly, or nullopt for a
/// non-string or a string that names no case.
template <class Json, class Enum, std::size_t N>
std::optional<Enum> jsonCase(const Json& value, const std::array<Enum, N>& cases) {
    if (!value.is_string()) return std::nullopt;
    return caseFromRawText(std::string_view(value.template get_ref<const typename Json::string_t&>()), cases);
}

}  // namespace varnel
