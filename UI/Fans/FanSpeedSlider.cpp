/*
 * Implements the slider's arithmetic: positions map to speeds linearly along a track 14 points
 * shorter than the strip, and every speed handed back passes through held, which puts it on the 50
 * rpm grid and clamps it. The speed functions and knobFraction check lowest < highest first, so an
 * empty or NaN range gives the lowest speed or a knob at 0.
 */
#include "UI/Fans/FanSpeedSlider.h"

#include <algorithm>
#include <cmath>

namespace varnel::FanSpeedSlider {

// Held at 1 or more so that speedAt never divides by zero in a strip no wider than the knob.
double trackLength(double width) noexcept { return std::max(width - knobDiameter, 1.0); }

double knobFraction(double value, double lowest, double highest) noexcept {
    if (!(lowest < highest)) return 0;
    const double p = (value - lowest) / (highest - lowest);
    if (std::isnan(p)) return 0;
    return std::clamp(p, 0.0, 1.0);
}

double held(double rpm, double lowest, double highest) noexcept {
    // std::clamp needs lowest ≤ highest; an empty range gives its lowest speed.
    if (!(lowest < highest)) return lowest;
    const double onGrid = std::round(rpm / step) * step;  // std::round takes halves away from zero
    if (std::isnan(onGrid)) return lowest;
    return std::clamp(onGrid, lowest, highest);
}

double speedAt(double x, double width, double lowest, double highest) noexcept {
    if (!(lowest < highest)) return lowest;
    // x is measured from the knob's centre at the left end; width 114 and range 1000…5000 with x
    // at 57 give f = 0.5 and a speed of 3000.
    double f = (x - knobDiameter / 2) / trackLength(width);
    f = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
    return held(lowest + (highest - lowest) * f, lowest, highest);
}

double speedAfterKey(double value, bool up, double lowest, double highest) noexcept {
    return held(value + (up ? step : -step), lowest, highest);
}

Layout layout(double value, double lowest, double highest, double width) noexcept {
    const double w = trackLength(width);
    const double x = w * knobFraction(value, lowest, highest);
    // Centres the 4-point bar in the 14-point strip, at y 5.
    const double barY = (height - 4) / 2;
    return Layout{
        .track = Rect{7, barY, std::max(width - 14, 0.0), 4},
        .fill = Rect{5, barY, x + 7, 4},
        .knob = Rect{x, 0, knobDiameter, knobDiameter},
    };
}

}  // namespace varnel::FanSpeedSlider
