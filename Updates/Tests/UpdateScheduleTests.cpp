/*
 * Checks when an automatic update check is next planned and whether it is due now. It also covers
 * when to ask for consent, when to repeat the ready reminder, and the battery rule. `ready` builds
 * inputs where every gate is open and the dates are long settled. Each test changes a few fields
 * and compares `nextCheck` and `isDue` at the fixed `now`.
 */
#include "Updates/UpdateSchedule.h"

#include <gtest/gtest.h>

namespace varnel {
namespace update_schedule_tests {

using namespace std::chrono_literals;
using std::chrono::days;

// A fixed instant, so every expected date is an exact offset from it and no result depends on the
// real clock.
const Date now = Date(std::chrono::sys_days{std::chrono::year{2026} / 12 / 13}.time_since_epoch()) + 5h;

// Everything allows an automatic check; the last check long ago, settled long ago.
UpdateSchedule::Inputs ready(UpdateFrequency frequency = UpdateFrequency::daily) {
    // With the last check 100 days back and settling a day ago, a check is overdue for any
    // frequency and nothing waits for settling.
    return UpdateSchedule::Inputs{
        .settings = {UpdateConsent::accepted, frequency, true},
        .conditions = SamplingConditions{.isSessionActive = true},
        .location = InstallLocation::applications,
        .lastCheck = now - days(100),
        .settledSince = now - days(1),
        .postponedUntil = std::nullopt,
        .hasPendingInstall = false,
        .isChecking = false,
    };
}

TEST(UpdateSchedule, NothingIsPlannedWhenAnyGateIsClosed) {
    struct Case {
        const char* name;
        void (*close)(UpdateSchedule::Inputs&);
    };
    const Case cases[] = {
        {"not asked", [](UpdateSchedule::Inputs& in) { in.settings.consent = UpdateConsent::notAsked; }},
        {"declined", [](UpdateSchedule::Inputs& in) { in.settings.consent = UpdateConsent::declined; }},
        {"elsewhere", [](UpdateSchedule::Inputs& in) { in.location = InstallLocation::elsewhere; }},
        {"translocated", [](UpdateSchedule::Inputs& in) { in.location = InstallLocation::translocated; }},
        {"pending install", [](UpdateSchedule::Inputs& in) { in.hasPendingInstall = true; }},
        {"checking", [](UpdateSchedule::Inputs& in) { in.isChecking = true; }},
        {"display asleep", [](UpdateSchedule::Inputs& in) { in.conditions.isDisplayAsleep = true; }},
        {"locked", [](UpdateSchedule::Inputs& in) { in.conditions.isScreenLocked = true; }},
        {"inactive session", [](UpdateSchedule::Inputs& in) { in.conditions.isSessionActive = false; }},
    };
    // Confirms the open baseline plans a check, so each nullopt below comes from the one closed
    // gate.
    ASSERT_TRUE(UpdateSchedule::nextCheck(ready(), now));
    for (const Case& c : cases) {
        // Each gate is tried with no last check, one far in the past and one in the future,
        // showing that a closed gate wins whatever the dates say.
        for (const std::optional<Date> last : {std::optional<Date>{}, std::optional<Date>(now - days(400)),
                                               std::optional<Date>(now + days(10))}) {
            UpdateSchedule::Inputs inputs = ready();
            inputs.lastCheck = last;
            c.close(inputs);
            EXPECT_EQ(UpdateSchedule::nextCheck(inputs, now), std::nullopt) << c.name;
            EXPECT_FALSE(UpdateSchedule::isDue(inputs, now)) << c.name;
        }
    }
}

TEST(UpdateSchedule, NextCheckFromTheDates) {
    struct Case {
        const char* name;
        UpdateSchedule::Inputs inputs;
        Date expected;
        bool due;
    };
    // Copies `inputs`, applies the change and returns the copy, so each row starts from its own
    // `ready()`.
    const auto with = [](UpdateSchedule::Inputs inputs, auto change) {
        change(inputs);
        return inputs;
    };
    // The plan is the latest of last check plus the interval, settledSince plus 600 s and
    // postponedUntil, never earlier than now. Power saving or a low battery moves it to 21600 s
    // from now. A future last check or postponement gives one interval plus 600 s from now (87000
    // = 86400 + 600, 605400 = 604800 + 600). Monthly uses 30 days: checked 29 days ago gives now
    // plus one day. isDue holds when the plan is at most 60 s away.
    const Case cases[] = {
        // The later of a week after the last check (a day ago) and the settle time (now − 3000 s).
        {"weekly, last check 8 days ago, settled an hour ago",
         with(ready(UpdateFrequency::weekly),
              [](auto& in) {
                  in.lastCheck = now - days(8);
                  in.settledSince = now - 1h;
              }),
         now - 3000s, true},
        {"just started", with(ready(), [](auto& in) { in.settledSince = now; }), now + 600s, false},
        {"no check yet, settled long ago", with(ready(), [](auto& in) { in.lastCheck.reset(); }), now, true},
        {"postponed 6 hours", with(ready(), [](auto& in) { in.postponedUntil = now + 6h; }), now + 6h, false},
        {"postponed into the past",
         with(ready(),
              [](auto& in) {
                  in.lastCheck.reset();
                  in.postponedUntil = now - 6h;
              }),
         now, true},
        {"power-saving mode", with(ready(), [](auto& in) { in.conditions.isLowPowerMode = true; }),
         now + 21600s, false},
        {"battery low", with(ready(), [](auto& in) { in.conditions.isBatteryLow = true; }), now + 21600s,
         false},
        {"battery critical", with(ready(), [](auto& in) { in.conditions.isBatteryCritical = true; }),
         now + 21600s, false},
        {"last check 10 days ahead", with(ready(), [](auto& in) { in.lastCheck = now + days(10); }),
         now + 87000s, false},
        {"postponed a year ahead, weekly",
         with(ready(UpdateFrequency::weekly), [](auto& in) { in.postponedUntil = now + days(365); }),
         now + 605400s, false},
        {"monthly, checked 29 days ago",
         with(ready(UpdateFrequency::monthly), [](auto& in) { in.lastCheck = now - days(29); }),
         now + days(1), false},
        {"due in exactly 60 s", with(ready(), [](auto& in) { in.lastCheck = now - days(1) + 60s; }),
         now + 60s, true},
        {"due in 61 s", with(ready(), [](auto& in) { in.lastCheck = now - days(1) + 61s; }), now + 61s,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateSchedule::nextCheck(c.inputs, now), c.expected) << c.name;
        EXPECT_EQ(UpdateSchedule::isDue(c.inputs, now), c.due) << c.name;
    }
}

TEST(UpdateSchedule, SettlingAndPowerSavingMoveWithNow) {
    UpdateSchedule::Inputs started = ready();
    // With settling just begun the plan is now + 600 s; since a plan within 60 s counts as due, it
    // turns due at now + 540 s and not one second before.
    started.settledSince = now;
    EXPECT_FALSE(UpdateSchedule::isDue(started, now));
    EXPECT_FALSE(UpdateSchedule::isDue(started, now + 539s));
    EXPECT_TRUE(UpdateSchedule::isDue(started, now + 540s));

    UpdateSchedule::Inputs saving = ready();
    saving.conditions.isLowPowerMode = true;
    // Power saving is measured from the current time: at each later `now` the plan stays 21600 s
    // ahead, so it never becomes due while saving lasts.
    for (const auto later : {0h, 5h, 6h, 48h}) {
        EXPECT_EQ(UpdateSchedule::nextCheck(saving, now + later), now + later + 21600s);
        EXPECT_FALSE(UpdateSchedule::isDue(saving, now + later));
    }
}

TEST(UpdateSchedule, ConsentQuestionAndReadyReminder) {
    // Consent is asked only once the launch count reaches 2 and the user has never answered; an
    // answer either way stops the question.
    EXPECT_FALSE(UpdateSchedule::asksConsent(0, UpdateConsent::notAsked));
    EXPECT_FALSE(UpdateSchedule::asksConsent(1, UpdateConsent::notAsked));
    EXPECT_TRUE(UpdateSchedule::asksConsent(2, UpdateConsent::notAsked));
    EXPECT_FALSE(UpdateSchedule::asksConsent(2, UpdateConsent::accepted));
    EXPECT_FALSE(UpdateSchedule::asksConsent(9, UpdateConsent::declined));

    // The reminder shows with no dismissal, after a dismissal at least 604800 s old, or for a
    // dismissed version whose text differs at all, so "2.1.0" differs from "2.1". A dismissal
    // dated in the future keeps it hidden.
    EXPECT_TRUE(UpdateSchedule::showsReadyReminder("2.1", std::nullopt, now));
    EXPECT_TRUE(UpdateSchedule::showsReadyReminder("2.1", UpdateDismissal{"2.1", now - 604800s}, now));
    EXPECT_FALSE(UpdateSchedule::showsReadyReminder("2.1", UpdateDismissal{"2.1", now - 604799s}, now));
    EXPECT_FALSE(UpdateSchedule::showsReadyReminder("2.1", UpdateDismissal{"2.1", now + 1h}, now));
    EXPECT_TRUE(UpdateSchedule::showsReadyReminder("2.1", UpdateDismissal{"2.0", now}, now));
    EXPECT_TRUE(UpdateSchedule::showsReadyReminder("2.1", UpdateDismissal{"2.1.0", now}, now));
}

TEST(BatteryRule, ExternalPowerOrMoreThanHalf) {
    struct Case {
        bool external;
        std::optional<double> charge;
        bool allowed;
    };
    // External power always allows a check; on battery the charge must be strictly above 0.5, and
    // an unknown charge allows it.
    const Case cases[] = {
        {true, 0.0, true},   {true, 0.1, true},   {true, std::nullopt, true},  {false, 0.5, false},
        {false, 0.51, true}, {false, 0.0, false}, {false, std::nullopt, true}, {false, 1.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatteryRule::allowsCheck(c.external, c.charge), c.allowed)
            << c.external << " " << c.charge.value_or(-1);
}

}  // namespace update_schedule_tests
}  // namespace varnel
