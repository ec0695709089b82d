#pragma once

#include <cstdint>

namespace varnel {

/// A colour in sRGB with straight (not premultiplied) components from 0 to 1. No colour management:
/// the components are drawn as they are.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    /// The colour of a 24-bit value 0xRRGGBB at the given opacity.
    static constexpr Color hex(std::uint32_t rgb, double opacity = 1) noexcept {
        return {static_cast<double>((rgb >> 16) & 0xFF) / 255.0,
                static_cast<double>((rgb >> 8) & 0xFF) / 255.0, static_cast<double>(rgb & 0xFF) / 255.0,
                opacity};
    }
    static constexpr Color black(double opacity = 1) noexcept { return {0, 0, 0, opacity}; }
    static constexpr Color white(double opacity = 1) noexcept { return {1, 1, 1, opacity}; }
    static constexpr Color clear() noexcept { return {0, 0, 0, 0}; }

    /// The same colour with its opacity replaced.
    constexpr Color withAlpha(double opacity) const noexcept { return {red, green, blue, opacity}; }
    /// The 24-bit value of the components rounded to 8 bits, 0xRRGGBB.
    constexpr std::uint32_t rgb() const noexcept {
        auto byte = [](double c) -> std::uint32_t {
            const double clamped = c < 0 ? 0 : (c > 1 ? 1 : c);
            return static_cast<std::uint32_t>(clamped * 255.0 + 0.5);
        };
        return (byte(red) << 16) | (byte(green) << 8) | byte(blue);
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace varnel
