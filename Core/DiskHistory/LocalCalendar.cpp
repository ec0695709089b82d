/*
 * Maps instants to local days and hours and back through the C library's localtime_r and mktime.
 * Each method that returns a date first reduces its input to a WallTime of year, month and day,
 * and firstInstant then turns that wall time into the earliest matching instant. The constructor
 * calls tzset so that the process-wide zone is loaded before these calls.
 */
#include "Core/DiskHistory/LocalCalendar.h"

#include <ctime>
#include <tuple>

#include "Core/DiskHistory/DiskHistoryFormat.h"

namespace varnel {
namespace {

struct WallTime {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned dayOfMonth = 1;
    int hour = 0;

    // Padded with zero minutes and seconds so it compares directly with the six-field key of a
    // std::tm.
    auto key() const noexcept { return std::tuple(year, month, dayOfMonth, hour, 0, 0); }
};

std::optional<std::tm> local(std::time_t t) {
    std::tm out{};
    if (!::localtime_r(&t, &out)) return std::nullopt;
    return out;
}

std::optional<std::tm> local(Date date) {
    return local(
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count()));
}

auto key(const std::tm& t) {
    return std::tuple(static_cast<std::int64_t>(t.tm_year) + 1900, static_cast<unsigned>(t.tm_mon + 1),
                      static_cast<unsigned>(t.tm_mday), t.tm_hour, t.tm_min, t.tm_sec);
}

// The earliest instant whose local wall time is at or after `wall`: the wall time itself when it
// exists (its first occurrence when repeated), else the instant the clock jumped over it. mktime
// is asked under both daylight-saving assumptions, because on a repeated hour glibc picks the
// second occurrence by itself.
std::optional<Date> firstInstant(const WallTime& wall) {
    // Keeps year − 1900 inside the int that tm_year holds.
    if (wall.year < 1900 - 2'000'000'000LL || wall.year > 2'000'000'000LL) return std::nullopt;
    std::optional<std::time_t> best;
    for (int isDST : {0, 1, -1}) {
        std::tm request{};
        request.tm_year = static_cast<int>(wall.year - 1900);
        request.tm_mon = static_cast<int>(wall.month) - 1;
        request.tm_mday = static_cast<int>(wall.dayOfMonth);
        request.tm_hour = wall.hour;
        request.tm_isdst = isDST;
        const std::time_t t = ::mktime(&request);
        if (t == static_cast<std::time_t>(-1)) continue;
        const auto back = local(t);
        // Drops any answer that reads back earlier than the requested wall time.
        if (!back || key(*back) < wall.key()) continue;
        // The smallest instant left is kept, which for a repeated hour is its first occurrence.
        if (!best || t < *best) best = t;
    }
    if (!best) return std::nullopt;
    return Date(std::chrono::seconds(*best));
}

std::optional<WallTime> dayOf(Date date) {
    const auto t = local(date);
    if (!t) return std::nullopt;
    return WallTime{static_cast<std::int64_t>(t->tm_year) + 1900, static_cast<unsigned>(t->tm_mon + 1),
                    static_cast<unsigned>(t->tm_mday), 0};
}

}  // namespace

LocalCalendar::LocalCalendar() { ::tzset(); }

std::optional<Date> LocalCalendar::startOfDay(Date date) const {
    const auto day = dayOf(date);
    if (!day) return std::nullopt;
    return firstInstant(*day);
}

int LocalCalendar::hour(Date date) const {
    const auto t = local(date);
    // Hour 0 when the conversion fails.
    return t ? t->tm_hour : 0;
}

std::optional<Date> LocalCalendar::date(Date dayStart, int hour) const {
    auto day = dayOf(dayStart);
    if (!day) return std::nullopt;
    day->hour = hour;
    return firstInstant(*day);
}

std::optional<Date> LocalCalendar::previousDayStart(Date dayStart) const {
    const auto day = dayOf(dayStart);
    if (!day) return std::nullopt;
    // Steps back one calendar date with day-number arithmetic, so month and year boundaries need
    // no special case.
    const auto previous = DiskHistoryFormat::civilFromDays(
        DiskHistoryFormat::daysFromCivil(day->year, day->month, day->dayOfMonth) - 1);
    return firstInstant({previous.year, previous.month, previous.dayOfMonth, 0});
}

}  // namespace varnel
