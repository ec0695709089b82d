/*
 * Names the four colour appearances as combinations of light or dark with normal or increased
 * contrast; the two predicates below each read one of these axes, so callers need not list the
 * cases.
 */
#pragma once

#include <array>
#include <cstdint>

namespace varnel {

/// The four appearances every colour token adapts to.
enum class AppearanceVariant : std::uint8_t { light, dark, increasedLight, increasedDark };

inline constexpr std::array<AppearanceVariant, 4> allAppearanceVariants{
    AppearanceVariant::light, AppearanceVariant::dark, AppearanceVariant::increasedLight,
    AppearanceVariant::increasedDark};

constexpr bool isDark(AppearanceVariant variant) noexcept {
    return variant == AppearanceVariant::dark || variant == AppearanceVariant::increasedDark;
}

constexpr bool isIncreasedContrast(AppearanceVariant variant) noexcept {
    return variant == AppearanceVariant::increasedLight || variant == AppearanceVariant::increasedDark;
}

}  // namespace varnel
