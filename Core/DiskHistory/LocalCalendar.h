#pragma once

#include <optional>

#include "Foundation/Clock.h"

namespace varnel {

/// The Gregorian calendar in the process's local time zone (TZ), for laying chart slots on
/// local days and hours. A wall time that a clock change skips maps to the next existing
/// instant; one that it repeats maps to its first occurrence. Reads the zone once per instance
/// (tzset); the C library's zone is process-wide, so all instances share it.
class LocalCalendar {
public:
    LocalCalendar();

    /// The first instant of the local day holding `date`.
    std::optional<Date> startOfDay(Date date) const;
    /// The local hour (0 to 23) of `date`.
    int hour(Date date) const;
    /// `hour`:00:00 on the local day of `dayStart`.
    std::optional<Date> date(Date dayStart, int hour) const;
    /// The first instant of the local day before the day of `dayStart`.
    std::optional<Date> previousDayStart(Date dayStart) const;
};

}  // namespace varnel
