/*
 * Checks how EnergyMeter turns joule amounts, optional counter intervals and direct power records
 * into a last power figure with its instant. Every test measures from a fixed virtual instant t0.
 * Each test builds meters through meterReset and feeds them add or record calls in instant order.
 * It then inspects windowStart, previousReading, lastPower and lastPowerInstant, or asks power for
 * a figure no older than a given age. The cases pin the window rule, the batched cadence that
 * needs an opening amount, the plausibility limit, when a counter interval is trusted, and expiry
 * by age.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>

#include "Sensors/Access/EnergyMeter.h"

namespace varnel {
namespace energy_meter_tests {

using namespace std::chrono_literals;

// A virtual continuous instant: t0 plus an offset.
constexpr ContinuousInstant t0{std::chrono::seconds(1000)};

// Resets at t0 so that every test measures its windows and elapsed times from the same start.
EnergyMeter meterReset(EnergyMeter::Cadence cadence) {
    EnergyMeter meter(cadence);
    meter.reset(t0);
    return meter;
}

TEST(EnergyMeterTests, NewAndResetMeters) {
    const EnergyMeter fresh(EnergyMeter::Cadence::continuous);
    EXPECT_EQ(fresh.windowStart, std::nullopt);
    EXPECT_EQ(fresh.lastPower, std::nullopt);
    EXPECT_EQ(fresh.previousReading, std::nullopt);

    EnergyMeter continuous = meterReset(EnergyMeter::Cadence::continuous);
    EXPECT_EQ(continuous.windowStart, t0);
    // Continuous meters open their window at the reset; batched ones wait for their first amount,
    // as the next test shows.
    EXPECT_EQ(continuous.previousReading, t0);
    const EnergyMeter batched = meterReset(EnergyMeter::Cadence::batched);
    EXPECT_EQ(batched.windowStart, std::nullopt);
    EXPECT_EQ(batched.previousReading, t0);

    continuous.add(5.0, t0 + 1s);
    ASSERT_EQ(continuous.lastPower, 5.0);
    continuous.reset(t0 + 2s);
    EXPECT_EQ(continuous.lastPower, std::nullopt);
    EXPECT_EQ(continuous.lastPowerInstant, std::nullopt);
    EXPECT_EQ(continuous.windowStart, t0 + 2s);
}

TEST(EnergyMeterTests, WindowRule) {
    EnergyMeter continuous = meterReset(EnergyMeter::Cadence::continuous);
    continuous.add(5.0, t0 + 1s);
    // 5 J over the window from t0 to t0 + 1 s gives 5 W. Asking at the record instant with a 2 s
    // age limit returns it.
    EXPECT_EQ(continuous.power(t0 + 1s, 2s), 5.0);
    continuous.add(0.0, t0 + 2s);
    EXPECT_EQ(continuous.power(t0 + 2s, 2s), 0.0);
    // Absent joules only move the reading instant.
    continuous.add(std::nullopt, t0 + 3s);
    EXPECT_EQ(continuous.previousReading, t0 + 3s);
    EXPECT_EQ(continuous.windowStart, t0 + 2s);
    EXPECT_EQ(continuous.lastPowerInstant, t0 + 2s);

    EnergyMeter batched = meterReset(EnergyMeter::Cadence::batched);
    batched.add(3.0, t0 + 1s);
    EXPECT_EQ(batched.lastPower, std::nullopt) << "the first amount after a reset only opens the window";
    EXPECT_EQ(batched.windowStart, t0 + 1s);
    batched.add(0.0, t0 + 2s);
    EXPECT_EQ(batched.windowStart, t0 + 1s) << "0 J on a batched meter changes nothing";
    EXPECT_EQ(batched.lastPower, std::nullopt);
    batched.add(6.0, t0 + 3s);
    // The window opened at t0 + 1 s, so 6 J at t0 + 3 s gives 6 / 2 = 3 W.
    EXPECT_EQ(batched.power(t0 + 3s, 15s), 3.0);

    // Invalid joules reset the meter.
    for (double invalid :
         {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EnergyMeter meter = meterReset(EnergyMeter::Cadence::batched);
        meter.add(2.0, t0 + 1s);
        meter.add(4.0, t0 + 2s);
        ASSERT_EQ(meter.lastPower, 4.0);
        meter.add(invalid, t0 + 3s);
        EXPECT_EQ(meter.lastPower, std::nullopt) << invalid;
        EXPECT_EQ(meter.windowStart, std::nullopt) << invalid;
        EXPECT_EQ(meter.previousReading, t0 + 3s) << invalid;
    }

    // A window of at most a millisecond wipes the figure; just over it gives one.
    EnergyMeter shortWindow = meterReset(EnergyMeter::Cadence::continuous);
    shortWindow.add(1.0, t0 + 1s);
    shortWindow.add(0.001, t0 + 1s + 1ms);
    // The window from t0 + 1 s to 1 ms later is at most a millisecond long, so no figure is kept.
    EXPECT_EQ(shortWindow.lastPower, std::nullopt);
    shortWindow.add(0.001, t0 + 1s + 2ms + 1ns);
    ASSERT_TRUE(shortWindow.lastPower);
    // About 1 W once the span passes a millisecond: 0.001 J over a little more than 1 ms.
    EXPECT_NEAR(*shortWindow.lastPower, 1.0, 1e-5);
}

TEST(EnergyMeterTests, PlausibleFigures) {
    EnergyMeter meter = meterReset(EnergyMeter::Cadence::continuous);
    meter.add(500.0, t0 + 1s);
    EXPECT_EQ(meter.lastPower, 500.0);
    meter.add(501.0, t0 + 2s);
    // In these cases 500 W is kept and 501 W is not, by either add form. record accepts 0 W and
    // refuses −0.5 W. Each refusal wipes the last figure and its instant.
    EXPECT_EQ(meter.lastPower, std::nullopt) << "an implausible figure wipes the last one";
    EXPECT_EQ(meter.lastPowerInstant, std::nullopt);
    // With a 1 s counter interval, 600 J means 600 W, which is over the limit.
    meter.add(600.0, 1.0, t0 + 3s);
    EXPECT_EQ(meter.lastPower, std::nullopt);
    meter.add(500.0, 1.0, t0 + 4s);
    EXPECT_EQ(meter.lastPower, 500.0);
    meter.record(t0 + 5s, -0.5);
    EXPECT_EQ(meter.lastPower, std::nullopt);
    meter.record(t0 + 5s, 0.0);
    EXPECT_EQ(meter.lastPower, 0.0);
}

TEST(EnergyMeterTests, CounterIntervals) {
    struct Case {
        const char* name;
        EnergyMeter::Cadence cadence;
        std::optional<double> joules;
        std::optional<double> interval;
        Duration sincePrevious;  // clock time since the previous reading
        std::optional<double> expectedPower;
        std::optional<Duration> expectedWindowFromNow;  // windowStart − now; nullopt: absent
    };
    // Every case starts from a continuous or batched meter reset at t0 and fed 1 J at t0 + 1 s
    // (continuous: 1 W over a 1 s window; batched: the window opens at t0 + 1 s).
    constexpr auto continuous = EnergyMeter::Cadence::continuous;
    constexpr auto batched = EnergyMeter::Cadence::batched;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked from the shared start, where 0.5 s has elapsed. 2 J with a trusted 0.5 s interval
    // gives 4 W. 2.5 J over a 2.5 s interval is accepted, since 2.5 s equals elapsed plus 2 s, and
    // gives 1 W where the window would give 5 W. A 3 s interval exceeds that bound, so 2 J falls
    // back to the 0.5 s window. A trusted 0.25 s interval gives 8 W.
    const Case cases[] = {
        {"trusted interval", continuous, 2.0, 0.5, 500ms, 4.0, 0ns},
        {"trusted at the edge (interval = elapsed + 2 s)", continuous, 2.5, 2.5, 500ms, 1.0, 0ns},
        {"untrusted interval: window rule", continuous, 2.0, 3.0, 500ms, 4.0, 0ns},
        {"untrusted on a batched meter: window rule over 0.5 s", batched, 2.0, 3.0, 500ms, 4.0, 0ns},
        {"trusted, batched", batched, 2.0, 0.25, 500ms, 8.0, 0ns},
        {"tiny interval, 0 J: nothing", continuous, 0.0, 0.0005, 500ms, 1.0, -500ms},
        {"tiny interval, absent J: nothing", continuous, std::nullopt, 0.0005, 500ms, 1.0, -500ms},
        {"tiny interval with energy: window rule", continuous, 1.0, 0.0005, 500ms, 2.0, 0ns},
        {"negative interval: window rule", continuous, 1.0, -1.0, 500ms, 2.0, 0ns},
        {"non-finite interval: window rule", continuous, 1.0, nan, 500ms, 2.0, 0ns},
        {"absent interval: window rule", continuous, 1.0, std::nullopt, 500ms, 2.0, 0ns},
        {"trusted, absent J: nothing else", continuous, std::nullopt, 0.5, 500ms, 1.0, -500ms},
        {"trusted, invalid J, continuous", continuous, -1.0, 0.5, 500ms, std::nullopt, 0ns},
        {"trusted, invalid J, batched", batched, -1.0, 0.5, 500ms, std::nullopt, std::nullopt},
        // Same instant: elapsed 0 is unusable, so the interval is not trusted and the window of
        // 0 s wipes the figure.
        {"same instant", continuous, 1.0, 0.5, 0ns, std::nullopt, 0ns},
        {"elapsed exactly 1 ms is unusable", continuous, 1.0, 0.5, 1ms, std::nullopt, 0ns},
    };
    // An expected window offset of 0 means the window restarts at the new reading; −500 ms means
    // it stays at t0 + 1 s, untouched.
    for (const Case& c : cases) {
        EnergyMeter meter = meterReset(c.cadence);
        meter.add(1.0, t0 + 1s);
        if (c.cadence == batched) {
            // Give the batched meter a figure to keep or lose.
            meter.record(t0 + 1s, 1.0);
        }
        const ContinuousInstant now = t0 + 1s + c.sincePrevious;
        meter.add(c.joules, c.interval, now);
        EXPECT_EQ(meter.previousReading, now) << c.name;
        EXPECT_EQ(meter.lastPower, c.expectedPower) << c.name;
        // In every case the figure and its instant are kept or wiped together.
        EXPECT_EQ(meter.lastPower.has_value(), meter.lastPowerInstant.has_value()) << c.name;
        const std::optional<ContinuousInstant> window =
            c.expectedWindowFromNow ? std::optional(now + *c.expectedWindowFromNow) : std::nullopt;
        EXPECT_EQ(meter.windowStart, window) << c.name;
    }
}

TEST(EnergyMeterTests, IntervalOnAFreshMeterIsNotTrusted) {
    EnergyMeter meter(EnergyMeter::Cadence::continuous);
    // Without a reset there is no previous reading, so there is no elapsed time to check the 0.5 s
    // interval against.
    meter.add(2.0, 0.5, t0);
    EXPECT_EQ(meter.lastPower, std::nullopt) << "no previous reading: the window rule only opens the window";
    EXPECT_EQ(meter.windowStart, t0);
    EXPECT_EQ(meter.previousReading, t0);
}

TEST(EnergyMeterTests, PowerByAge) {
    EnergyMeter meter = meterReset(EnergyMeter::Cadence::continuous);
    meter.add(3.0, t0 + 1s);
    const ContinuousInstant recorded = t0 + 1s;
    EXPECT_EQ(meter.power(recorded + 2s, 2s), 3.0);
    // The figure recorded at t0 + 1 s is returned up to exactly 2 s of age; 1 ns more and it
    // counts as too old.
    EXPECT_EQ(meter.power(recorded + 2s + 1ms, 2s), std::nullopt);
    EXPECT_EQ(meter.power(recorded + 2s + 1ns, 2s), std::nullopt);
    // A meter that was never fed has no figure, whatever age is allowed.
    EXPECT_EQ(EnergyMeter(EnergyMeter::Cadence::batched).power(t0, 1h), std::nullopt);
}

}  // namespace energy_meter_tests
}  // namespace varnel
