/*
 * Drives MenuBarStabilizer through tables of rows. Each Row gets a fresh stabilizer, seeds its
 * shown and smoothed maps, then feeds its Calls in order through run, which dispatches each Op to
 * percent, stepped, rate or smoothedWithJumps, or switches precision mid-row. The maps carry over
 * between calls in a row, so the order of calls decides every expected value. Further tests check
 * that non-finite inputs pass straight through, that texts are cached per key and figure and
 * dropped on a new locale generation, and that StabilizerKey compares and hashes by case and
 * payload.
 */
#include "UI/MenuBar/MenuBarStabilizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>
#include "Foundation/LocaleSource.h"
#include "UI/Values/VNFormat.h"

namespace varnel {
namespace menu_bar_stabilizer_tests {

// toSteady and toExact only switch precision; they do not call the stabilizer.
enum class Op { smoothedPercent, plainPercent, stepped, rate, withJumps, toSteady, toExact };

// step is read only by Op::stepped. For toSteady and toExact, expected is simply echoed back.
struct Call {
    Op op;
    StabilizerKey key = StabilizerKey::cpu;
    double input = 0;
    double expected = 0;
    double step = 0;
};

// seed runs before the first call and after runs on the final state; the default after checks
// nothing.
struct Row {
    const char* name;
    BarPrecision precision;
    std::function<void(MenuBarStabilizer&)> seed;
    std::vector<Call> calls;
    std::function<void(const MenuBarStabilizer&)> after = [](const MenuBarStabilizer&) {};
};

// Returns the stabilizer's answer for the Call. For a precision switch it returns expected, so
// that row step passes trivially.
double run(MenuBarStabilizer& s, const Call& call) {
    switch (call.op) {
        case Op::smoothedPercent:
            return s.percent(call.input, call.key, true);
        case Op::plainPercent:
            return s.percent(call.input, call.key, false);
        case Op::stepped:
            return s.stepped(call.input, call.key, call.step);
        case Op::rate:
            return s.rate(call.input, call.key);
        case Op::withJumps:
            return s.smoothedWithJumps(call.input, call.key);
        case Op::toSteady:
            s.precision = BarPrecision::stable;
            return call.expected;
        case Op::toExact:
            s.precision = BarPrecision::exact;
            return call.expected;
    }
    // Returns NaN for an Op not listed, which no EXPECT_DOUBLE_EQ accepts.
    return std::numeric_limits<double>::quiet_NaN();
}

// shown and smoothed hold display units (40 means 40 %), while percent inputs are fractions
// (0.41). A nullopt smoothed leaves the key absent, so a row can check that smoothed stays empty.
void seedShown(MenuBarStabilizer& s, const StabilizerKey& key, double shown, std::optional<double> smoothed) {
    s.shown[key] = shown;
    if (smoothed) s.smoothed[key] = *smoothed;
}

// Smoothing halves the distance each call: from 40, inputs 41, 41 and 45 give 40.5, 40.75 and
// 42.875. The shown 40 holds until the smoothed value is 2 points away, so 42.875 shows as 43. A
// rounded end value of 0 or 100 is shown even within 2 points: from 1, input 0 gives 0.5 (rounds
// to 1, held), then 0.25 (rounds to 0, shown). Rates smooth the same way: 10'000 then 14'800 gives
// 12'400, which is within 25 % and held; 12'800 gives 12'600, which is shown. Under Exact a time
// of 631 rounds to the nearest 60, which is 660, and 629 rounds to 600.
TEST(MenuBarStabilizer, StepsFiguresAsSpecified) {
    const StabilizerKey cpu = StabilizerKey::cpu, disk = StabilizerKey::diskUsed, up = StabilizerKey::up,
                        time = StabilizerKey::time, bar = StabilizerKey::bar("Memory");
    const auto none = [](MenuBarStabilizer&) {};
    const std::vector<Row> rows{
        {"smoothing holds within 2 points, then moves",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { seedShown(s, cpu, 40, 40); },
         {{Op::smoothedPercent, cpu, 0.41, 0.40},
          {Op::smoothedPercent, cpu, 0.41, 0.40},
          {Op::smoothedPercent, cpu, 0.45, 0.43}},
         [&](const MenuBarStabilizer& s) { EXPECT_DOUBLE_EQ(s.smoothed.at(cpu), 42.875); }},
        {"the end value 0 is reached below 2 points",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { seedShown(s, cpu, 1, 1); },
         {{Op::smoothedPercent, cpu, 0, 0.01}, {Op::smoothedPercent, cpu, 0, 0}}},
        {"the first build shows the raw percent, the end 100 is reached too",
         BarPrecision::stable,
         none,
         {{Op::smoothedPercent, cpu, 0.99, 0.99}, {Op::smoothedPercent, cpu, 1, 1}}},
        {"disk use without smoothing holds 51.9, shows 52, clamps 170",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { seedShown(s, disk, 50, std::nullopt); },
         {{Op::plainPercent, disk, 0.519, 0.50},
          {Op::plainPercent, disk, 0.52, 0.52},
          {Op::plainPercent, disk, 1.7, 1}},
         [&](const MenuBarStabilizer& s) { EXPECT_TRUE(s.smoothed.empty()); }},
        {"step 0.125 holds 0.49, shows 0.5",
         BarPrecision::stable,
         none,
         {{Op::stepped, bar, 0.375, 0.375, 0.125},
          {Op::stepped, bar, 0.49, 0.375, 0.125},
          {Op::stepped, bar, 0.5, 0.5, 0.125},
          {Op::stepped, bar, 0.26, 0.25, 0.125}}},
        {"a shown rate of 0 stays until 1500",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { seedShown(s, up, 0, 1400); },
         {{Op::rate, up, 1400, 0}, {Op::rate, up, 1800, 1600}}},
        {"a shown rate is held within 25 %",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { seedShown(s, up, 10'000, 10'000); },
         {{Op::rate, up, 14'800, 10'000}, {Op::rate, up, 12'800, 12'600}}},
        {"a smoothed rate of 900 after 5000 shows 0",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { seedShown(s, up, 5000, 900); },
         {{Op::rate, up, 900, 0}},
         [&](const MenuBarStabilizer& s) { EXPECT_EQ(s.shown.at(up), 0); }},
        {"a negative rate counts as 0 under Steady", BarPrecision::stable, none, {{Op::rate, up, -5000, 0}}},
        {"a confirmed jump restarts the smoothing",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { s.smoothed[up] = 1000; },
         {{Op::withJumps, up, 50'000, 50'000}, {Op::withJumps, up, 60'000, 60'000}},
         [&](const MenuBarStabilizer& s) {
             EXPECT_DOUBLE_EQ(s.smoothed.at(up), 60'000);
             EXPECT_TRUE(s.jumps.empty());
         }},
        {"a jump waits for confirmation, the smoothed value kept",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { s.smoothed[up] = 1000; },
         {{Op::withJumps, up, 50'000, 50'000}},
         [&](const MenuBarStabilizer& s) {
             EXPECT_DOUBLE_EQ(s.smoothed.at(up), 1000);
             EXPECT_DOUBLE_EQ(s.jumps.at(up), 50'000);
         }},
        {"an unconfirmed jump is forgotten",
         BarPrecision::stable,
         [&](MenuBarStabilizer& s) { s.smoothed[up] = 1000; },
         {{Op::withJumps, up, 50'000, 50'000}, {Op::withJumps, up, 1200, 1100}},
         [&](const MenuBarStabilizer& s) { EXPECT_TRUE(s.jumps.empty()); }},
        {"Exact passes figures through, rounded to their unit",
         BarPrecision::exact,
         none,
         {{Op::rate, up, -5, -5},
          {Op::smoothedPercent, StabilizerKey::gpu, 0.456, 0.46},
          {Op::stepped, time, 605, 600, 60},
          {Op::stepped, time, 629, 600, 60},
          {Op::stepped, time, 631, 660, 60}},
         [&](const MenuBarStabilizer& s) {
             EXPECT_TRUE(s.smoothed.empty());
             EXPECT_FALSE(s.shown.contains(up));
         }},
        {"stored steps survive a switch to Steady",
         BarPrecision::exact,
         none,
         {{Op::stepped, time, 631, 660, 60}, {Op::toSteady}, {Op::stepped, time, 650, 660, 60}}},
        {"a step count made with 60 s says nothing in 300 s steps",
         BarPrecision::exact,
         none,
         {{Op::stepped, time, 80, 60, 60},
          {Op::toSteady},
          {Op::stepped, time, 80, 0, 300},
          {Op::stepped, time, 70, 0, 300},
          {Op::toExact},
          {Op::stepped, time, 70, 60, 60}}},
        {"smoothing continues from the last Steady value after Exact",
         BarPrecision::stable,
         none,
         {{Op::smoothedPercent, cpu, 0.40, 0.40},
          {Op::toExact},
          {Op::smoothedPercent, cpu, 0.80, 0.80},
          {Op::toSteady},
          {Op::smoothedPercent, cpu, 0.41, 0.41}},
         [&](const MenuBarStabilizer& s) { EXPECT_DOUBLE_EQ(s.smoothed.at(cpu), 40.5); }},
    };
    // A new stabilizer per row keeps rows independent. The two SCOPED_TRACE scopes name the row
    // and the call index on any failure.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MenuBarStabilizer stabilizer(row.precision);
        row.seed(stabilizer);
        for (std::size_t i = 0; i < row.calls.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i));
            EXPECT_DOUBLE_EQ(run(stabilizer, row.calls[i]), row.calls[i].expected);
        }
        row.after(stabilizer);
    }
}

// Under both precisions, every op returns NaN for NaN and gives ±infinity back unchanged. The
// shown, smoothed and jumps maps must compare equal to their copies afterwards.
TEST(MenuBarStabilizer, NonFiniteInputsPassThroughAndLeaveTheMapsUntouched) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const StabilizerKey key = StabilizerKey::up;
    for (BarPrecision precision : {BarPrecision::stable, BarPrecision::exact}) {
        for (double input : {nan, inf, -inf}) {
            MenuBarStabilizer s(precision);
            s.shown[key] = 3;
            s.smoothed[key] = 2000;
            s.jumps[key] = 90'000;
            // Copies taken before the calls, so the final EXPECT_EQs detect any write.
            const auto shown = s.shown, smoothed = s.smoothed, jumps = s.jumps;
            for (Op op : {Op::smoothedPercent, Op::plainPercent, Op::stepped, Op::rate, Op::withJumps}) {
                const double answer = run(s, Call{op, key, input, 0, 300});
                if (std::isnan(input)) {
                    EXPECT_TRUE(std::isnan(answer));
                } else {
                    EXPECT_EQ(answer, input);
                }
            }
            // The lower-level smooth also answers NaN for NaN input.
            EXPECT_TRUE(std::isnan(s.smooth(nan, key)));
            EXPECT_EQ(s.shown, shown);
            EXPECT_EQ(s.smoothed, smoothed);
            EXPECT_EQ(s.jumps, jumps);
        }
    }
}

// Fixes the locale first so the expected "46 %" text is known. followLocale ties the cache to the
// current generation.
TEST(MenuBarStabilizer, TextsAreCachedPerKeyAndFigure) {
    LocaleSource::current().setLocale("en_US.UTF-8");
    MenuBarStabilizer s(BarPrecision::stable);
    s.followLocale(LocaleSource::current().generation());
    const StabilizerKey key = StabilizerKey::cpu;

    EXPECT_EQ(s.text(VNFormat::figurePercent(0.456), key), "46\u202F%");
    // An equal figure answers the cached text without formatting again.
    s.texts.at(key).text = "cached";
    EXPECT_EQ(s.text(VNFormat::figurePercent(0.4555), key), "cached");
    // A missing figure is the em dash and leaves the cached text alone.
    EXPECT_EQ(s.text(VNFormat::Figure(), key), "\u2014");
    EXPECT_EQ(s.texts.at(key).text, "cached");
    // Another figure is formatted and replaces the entry; other keys have their own entries.
    EXPECT_EQ(s.text(VNFormat::figurePercent(0.47), key), "47\u202F%");
    EXPECT_EQ(s.text(VNFormat::figurePercent(0.47), StabilizerKey::gpu), "47\u202F%");
    // One entry per key: the cpu entry was replaced, not added to.
    EXPECT_EQ(s.texts.size(), 2U);
}

// textsLocale starts at 0. A locale change is ignored until followLocale sees a new generation;
// that call empties texts and stores the generation, so 12'345 B/s is reformatted with a decimal
// comma.
TEST(MenuBarStabilizer, ALocaleChangeFormatsEveryTextAnew) {
    LocaleSource& locale = LocaleSource::current();
    locale.setLocale("en_US.UTF-8");
    MenuBarStabilizer s(BarPrecision::exact);
    EXPECT_EQ(s.textsLocale, 0U);
    s.followLocale(locale.generation());
    const VNFormat::Figure rate =
        VNFormat::figureRate(12'345, NetworkUnit::bytes, false, RateScale::automatic, std::nullopt);
    EXPECT_EQ(s.text(rate, StabilizerKey::down), "12.3\u202FKB/s");

    locale.setLocale("de_DE.UTF-8");
    // Until the build follows the new generation, the cache answers.
    EXPECT_EQ(s.text(rate, StabilizerKey::down), "12.3\u202FKB/s");
    s.followLocale(locale.generation());
    EXPECT_TRUE(s.texts.empty());
    EXPECT_EQ(s.textsLocale, locale.generation());
    EXPECT_EQ(s.text(rate, StabilizerKey::down), "12,3\u202FKB/s");
    // The same generation again keeps the cache.
    s.followLocale(locale.generation());
    EXPECT_EQ(s.texts.size(), 1U);
    // LocaleSource::current() is one shared object, so the locale is set back for the tests that
    // follow.
    locale.setLocale("en_US.UTF-8");
}

// Six distinct keys give a set of six; bar keys differ by their string, and core and coreGroup
// differ even with the same index.
TEST(MenuBarStabilizer, KeysCompareByCaseAndPayload) {
    const std::unordered_set<StabilizerKey> keys{StabilizerKey::bar("sensors.cpu"),
                                                 StabilizerKey::bar("sensors.gpu"),
                                                 StabilizerKey::core(0),
                                                 StabilizerKey::core(1),
                                                 StabilizerKey::coreGroup(0),
                                                 StabilizerKey::cpu};
    EXPECT_EQ(keys.size(), 6U);
    EXPECT_TRUE(keys.contains(StabilizerKey::bar("sensors.cpu")));
    EXPECT_FALSE(keys.contains(StabilizerKey::bar("sensors.fan")));
    EXPECT_NE(StabilizerKey::core(2), StabilizerKey::coreGroup(2));
}

}  // namespace menu_bar_stabilizer_tests
}  // namespace varnel
