#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Foundation/DefaultsValue.h"

// Property lists as the platform's preferences and archives store them, in their two forms: the
// binary form (a file starting "bplist00": objects, an offset table and a 32-byte trailer) and the
// XML form (<plist> holding <dict>, <array>, <string>, <integer>, <real>, <true/>, <false/>,
// <date>, <data>). Both read into the same `DefaultsValue`s:
// - booleans, texts (as UTF-8), data, arrays and dictionaries with text keys as themselves;
// - an integer as a whole number when it fits 64 bits signed, else (up to 2^64 − 1) as a double,
//   as the defaults document reads such numbers;
// - a real as a double;
// - a date as a double: its seconds since 1970-01-01 00:00 UTC (the defaults have no date kind);
// - a keyed archive's reference (the binary form's UID) as the dictionary {"CF$UID": n}, which is
//   how the XML form writes it, so an archive reads the same from either form.
//
// The readers take untrusted bytes. Every size, count, offset and object reference is checked
// against the input before it is used; a container that contains itself, however indirectly, is
// refused; nesting, and the number of values and of text and data bytes produced (a binary list may
// refer to one object many times), are bounded by `PropertyListLimits`. What is not a sound
// property list reads as nullopt, never as part of one: an unknown or truncated object, a set or a
// null (kinds the defaults do not hold), a dictionary key that is not text or that repeats, text
// that is not valid ASCII, UTF-16 or UTF-8, an XML entity other than the five predefined ones and
// character references (a document type with declarations of its own is refused).

namespace varnel {

/// The bounds within which a property list is read.
struct PropertyListLimits {
    /// The most containers (arrays and dictionaries) nested in one another.
    static constexpr std::size_t depth = 128;
    /// The most values produced for one input, containers and their members all counted.
    static constexpr std::size_t values = std::size_t{1} << 18;
    /// The most bytes of text and data produced for one input (keys included).
    static constexpr std::size_t payloadBytes = std::size_t{1} << 24;
};

/// The key of the one-member dictionary a keyed archive's reference reads as.
inline constexpr std::string_view propertyListUIDKey = "CF$UID";

/// The value of a property list in either form: binary when `bytes` start with "bplist00", else
/// XML. nullopt when it is not a sound property list (see above).
std::optional<DefaultsValue> readPropertyList(std::span<const std::uint8_t> bytes);

/// The value of a binary property list (format "bplist00"), or nullopt.
std::optional<DefaultsValue> readBinaryPropertyList(std::span<const std::uint8_t> bytes);

/// The value of an XML property list in UTF-8 (an optional byte order mark, XML declaration,
/// comments and document type, then one <plist> element holding one value), or nullopt.
std::optional<DefaultsValue> readXMLPropertyList(std::span<const std::uint8_t> bytes);

}  // namespace varnel
