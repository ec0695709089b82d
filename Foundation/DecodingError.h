#pragma once

#include <cstdint>
#include <string>

namespace varnel {

/// Why a stored record could not be decoded.
enum class DecodingProblem : std::uint8_t {
    notAnObject,   // the record is not a JSON object
    missingValue,  // a required key is absent or null
    wrongType,     // a key holds a JSON type the field cannot take
    unknownCase,   // a string that is no raw value of the field's enumeration
    invalidValue,  // the right JSON type but no value of the field: a fractional or too large
                   // integer, an instant beyond the calendar, an identifier that does not parse
};

/// A failed decoding: what went wrong, and at which key ("" for the record itself).
struct DecodingError {
    DecodingProblem problem;
    std::string key;

    friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

}  // namespace varnel
