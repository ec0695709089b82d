#pragma once

#include <cstdint>
#include <functional>

namespace varnel {

/// The machine's absolute time as IOReport stamps its counters: ticks, and the timebase that turns
/// ticks into nanoseconds (ticks × numerator ÷ denominator).
struct AbsoluteTimebase {
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;

    friend bool operator==(const AbsoluteTimebase&, const AbsoluteTimebase&) = default;
};

/// Where a reader takes the absolute time and the timebase from; injected so tests run on a
/// scripted clock. `timebase` is asked once per reader, on first need.
struct IOReportClock {
    std::function<std::uint64_t()> absoluteTime;
    std::function<AbsoluteTimebase()> timebase;
};

/// Seconds of `ticks`: ticks × numerator ÷ denominator ÷ 10⁹ in double arithmetic (the
/// denominator must not be 0).
constexpr double absoluteSeconds(std::uint64_t ticks, AbsoluteTimebase timebase) noexcept {
    return static_cast<double>(timebase.numerator) * static_cast<double>(ticks) /
           static_cast<double>(timebase.denominator) / 1e9;
}

}  // namespace varnel
