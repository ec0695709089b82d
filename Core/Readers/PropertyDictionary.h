#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace varnel {

/// A blob of bytes held as a property.
struct PropertyData {
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const PropertyData&, const PropertyData&) = default;
};

/// A typed property value as a device describes itself. Booleans, whole numbers and
/// floating-point numbers stay distinct kinds, because readers accept some kinds and not others.
/// std::monostate stands for a value of any other kind (a list, a nested dictionary…).
using PropertyValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, PropertyData>;

/// Properties under text keys, in the order the device gives them.
using PropertyDictionary = std::vector<std::pair<std::string, PropertyValue>>;

/// The value under `key`, or nullptr when there is none.
const PropertyValue* findProperty(std::string_view key, const PropertyDictionary& dictionary) noexcept;

/// Sets `key` to `value`, replacing the value of an existing key in place.
void setProperty(PropertyDictionary& dictionary, std::string_view key, PropertyValue value);

/// The value when it is text; otherwise, or without the key, nullopt.
std::optional<std::string> stringValue(std::string_view key, const PropertyDictionary& dictionary);

/// The truth of a number (a Boolean counts as a number; any non-zero number is true); otherwise
/// nullopt.
std::optional<bool> boolValue(std::string_view key, const PropertyDictionary& dictionary) noexcept;

/// The whole value of a number (a Boolean gives 0 or 1; a floating-point number is truncated
/// toward zero, and is nullopt when not finite or outside the signed 64-bit range); otherwise
/// nullopt.
std::optional<std::int64_t> integerValue(std::string_view key, const PropertyDictionary& dictionary) noexcept;

/// The whole value of one property value, by the rules of integerValue(key, dictionary).
std::optional<std::int64_t> integerValue(const PropertyValue& value) noexcept;

}  // namespace varnel
