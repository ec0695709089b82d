/*
 * Tests the battery provider's caching and the free functions it builds its samples from. A fake
 * source answers from a SourceState that each test changes between calls and counts how often it
 * is asked. Those counts show when the provider reuses its sample, retries after a failure, or
 * looks for the battery again. Table-driven cases cover the pure functions batterySample,
 * chargeHold and readBattery. The table cases fix how charge, state, time estimates, power figures
 * and the charge hold are derived from a reading.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Readers/BatteryProvider.h"

namespace varnel {
namespace battery_provider_tests {

using std::chrono::seconds;

/// What the fake source answers and how often it was asked; the test changes it between reads.
struct SourceState {
    bool exists = true;
    std::optional<BatteryReading> reading;
    std::optional<ChargePolicy> policy;
    // These call counts are how the tests see caching: a reused sample leaves them unchanged.
    int existenceChecks = 0;
    int reads = 0;
    int policyReads = 0;
};

// Holds a non-owning pointer, so the SourceState must outlive the fake and every provider that
// owns it.
class FakeBatterySource final : public BatterySource {
public:
    explicit FakeBatterySource(SourceState* state) : state_(state) {}
    bool batteryExists() override {
        ++state_->existenceChecks;
        return state_->exists;
    }
    std::optional<BatteryReading> read() override {
        ++state_->reads;
        return state_->reading;
    }
    std::optional<ChargePolicy> chargePolicy() override {
        ++state_->policyReads;
        return state_->policy;
    }

private:
    SourceState* state_;
};

// Date and instant advance by the same number of seconds, so one argument drives both the sample
// timestamp and every elapsed-time rule.
SampleContext at(int second) {
    SampleContext c;
    c.date = Date(seconds(1'800'000'000 + second));
    c.instant = ContinuousInstant(seconds(1000 + second));
    return c;
}

// maxCapacity is 100, so the current capacity reads as a percentage: 60 gives charge 0.6. The
// power flags stay at their defaults, off external power.
BatteryReading discharging(std::int64_t current = 60) {
    BatteryReading r;
    r.currentCapacity = current;
    r.maxCapacity = 100;
    return r;
}

BatteryReading onPower(std::int64_t current, bool charging = false, bool charged = false) {
    BatteryReading r = discharging(current);
    r.isOnExternalPower = true;
    r.isCharging = charging;
    r.isCharged = charged;
    return r;
}

// Member order matters: state is built before provider, whose fake source points at it, and is
// destroyed after it.
struct Fixture {
    SourceState state;
    std::shared_ptr<ChangeFlag> changes = std::make_shared<ChangeFlag>();
    BatteryProvider provider{std::make_unique<FakeBatterySource>(&state), changes};
};

// The sample carries the timestamp of its reading, so comparing later results with s shows the
// same reading was returned unchanged.
TEST(BatteryProviderTests, KeepsItsSampleUntilAChangeOrTheSafetyRefresh) {
    Fixture f;
    f.state.reading = discharging(60);
    EXPECT_FALSE(f.provider.hasBattery());
    std::optional<sampling::BatterySample> s = f.provider.sample(at(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(f.provider.hasBattery(), true);
    EXPECT_EQ(f.state.existenceChecks, 1);
    EXPECT_EQ(f.state.reads, 1);
    EXPECT_EQ(s->timestamp, at(0).date);
    EXPECT_DOUBLE_EQ(s->charge, 0.6);

    f.state.reading = discharging(59);
    EXPECT_EQ(f.provider.sample(at(5)), s);
    EXPECT_EQ(f.provider.sample(at(300)), s);  // exactly the safety refresh old: still kept
    EXPECT_EQ(f.state.reads, 1);
    // 301 s after the reading at 0 passes the limit, so the source is read and the timestamp moves
    // to 301.
    s = f.provider.sample(at(301));
    EXPECT_EQ(f.state.reads, 2);
    EXPECT_EQ(s->timestamp, at(301).date);
    EXPECT_DOUBLE_EQ(s->charge, 0.59);

    // A change notification forces a reading however fresh the sample.
    f.state.reading = discharging(58);
    f.changes->raise();
    s = f.provider.sample(at(302));
    EXPECT_EQ(f.state.reads, 3);
    EXPECT_DOUBLE_EQ(s->charge, 0.58);
    EXPECT_EQ(f.provider.sample(at(303)), s);
    EXPECT_EQ(f.state.reads, 3);
    EXPECT_EQ(f.state.existenceChecks, 1);  // a known battery is not looked for again
}

// Retries after a failure are due once 10 s have passed: nothing is read at 9 but the source is
// read at 10. The refresh in the first test needed more than 300 s.
TEST(BatteryProviderTests, AfterAFailedReadingWaitsBeforeTryingAgain) {
    Fixture f;
    // No reading has ever succeeded: nothing to give, and no new attempt for 10 s.
    EXPECT_FALSE(f.provider.sample(at(0)));
    EXPECT_FALSE(f.provider.sample(at(9)));
    EXPECT_EQ(f.state.reads, 1);
    f.state.reading = discharging(70);
    const std::optional<sampling::BatterySample> first = f.provider.sample(at(10));
    ASSERT_TRUE(first);
    EXPECT_EQ(f.state.reads, 2);

    // A failure after a success gives the previous sample again.
    f.state.reading.reset();
    // 400 s after the reading at 10 is past the refresh limit, so the source is read. It fails,
    // and the last good sample is returned.
    EXPECT_EQ(f.provider.sample(at(400)), first);
    EXPECT_EQ(f.state.reads, 3);
    EXPECT_EQ(f.provider.sample(at(405)), first);
    EXPECT_EQ(f.state.reads, 3);
    // 410 is exactly 10 s after the failed attempt at 400, so the source is read again.
    EXPECT_EQ(f.provider.sample(at(410)), first);
    EXPECT_EQ(f.state.reads, 4);
    f.changes->raise();  // a notification does not wait
    EXPECT_EQ(f.provider.sample(at(411)), first);
    EXPECT_EQ(f.state.reads, 5);

    f.state.reading = discharging(69);
    // 421 is 10 s after the forced attempt at 411, so this read is due, and it succeeds.
    const std::optional<sampling::BatterySample> next = f.provider.sample(at(421));
    ASSERT_TRUE(next);
    EXPECT_DOUBLE_EQ(next->charge, 0.69);
    EXPECT_EQ(f.provider.hasBattery(), true);
    EXPECT_EQ(f.provider.sample(at(425)), next);  // success again: the ordinary rules hold
    EXPECT_EQ(f.state.reads, 6);
}

// With no battery the source's readings are never asked for. Only an existence check is made, and
// that happens once per change notification.
TEST(BatteryProviderTests, AMachineWithoutABatteryIsLookedAtAgainOnlyAfterAChange) {
    Fixture f;
    f.state.exists = false;
    f.state.reading = discharging();
    EXPECT_FALSE(f.provider.sample(at(0)));
    EXPECT_EQ(f.provider.hasBattery(), false);
    EXPECT_FALSE(f.provider.sample(at(1000)));
    EXPECT_EQ(f.state.existenceChecks, 1);
    EXPECT_EQ(f.state.reads, 0);

    f.changes->raise();
    EXPECT_FALSE(f.provider.sample(at(1001)));
    EXPECT_EQ(f.state.existenceChecks, 2);

    f.state.exists = true;
    f.changes->raise();
    EXPECT_TRUE(f.provider.sample(at(1002)));
    EXPECT_EQ(f.provider.hasBattery(), true);
    EXPECT_EQ(f.state.reads, 1);
}

TEST(BatteryProviderTests, ABatteryTakenOutLeavesNoStaleSample) {
    Fixture f;
    f.state.reading = discharging();
    ASSERT_TRUE(f.provider.sample(at(0)));

    // A failed reading while the battery is still there keeps the last sample…
    f.state.reading.reset();
    f.changes->raise();
    EXPECT_TRUE(f.provider.sample(at(1)));
    EXPECT_EQ(f.provider.hasBattery(), true);

    // …but once it is gone the machine answers as one without a battery.
    f.state.exists = false;
    f.changes->raise();
    EXPECT_FALSE(f.provider.sample(at(2)));
    EXPECT_EQ(f.provider.hasBattery(), false);
    EXPECT_FALSE(f.provider.sample(at(400)));
    EXPECT_EQ(f.state.reads, 3);

    // Returning the battery only counts after a change notification; without one the provider
    // keeps answering as if there were none.
    f.state.exists = true;
    f.state.reading = discharging(10);
    f.changes->raise();
    const std::optional<sampling::BatterySample> back = f.provider.sample(at(401));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->charge, 0.1);
}

// With a null change flag only the time rules apply: 100 s reuses the sample and 301 s reads
// again, two reads in all.
TEST(BatteryProviderTests, WorksWithoutAChangeFlag) {
    SourceState state;
    state.reading = discharging();
    BatteryProvider provider(std::make_unique<FakeBatterySource>(&state), nullptr);
    EXPECT_TRUE(provider.sample(at(0)));
    EXPECT_TRUE(provider.sample(at(100)));
    EXPECT_TRUE(provider.sample(at(301)));
    EXPECT_EQ(state.reads, 2);
}

// Charge is current over maximum, clamped to [0, 1]: 105 gives 1.0 and −5 gives 0.0. A missing or
// zero maximum, or a missing current capacity, gives no sample.
TEST(BatteryProviderTests, ChargeAndState) {
    struct Case {
        const char* name;
        BatteryReading reading;
        std::optional<double> charge;  // nullopt: no sample
        sampling::BatteryState state;
    };
    BatteryReading noMax = discharging(50);
    noMax.maxCapacity.reset();
    BatteryReading zeroMax = discharging(50);
    zeroMax.maxCapacity = 0;
    BatteryReading noCurrent = discharging(50);
    noCurrent.currentCapacity.reset();
    BatteryReading chargingOffPower = discharging(50);
    chargingOffPower.isCharging = true;
    const Case cases[] = {
        {"on battery", discharging(54), 0.54, sampling::BatteryState::discharging},
        {"above the maximum", discharging(105), 1.0, sampling::BatteryState::discharging},
        {"below zero", discharging(-5), 0.0, sampling::BatteryState::discharging},
        {"no maximum", noMax, std::nullopt, {}},
        {"maximum 0", zeroMax, std::nullopt, {}},
        {"no current capacity", noCurrent, std::nullopt, {}},
        {"charging", onPower(40, true), 0.4, sampling::BatteryState::charging},
        {"charging, no adapter seen", chargingOffPower, 0.5, sampling::BatteryState::charging},
        {"charged", onPower(97, false, true), 0.97, sampling::BatteryState::charged},
        {"full, not flagged charged", onPower(100), 1.0, sampling::BatteryState::charged},
        {"held below full", onPower(80), 0.8, sampling::BatteryState::pluggedNotCharging},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The policy is nullopt here, so these cases exercise the state rules without a policy.
        const std::optional<sampling::BatterySample> s = batterySample(c.reading, std::nullopt, at(0).date);
        ASSERT_EQ(s.has_value(), c.charge.has_value());
        if (!s) continue;
        EXPECT_DOUBLE_EQ(s->charge, *c.charge);
        EXPECT_EQ(s->state, c.state);
        EXPECT_EQ(s->isOnExternalPower, c.reading.isOnExternalPower);
        // A charge hold is present exactly when the state is pluggedNotCharging.
        EXPECT_EQ(s->chargeHold.has_value(), c.state == sampling::BatteryState::pluggedNotCharging);
    }
}

// An estimate is kept only when finite and above 0. Time to empty appears only while discharging
// and time to full only while charging. Plugged in but not charging, or charged, gives neither.
TEST(BatteryProviderTests, TimeEstimatesOnlyPositiveAndOnlyInTheirState) {
    struct Case {
        BatteryReading reading;
        std::optional<double> toEmpty, toFull;
        std::optional<double> wantEmpty, wantFull;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {discharging(), 5400, 600, 5400, std::nullopt},
        {discharging(), 0, std::nullopt, std::nullopt, std::nullopt},
        {discharging(), -60, std::nullopt, std::nullopt, std::nullopt},
        {discharging(), nan, std::nullopt, std::nullopt, std::nullopt},
        {discharging(), inf, std::nullopt, std::nullopt, std::nullopt},
        {onPower(50, true), 5400, 1800, std::nullopt, 1800},
        {onPower(50, true), std::nullopt, 0, std::nullopt, std::nullopt},
        {onPower(50), 5400, 1800, std::nullopt, std::nullopt},
        {onPower(100, false, true), 5400, 1800, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        BatteryReading r = cases[i].reading;
        r.timeToEmpty = cases[i].toEmpty;
        r.timeToFull = cases[i].toFull;
        const std::optional<sampling::BatterySample> s = batterySample(r, std::nullopt, at(0).date);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->timeToEmpty, cases[i].wantEmpty);
        EXPECT_EQ(s->timeToFull, cases[i].wantFull);
    }
}

// Health is nominal over design capacity, 4500 / 5000 = 0.9. Battery power is voltage times
// amperage, 12 × −1.5 = −18, negative while discharging.
TEST(BatteryProviderTests, BatteryFigures) {
    BatteryReading r = discharging();
    r.cycleCount = 312;
    r.designCapacity = 5000;
    r.nominalCapacity = 4500;
    r.health = "Good";
    r.voltage = 12.0;
    r.amperage = -1.5;
    r.systemPower = 7.25;
    r.adapter = sampling::PowerAdapter{65, "Adapter"};  // not on external power: not shown
    std::optional<sampling::BatterySample> s = batterySample(r, std::nullopt, at(7).date);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timestamp, at(7).date);
    EXPECT_EQ(s->cycleCount, 312);
    EXPECT_EQ(s->designCapacity, 5000);
    EXPECT_EQ(s->nominalCapacity, 4500);
    EXPECT_DOUBLE_EQ(*s->health(), 0.9);
    EXPECT_EQ(s->condition, "Good");
    EXPECT_EQ(s->voltage, 12.0);
    EXPECT_EQ(s->amperage, -1.5);
    EXPECT_EQ(s->batteryPower, -18.0);
    EXPECT_EQ(s->systemPower, 7.25);
    EXPECT_FALSE(s->adapter);

    r.amperage.reset();
    r.systemPower = 0;
    s = batterySample(r, std::nullopt, at(7).date);
    EXPECT_EQ(s->voltage, 12.0);
    EXPECT_FALSE(s->batteryPower);  // only from both figures
    EXPECT_FALSE(s->systemPower);   // only above 0

    // On external power the adapter is shown, and its missing name stays nullopt.
    BatteryReading plugged = onPower(50, true);
    plugged.adapter = sampling::PowerAdapter{65, std::nullopt};
    EXPECT_EQ(batterySample(plugged, std::nullopt, at(0).date)->adapter,
              (sampling::PowerAdapter{65, std::nullopt}));
}

// A policy named manualChargeLimit gives chargeLimit with the policy's number, whatever the reason
// code. Any other named policy gives onHold, and so does a policy with no name, even one with a
// limit. Without a policy the reason code decides. A missing code or 0 gives unknown, and any code
// with the 0x1000000 bit set gives chargeLimit(nullopt), even with other bits or all bits set. Any
// other non-zero code gives other(code).
TEST(BatteryProviderTests, ChargeHoldFromPolicyOrReasonCode) {
    struct Case {
        std::optional<ChargePolicy> policy;
        std::optional<std::int64_t> reason;
        sampling::ChargeHold want;
    };
    const Case cases[] = {
        {ChargePolicy("manualChargeLimit", 80), std::nullopt, sampling::ChargeHold::chargeLimit(80)},
        {ChargePolicy("manualChargeLimit", std::nullopt), 0x20,
         sampling::ChargeHold::chargeLimit(std::nullopt)},
        {ChargePolicy("inhibit-charge", std::nullopt), 0x1000000, sampling::ChargeHold::onHold()},
        {ChargePolicy(std::nullopt, 80), std::nullopt, sampling::ChargeHold::onHold()},
        {std::nullopt, std::nullopt, sampling::ChargeHold::unknown()},
        {std::nullopt, 0, sampling::ChargeHold::unknown()},
        {std::nullopt, 0x1000000, sampling::ChargeHold::chargeLimit(std::nullopt)},
        {std::nullopt, 0x1000020, sampling::ChargeHold::chargeLimit(std::nullopt)},
        {std::nullopt, 0x20, sampling::ChargeHold::other(0x20)},
        {std::nullopt, -1, sampling::ChargeHold::chargeLimit(std::nullopt)},  // every bit set
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chargeHold(cases[i].policy, cases[i].reason), cases[i].want);
    }
}

TEST(BatteryProviderTests, ThePolicyIsReadOnlyWhilePluggedInAndNeitherChargingNorCharged) {
    struct Case {
        BatteryReading reading;
        bool readsPolicy;
    };
    const Case cases[] = {
        {discharging(50), false}, {onPower(50, true), false}, {onPower(99, false, true), false},
        {onPower(80), true},      {onPower(100), true},  // full by its figures but not flagged charged: the
                                                         // policy is asked
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        SourceState state;
        state.reading = cases[i].reading;
        state.reading->notChargingReason = 0x20;
        state.policy = ChargePolicy("manualChargeLimit", 80);
        FakeBatterySource source(&state);
        // readBattery is called on the source directly, so the provider's caching plays no part
        // and policyReads counts this one call.
        const std::optional<sampling::BatterySample> s = readBattery(source, at(0));
        ASSERT_TRUE(s);
        EXPECT_EQ(state.policyReads, cases[i].readsPolicy ? 1 : 0);
        // The hold is checked only in the one state that carries it. onPower(100) reads the policy
        // yet is classed charged, so its hold is not checked.
        if (s->state == sampling::BatteryState::pluggedNotCharging) {
            EXPECT_EQ(s->chargeHold, sampling::ChargeHold::chargeLimit(80));
        }
    }

    // Without a policy the charger's code decides.
    SourceState state;
    // Reason 0x20 without a policy gives other(0x20), as in the chargeHold table.
    state.reading = onPower(80);
    state.reading->notChargingReason = 0x20;
    FakeBatterySource source(&state);
    EXPECT_EQ(readBattery(source, at(0))->chargeHold, sampling::ChargeHold::other(0x20));
}

}  // namespace battery_provider_tests
}  // namespace varnel
