// varnel-astronomy: the sun's and the moon's times for one place and one local day, as the weather
// day panel gets them, printed as one JSON object for a developer's look and for the comparison
// with an independent ephemeris (Tools/Tests/astronomy-check).
//
//   varnel-astronomy --lat L --lon L --zone ID --day YYYY-MM-DD
//   varnel-astronomy --batch        one "L L ID YYYY-MM-DD" a line on standard input, one object a line
//
// Instants are UTC seconds since 1970 (with their fraction), absent ones null. "window" is the
// local day that was scanned, with its number of samples; "moon" adds the elongation (degrees) at
// the middle of the day, from which the phase was taken. Exit status 2 for bad options; in a batch,
// a line it cannot read is answered {"error": …} and the run goes on, ending with status 2.
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include "Foundation/DayCalendar.h"
#include "Foundation/DecimalText.h"
#include "Foundation/SystemTimeZones.h"
#include "Weather/Astronomy/Astronomy.h"

namespace {

using namespace varnel;
using Json = nlohmann::ordered_json;

constexpr std::string_view usage =
    "usage: varnel-astronomy --lat DEGREES --lon DEGREES --zone ZONE-ID --day YYYY-MM-DD\n"
    "       varnel-astronomy --batch   (lines of \"DEGREES DEGREES ZONE-ID YYYY-MM-DD\" on standard input)\n";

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

// One place and local day.
struct Query {
    double latitude = 0;
    double longitude = 0;
    std::string zoneID;
    std::chrono::sys_days date;
};

// The query the four values name, or why they name none.
std::variant<Query, std::string> query(std::string_view latitude, std::string_view longitude,
                                       std::string_view zoneID, std::string_view date) {
    const auto lat = decimalNumber(latitude);
    if (!lat || std::abs(*lat) > 90) return "bad latitude";
    const auto lon = decimalNumber(longitude);
    if (!lon || std::abs(*lon) > 180) return "bad longitude";
    const auto on = day(date);
    if (!on) return "bad day";
    return Query{*lat, *lon, std::string(zoneID), *on};
}

// The sun's and the moon's times of `query` as one object, or why there are none.
std::variant<Json, std::string> answer(const Query& query) {
    const auto zone = SystemTimeZones::shared().zone(query.zoneID);
    if (!zone) return "no time zone \"" + query.zoneID + "\"";

    DayCalendar calendar(*zone);
    const Date on = localNoon(query.date, *zone);
    const Astronomy::DayWindow window = Astronomy::dayWindow(on, calendar);
    const SunDay sun = Astronomy::sun(on, query.latitude, query.longitude, calendar);
    const MoonDay moon = Astronomy::moon(on, query.latitude, query.longitude, calendar);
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
    return Json{{"window",
                 {{"start", instant(window.start)},
                  {"end", instant(window.end)},
                  {"samples", Astronomy::sampleCount(window.start, window.end)}}},
                {"sun", std::move(sunJSON)},
                {"moon", std::move(moonJSON)}};
}

// Answers each line of standard input: a checker asks for hundreds of place-days in one run.
int answerBatch() {
    bool allRead = true;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string latitude, longitude, zoneID, date, extra;
        std::variant<Json, std::string> result =
            std::string("expected \"DEGREES DEGREES ZONE-ID YYYY-MM-DD\"");
        if (fields >> latitude >> longitude >> zoneID >> date && !(fields >> extra)) {
            auto asked = query(latitude, longitude, zoneID, date);
            if (const auto* valid = std::get_if<Query>(&asked)) {
                result = answer(*valid);
            } else {
                result = std::get<std::string>(std::move(asked));
            }
        }
        if (const auto* why = std::get_if<std::string>(&result)) {
            allRead = false;
            std::cout << Json{{"error", *why}}.dump() << '\n';
        } else {
            std::cout << std::get<Json>(result).dump() << '\n';
        }
    }
    if (!std::cout.flush()) return 1;
    return allRead ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--batch") return answerBatch();
    std::string_view latitude, longitude, zoneID, date;
    bool understood = argc == 9;
    for (int i = 1; understood && i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::string_view value = argv[i + 1];
        if (option == "--lat") {
            latitude = value;
        } else if (option == "--lon") {
            longitude = value;
        } else if (option == "--zone") {
            zoneID = value;
        } else if (option == "--day") {
            date = value;
        } else {
            understood = false;
        }
    }
    auto asked = understood ? query(latitude, longitude, zoneID, date) : std::string("bad options");
    const auto* valid = std::get_if<Query>(&asked);
    if (!valid || zoneID.empty()) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    auto result = answer(*valid);
    if (const auto* why = std::get_if<std::string>(&result)) {
        std::fprintf(stderr, "varnel-astronomy: %s\n", why->c_str());
        return 2;
    }
    std::cout << std::get<Json>(result).dump() << '\n';
    return std::cout.flush() ? 0 : 1;
}
