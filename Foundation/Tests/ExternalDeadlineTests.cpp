/*
 * Checks how ExternalDeadline::earliest merges optional deadlines, each an instant plus a
 * tolerance, in both its two-argument form and its list form. The result keeps the earliest
 * instant. Its tolerance is clipped so its window ends no later than any input's window, and a
 * negative tolerance counts as zero. Table cases cover absent entries, ties and overflow near
 * Duration::max. A seeded random run checks that the two forms agree and that the bounds hold.
 */
#include "Foundation/ExternalDeadline.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace varnel {
namespace external_deadline_tests {

using namespace std::chrono_literals;
using Deadline = std::optional<ExternalDeadline>;

// Builds a deadline from a duration since the clock's origin and a tolerance.
ExternalDeadline at(Duration instant, Duration tolerance) { return {ContinuousInstant(instant), tolerance}; }

TEST(ExternalDeadlineTests, EarliestOfTwo) {
    struct Case {
        const char* name;
        Deadline a;
        Deadline b;
        Deadline expected;
    };
    // Close to the largest instant, so measuring its distance to a far negative instant would
    // overflow a Duration.
    const ContinuousInstant late(Duration::max() - 1s);
    // For example, (10s, 5s) ends at 15s and (12s, 1s) ends at 13s. The instant stays 10s, and the
    // tolerance is clipped to 13 − 10 = 3s.
    const Case cases[] = {
        {"later window ends first", at(10s, 5s), at(12s, 1s), at(10s, 3s)},
        {"equal instants keep the first", at(10s, 5s), at(10s, 1s), at(10s, 1s)},
        {"equal instants, first has the smaller tolerance", at(10s, 1s), at(10s, 5s), at(10s, 1s)},
        {"second is earlier", at(12s, 1s), at(10s, 5s), at(10s, 3s)},
        {"far later deadline leaves the tolerance", at(10s, 1s), at(30s, 0s), at(10s, 1s)},
        {"absent first", std::nullopt, at(7s, 2s), at(7s, 2s)},
        {"absent second", at(7s, 2s), std::nullopt, at(7s, 2s)},
        {"both absent", std::nullopt, std::nullopt, std::nullopt},
        {"negative tolerance becomes 0", at(10s, -1s), at(20s, 1s), at(10s, 0s)},
        {"unbounded tolerances do not wrap", at(10s, Duration::max()), at(12s, Duration::max()),
         at(10s, Duration::max())},
        {"instants far apart do not wrap", ExternalDeadline{late, 5s}, at(-(Duration::max() - 1s), 5s),
         at(-(Duration::max() - 1s), 5s)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExternalDeadline::earliest(c.a, c.b), c.expected) << c.name;
    }
}

TEST(ExternalDeadlineTests, EarliestOfAList) {
    struct Case {
        const char* name;
        std::vector<Deadline> deadlines;
        Deadline expected;
    };
    // Example for the case "a later entry is the earliest": the windows end at 15s, 13s and 18s.
    // The chosen instant 8s gets 13 − 8 = 5s. In "windows within the chosen one" the ends are 13s,
    // 5s and 6s, so 3s gets 2s.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"only absent entries", {std::nullopt, std::nullopt}, std::nullopt},
        {"equal instants", {std::nullopt, at(5s, 2s), at(5s, 500ms)}, at(5s, 500ms)},
        {"one entry", {at(5s, 2s)}, at(5s, 2s)},
        {"a later entry is the earliest", {at(10s, 5s), at(12s, 1s), at(8s, 10s)}, at(8s, 5s)},
        {"windows within the chosen one", {at(3s, 10s), at(4s, 1s), at(6s, 0s)}, at(3s, 2s)},
        {"negative tolerance becomes 0", {at(3s, -1s), at(4s, 1s)}, at(3s, 0s)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExternalDeadline::earliest(c.deadlines), c.expected) << c.name;
    }
}

// Both forms choose and clip alike; the result never ends later than any input's window.
TEST(ExternalDeadlineTests, ListOfTwoAgreesWithThePairForm) {
    // The fixed seed makes the 2,000 pairs the same on every run. The tolerance range starts below
    // zero so that clipping of negatives is exercised.
    std::mt19937_64 random(6);
    std::uniform_int_distribution<int> instant(0, 20);
    std::uniform_int_distribution<int> tolerance(-2, 10);
    for (int i = 0; i < 2000; ++i) {
        const Deadline a = at(instant(random) * 1s, tolerance(random) * 1s);
        const Deadline b = at(instant(random) * 1s, tolerance(random) * 1s);
        const std::vector<Deadline> list{a, b};
        const Deadline pair = ExternalDeadline::earliest(a, b);
        ASSERT_EQ(ExternalDeadline::earliest(list), pair);
        // The merged tolerance is never negative.
        ASSERT_GE(pair->tolerance, 0s);
        for (const Deadline& d : list) {
            // The merged instant is no later than either input instant.
            ASSERT_LE(pair->instant, d->instant);
            // The merged window ends no later than either input's window, with negative input
            // tolerances taken as 0.
            ASSERT_LE(pair->instant + pair->tolerance, d->instant + std::max<Duration>(d->tolerance, 0s));
        }
    }
}

}  // namespace external_deadline_tests
}  // namespace varnel
