#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "UI/Values/TemperatureUnit.h"
#include "UI/ViewModels/FanControlViewModel.h"

namespace varnel {

/// The curve editor's limits and the pure operations every edit of a curve goes through, so that
/// whatever the editor and its chart produce obeys the limits. These are the interface's copy of
/// the rules the fan control applies in rpm: a curve accepted here passes them once its fractions
/// are turned into rpm. An edit that breaks a rule gives no result or the curve unchanged. Pure;
/// any thread.
namespace FanCurveEditing {

using Curve = std::vector<FanCurveViewPoint>;
using RPMRange = std::pair<double, double>;

inline constexpr std::size_t minimumPointCount = 2;
inline constexpr std::size_t maximumPointCount = 6;
inline constexpr double lowestTemperature = 30;
inline constexpr double highestTemperature = 100;
/// The least rise in °C from one point to the next.
inline constexpr double minimumGap = 2;
/// The temperature at which the curve must already reach `safeFraction`.
inline constexpr double safeFrom = 95;
inline constexpr double safeFraction = 0.5;
/// Point temperatures lie on whole degrees, fractions on hundredths.
inline constexpr double temperatureStep = 1;
inline constexpr double fractionStep = 0.01;

/// The fraction at `celsius`: flat below the first point and above the last, linear between;
/// none for an empty curve.
std::optional<double> fraction(double celsius, const Curve& curve) noexcept;

/// Whether the curve has 2…6 points within 30…100 °C and 0…1, each at least 2 °C (less 1e-9)
/// above the one before and no slower, and reaches 0.5 (less 1e-9) at 95 °C. NaN fails.
bool isValid(const Curve& curve) noexcept;

/// The curve with point `index` moved as near to (`celsius`, `fraction`) as the limits allow:
/// rounded to a whole degree and a hundredth, kept 2 °C from its neighbours and between their
/// speeds, and lifted a hundredth at a time until the curve is safe when hot. The curve unchanged
/// when no place is allowed.
Curve move(const Curve& curve, std::size_t index, double celsius, double fraction);

struct Added {
    Curve points;
    std::size_t index = 0;
    friend bool operator==(const Added&, const Added&) = default;
};
/// A point on the line at `celsius` rounded to a whole degree, or none when the curve is empty or
/// full, the degree lies outside 30…100 or closer than 2 °C to a neighbour, or the result is not
/// valid. The new point is never lifted.
std::optional<Added> add(const Curve& curve, double celsius);

/// The curve without point `index`; none for fewer than 3 points, an index outside, or a result
/// that is not valid.
std::optional<Curve> remove(const Curve& curve, std::size_t index);

/// The speed of `fraction` in `range`, rounded up to a multiple of 50 and kept within the range;
/// a fraction that is not a number gives the minimum.
double rpm(double fraction, RPMRange range) noexcept;

/// "40 °C, 2,450 rpm": the temperature in `unit`, then the speed in rpm within `range`, or as a
/// whole percent without one.
std::string pointText(double celsius, double fraction, std::optional<RPMRange> range, TemperatureUnit unit);

/// The fan whose range and speed the chart shows: the fan `scope` names when the list holds it,
/// else the first fan with a usable range (0 < minimum < maximum), else none.
const FanControlRow* shownFan(std::optional<int> scope, const std::vector<FanControlRow>& fans) noexcept;

}  // namespace FanCurveEditing

}  // namespace varnel
