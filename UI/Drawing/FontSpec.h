#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace varnel {

/// Weights the interface asks for. The pinned family has two faces: `regular` and `medium` draw its
/// book face, `semibold` and `bold` its bold face.
enum class FontWeight : std::uint8_t { regular, medium, semibold, bold };

/// The design of a font token. The pinned family has no rounded design: `rounded` draws the same
/// family; the token keeps the wish so that a family with one could honour it.
enum class FontDesign : std::uint8_t { standard, rounded };

/// A font of the interface: always the one pinned family, at a size in points (72 per inch), with a
/// weight, and whether digits must all have the same advance (tabular). The pinned family's default
/// digits are tabular, so every font has them; the flag states the need for a future family.
struct FontSpec {
    double size = 12;
    FontWeight weight = FontWeight::regular;
    bool tabularDigits = true;
    FontDesign design = FontDesign::standard;

    friend constexpr bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct FontSpecHash {
    std::size_t operator()(const FontSpec& font) const noexcept {
        std::size_t seed = std::hash<double>{}(font.size);
        seed = seed * 31 + static_cast<std::size_t>(font.weight);
        seed = seed * 31 + static_cast<std::size_t>(font.tabularDigits);
        return seed * 31 + static_cast<std::size_t>(font.design);
    }
};

}  // namespace varnel
