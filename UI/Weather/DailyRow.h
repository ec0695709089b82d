#pragma once

#include <unicode/uversion.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"
#include "Weather/DailyForecast.h"
#include "Weather/WeatherUnits.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace varnel {

/// One row of the "Next days" card, as texts: what the row shows of a day of the place.
struct DailyRow {
    DailyForecast day;
    /// The daytime symbol of the day's condition, and its title (the symbol's spoken label).
    std::string symbol;
    std::string conditionTitle;
    /// "Today", "Tomorrow" or the weekday, in the place's zone.
    std::string dayName;
    /// How much of the day the forecast covers, when not all of it.
    std::optional<std::string> coverage;
    /// The precipitation probability from 20 %.
    std::optional<std::string> precipitation;
    /// Whole degrees.
    std::string low;
    std::string high;
    /// The day's summary; empty for none.
    std::string summary;
    /// The side-panel anchor of the row: the day in the place's zone.
    std::string anchor;
    /// The day whose side panel is open.
    bool isHighlighted = false;

    /// The rows of `days` in their order, in the place's zone and `locale`.
    static std::vector<DailyRow> of(std::span<const DailyForecast> days, std::string_view timeZoneID,
                                    const WeatherUnits& units, Date now, std::optional<Date> highlighted,
                                    std::string_view locale);

    /// Whether `highlighted` falls on the local day of `date` in `timeZone` (false for none).
    static bool isHighlightedDay(std::optional<Date> highlighted, Date date, const icu::TimeZone& timeZone);
};

}  // namespace varnel
