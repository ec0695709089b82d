#pragma once

#include <string_view>

namespace varnel {

/// The order in which names are listed to a person: the user's locale's collation with numbers
/// compared by their value (so "disk2" comes before "disk10" and "Backup 2" before "Backup 10")
/// and without regard to letter case; texts that compare equal that way fall back to their
/// bytes, so the order is total. Texts are UTF-8 (invalid sequences compare as U+FFFD).
/// Returns a negative number, 0 or a positive number as `a` sorts before, with or after `b`.
/// Safe to call from any thread.
int standardCompare(std::string_view a, std::string_view b) noexcept;

/// Whether `a` sorts before `b` under standardCompare.
inline bool standardLess(std::string_view a, std::string_view b) noexcept {
    return standardCompare(a, b) < 0;
}

}  // namespace varnel
