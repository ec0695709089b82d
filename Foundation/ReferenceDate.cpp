#include "Foundation/ReferenceDate.h"

#include <cmath>

namespace varnel {

double secondsSinceReferenceDate(Date date) noexcept {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(date - referenceDateOrigin);
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const auto fraction = since - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(fraction.count()) / 1e9;
}

std::optional<Date> dateFromSecondsSinceReferenceDate(double seconds) noexcept {
    // A Date counts signed 64-bit nanoseconds from 1970: about ±9.22e9 s. Keep a margin so the
    // offset of 2001 and the rounding of the fraction cannot overflow.
    constexpr double limit = 9.0e9;
    if (!std::isfinite(seconds) || seconds < -limit || seconds > limit) return std::nullopt;
    const double whole = std::floor(seconds);
    auto nanoseconds = static_cast<std::int64_t>(std::llround((seconds - whole) * 1e9));
    auto wholeSeconds = static_cast<std::int64_t>(whole);
    if (nanoseconds >= 1'000'000'000) {
        ++wholeSeconds;
        nanoseconds -= 1'000'000'000;
    }
    return referenceDateOrigin + std::chrono::seconds(wholeSeconds) + std::chrono::nanoseconds(nanoseconds);
}

}  // namespace varnel
