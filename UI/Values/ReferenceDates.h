#pragma once

#include <chrono>
#include "Foundation/Clock.h"

namespace varnel {

/// The date of a slot never written, earlier than every real date: the earliest date a
/// nanosecond wall-clock time point can hold (1677-09-21).
inline constexpr Date distantPast = Date::min();

/// 2001-01-01 00:00:00 UTC, the origin of stored dates counted in seconds and the end time of the
/// empty chart series.
inline constexpr Date referenceDate{std::chrono::sys_days{std::chrono::year{2001} / 1 / 1}};

}  // namespace varnel
