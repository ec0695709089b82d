/*
 * Builds the weather status item's content from a report. make drops a report past its lifetime,
 * then picks the conditions at now and today's forecast in the place's zone, and formats the
 * temperature, high and low. It then lays out the parts by the bar format and writes the spoken
 * label through spokenLabel. noLocation is the fixed content used without a place. image hands the
 * parts to a MenuBarRenderer, and hashValue hashes the same two fields that equality compares, so
 * equal contents hash alike.
 */
#include "UI/Weather/WeatherBarContent.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include "Foundation/Hash.h"
#include "Foundation/WeatherTexts.h"
#include "UI/MenuBar/MenuBarItem.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Values/DateFormatters.h"
#include "UI/Values/VNFormat.h"
#include "UI/Weather/WeatherFormat.h"
#include "UI/Weather/WeatherSymbol.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {

namespace {

using namespace std::chrono_literals;

/// Today's forecast from `report` in the zone named `zoneID`: none when the report has no day of
/// `now` or that day's forecasts cover only its rest. Works through the kept calendars.
const DailyForecast* shownToday(const WeatherReport& report, Date now, std::string_view zoneID) {
    // Takes the first daily entry whose date falls on the same day as now in the named zone; any
    // later entry for that same day is ignored.
    const auto day = std::ranges::find_if(report.daily, [&](const DailyForecast& entry) {
        return DateFormatters::isSameDay(entry.date, now, zoneID);
    });
    if (day == report.daily.end()) return nullptr;
    // A day whose coverage starts partway is checked by isRestOfDay against the start of the
    // following day (offset 1). When it covers only the rest of the day, it yields no forecast, so
    // no partial high and low are shown.
    if (day->coveredFrom && isRestOfDay(*day, DateFormatters::startOfDay(day->date, 1, zoneID)))
        return nullptr;
    return &*day;
}

// Picks one of four sentences by whether conditions and high are present. low is read whenever
// high is, so callers pass both or neither. With everything present, the label reads: Weather in
// name, temperature, condition, high, low.
std::string spokenLabel(const std::string& name, const std::string& temperature,
                        const std::optional<ConditionsNow>& conditions, const std::string* high,
                        const std::string* low) {
    if (conditions) {
        const std::string condition = title(conditions->condition);
        if (high != nullptr)
            return weatherFormat("Weather in %@, %@, %@, high %@, low %@",
                                 {name, temperature, condition, *high, *low});
        return weatherFormat("Weather in %@, %@, %@", {name, temperature, condition});
    }
    if (high != nullptr)
        return weatherFormat("Weather in %@, %@, high %@, low %@", {name, temperature, *high, *low});
    return weatherFormat("Weather in %@, %@", {name, temperature});
}

}  // namespace

WeatherBarContent WeatherBarContent::noLocation() {
    const std::string missing(VNFormat::missing);
    return WeatherBarContent{
        {BarPart{BarPart::Symbol{"cloud.sun", BarTone::primary()}}, BarPart{BarPart::Text{missing, missing}}},
        tr("Weather, no location", "Weather, no location",
           "Weather menu bar, spoken: the weather item when no place is chosen"),
    };
}

WeatherBarContent WeatherBarContent::make(const WeatherReport* report, const WeatherLocation& location,
                                          WeatherBarFormat format, const WeatherUnits& units, Date now) {
    // A report dated in the future counts; one a day old or older does not.
    if (report != nullptr && now - report->fetchedAt >= reportLifetime) report = nullptr;

    std::optional<ConditionsNow> conditions;
    const DailyForecast* today = nullptr;
    if (report != nullptr) {
        conditions = conditionsNow(*report, now);
        // An empty name names no zone: GMT, as for any other unknown name.
        today = shownToday(*report, now, location.timeZoneID.empty() ? "GMT" : location.timeZoneID);
    }

    // Every value is formatted with zero decimals. A missing one is formatted from nullopt, which
    // the header documents as the dash.
    const std::string temperature = WeatherFormat::temperature(
        conditions ? std::optional(conditions->temperature) : std::nullopt, units, 0);
    const std::string high =
        WeatherFormat::temperature(today ? std::optional(today->high) : std::nullopt, units, 0);
    const std::string low =
        WeatherFormat::temperature(today ? std::optional(today->low) : std::nullopt, units, 0);
    const std::string temperatureTemplate = WeatherFormat::barTemplate({std::string_view(temperature)});
    const std::string symbol(conditions ? symbolName(conditions->condition, conditions->isDaylight)
                                        : symbolName(WeatherCondition::unknown, true));

    // Each lambda builds a fresh BarPart at every call, so the formats that combine symbol and
    // text each get their own copies.
    const auto symbolPart = [&] { return BarPart{BarPart::Symbol{symbol, BarTone::primary()}}; };
    const auto textPart = [&] { return BarPart{BarPart::Text{temperature, temperatureTemplate}}; };
    const auto labeledPart = [&] {
        return BarPart{BarPart::Labeled{{BarLabeled{location.shortLabel, BarTone::primary(), temperature}},
                                        temperatureTemplate}};
    };

    WeatherBarContent content;
    switch (format) {
        case WeatherBarFormat::iconAndTemperature:
            content.parts = {symbolPart(), textPart()};
            break;
        case WeatherBarFormat::temperature:
            content.parts = {textPart()};
            break;
        case WeatherBarFormat::icon:
            content.parts = {symbolPart()};
            break;
        case WeatherBarFormat::iconTemperatureHighLow:
            // The stacked part puts high over low, and its template is derived from both strings
            // together.
            content.parts = {symbolPart(), textPart(),
                             BarPart{BarPart::Stacked{BarLine{"", BarTone::primary(), high},
                                                      BarLine{"", BarTone::primary(), low},
                                                      WeatherFormat::barTemplate({high, low})}}};
            break;
        case WeatherBarFormat::labeled:
            content.parts = {labeledPart()};
            break;
        case WeatherBarFormat::iconAndLabeled:
            content.parts = {symbolPart(), labeledPart()};
            break;
    }
    // Only the high-and-low format speaks the day's extremes, and only when the day is known.
    const bool speaksDay = format == WeatherBarFormat::iconTemperatureHighLow && today != nullptr;
    // high and low are formatted for every format, but passing null for both keeps them out of the
    // label unless the high-and-low format has a known day.
    content.accessibilityLabel = spokenLabel(location.name, temperature, conditions,
                                             speaksDay ? &high : nullptr, speaksDay ? &low : nullptr);
    return content;
}

BarImage WeatherBarContent::image(MenuBarRenderer& renderer, bool dark, double displayScale) const {
    return renderer.image(
        MenuBarSnapshot(ModuleKind::weather, parts, MenuBarItem::pictureScale(displayScale)), dark);
}

std::size_t hashValue(const WeatherBarContent& content) noexcept {
    // The seed starts at the part count; then each part, in order, and finally the label are
    // combined. These are the same fields operator== compares.
    std::size_t seed = content.parts.size();
    for (const BarPart& part : content.parts)
        hashCombine(seed, part);
    hashCombine(seed, content.accessibilityLabel);
    return seed;
}

}  // namespace varnel
