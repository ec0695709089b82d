/*
 * Tests SamplingConfiguration's normalisation and equality, plus SamplingConditions' derived
 * flags. Intervals are clamped into ranges, the background interval falls back to 5 s unless it is
 * one of the accepted options, multipliers stay within 1 to 100, and the remaining fields are
 * stored unchecked; each rule is checked through the constructor and through the setters alike.
 * Equality is shown to depend on every field, compared after normalisation.
 */
#include "Core/Sampling/SamplingConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Foundation/SamplingConditions.h"

namespace varnel {
namespace sampling_configuration_tests {

using namespace std::chrono_literals;

// Non-finite inputs, used to show that NaN and infinities are clamped or replaced before they are
// stored.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Positional order, as the next test reads it back: bar interval 2 s, detail interval 1 s,
// constrained factor 2.5, critical factor 5, top process count 8, process interval 3 s,
// constrained process interval 10 s.
SamplingConfiguration standard() { return {2s, 1s, 2.5, 5, 8, 3s, 10s}; }

TEST(SamplingConfigurationTests, ConstructionSetsTheUnnamedFieldsToTheirDefaults) {
    const SamplingConfiguration configuration = standard();
    EXPECT_EQ(configuration.interval(), 2s);
    EXPECT_EQ(configuration.detailInterval(), 1s);
    EXPECT_EQ(configuration.constrainedMultiplier(), 2.5);
    EXPECT_EQ(configuration.criticalMultiplier(), 5);
    EXPECT_EQ(configuration.topProcessCount(), 8);
    // The fields the constructor does not take start empty or at fixed defaults: no disk volume,
    // no network processes, a 5 s background interval and a 100 ms answer timeout.
    EXPECT_EQ(configuration.diskSpaceVolume(), std::nullopt);
    EXPECT_EQ(configuration.processInterval(), 3s);
    EXPECT_EQ(configuration.constrainedProcessInterval(), 10s);
    EXPECT_FALSE(configuration.networkProcesses());
    EXPECT_EQ(configuration.backgroundInterval(), 5s);
    EXPECT_EQ(configuration.networkProcessesAnswerTimeout(), 100ms);
}

// The bar and detail intervals are normalised alike by the constructor and the setters.
TEST(SamplingConfigurationTests, IntervalsAreClampedIntoTheirRanges) {
    struct Case {
        Duration given;
        Duration bar;
        Duration detail;
    };
    // Bar intervals lie in 2 to 10 s and detail intervals in 1 to 10 s. Anything below, including
    // 0, negatives, 1 ns and Duration::min, lands on the lower bound, anything above on 10 s, and
    // 3.5 s, inside both ranges, is kept.
    const Case cases[] = {
        {0s, 2s, 1s},
        {-3s, 2s, 1s},
        {1s, 2s, 1s},
        {500ms, 2s, 1s},
        {12s, 10s, 10s},
        {30s, 10s, 10s},
        {2s, 2s, 2s},
        {10s, 10s, 10s},
        {3500ms, 3500ms, 3500ms},
        {1ns, 2s, 1s},
        {Duration::max(), 10s, 10s},
        {Duration::min(), 2s, 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.count());
        const SamplingConfiguration constructed(c.given, c.given, 2.5, 5, 8, 3s, 10s);
        EXPECT_EQ(constructed.interval(), c.bar);
        EXPECT_EQ(constructed.detailInterval(), c.detail);
        SamplingConfiguration assigned = standard();
        assigned.setInterval(c.given);
        assigned.setDetailInterval(c.given);
        EXPECT_EQ(assigned.interval(), c.bar);
        EXPECT_EQ(assigned.detailInterval(), c.detail);
    }
}

TEST(SamplingConfigurationTests, BackgroundIntervalSnapsToAnOption) {
    struct Case {
        Duration given;
        Duration stored;
    };
    // Only the accepted options are kept as given; a near miss such as 7 s or 30 s plus 1 ns is
    // not rounded to a neighbour but replaced by 5 s.
    const Case cases[] = {
        {30s, 30s}, {2s, 2s}, {60s, 60s}, {7s, 5s}, {60500ms, 5s}, {0s, 5s}, {-30s, 5s}, {30s + 1ns, 5s},
    };
    for (const Case& c : cases) {
        SamplingConfiguration configuration = standard();
        // Sets a non-default value first, so a fall back to 5 s shows up as a change rather than
        // as a value left in place.
        configuration.setBackgroundInterval(10s);
        configuration.setBackgroundInterval(c.given);
        EXPECT_EQ(configuration.backgroundInterval(), c.stored) << c.given.count();
    }
}

TEST(SamplingConfigurationTests, BarIntervalFromSeconds) {
    struct Case {
        double seconds;
        Duration expected;
    };
    // Non-finite, non-positive and sub-2 inputs give 2 s, values above 10 give 10 s, and the rest
    // are rounded to the millisecond: 2.0625 gives 2063 ms, 2.0004 gives 2000 ms and 9.9996 rounds
    // up to 10 s.
    const Case cases[] = {
        {nan, 2s},     {-1, 2s},       {0, 2s},         {1.5, 2s},        {2, 2s},          {2.5, 2500ms},
        {9.9996, 10s}, {infinity, 2s}, {-infinity, 2s}, {2.0004, 2000ms}, {2.0625, 2063ms}, {3.25, 3250ms},
        {42, 10s},     {1e300, 10s},   {1e-310, 2s},    {10.0004, 10s},   {2.0005, 2001ms}, {7.0001, 7000ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SamplingConfiguration::barInterval(c.seconds), c.expected) << c.seconds;
    }
}

// Both factors are stored within 1…100 (NaN as 1), whichever way they are set, so the plan never
// multiplies a duration by 0, a negative number, NaN or something that overflows it.
TEST(SamplingConfigurationTests, MultipliersAreStoredWithinOneToHundred) {
    struct Case {
        double given;
        double stored;
    };
    const Case cases[] = {
        {0, 1},   {-1, 1}, {nan, 1},   {infinity, 100}, {-infinity, 1}, {1e300, 100},
        {0.5, 1}, {1, 1},  {2.5, 2.5}, {5, 5},          {100, 100},     {100.5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Both factors get the same input, once through the constructor and once through the
        // setters on a standard configuration.
        const SamplingConfiguration constructed(2s, 1s, c.given, c.given, 8, 3s, 10s);
        EXPECT_EQ(constructed.constrainedMultiplier(), c.stored);
        EXPECT_EQ(constructed.criticalMultiplier(), c.stored);
        SamplingConfiguration assigned = standard();
        assigned.setConstrainedMultiplier(c.given);
        assigned.setCriticalMultiplier(c.given);
        EXPECT_EQ(assigned.constrainedMultiplier(), c.stored);
        EXPECT_EQ(assigned.criticalMultiplier(), c.stored);
    }
}

TEST(SamplingConfigurationTests, UncheckedFieldsAreStoredAsGiven) {
    // A negative top process count and negative durations are kept as given: these fields are not
    // clamped.
    SamplingConfiguration configuration(2s, 1s, 2.5, 5, -5, -1s, -2s);
    EXPECT_EQ(configuration.topProcessCount(), -5);
    EXPECT_EQ(configuration.processInterval(), -1s);
    EXPECT_EQ(configuration.constrainedProcessInterval(), -2s);
    configuration.setNetworkProcessesAnswerTimeout(-3s);
    EXPECT_EQ(configuration.networkProcessesAnswerTimeout(), -3s);
}

TEST(SamplingConfigurationTests, EqualOnlyWhenEveryFieldIsEqual) {
    using Change = std::function<void(SamplingConfiguration&)>;
    // Each entry changes exactly one field away from its standard value, so each unequal result
    // shows that this field takes part in the comparison.
    const std::pair<const char*, Change> changes[] = {
        {"interval", [](auto& c) { c.setInterval(3s); }},
        {"detailInterval", [](auto& c) { c.setDetailInterval(2s); }},
        {"constrainedMultiplier", [](auto& c) { c.setConstrainedMultiplier(3); }},
        {"criticalMultiplier", [](auto& c) { c.setCriticalMultiplier(6); }},
        {"topProcessCount", [](auto& c) { c.setTopProcessCount(9); }},
        {"diskSpaceVolume", [](auto& c) { c.setDiskSpaceVolume("/"); }},
        {"processInterval", [](auto& c) { c.setProcessInterval(4s); }},
        {"constrainedProcessInterval", [](auto& c) { c.setConstrainedProcessInterval(11s); }},
        {"networkProcesses", [](auto& c) { c.setNetworkProcesses(true); }},
        {"backgroundInterval", [](auto& c) { c.setBackgroundInterval(10s); }},
        {"networkProcessesAnswerTimeout", [](auto& c) { c.setNetworkProcessesAnswerTimeout(200ms); }},
    };
    EXPECT_EQ(standard(), standard());
    for (const auto& [field, change] : changes) {
        SamplingConfiguration changed = standard();
        change(changed);
        EXPECT_NE(changed, standard()) << field;
    }
    // Values that normalise alike are stored alike, and so compare equal.
    SamplingConfiguration zeroFactor = standard();
    // 0 and NaN are both stored as 1, so the two configurations compare equal.
    zeroFactor.setConstrainedMultiplier(0);
    SamplingConfiguration nanFactor = standard();
    nanFactor.setConstrainedMultiplier(nan);
    EXPECT_EQ(zeroFactor, nanFactor);
    SamplingConfiguration emptyVolume = standard();
    // An empty volume name is stored as a present value, so it still differs from having no
    // volume.
    emptyVolume.setDiskSpaceVolume("");
    EXPECT_NE(emptyVolume, standard());
}

TEST(SamplingConditionsTests, UserAwayAndEnergyConstrained) {
    struct Case {
        const char* name;
        SamplingConditions conditions;
        bool away;
        bool constrained;
    };
    // Away holds when the display sleeps, the screen is locked or the session is inactive, so
    // all-false counts as away; constrained holds for low battery, low power mode or a critical
    // battery, even with the session inactive.
    const Case cases[] = {
        {"session active", {.isSessionActive = true}, false, false},
        {"display asleep", {.isDisplayAsleep = true, .isSessionActive = true}, true, false},
        {"screen locked", {.isScreenLocked = true, .isSessionActive = true}, true, false},
        {"every flag false", {}, true, false},
        {"battery low", {.isSessionActive = true, .isBatteryLow = true}, false, true},
        {"low power", {.isSessionActive = true, .isLowPowerMode = true}, false, true},
        {"critical, session inactive", {.isBatteryCritical = true}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.conditions.isUserAway(), c.away);
        EXPECT_EQ(c.conditions.isEnergyConstrained(), c.constrained);
    }
    // Conditions differing only in isBatteryLow compare unequal.
    EXPECT_NE((SamplingConditions{.isSessionActive = true}),
              (SamplingConditions{.isSessionActive = true, .isBatteryLow = true}));
}

}  // namespace sampling_configuration_tests
}  // namespace varnel
