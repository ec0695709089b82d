#pragma once

#include <optional>
#include <utility>

namespace varnel {

/// A closed interval of plausible values.
struct ClosedRange {
    double lowerBound = 0;
    double upperBound = 0;

    /// lowerBound ≤ value ≤ upperBound; false for NaN.
    constexpr bool contains(double value) const noexcept {
        return lowerBound <= value && value <= upperBound;
    }

    friend constexpr bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

/// The plausible range of each physical quantity, and the checks every reader applies: a value
/// outside its range is no reading, never clamped. Pure; callable from any thread.
struct PhysicalRange {
    static constexpr ClosedRange temperature{-20, 150};    // °C
    static constexpr ClosedRange fanLimit{1, 10000};       // rpm
    static constexpr ClosedRange power{0, 500};            // W
    static constexpr ClosedRange batteryPower{-500, 500};  // W, signed
    static constexpr ClosedRange voltage{0, 30};           // V
    static constexpr ClosedRange current{-20, 20};         // A

    /// The temperature, or nullopt when absent, exactly 0 (either sign: a sensor that reads 0 °C
    /// has no reading), not finite or outside −20…150.
    static std::optional<double> celsius(std::optional<double> value) noexcept;
    /// The value, or nullopt when absent, not finite or outside `range` (the bounds pass).
    static std::optional<double> checked(std::optional<double> value, ClosedRange range) noexcept;
    /// The pair unchanged when both are present, finite, inside 1…10000 and the minimum is
    /// strictly below the maximum; nullopt otherwise.
    static std::optional<std::pair<double, double>> fanLimits(std::optional<double> minimum,
                                                              std::optional<double> maximum) noexcept;
    /// The speed, or nullopt when absent, not finite, below 0 or above 1.05 × the fan's validated
    /// maximum (10500 without one). A stopped fan (0) is a reading.
    static std::optional<double> rpm(std::optional<double> speed, std::optional<double> maximum) noexcept;
};

}  // namespace varnel
