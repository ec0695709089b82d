/*
 * Formats the CPU power figure, decides when it is shown as an estimate, supplies the estimate's
 * help text, and defines when two CPU readings count as equal.
 */
#include "UI/Values/CPUPerformance.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/ShownValueEquality.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

std::string CPUPerformance::powerText() const {
    // An absent, infinite or NaN power shows the missing dash rather than a number.
    if (!power || !std::isfinite(*power)) return std::string(VNFormat::missing);
    const std::optional<std::string> number = VNFormat::numberStyle(1, true).format(*power);
    // A formatter that yields no text also falls back to the dash.
    if (!number) return std::string(VNFormat::missing);
    // For 12.34 W the number comes out as "12.3" in the current locale, and measure joins it to
    // the unit "W".
    return VNFormat::measure(*number, "W");
}

bool CPUPerformance::showsEstimate() const noexcept {
    return powerIsEstimated && power && std::isfinite(*power);
}

const std::string& CPUPerformance::estimatedPowerHelp() {
    // A function-local static is built once, on the first call, and is thread-safe by C++ rules; a
    // later locale change does not rebuild it.
    static const std::string help = tr(
        "macOS isn\u2019t updating the CPU energy counter, so this figure comes from another sensor in the "
        "Mac and is adjusted to come close to what macOS would report.",
        "macOS isn\u2019t updating the CPU energy counter, so this figure comes from another sensor in the "
        "Mac and is adjusted to come close to what macOS would report.");
    return help;
}

bool operator==(const CPUPerformance& a, const CPUPerformance& b) noexcept {
    // Frequencies are compared by what they show, so rows that differ only below the shown
    // precision do not count as a change.
    return a.power == b.power && a.powerIsEstimated == b.powerIsEstimated &&
           sameShownFrequencies(a.frequencies, b.frequencies);
}

}  // namespace varnel
