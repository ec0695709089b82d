// Sun times over real zones of the system's zone database. The expected times are those of an
// independent implementation of the same scan written in Python and checked against PyEphem
// (pressure 0, horizon −0:50, centre of the disc), to the second; PyEphem itself is compared over
// many place-days by the varnel-astronomy check.
#include "Weather/Astronomy/Astronomy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include "Foundation/DayCalendar.h"
#include "Foundation/SystemTimeZones.h"

namespace varnel {
namespace sun_day_tests {

using namespace std::chrono;

DayCalendar calendarOf(const char* zoneID) {
    const auto zone = SystemTimeZones::shared().zone(zoneID);
    EXPECT_TRUE(zone) << zoneID;
    return DayCalendar(zone ? *zone : *SystemTimeZones::utc());
}

Date utc(sys_days day, std::chrono::seconds timeOfDay = {}) { return Date(day + timeOfDay); }

// Within a second of the reference, which is given to the second.
void expectAt(const std::optional<Date>& actual, Date expected, const std::string& what) {
    ASSERT_TRUE(actual) << what;
    EXPECT_NEAR(seconds(*actual - expected), 0, 1.0) << what;
}

struct Place {
    const char* name;
    double latitude;
    double longitude;
    const char* zone;
};

constexpr Place madrid{"Madrid", 40.42, -3.7, "Europe/Madrid"};
constexpr Place oslo{"Oslo", 59.91, 10.75, "Europe/Oslo"};
constexpr Place tromso{"Tromsø", 69.65, 18.96, "Europe/Oslo"};

SunDay sunOn(const Place& place, Date on) {
    DayCalendar calendar = calendarOf(place.zone);
    return Astronomy::sun(on, place.latitude, place.longitude, calendar);
}

TEST(SunDay, TimesOverDaysOfEveryLengthAndClockChanges) {
    struct Case {
        Place place;
        sys_days day;  // the local day
        Date start;    // its first instant
        std::chrono::seconds length;
        std::size_t samples;
        Date sunrise;
        Date sunset;
        Date civilDawn;
        double dayLength;
    };
    const std::vector<Case> cases{
        {madrid, 2024y / June / 21, utc(2024y / June / 20, 22h), 86400s, 145,
         utc(2024y / June / 21, 4h + 44min + 50s), utc(2024y / June / 21, 19h + 48min + 35s),
         utc(2024y / June / 21, 4h + 11min + 38s), 54225},
        {madrid, 2024y / December / 21, utc(2024y / December / 20, 23h), 86400s, 145,
         utc(2024y / December / 21, 7h + 34min + 33s), utc(2024y / December / 21, 16h + 51min + 39s),
         utc(2024y / December / 21, 7h + 3min + 43s), 33426},
        // Clocks go forward at 02:00 and back at 03:00.
        {madrid, 2024y / March / 31, utc(2024y / March / 30, 23h), 82800s, 139,
         utc(2024y / March / 31, 5h + 59min + 35s), utc(2024y / March / 31, 18h + 38min + 43s),
         utc(2024y / March / 31, 5h + 32min + 9s), 45548},
        {madrid, 2024y / October / 27, utc(2024y / October / 26, 22h), 90000s, 151,
         utc(2024y / October / 27, 6h + 39min + 17s), utc(2024y / October / 27, 17h + 17min + 24s),
         utc(2024y / October / 27, 6h + 11min + 16s), 38286},
        {oslo, 2024y / June / 21, utc(2024y / June / 20, 22h), 86400s, 145,
         utc(2024y / June / 21, 1h + 53min + 54s), utc(2024y / June / 21, 20h + 43min + 53s),
         utc(2024y / June / 21, 0h + 9min + 50s), 67799},
        // The southern spring's clock change; the day starts at 14:00 UTC of the day before.
        {{"Sydney", -33.87, 151.21, "Australia/Sydney"},
         2024y / October / 6,
         utc(2024y / October / 5, 14h),
         82800s,
         139,
         utc(2024y / October / 5, 19h + 25min + 24s),
         utc(2024y / October / 6, 8h + 1min + 37s),
         utc(2024y / October / 5, 19h + 0min + 15s),
         45373},
        {{"Quito", -0.18, -78.47, "America/Guayaquil"},
         2024y / March / 20,
         utc(2024y / March / 20, 5h),
         86400s,
         145,
         utc(2024y / March / 20, 11h + 17min + 52s),
         utc(2024y / March / 20, 23h + 24min + 23s),
         utc(2024y / March / 20, 10h + 57min + 12s),
         43590},
        {{"New York", 40.71, -74.01, "America/New_York"},
         2024y / March / 10,
         utc(2024y / March / 10, 5h),
         82800s,
         139,
         utc(2024y / March / 10, 11h + 14min + 54s),
         utc(2024y / March / 10, 22h + 57min + 58s),
         utc(2024y / March / 10, 10h + 47min + 39s),
         42184},
        // Havana's clocks skip midnight: the day starts at 01:00 daylight time, 05:00 UTC.
        {{"Havana", 23.13, -82.38, "America/Havana"},
         2024y / March / 10,
         utc(2024y / March / 10, 5h),
         82800s,
         139,
         utc(2024y / March / 10, 11h + 42min + 31s),
         utc(2024y / March / 10, 23h + 36min + 58s),
         utc(2024y / March / 10, 11h + 20min + 2s),
         42867},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.place.name) + " " + std::to_string(c.day.time_since_epoch().count());
        DayCalendar calendar = calendarOf(c.place.zone);
        const Date on = c.start + 12h;
        const Astronomy::DayWindow window = Astronomy::dayWindow(on, calendar);
        EXPECT_EQ(window.start, c.start) << what;
        EXPECT_EQ(window.end, c.start + c.length) << what;
        EXPECT_EQ(Astronomy::sampleCount(window.start, window.end), c.samples) << what;

        const SunDay sun = Astronomy::sun(on, c.place.latitude, c.place.longitude, calendar);
        EXPECT_EQ(sun.date, c.start) << what;
        expectAt(sun.sunrise, c.sunrise, what + " sunrise");
        expectAt(sun.sunset, c.sunset, what + " sunset");
        expectAt(sun.civil.dawn, c.civilDawn, what + " civil dawn");
        EXPECT_NEAR(sun.dayLength, c.dayLength, 1.0) << what;
        EXPECT_FALSE(sun.polarDay) << what;
        // The order of the day: dawns, the morning's hours, noon, the evening's hours and dusks.
        ASSERT_TRUE(sun.solarNoon && sun.civil.dusk && sun.morningBlueHour && sun.morningGoldenHour &&
                    sun.eveningGoldenHour)
            << what;
        EXPECT_EQ(sun.morningBlueHour->start, *sun.civil.dawn) << what;
        EXPECT_EQ(sun.morningBlueHour->end, sun.morningGoldenHour->start) << what;
        EXPECT_LT(*sun.sunrise, sun.morningGoldenHour->end) << what;
        EXPECT_LT(sun.morningGoldenHour->end, *sun.solarNoon) << what;
        EXPECT_LT(*sun.solarNoon, sun.eveningGoldenHour->start) << what;
        EXPECT_LT(sun.eveningGoldenHour->start, *sun.sunset) << what;
        if (c.place.name == oslo.name) {
            // Oslo's midsummer sun stays above −12°, and it falls below −6° only after midnight:
            // the civil dusk of the day is that of 00:28, before the dawn, and the evening's blue
            // hour, which would end at it, is none.
            EXPECT_FALSE(sun.nautical.dawn || sun.nautical.dusk) << what;
            EXPECT_LT(*sun.civil.dusk, *sun.civil.dawn) << what;
            EXPECT_FALSE(sun.eveningBlueHour) << what;
        } else {
            ASSERT_TRUE(sun.nautical.dawn && sun.eveningBlueHour) << what;
            EXPECT_LT(*sun.nautical.dawn, *sun.civil.dawn) << what;
            EXPECT_EQ(sun.eveningGoldenHour->end, sun.eveningBlueHour->start) << what;
            EXPECT_EQ(sun.eveningBlueHour->end, *sun.civil.dusk) << what;
        }
        // Solar noon halfway between rise and set, to within a minute (the declination drifts).
        EXPECT_NEAR(seconds(*sun.solarNoon - *sun.sunrise), seconds(*sun.sunset - *sun.solarNoon), 60)
            << what;
    }
    // Madrid's solar noon on the longest day, 12:16:43.67 UTC by the reference.
    expectAt(sunOn(madrid, utc(2024y / June / 21, 12h)).solarNoon, utc(2024y / June / 21, 12h + 16min + 44s),
             "Madrid solar noon");
}

TEST(SunDay, MidnightSunAndPolarNight) {
    const SunDay summer = sunOn(tromso, utc(2024y / June / 21, 10h));
    EXPECT_FALSE(summer.sunrise);
    EXPECT_FALSE(summer.sunset);
    EXPECT_EQ(summer.polarDay, true);
    EXPECT_EQ(summer.dayLength, 86400);
    EXPECT_TRUE(summer.solarNoon);
    EXPECT_FALSE(summer.civil.dawn || summer.civil.dusk || summer.nautical.dawn || summer.astronomical.dusk);
    // Every hour has an end at −4°, which the sun never reaches.
    EXPECT_FALSE(summer.morningBlueHour || summer.morningGoldenHour || summer.eveningGoldenHour ||
                 summer.eveningBlueHour);

    const SunDay winter = sunOn(tromso, utc(2024y / December / 21, 10h));
    EXPECT_FALSE(winter.sunrise);
    EXPECT_FALSE(winter.sunset);
    EXPECT_EQ(winter.polarDay, false);
    EXPECT_EQ(winter.dayLength, 0);
    expectAt(winter.civil.dawn, utc(2024y / December / 21, 8h + 31min + 24s), "Tromsø civil dawn");
    EXPECT_TRUE(winter.civil.dusk);
    // The sun stays below −0.833° and so below 6°: no golden hours, while the blue ones still end.
    EXPECT_FALSE(winter.morningGoldenHour || winter.eveningGoldenHour);
}

TEST(SunDay, MidnightSunOnTheWaneSetsBeforeItRises) {
    // Tromsø, 27 July 2024 (CEST): the sun sets at about 00:06, rises at about 01:36 and sets again
    // at about 23:53. PyEphem: set 22:05:59 UTC, rise 23:36:18 UTC the day before, set 21:53:26 UTC.
    const Date start = utc(2024y / July / 26, 22h);
    const SunDay day = sunOn(tromso, start + 13h);
    EXPECT_EQ(day.date, start);
    expectAt(day.sunset, utc(2024y / July / 26, 22h + 5min + 55s), "first sunset");
    expectAt(day.sunrise, utc(2024y / July / 26, 23h + 36min + 22s), "sunrise");
    ASSERT_TRUE(day.sunset && day.sunrise);
    EXPECT_LT(*day.sunset, *day.sunrise);
    EXPECT_FALSE(day.polarDay);
    // Both spans above the horizon count: from midnight to the first setting, and from the rising to
    // the evening's setting.
    const double expected =
        seconds(*day.sunset - start) + seconds(utc(2024y / July / 27, 21h + 53min + 26s) - *day.sunrise);
    EXPECT_NEAR(day.dayLength, expected, 30);
}

TEST(SunDay, TheSunUpAllOfALongOrShortDayCountsTheWholeWindow) {
    // Madrid's calendar days of its clock changes, near the pole that has the sun all day then.
    struct Case {
        Date start;
        double latitude;
        double length;
    };
    DayCalendar calendar = calendarOf(madrid.zone);
    for (const Case& c :
         {Case{utc(2024y / March / 30, 23h), 89, 82800}, Case{utc(2024y / October / 26, 22h), -89, 90000}}) {
        const SunDay day = Astronomy::sun(c.start + 12h, c.latitude, 0, calendar);
        EXPECT_EQ(day.date, c.start);
        EXPECT_EQ(day.polarDay, true) << c.latitude;
        EXPECT_EQ(day.dayLength, c.length);
        EXPECT_FALSE(day.sunrise || day.sunset);
    }
}

TEST(SunDay, EveryInstantOfTheLocalDayGivesTheSameDay) {
    const Date start = utc(2024y / March / 30, 23h);  // Madrid, 31 March, 23 hours long
    const SunDay reference = sunOn(madrid, start);
    for (const Date on : {start + 1ns, start + 2h, start + 12h + 345ms, start + 23h - 1ms}) {
        const SunDay other = sunOn(madrid, on);
        EXPECT_EQ(other, reference);
        // Also the parts that equality leaves out.
        EXPECT_EQ(other.nautical, reference.nautical);
        EXPECT_EQ(other.astronomical, reference.astronomical);
        EXPECT_EQ(other.morningBlueHour, reference.morningBlueHour);
        EXPECT_EQ(other.eveningGoldenHour, reference.eveningGoldenHour);
        EXPECT_EQ(other.polarDay, reference.polarDay);
    }
    EXPECT_NE(sunOn(madrid, start - 1ms), reference);
    EXPECT_NE(sunOn(madrid, start + 23h), reference);
}

TEST(SunDay, EqualityComparesTheDisplayedTimesOnly) {
    const SunDay base = sunOn(madrid, utc(2024y / June / 21, 12h));
    const auto changed = [&](auto change) {
        SunDay other = base;
        change(other);
        return other;
    };
    // Left out.
    EXPECT_EQ(base, changed([](SunDay& d) { d.nautical = {}; }));
    EXPECT_EQ(base, changed([](SunDay& d) { d.astronomical.dusk.reset(); }));
    EXPECT_EQ(base, changed([](SunDay& d) { d.morningBlueHour.reset(); }));
    EXPECT_EQ(base, changed([](SunDay& d) { d.morningGoldenHour.reset(); }));
    EXPECT_EQ(base, changed([](SunDay& d) { d.eveningGoldenHour.reset(); }));
    EXPECT_EQ(base, changed([](SunDay& d) { d.eveningBlueHour.reset(); }));
    EXPECT_EQ(base, changed([](SunDay& d) { d.polarDay = true; }));
    // Compared.
    EXPECT_NE(base, changed([](SunDay& d) { d.date += 1ms; }));
    EXPECT_NE(base, changed([](SunDay& d) { d.sunrise.reset(); }));
    EXPECT_NE(base, changed([](SunDay& d) { *d.sunset += 1ms; }));
    EXPECT_NE(base, changed([](SunDay& d) { d.solarNoon.reset(); }));
    EXPECT_NE(base, changed([](SunDay& d) { d.civil.dawn.reset(); }));
    EXPECT_NE(base, changed([](SunDay& d) { *d.civil.dusk += 1ms; }));
    EXPECT_NE(base, changed([](SunDay& d) { d.dayLength += 1; }));
    // Two absent times are equal.
    EXPECT_EQ(changed([](SunDay& d) { d.sunrise.reset(); }), changed([](SunDay& d) { d.sunrise.reset(); }));
}

}  // namespace sun_day_tests
}  // namespace varnel
