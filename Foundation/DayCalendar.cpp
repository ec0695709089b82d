/*
 * Works out calendar days and hours in a given time zone through an ICU Gregorian calendar.
 * Instants are converted to ICU's millisecond UDate, rounded down, and back. Every query sets the
 * one stored calendar's time and reads fields from it, which is why the queries change state and
 * why a copy clones the calendar. When no calendar could be made, each query gives a fallback.
 */
#include "Foundation/DayCalendar.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>

namespace varnel {

namespace {

UDate udate(Date instant) {
    // Rounding down keeps instants before 1970 in the right millisecond, so -1 ns becomes -1 ms,
    // not 0.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch());
    return static_cast<UDate>(milliseconds.count());
}

Date date(UDate milliseconds) {
    return Date(std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(milliseconds))));
}

}  // namespace

DayCalendar::DayCalendar(const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
    // Only an allocation failure makes this fail; the calendar then answers as if nothing could be
    // worked out.
    if (U_FAILURE(status)) return;
    // If local midnight falls in a daylight-saving gap, the next valid time is used. If it occurs
    // twice, the first one counts.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar_ = std::move(calendar);
}

DayCalendar::DayCalendar(const DayCalendar& other)
    : calendar_(other.calendar_ ? other.calendar_->clone() : nullptr) {}

DayCalendar& DayCalendar::operator=(const DayCalendar& other) {
    if (this != &other) calendar_.reset(other.calendar_ ? other.calendar_->clone() : nullptr);
    return *this;
}

DayCalendar::DayCalendar(DayCalendar&&) noexcept = default;
DayCalendar& DayCalendar::operator=(DayCalendar&&) noexcept = default;
DayCalendar::~DayCalendar() = default;

// When the start cannot be worked out, the instant itself is returned.
Date DayCalendar::startOfDay(Date instant) { return startOfDay(instant, 0).value_or(instant); }

// The day number is shifted and the time fields are set to zero. For example, January 31 with
// `days` 1 gives day 32, which becomes February 1 at 00:00 local time.
std::optional<Date> DayCalendar::startOfDay(Date instant, int days) {
    if (!calendar_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(udate(instant), status);
    const int32_t day = calendar_->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    // Lenient fields carry a day beyond the month into the next one.
    calendar_->set(UCAL_DATE, day + days);
    calendar_->set(UCAL_HOUR_OF_DAY, 0);
    calendar_->set(UCAL_MINUTE, 0);
    calendar_->set(UCAL_SECOND, 0);
    calendar_->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return date(start);
}

int DayCalendar::hour(Date instant) {
    // Returns 0 when there is no calendar or ICU reports an error.
    if (!calendar_) return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(udate(instant), status);
    const int32_t hour = calendar_->get(UCAL_HOUR_OF_DAY, status);
    return U_FAILURE(status) ? 0 : hour;
}

bool DayCalendar::isSameDay(Date a, Date b) {
    const auto first = startOfDay(a, 0);
    const auto second = startOfDay(b, 0);
    // Returns false when either start of day cannot be worked out.
    return first && second && *first == *second;
}

}  // namespace varnel
