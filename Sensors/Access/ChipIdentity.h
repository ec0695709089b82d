#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// The processor of the machine, parsed from its brand text ("Apple M5 Max").
struct ChipIdentity {
    enum class Variant : std::uint8_t { base, pro, max, ultra };

    /// The number after "M" in an Apple brand text; nullopt for another form.
    std::optional<int> generation;
    std::optional<Variant> variant;
    /// The brand text exactly as read; empty when it could not be read.
    std::string name;

    /// The identity of a brand text; never fails. Words are separated by spaces (runs count as
    /// one); the first must be "Apple" and the second "M" followed by a decimal integer (an
    /// optional sign, digits) for a generation. The variant is `base` with two words, else the
    /// third word lower-cased when it is "pro", "max" or "ultra"; later words are ignored.
    static ChipIdentity fromName(std::string_view brand);

    /// The first space-separated word of `name` ("" when there is none).
    std::string_view brandFirstWord() const noexcept;

    friend bool operator==(const ChipIdentity&, const ChipIdentity&) = default;
};

inline constexpr std::array<ChipIdentity::Variant, 4> allChipVariants{
    ChipIdentity::Variant::base, ChipIdentity::Variant::pro, ChipIdentity::Variant::max,
    ChipIdentity::Variant::ultra};

/// The raw text of a variant: its case name.
constexpr std::string_view toString(ChipIdentity::Variant variant) noexcept {
    constexpr std::array<std::string_view, 4> names{"base", "pro", "max", "ultra"};
    return names[static_cast<std::size_t>(variant)];
}

/// The variant whose raw text is exactly `text`, or nullopt.
constexpr std::optional<ChipIdentity::Variant> chipVariantFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allChipVariants);
}

}  // namespace varnel
