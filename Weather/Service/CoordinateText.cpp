/*
 * Formats a coordinate by rounding it, printing it in fixed notation with to_chars, then trimming
 * zeros.
 */
#include "Weather/Service/CoordinateText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace varnel {

std::string coordinateText(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 15);
    const double factor = std::pow(10.0, decimals);
    double rounded = std::round(value * factor) / factor;
    // Scaling can overflow: 1e307 times 1e15 is infinite, and NaN or infinite input stays so, and
    // both print as 0.
    if (!std::isfinite(rounded)) rounded = 0;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
                                      std::chars_format::fixed, decimals);
    std::string text(buffer.data(), result.ec == std::errc() ? result.ptr : buffer.data());
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0'))
            text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    // -0.00001 at 4 decimals rounds to -0.0, prints as "-0.0000" and trims to "-0". An empty
    // string comes from a to_chars error.
    if (text == "-0" || text.empty()) text = "0";
    return text;
}

}  // namespace varnel
