/*
 * Converts fan curves, whose points are shares of a speed range, into rpm points for one fan, and
 * judges whether a curve fits that fan. isValid checks the limits, converts the curve with
 * rpmPoints and passes the result to FanCurveRules. The three factory curves are built once as
 * function-local statics, and factoryCurve returns a copy of the one a preset names.
 */
#include "Fans/FanCurve.h"

#include <cmath>

#include "FanHelperProtocol/FanCurveRules.h"

namespace varnel {

const FanCurve& FanCurve::quiet() {
    // C++ builds a function-local static once, on the first call, even when threads race, so every
    // caller shares one instance; this curve keeps the fan at its minimum up to 60 °C.
    static const FanCurve curve({{60, 0}, {75, 0.15}, {85, 0.35}, {95, 0.6}});
    return curve;
}

const FanCurve& FanCurve::balanced() {
    static const FanCurve curve({{50, 0}, {70, 0.25}, {85, 0.5}, {95, 0.75}});
    return curve;
}

const FanCurve& FanCurve::performance() {
    static const FanCurve curve({{45, 0.2}, {65, 0.5}, {80, 0.8}, {90, 1}});
    return curve;
}

std::vector<FanCurvePoint> FanCurve::rpmPoints(double minimum, double maximum) const {
    std::vector<FanCurvePoint> converted;
    converted.reserve(points.size());
    for (const Point& point : points) {
        double fraction = point.fraction;
        // Written as `<= 0` so that -0.0 also becomes +0; a NaN passes neither test and stays NaN.
        if (fraction <= 0)
            fraction = 0;
        else if (fraction > 1)
            fraction = 1;
        // Built with -ffp-contract=off: the product and the sum are rounded one after the other.
        const double raw = minimum + (maximum - minimum) * fraction;
        // Balanced on 1234…4321: 0.2 gives 1234 + 3087 × 0.2 = 1851.4, which rounds up to 1900. A
        // share of 0 with minimum 1234 gives 1250, which is above the minimum and so is kept.
        double rpm = std::ceil(raw / 50) * 50;
        if (rpm <= minimum) rpm = minimum;
        // Performance's share of 1 on 1234…4321 rounds 4321 up to 4350, which this clamp brings
        // back to 4321.
        if (maximum < rpm) rpm = maximum;
        converted.push_back({static_cast<float>(point.celsius), static_cast<float>(rpm)});
    }
    return converted;
}

bool FanCurve::isValid(double minimum, double maximum) const {
    // The negated form also rejects NaN limits, because every comparison with NaN is false.
    if (!(minimum > 0) || !(minimum < maximum)) return false;
    const auto converted = rpmPoints(minimum, maximum);
    return !FanCurveRules::problem(converted, {static_cast<float>(minimum), static_cast<float>(maximum)});
}

std::optional<FanCurve> factoryCurve(FanCurvePreset preset) {
    switch (preset) {
        case FanCurvePreset::quiet:
            return FanCurve::quiet();
        case FanCurvePreset::balanced:
            return FanCurve::balanced();
        case FanCurvePreset::performance:
            return FanCurve::performance();
        // `custom` falls out of the switch to nullopt, since a user's curve lives in
        // FanCustomCurves and not here.
        case FanCurvePreset::custom:
            break;
    }
    return std::nullopt;
}

}  // namespace varnel
