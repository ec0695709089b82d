#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace varnel {

/// The case among `cases` whose raw text equals `text` exactly (case-sensitive), or nullopt.
/// The raw text of a case is its `toString`, found by argument-dependent lookup; this is the one
/// decoding rule of every enumeration with a stored text form.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> caseFromRawText(std::string_view text,
                                              const std::array<Enum, N>& cases) noexcept {
    for (Enum value : cases) {
        if (toString(value) == text) return value;
    }
    return std::nullopt;
}

}  // namespace varnel
