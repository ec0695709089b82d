#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/Clock.h"

/// Dates and times as texts through ICU, with every formatter, interval formatter, pattern
/// generator and calendar built once and kept: building one loads the locale's data and costs far
/// more than a text.
///
/// A format is asked for by an ICU skeleton ("EEEE", "dMMMM", "ha", "jmm"), which each locale turns
/// into its own pattern, or by `shortTime`, the locale's short time style. A zone is an IANA name
/// read through SystemTimeZones (GMT when the system has no zone of that name); an empty name is the
/// machine's own zone. A locale is a POSIX or ICU name ("de_DE.UTF-8", "fr_FR"). The kept objects
/// are dropped when the current locale changes (a new LocaleSource generation). Thread-safe: one lock
/// guards the kept objects, which ICU does not allow two threads to use at once.
namespace varnel::DateFormatters {

/// The "skeleton" that asks for the locale's short time style rather than a skeleton's best pattern.
inline constexpr std::string_view shortTime = "@shortTime";

/// `date` formatted by `skeleton` in `locale` and the zone named `zoneID`; empty when ICU cannot.
std::string format(Date date, std::string_view skeleton, std::string_view zoneID, std::string_view locale);

/// The range from `start` to `end` formatted by an interval format of `skeleton` ("jmm") in
/// `locale` and the zone; empty when ICU cannot.
std::string formatInterval(Date start, Date end, std::string_view skeleton, std::string_view zoneID,
                           std::string_view locale);

/// Whether `locale`'s default hour cycle is a twelve-hour clock (1…12 or 0…11).
bool usesTwelveHourClock(std::string_view locale);

/// The local hour (0…23) of `date` in the Gregorian calendar of the zone.
int hour(Date date, std::string_view zoneID);

/// Whether `a` and `b` fall on the same local day in the zone.
bool isSameDay(Date a, Date b, std::string_view zoneID);

/// The start of the local day `days` calendar days after the one of `date` in the zone; none when
/// the calendar cannot work it out.
std::optional<Date> startOfDay(Date date, int days, std::string_view zoneID);

/// The IANA name of the machine's own zone, read once per locale generation ("UTC" when ICU finds
/// none).
std::string machineZoneID();

/// How many ICU formatters, interval formatters, pattern generators and calendars have been built
/// since the process started: the warm path builds none.
std::uint64_t built() noexcept;

}  // namespace varnel::DateFormatters
