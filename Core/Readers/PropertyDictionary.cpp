/*
 * Looks up and converts values in a PropertyDictionary, a vector of key/value pairs searched
 * linearly by exact key match. findProperty is the one lookup that the typed readers build on.
 * Each reader gives nullopt both for a missing key and for a value of a kind it does not accept.
 * setProperty replaces a value in place or appends, so a key stays where it first appeared.
 */
#include "Core/Readers/PropertyDictionary.h"

#include <cmath>

namespace varnel {

// Compares whole keys byte for byte. With duplicate keys the first one wins, and an empty
// dictionary gives nullptr.
const PropertyValue* findProperty(std::string_view key, const PropertyDictionary& dictionary) noexcept {
    for (const auto& [name, value] : dictionary) {
        if (name == key) return &value;
    }
    return nullptr;
}

// Only the first matching entry is replaced. A new key goes last, so the device's order of
// existing keys is kept.
void setProperty(PropertyDictionary& dictionary, std::string_view key, PropertyValue value) {
    for (auto& [name, existing] : dictionary) {
        if (name == key) {
            existing = std::move(value);
            return;
        }
    }
    dictionary.emplace_back(std::string(key), std::move(value));
}

std::optional<std::string> stringValue(std::string_view key, const PropertyDictionary& dictionary) {
    const PropertyValue* value = findProperty(key, dictionary);
    if (value == nullptr) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    return std::nullopt;
}

// Text, data and monostate give nullopt, not false. A NaN double compares unequal to 0 and so
// reads as true.
std::optional<bool> boolValue(std::string_view key, const PropertyDictionary& dictionary) noexcept {
    const PropertyValue* value = findProperty(key, dictionary);
    if (value == nullptr) return std::nullopt;
    if (const auto* b = std::get_if<bool>(value)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(value)) return *i != 0;
    if (const auto* d = std::get_if<double>(value)) return *d != 0;
    return std::nullopt;
}

std::optional<std::int64_t> integerValue(std::string_view key,
                                         const PropertyDictionary& dictionary) noexcept {
    const PropertyValue* value = findProperty(key, dictionary);
    if (value == nullptr) return std::nullopt;
    return integerValue(*value);
}

std::optional<std::int64_t> integerValue(const PropertyValue& property) noexcept {
    const PropertyValue* value = &property;
    if (const auto* b = std::get_if<bool>(value)) return *b ? 1 : 0;
    if (const auto* i = std::get_if<std::int64_t>(value)) return *i;
    if (const auto* d = std::get_if<double>(value)) {
        // 2⁶³ is exactly representable; every finite double below it and above −2⁶³ − 1 truncates
        // into range.
        constexpr double limit = 9223372036854775808.0;
        // For example, 3.9 gives 3 and −3.9 gives −3. 2⁶³ itself is refused because it is one past
        // the largest int64, while −2⁶³ passes the test and converts exactly to the smallest.
        if (!std::isfinite(*d) || *d >= limit || *d < -limit) return std::nullopt;
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

}  // namespace varnel
