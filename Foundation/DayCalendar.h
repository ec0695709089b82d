#pragma once

#include <memory>
#include <optional>
#include "Foundation/Clock.h"
#include "Foundation/SystemTimeZones.h"

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace varnel {

/// The Gregorian calendar of one time zone, in which local days and hours are taken.
///
/// A local time that a clock change skips resolves to the first instant after the gap (ICU's
/// UCAL_WALLTIME_NEXT_VALID), so a day whose midnight is skipped starts at its first instant
/// (America/Havana 2024-03-10 starts at 01:00); a repeated local time resolves to its first
/// occurrence. Instants are taken to the millisecond, the calendar's resolution.
///
/// Not thread-safe: the calendar is worked in place. Each thread makes its own (or a copy).
class DayCalendar {
public:
    /// The calendar of `zone` (which it copies; see SystemTimeZones for where zones come from).
    explicit DayCalendar(const icu::TimeZone& zone);
    DayCalendar(const DayCalendar& other);
    DayCalendar& operator=(const DayCalendar& other);
    DayCalendar(DayCalendar&&) noexcept;
    DayCalendar& operator=(DayCalendar&&) noexcept;
    ~DayCalendar();

    /// The first instant of the local day that contains `instant`: its midnight, or the end of the
    /// gap when a clock change skips midnight. `instant` itself when the calendar cannot work it out
    /// (beyond its range of years).
    Date startOfDay(Date instant);

    /// The first instant of the local day `days` calendar days after the one that contains
    /// `instant` (before it when negative): one calendar day after a day's start is the next day's
    /// start, 23 or 25 hours away across a one-hour clock change. Nullopt when the calendar cannot
    /// work it out.
    std::optional<Date> startOfDay(Date instant, int days);

    /// The local hour of `instant`, 0 to 23 (0 when the calendar cannot work it out).
    int hour(Date instant);

    /// Whether `a` and `b` fall on the same local calendar day.
    bool isSameDay(Date a, Date b);

private:
    std::unique_ptr<icu::Calendar> calendar_;
};

}  // namespace varnel
