/*
 * Keeps defaults in two maps under one lock, values set through the store and registered
 * fallbacks, and every read prefers the set value.
 */
#include "Foundation/MemoryDefaults.h"

namespace varnel {

MemoryDefaults::MemoryDefaults(std::string_view) {}

std::optional<DefaultsValue> MemoryDefaults::object(std::string_view key) const {
    const std::lock_guard guard(lock_);
    if (const auto found = values_.find(key); found != values_.end()) return found->second;
    if (const auto found = registered_.find(key); found != registered_.end()) return found->second;
    return std::nullopt;
}

bool MemoryDefaults::setObject(std::string_view key, std::optional<DefaultsValue> value) {
    // Setting no value removes the key, so a registered default shows through again.
    if (!value) return removeObject(key);
    const std::lock_guard guard(lock_);
    values_.insert_or_assign(std::string(key), std::move(*value));
    return true;
}

bool MemoryDefaults::removeObject(std::string_view key) {
    const std::lock_guard guard(lock_);
    // Only set values are removed; registered defaults stay, and a missing key still returns true.
    if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
    return true;
}

void MemoryDefaults::registerDefaults(const DefaultsDictionary& defaults) {
    const std::lock_guard guard(lock_);
    // A later registration of the same key replaces the earlier one.
    for (const auto& [key, value] : defaults)
        registered_.insert_or_assign(key, value);
}

DefaultsDictionary MemoryDefaults::dictionaryRepresentation() const {
    const std::lock_guard guard(lock_);
    DefaultsDictionary merged = values_;
    // insert keeps the set value of a key that is in both.
    merged.insert(registered_.begin(), registered_.end());
    return merged;
}

}  // namespace varnel
