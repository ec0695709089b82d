/*
 * Turns a place's daily forecasts into display rows, one per day in input order, with texts for
 * the place's time zone and a flag for the highlighted day.
 */
#include "UI/Weather/DailyRow.h"

#include "Foundation/DayCalendar.h"
#include "Foundation/SystemTimeZones.h"
#include "UI/Weather/HourColumn.h"
#include "UI/Weather/WeatherFormat.h"
#include "UI/Weather/WeatherPanelAnchor.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel {

std::vector<DailyRow> DailyRow::of(std::span<const DailyForecast> days, std::string_view timeZoneID,
                                   const WeatherUnits& units, Date now, std::optional<Date> highlighted,
                                   std::string_view locale) {
    // The zone and its calendar are made once and shared by every row.
    const std::shared_ptr<const icu::TimeZone> zone = SystemTimeZones::shared().zoneOrUTC(timeZoneID);
    DayCalendar calendar(*zone);
    std::vector<DailyRow> rows;
    rows.reserve(days.size());
    for (const DailyForecast& day : days) {
        DailyRow& row = rows.emplace_back();
        row.day = day;
        row.symbol = std::string(symbolName(day.condition, true));
        row.conditionTitle = title(day.condition);
        row.dayName = WeatherFormat::dayName(day.date, now, timeZoneID, locale);
        row.coverage = WeatherFormat::coverage(day, timeZoneID);
        row.precipitation = precipitationText(day.precipitationProbability);
        row.low = WeatherFormat::temperature(day.low, units, 0);
        row.high = WeatherFormat::temperature(day.high, units, 0);
        row.summary = day.summary;
        row.anchor = WeatherPanelAnchor::day(day.date, *zone);
        // Highlighted when the highlighted instant falls on the same local calendar day as the
        // row's date in the place's zone; false without a highlight.
        row.isHighlighted = highlighted && calendar.isSameDay(*highlighted, day.date);
    }
    return rows;
}

bool DailyRow::isHighlightedDay(std::optional<Date> highlighted, Date date, const icu::TimeZone& timeZone) {
    // Same test as the row flag, for a caller that already holds a resolved zone; a calendar is
    // built on each call.
    return highlighted && DayCalendar(timeZone).isSameDay(*highlighted, date);
}

}  // namespace varnel
