/*
 * Implements the curve editor's pure operations on a list of (°C, fraction) points: reading the
 * fraction at a temperature by linear interpolation, checking a curve against the limits, and
 * making edited copies by moving, adding or removing a point. Each edit works on a copy, puts the
 * changed point on whole degrees and hundredths, holds it between its neighbours, and hands the
 * result to isValid; when a rule fails it returns the input unchanged or no result. isValid itself
 * calls fraction to test the 95 °C rule. rpm and pointText turn a fraction into the label the
 * chart shows, and shownFan picks the fan whose range that label uses.
 */
#include "UI/Fans/FanCurveEditing.h"

#include <algorithm>
#include <cmath>
#include "UI/Values/VNFormat.h"

namespace varnel::FanCurveEditing {

namespace {

constexpr double tolerance = 1e-9;

double clampedInto(double value, double lowest, double highest) noexcept {
    // The min is applied last, so when lowest exceeds highest the result is highest.
    return std::min(std::max(value, lowest), highest);
}

/// The nearest hundredth, halves away from zero, as the double nearest to it (a count of
/// hundredths divided by 100, never multiplied by 0.01, which would miss 0.35 for one).
double onFractionGrid(double value) noexcept { return std::round(value * 100) / 100; }

}  // namespace

// Interpolates on the first segment whose right end is at or above celsius; for points (40, 0.2)
// and (60, 0.6), 50 °C gives 0.2 + 10 × 0.4 / 20 = 0.4.
std::optional<double> fraction(double celsius, const Curve& curve) noexcept {
    if (curve.empty()) return std::nullopt;
    // Flat beyond the ends: a curve starting at (40, 0.3) gives 0.3 at 20 °C.
    if (celsius <= curve.front().celsius) return curve.front().fraction;
    if (celsius >= curve.back().celsius) return curve.back().fraction;
    for (std::size_t j = 1; j < curve.size(); ++j) {
        const FanCurveViewPoint& next = curve[j];
        if (celsius > next.celsius) continue;
        // Reaching index j means celsius is above curve[j − 1], through either the front check or
        // the previous continue, so the denominator is positive and the division never divides by
        // zero.
        const FanCurveViewPoint& previous = curve[j - 1];
        return previous.fraction + (celsius - previous.celsius) * (next.fraction - previous.fraction) /
                                       (next.celsius - previous.celsius);
    }
    // Only a temperature that is not a number, or a curve out of order, gets here.
    return curve.back().fraction;
}

// Checks the count, then each point's ranges, then each neighbouring pair, then the 95 °C rule;
// each test is written as !(…) so that a NaN temperature or fraction fails instead of passing.
bool isValid(const Curve& curve) noexcept {
    if (curve.size() < minimumPointCount || curve.size() > maximumPointCount) return false;
    for (const FanCurveViewPoint& point : curve) {
        if (!(point.celsius >= lowestTemperature && point.celsius <= highestTemperature)) return false;
        if (!(point.fraction >= 0 && point.fraction <= 1)) return false;
    }
    for (std::size_t i = 1; i < curve.size(); ++i) {
        // A rise of exactly 2 °C passes even with rounding error; fractions may stay level from
        // one point to the next but never fall.
        if (!(curve[i].celsius - curve[i - 1].celsius >= minimumGap - tolerance)) return false;
        if (!(curve[i - 1].fraction <= curve[i].fraction)) return false;
    }
    // Read only after the ordering checks, so the interpolation sees a sorted curve; for (80, 0.4)
    // and (100, 0.7) it gives 0.4 + 15 × 0.3 / 20 = 0.625, which passes.
    const std::optional<double> hot = fraction(safeFrom, curve);
    return hot && *hot >= safeFraction - tolerance;
}

// The temperature window lies 2 °C inside each neighbour and within 30…100, and the fraction
// window lies between the neighbours' fractions; an end point is open to 30 °C, 100 °C, 0 or 1 on
// its free side.
Curve move(const Curve& curve, std::size_t index, double celsius, double wanted) {
    // NaN is refused here because it would pass straight through clampedInto: std::max and
    // std::min return their first argument when a comparison with NaN is false.
    if (index >= curve.size() || !std::isfinite(celsius) || !std::isfinite(wanted)) return curve;
    double lowestCelsius = lowestTemperature;
    double lowestFraction = 0;
    double highestCelsius = highestTemperature;
    double highestFraction = 1;
    if (index > 0) {
        lowestCelsius = std::max(lowestCelsius, curve[index - 1].celsius + minimumGap);
        lowestFraction = curve[index - 1].fraction;
    }
    if (index + 1 < curve.size()) {
        highestCelsius = std::min(curve[index + 1].celsius - minimumGap, highestTemperature);
        highestFraction = curve[index + 1].fraction;
    }
    // Neighbours less than 4 °C apart leave no room: neighbours at 40 and 43 give the window
    // 42…41, and the curve stays as it was.
    if (!(lowestCelsius <= highestCelsius) || !(lowestFraction <= highestFraction)) return curve;

    Curve moved = curve;
    // Rounding comes before clamping; 47.6 °C rounds to 48 and, with a right neighbour at 49, is
    // held at 47.
    moved[index].celsius = clampedInto(std::round(celsius), lowestCelsius, highestCelsius);
    const double first = clampedInto(onFractionGrid(wanted), lowestFraction, highestFraction);
    // Lifted in whole hundredths counted from the first try, so that every try lies on the grid
    // (adding 0.01 over and over drifts off it: 0.5 + 7 × 0.01 is not 0.57).
    const double hundredths = std::round(first * 100);
    // Lifts the fraction until the whole curve passes isValid; moving the last point of (60, 0.2),
    // (100, 0.8) down to 0.5 gives 0.4625 at 95 °C, and the loop stops at 0.55, the first
    // hundredth that reaches 0.5 (0.50625).
    for (int step = 0;; ++step) {
        const double tried = step == 0 ? first : (hundredths + step) / 100;
        // Above the right neighbour's fraction, or above 1 for the last point, no try can pass the
        // ordering check, so the edit is dropped; the tolerance still lets a try equal to that
        // bound through.
        if (!(tried <= highestFraction + tolerance)) return curve;
        moved[index].fraction = tried;
        if (isValid(moved)) return moved;
    }
}

// The fraction is read at the unrounded temperature, put on a hundredth and held between the
// neighbours; on (40, 0.2), (60, 0.6) a click at 50.4 °C reads 0.408 and inserts (50, 0.41) at
// index 1.
std::optional<Added> add(const Curve& curve, double celsius) {
    if (curve.empty() || curve.size() >= maximumPointCount) return std::nullopt;
    const std::optional<double> onLine = fraction(celsius, curve);
    const double rounded = std::round(celsius);
    if (!onLine || !(rounded >= lowestTemperature && rounded <= highestTemperature)) return std::nullopt;
    // The index is that of the first point strictly hotter than the new degree, so a click on a
    // point's own degree lands just after it and the gap check then refuses it.
    const auto after = std::find_if(curve.begin(), curve.end(),
                                    [rounded](const FanCurveViewPoint& p) { return p.celsius > rounded; });
    const auto index = static_cast<std::size_t>(after - curve.begin());
    double lowest = 0;
    double highest = 1;
    if (index > 0) {
        if (rounded - curve[index - 1].celsius < minimumGap) return std::nullopt;
        lowest = curve[index - 1].fraction;
    }
    if (index < curve.size()) {
        if (curve[index].celsius - rounded < minimumGap) return std::nullopt;
        highest = curve[index].fraction;
    }
    Curve points = curve;
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(index),
                  FanCurveViewPoint{rounded, clampedInto(onFractionGrid(*onLine), lowest, highest)});
    // The new point is not lifted, so any insertion that breaks a rule, the 95 °C one included,
    // gives no result.
    if (!isValid(points)) return std::nullopt;
    return Added{std::move(points), index};
}

std::optional<Curve> remove(const Curve& curve, std::size_t index) {
    // Three points are needed so that two remain; removal can still break the 95 °C rule: dropping
    // the middle point of (60, 0.1), (94, 0.5), (100, 0.5) leaves 0.45 at 95 °C.
    if (curve.size() < 3 || index >= curve.size()) return std::nullopt;
    Curve points = curve;
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
    if (!isValid(points)) return std::nullopt;
    return points;
}

double rpm(double fraction, RPMRange range) noexcept {
    const auto [lowest, highest] = range;
    // Linear from lowest to highest, then up to the next multiple of 50; range (1200, 5000) at
    // 0.33 gives 1200 + 1254 = 2454, rounded up to 2500.
    const double speed = std::ceil((lowest + fraction * (highest - lowest)) / 50) * 50;
    // A fraction at or below 0, or NaN, gives lowest as it stands, even when lowest is not on the
    // 50 grid; when rounding up overshoots, highest is returned, so 4990 at fraction 1 gives 4990
    // and not 5000.
    if (!(speed > lowest)) return lowest;
    if (speed > highest) return highest;
    return speed;
}

// Joins the two parts with ", ", the separator FanCurveEditorState::chosenPointText looks for and
// replaces.
std::string pointText(double celsius, double fraction, std::optional<RPMRange> range, TemperatureUnit unit) {
    std::string text = VNFormat::temperature(celsius, unit, false);
    text += ", ";
    if (range) {
        text += VNFormat::rpm(rpm(fraction, *range), false);
    } else {
        text += VNFormat::text(VNFormat::figurePercent(fraction));
    }
    return text;
}

// A scope that names a listed fan wins even when that fan has no usable range; the returned
// pointer points into fans and is only good while that vector is unchanged.
const FanControlRow* shownFan(std::optional<int> scope, const std::vector<FanControlRow>& fans) noexcept {
    if (scope) {
        const auto named = std::find_if(fans.begin(), fans.end(),
                                        [&](const FanControlRow& fan) { return fan.index == *scope; });
        if (named != fans.end()) return &*named;
    }
    const auto usable = std::find_if(fans.begin(), fans.end(),
                                     [](const FanControlRow& fan) { return fan.range().has_value(); });
    return usable != fans.end() ? &*usable : nullptr;
}

}  // namespace varnel::FanCurveEditing
