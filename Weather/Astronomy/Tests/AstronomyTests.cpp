// The scan, the crossing search, the highest point and the time above a threshold, on elevation
// curves whose crossings are known exactly. The curves are elevation functions whose two "place"
// arguments are the curve's parameters.
#include "Weather/Astronomy/Astronomy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

namespace varnel {
namespace astronomy_tests {

using namespace std::chrono;
using Astronomy::Elevation;

const Date t0 = Date(sys_days{2024y / June / 21});

double hoursAfterT0(Date at) noexcept { return seconds(at - t0) / 3600; }

// offset + slope × hours after t0.
double ramp(double slope, double offset, Date at) noexcept { return offset + slope * hoursAfterT0(at); }

// A sine of amplitude 10 and a period of 8 hours that starts rising through 0 at `startHours`.
double wave(double startHours, double /*unused*/, Date at) noexcept {
    return 10 * std::sin(2 * std::numbers::pi * (hoursAfterT0(at) - startHours) / 8);
}

// 10 everywhere but between 3:01:40 and 3:06:40, inside one scan step, where it is −10.
double dip(double /*unused*/, double /*unused*/, Date at) noexcept {
    const double s = seconds(at - t0);
    return (s > 3 * 3600 + 100 && s < 3 * 3600 + 400) ? -10 : 10;
}

// A parabola whose top, 50, lies `peakSeconds` after t0.
double hill(double peakSeconds, double /*unused*/, Date at) noexcept {
    const double hours = (seconds(at - t0) - peakSeconds) / 3600;
    return 50 - hours * hours;
}

std::vector<Astronomy::Sample> day(Elevation elevation, Duration length = 24h) {
    return Astronomy::samples(t0, t0 + length, elevation);
}

double secondsFrom(Date at, Duration offset) { return seconds(at - (t0 + offset)); }

TEST(AstronomyScan, TakesASampleEvery600SecondsUpToTheWindowsEnd) {
    struct Case {
        Duration length;
        std::size_t count;
    };
    for (const Case& c : {Case{-1s, 0}, Case{0s, 1}, Case{599s, 1}, Case{600s, 2}, Case{23h, 139},
                          Case{24h, 145}, Case{24h + 300s, 145}, Case{25h, 151}}) {
        EXPECT_EQ(Astronomy::sampleCount(t0, t0 + c.length), c.count) << seconds(c.length);
        const auto scan = day({ramp, 1, 0}, c.length);
        ASSERT_EQ(scan.size(), c.count) << seconds(c.length);
        for (std::size_t i = 0; i < scan.size(); ++i) {
            EXPECT_EQ(scan[i].time, t0 + 600s * static_cast<int>(i));
            EXPECT_DOUBLE_EQ(scan[i].value, ramp(1, 0, scan[i].time));
        }
        if (!scan.empty()) {
            EXPECT_LE(scan.back().time, t0 + c.length);
        }
    }
}

TEST(AstronomyScan, FirstCrossingIsRefinedToAFractionOfASecond) {
    // The ramp from −3° at a degree an hour crosses 0 at 03:00, on a sample, and 1.25 at 04:15,
    // between two.
    const Elevation up{ramp, 1, -3};
    const auto scan = day(up);
    const auto at3 = Astronomy::firstCrossing(scan, 0, true, up);
    ASSERT_TRUE(at3);
    EXPECT_NEAR(secondsFrom(*at3, 3h), 0, 600.0 / 4096);
    const auto at0415 = Astronomy::firstCrossing(scan, 1.25, true, up);
    ASSERT_TRUE(at0415);
    EXPECT_NEAR(secondsFrom(*at0415, 4h + 15min), 0, 600.0 / 4096);
    EXPECT_FALSE(Astronomy::firstCrossing(scan, 0, false, up));
    EXPECT_FALSE(Astronomy::firstCrossing(scan, 30, true, up));  // never reached
    EXPECT_FALSE(Astronomy::firstCrossing(scan, -3, true, up));  // the first sample already is at it

    const Elevation down{ramp, -1, 3};
    const auto set = Astronomy::firstCrossing(day(down), 0, false, down);
    ASSERT_TRUE(set);
    EXPECT_NEAR(secondsFrom(*set, 3h), 0, 600.0 / 4096);
    EXPECT_FALSE(Astronomy::firstCrossing(std::span<const Astronomy::Sample>{}, 0, true, down));
}

TEST(AstronomyScan, OnlyTheFirstCrossingInEachDirectionCounts) {
    // Rising through 0 at 01:00, 09:00 and 17:00, falling at 05:00, 13:00 and 21:00.
    const Elevation waves{wave, 1, 0};
    const auto scan = day(waves);
    const auto rise = Astronomy::firstCrossing(scan, 0, true, waves);
    const auto set = Astronomy::firstCrossing(scan, 0, false, waves);
    ASSERT_TRUE(rise && set);
    EXPECT_NEAR(secondsFrom(*rise, 1h), 0, 0.1);
    EXPECT_NEAR(secondsFrom(*set, 5h), 0, 0.1);
    // Three spans of four hours above 0.
    EXPECT_NEAR(Astronomy::timeAbove(scan, 0, waves), 12 * 3600, 0.2);

    // Starting at 05:00 the first crossing is a setting, earlier than the first rising.
    const Elevation later{wave, -3, 0};
    const auto laterScan = day(later);
    EXPECT_NEAR(secondsFrom(*Astronomy::firstCrossing(laterScan, 0, false, later), 1h), 0, 0.1);
    EXPECT_NEAR(secondsFrom(*Astronomy::firstCrossing(laterScan, 0, true, later), 5h), 0, 0.1);
    // 00:00–01:00, 05:00–09:00, 13:00–17:00, 21:00–24:00.
    EXPECT_NEAR(Astronomy::timeAbove(laterScan, 0, later), 12 * 3600, 0.2);
}

TEST(AstronomyScan, CrossingsFindTheSameFirstCrossings) {
    for (const Elevation elevation :
         {Elevation{wave, 1, 0}, Elevation{wave, -3, 0}, Elevation{ramp, 1, -20}, Elevation{ramp, -1, 3.5},
          Elevation{ramp, 0, 5}, Elevation{dip, 0, 0}}) {
        const auto scan = day(elevation);
        for (const double threshold : {-5.0, 0.0, 2.5}) {
            const Astronomy::Crossings both = Astronomy::crossings(scan, threshold, elevation);
            EXPECT_EQ(both.firstRising, Astronomy::firstCrossing(scan, threshold, true, elevation));
            EXPECT_EQ(both.firstFalling, Astronomy::firstCrossing(scan, threshold, false, elevation));
        }
    }
}

TEST(AstronomyScan, ADipWithinOneStepIsNotSeen) {
    const Elevation brief{dip, 0, 0};
    const auto scan = day(brief);
    EXPECT_FALSE(Astronomy::firstCrossing(scan, 0, false, brief));
    EXPECT_FALSE(Astronomy::firstCrossing(scan, 0, true, brief));
    EXPECT_DOUBLE_EQ(Astronomy::timeAbove(scan, 0, brief), 24 * 3600);
}

TEST(AstronomyScan, TimeAboveCountsOpenSpansToTheWindowsEdges) {
    struct Case {
        const char* name;
        Elevation elevation;
        double threshold;
        double expected;
    };
    for (const Case& c :
         {Case{"above all day", {ramp, 0, 5}, 0, 24 * 3600}, Case{"below all day", {ramp, 0, -5}, 0, 0},
          Case{"at the threshold all day", {ramp, 0, -0.833}, -0.833, 24 * 3600},
          Case{"rises at 20:00", {ramp, 1, -20}, 0, 4 * 3600},
          Case{"sets at 03:30", {ramp, -1, 3.5}, 0, 3.5 * 3600}}) {
        EXPECT_NEAR(Astronomy::timeAbove(day(c.elevation), c.threshold, c.elevation), c.expected, 0.1)
            << c.name;
    }
    EXPECT_EQ(Astronomy::timeAbove({}, 0, {ramp, 0, 5}), 0);
}

TEST(AstronomyScan, HighestPointByTernarySearchAroundTheHighestSample) {
    // A top between samples, and one on a sample.
    for (const double peak : {5 * 3600.0 + 123.4, 6 * 3600.0}) {
        const Elevation top{hill, peak, 0};
        const auto noon = Astronomy::highestPoint(day(top), top);
        ASSERT_TRUE(noon);
        EXPECT_NEAR(seconds(*noon - t0), peak, 0.01);
    }
    // Rising all day: the bracket is clamped to the last step; falling all day: to the first.
    const Elevation up{ramp, 1, 0};
    const auto last = Astronomy::highestPoint(day(up), up);
    ASSERT_TRUE(last);
    EXPECT_GT(*last, t0 + 24h - 600s);
    EXPECT_LE(*last, t0 + 24h);
    const Elevation down{ramp, -1, 0};
    const auto first = Astronomy::highestPoint(day(down), down);
    ASSERT_TRUE(first);
    EXPECT_GE(*first, t0);
    EXPECT_LT(*first, t0 + 600s);
    // Level all day: the earliest of equal samples wins.
    const Elevation level{ramp, 0, 1};
    EXPECT_LT(*Astronomy::highestPoint(day(level), level), t0 + 600s);
    EXPECT_FALSE(Astronomy::highestPoint({}, level));
}

TEST(AstronomyScan, IntervalNeedsBothEndsInOrder) {
    const Date a = t0;
    const Date b = t0 + 1s;
    EXPECT_EQ(Astronomy::interval(a, b), (DateInterval{a, b}));
    EXPECT_FALSE(Astronomy::interval(b, a));
    EXPECT_FALSE(Astronomy::interval(a, a));
    EXPECT_FALSE(Astronomy::interval(std::nullopt, b));
    EXPECT_FALSE(Astronomy::interval(a, std::nullopt));
}

}  // namespace astronomy_tests
}  // namespace varnel
