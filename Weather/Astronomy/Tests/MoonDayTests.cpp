// Moon times and phases over real zones. The expected times, fractions and elongations are those of
// an independent implementation of the same lunar theory and scan written in Python (which keeps
// within about a minute of PyEphem's moonrise and moonset); they are given to the second and to
// four decimals.
#include "Weather/Astronomy/Astronomy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include "Foundation/DayCalendar.h"
#include "Foundation/SystemTimeZones.h"
#include "Weather/Astronomy/MoonPhase.h"

namespace varnel {
namespace moon_day_tests {

using namespace std::chrono;

Date utc(sys_days day, std::chrono::seconds timeOfDay = {}) { return Date(day + timeOfDay); }

MoonDay moonOn(double latitude, double longitude, const char* zoneID, Date on) {
    const auto zone = SystemTimeZones::shared().zone(zoneID);
    EXPECT_TRUE(zone) << zoneID;
    DayCalendar calendar(zone ? *zone : *SystemTimeZones::utc());
    return Astronomy::moon(on, latitude, longitude, calendar);
}

void expectAt(const std::optional<Date>& actual, const std::optional<Date>& expected,
              const std::string& what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(seconds(*actual - *expected), 0, 1.0) << what;
    }
}

TEST(MoonDay, RiseSetIlluminationAndPhaseOfReferenceDays) {
    struct Case {
        const char* name;
        double latitude;
        double longitude;
        const char* zone;
        Date noonUTC;  // an instant of the local day
        std::optional<Date> moonrise;
        std::optional<Date> moonset;
        double illumination;
        double elongation;  // at the middle of the day
        MoonPhase phase;
    };
    const std::vector<Case> cases{
        {"Madrid full", 40.42, -3.7, "Europe/Madrid", utc(2024y / March / 25, 12h),
         utc(2024y / March / 25, 18h + 55min + 2s), utc(2024y / March / 25, 6h + 17min + 18s), 0.9998, 181.81,
         MoonPhase::full},
        {"Madrid new", 40.42, -3.7, "Europe/Madrid", utc(2024y / April / 8, 12h),
         utc(2024y / April / 8, 5h + 36min + 8s), utc(2024y / April / 8, 18h + 43min + 23s), 0.0018, 355.13,
         MoonPhase::new_},
        // The setting of the night before the rising.
        {"Madrid first quarter", 40.42, -3.7, "Europe/Madrid", utc(2024y / June / 14, 12h),
         utc(2024y / June / 14, 12h + 25min + 35s), utc(2024y / June / 14, 0h + 31min + 54s), 0.5185, 92.12,
         MoonPhase::firstQuarter},
        // No rising that day.
        {"Madrid no moonrise", 40.42, -3.7, "Europe/Madrid", utc(2024y / December / 21, 12h), std::nullopt,
         utc(2024y / December / 21, 11h + 42min + 56s), 0.6387, 253.89, MoonPhase::waningGibbous},
        {"Oslo", 59.91, 10.75, "Europe/Oslo", utc(2024y / June / 21, 12h),
         utc(2024y / June / 21, 21h + 47min + 11s), utc(2024y / June / 21, 0h + 5min + 51s), 0.9952, 172.04,
         MoonPhase::full},
        // The local day starts at 14:00 UTC of the day before, where the setting falls.
        {"Sydney", -33.87, 151.21, "Australia/Sydney", utc(2024y / June / 21, 2h),
         utc(2024y / June / 21, 5h + 49min + 40s), utc(2024y / June / 20, 20h + 8min + 32s), 0.9889, 167.92,
         MoonPhase::waxingGibbous},
        // Above the horizon all day at 69.65° north.
        {"Tromsø", 69.65, 18.96, "Europe/Oslo", utc(2024y / March / 20, 12h), std::nullopt, std::nullopt,
         0.8042, 127.47, MoonPhase::waxingGibbous},
    };
    for (const Case& c : cases) {
        const MoonDay day = moonOn(c.latitude, c.longitude, c.zone, c.noonUTC);
        expectAt(day.moonrise, c.moonrise, std::string(c.name) + " moonrise");
        expectAt(day.moonset, c.moonset, std::string(c.name) + " moonset");
        EXPECT_NEAR(day.illumination, c.illumination, 0.0001) << c.name;
        EXPECT_EQ(day.phase, c.phase) << c.name;

        const auto zone = SystemTimeZones::shared().zone(c.zone);
        DayCalendar calendar(*zone);
        const Astronomy::DayWindow window = Astronomy::dayWindow(c.noonUTC, calendar);
        const Astronomy::MoonIllumination middle =
            Astronomy::moonIllumination(window.start + (window.end - window.start) / 2);
        EXPECT_NEAR(middle.elongation, c.elongation, 0.01) << c.name;
        EXPECT_DOUBLE_EQ(middle.fraction, day.illumination) << c.name;
    }
}

TEST(MoonDay, LitFractionFollowsTheElongation) {
    // The total solar eclipse of 8 April 2024 (greatest at 18:17 UTC) and the full moon of 25 March
    // 2024 (07:00 UTC): nearly dark and nearly whole, at elongations near 0 and 180.
    const Astronomy::MoonIllumination eclipse =
        Astronomy::moonIllumination(utc(2024y / April / 8, 18h + 17min));
    EXPECT_LT(eclipse.fraction, 0.001);
    EXPECT_LT(std::min(eclipse.elongation, 360 - eclipse.elongation), 2);
    const Astronomy::MoonIllumination full = Astronomy::moonIllumination(utc(2024y / March / 25, 7h));
    EXPECT_GT(full.fraction, 0.999);
    EXPECT_NEAR(full.elongation, 180, 2);
    // Over a year of hours the elongation stays within [0, 360) and the fraction within [0, 1].
    for (Date t = utc(2024y / January / 1); t < utc(2025y / January / 1); t += 1h) {
        const Astronomy::MoonIllumination lit = Astronomy::moonIllumination(t);
        ASSERT_GE(lit.elongation, 0);
        ASSERT_LT(lit.elongation, 360);
        ASSERT_GE(lit.fraction, 0);
        ASSERT_LE(lit.fraction, 1);
    }
}

TEST(MoonDay, PositionAtTheEpochOfTheElements) {
    // d = 0 (1999-12-31 00:00 UTC): the elements' own values give the unperturbed orbit, and the
    // ecliptic longitude, latitude and distance stay within the moon's known bounds.
    const Astronomy::MoonPosition position = Astronomy::moonPosition(0);
    EXPECT_GE(position.longitude, 0);
    EXPECT_LT(position.longitude, 360);
    EXPECT_LE(std::abs(position.latitude), 5.4);
    EXPECT_GT(position.distance, 55.5);
    EXPECT_LT(position.distance, 64.0);
}

TEST(MoonDay, EveryInstantOfTheLocalDayGivesTheSameDay) {
    const Date start = utc(2024y / October / 26, 22h);  // Madrid, 27 October, 25 hours long
    const MoonDay reference = moonOn(40.42, -3.7, "Europe/Madrid", start);
    for (const Date on : {start + 1ns, start + 13h, start + 25h - 1ms})
        EXPECT_EQ(moonOn(40.42, -3.7, "Europe/Madrid", on), reference);
    EXPECT_NE(moonOn(40.42, -3.7, "Europe/Madrid", start + 25h), reference);
}

TEST(MoonPhase, BoundariesTitlesAndSymbols) {
    struct Case {
        double elongation;
        MoonPhase phase;
    };
    using P = MoonPhase;
    for (const Case& c :
         {Case{0, P::new_}, Case{9.999, P::new_}, Case{10, P::waxingCrescent},
          Case{79.999, P::waxingCrescent}, Case{80, P::firstQuarter}, Case{100, P::waxingGibbous},
          Case{170, P::full}, Case{189.999, P::full}, Case{190, P::waningGibbous}, Case{260, P::lastQuarter},
          Case{280, P::waningCrescent}, Case{349.999, P::waningCrescent}, Case{350, P::new_},
          Case{359.999, P::new_}}) {
        EXPECT_EQ(moonPhase(c.elongation), c.phase) << c.elongation;
    }
    struct Names {
        const char* title;
        const char* symbol;
    };
    const std::array<Names, 8> names{{{"New moon", "moonphase.new.moon"},
                                      {"Waxing crescent", "moonphase.waxing.crescent"},
                                      {"First quarter", "moonphase.first.quarter"},
                                      {"Waxing gibbous", "moonphase.waxing.gibbous"},
                                      {"Full moon", "moonphase.full.moon"},
                                      {"Waning gibbous", "moonphase.waning.gibbous"},
                                      {"Last quarter", "moonphase.last.quarter"},
                                      {"Waning crescent", "moonphase.waning.crescent"}}};
    for (std::size_t i = 0; i < allMoonPhases.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(allMoonPhases[i]), i);
        EXPECT_EQ(englishTitle(allMoonPhases[i]), names[i].title);
        EXPECT_EQ(title(allMoonPhases[i]), names[i].title);
        EXPECT_EQ(symbolName(allMoonPhases[i]), names[i].symbol);
    }
}

}  // namespace moon_day_tests
}  // namespace varnel
