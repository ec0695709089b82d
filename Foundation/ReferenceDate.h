#pragma once

#include <chrono>
#include <optional>
#include "Foundation/Clock.h"

namespace varnel {

/// 2001-01-01 00:00:00 UTC, 978,307,200 s after the Unix epoch: the origin of the stored forms that
/// count an instant in seconds.
inline constexpr Date referenceDateOrigin{std::chrono::sys_days{std::chrono::year{2001} / 1 / 1}};

/// Seconds from 2001-01-01 00:00:00 UTC to `date` (negative before it), with the fraction of a
/// second. Whole seconds and their fraction are converted apart, so a stored form read back with
/// dateFromSecondsSinceReferenceDate gives the date to well under a microsecond.
double secondsSinceReferenceDate(Date date) noexcept;

/// The date `seconds` after 2001-01-01 00:00:00 UTC, rounded to the nanosecond; nullopt for a
/// number that is not finite or lies beyond what a Date holds (about the years 1678 to 2261).
std::optional<Date> dateFromSecondsSinceReferenceDate(double seconds) noexcept;

}  // namespace varnel
