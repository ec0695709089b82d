// varnel-astronomy: the sun's and the moon's times for one place and one local day, as the weather
// day panel gets them, printed as one JSON object for a developer's look and for the comparison
// with an independent ephemeris (Tools/Tests/astronomy-check).
//
//   varnel-astronomy --lat L --lon L --zone ID --day YYYY-MM-DD
//
// Instants are UTC seconds since 1970 (with their fraction), absent ones null. "window" is the
// local day that was scanned, with its number of samples; "moon" adds the elongation (degrees) at
// the middle of the day, from which the phase was taken. Exit status 2 for bad options.
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/DayCalendar.h"
#include "Foundation/DecimalText.h"
#include "Foundation/SystemTimeZones.h"
#include "Weather/Astronomy/Astronomy.h"

namespace {

using namespace varnel;
using Json = nlohmann::ordered_json;

constexpr std::string_view usage =
    "usage: varnel-astronomy --lat DEGREES --lon DEGREES --zone ZONE-ID --day YYYY-MM-DD\n";

// The case names of the phases, as the weather model names them.
constexpr std::array<std::string_view, 8> phaseNames{"new",           "waxingCrescent", "firstQuarter",
                                                     "waxingGibbous", "full",           "waningGibbous",
                                                     "lastQuarter",   "waningCrescent"};

Json instant(std::optional<Date> date) { return date ? Json(secondsSinceEpoch(*date)) : Json(nullptr); }

Json twilight(const Twilight& twilight) {
    return {{"dawn", instant(twilight.dawn)}, {"dusk", instant(twilight.dusk)}};
}

Json interval(const std::optional<DateInterval>& interval) {
    if (!interval) return nullptr;
    return {{"start", instant(interval->start)}, {"end", instant(interval->end)}};
}

// The calendar day that "YYYY-MM-DD" names, or none.
std::optional<std::chrono::sys_days> day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = decimalInteger(text.substr(0, 4));
    const auto month = decimalInteger(text.substr(5, 2));
    const auto dayOfMonth = decimalInteger(text.substr(8, 2));
    if (!year || !month || !dayOfMonth || *year < 0 || *month < 1 || *dayOfMonth < 1) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*dayOfMonth))};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

// About local noon of `date` in `zone`: UTC noon moved by the zone's offset then, well inside the
// local day whatever the offset (−12 to +14 hours).
Date localNoon(std::chrono::sys_days date, const icu::TimeZone& zone) {
    const Date utcNoon = Date(date) + std::chrono::hours(12);
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t daylight = 0;
    zone.getOffset(secondsSinceEpoch(utcNoon) * 1000, false, raw, daylight, status);
    if (U_FAILURE(status)) return utcNoon;
    return utcNoon - std::chrono::milliseconds(raw + daylight);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<double> latitude, longitude;
    std::optional<std::string> zoneID;
    std::optional<std::chrono::sys_days> date;
    bool understood = argc == 9;
    for (int i = 1; understood && i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::string_view value = argv[i + 1];
        if (option == "--lat") {
            latitude = decimalNumber(value);
            understood = latitude && std::abs(*latitude) <= 90;
        } else if (option == "--lon") {
            longitude = decimalNumber(value);
            understood = longitude && std::abs(*longitude) <= 180;
        } else if (option == "--zone") {
            zoneID = std::string(value);
        } else if (option == "--day") {
            date = day(value);
            understood = date.has_value();
        } else {
            understood = false;
        }
    }
    if (!understood || !latitude || !longitude || !zoneID || !date) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    const auto zone = SystemTimeZones::shared().zone(*zoneID);
    if (!zone) {
        std::fprintf(stderr, "varnel-astronomy: no time zone \"%s\"\n", zoneID->c_str());
        return 2;
    }

    DayCalendar calendar(*zone);
    const Date on = localNoon(*date, *zone);
    const Astronomy::DayWindow window = Astronomy::dayWindow(on, calendar);
    const SunDay sun = Astronomy::sun(on, *latitude, *longitude, calendar);
    const MoonDay moon = Astronomy::moon(on, *latitude, *longitude, calendar);
    const Astronomy::MoonIllumination middle =
        Astronomy::moonIllumination(window.start + (window.end - window.start) / 2);

    Json sunJSON{{"date", instant(sun.date)},
                 {"sunrise", instant(sun.sunrise)},
                 {"solarNoon", instant(sun.solarNoon)},
                 {"sunset", instant(sun.sunset)},
                 {"civil", twilight(sun.civil)},
                 {"nautical", twilight(sun.nautical)},
                 {"astronomical", twilight(sun.astronomical)},
                 {"morningBlueHour", interval(sun.morningBlueHour)},
                 {"morningGoldenHour", interval(sun.morningGoldenHour)},
                 {"eveningGoldenHour", interval(sun.eveningGoldenHour)},
                 {"eveningBlueHour", interval(sun.eveningBlueHour)},
                 {"dayLength", sun.dayLength},
                 {"polarDay", sun.polarDay ? Json(*sun.polarDay) : Json(nullptr)}};
    Json moonJSON{{"moonrise", instant(moon.moonrise)},
                  {"moonset", instant(moon.moonset)},
                  {"illumination", moon.illumination},
                  {"phase", phaseNames[static_cast<std::size_t>(moon.phase)]},
                  {"elongation", middle.elongation}};
    const Json output{{"window",
                       {{"start", instant(window.start)},
                        {"end", instant(window.end)},
                        {"samples", Astronomy::sampleCount(window.start, window.end)}}},
                      {"sun", std::move(sunJSON)},
                      {"moon", std::move(moonJSON)}};
    std::cout << output.dump() << '\n';
    return std::cout.flush() ? 0 : 1;
}
