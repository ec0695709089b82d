#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/Readers/BatteryProvider.h"
#include "Platform/Linux/LinuxBatterySource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_battery_source_tests {

using std::chrono::seconds;
using test::FixtureTree;

constexpr std::string_view supplies = "sys/class/power_supply/";

SampleContext at(int second) {
    SampleContext c;
    c.date = Date(seconds(1'800'000'000 + second));
    c.instant = ContinuousInstant(seconds(10 + second));
    return c;
}

/// A reader over a fixture tree whose change flag the test raises after rewriting a file.
struct Reader {
    explicit Reader(std::string_view fixture) : tree(fixture) {}
    FixtureTree tree;
    std::shared_ptr<ChangeFlag> changes = std::make_shared<ChangeFlag>();
    BatteryProvider provider{std::make_unique<LinuxBatterySource>(tree.root()), changes};
    int second = 0;

    void write(std::string_view supplyFile, std::string_view content) {
        tree.write(std::string(supplies) + std::string(supplyFile), content);
    }
    void remove(std::string_view supplyFile) { tree.remove(std::string(supplies) + std::string(supplyFile)); }
    std::optional<sampling::BatterySample> read() {
        changes->raise();
        return provider.sample(at(++second));
    }
};

TEST(LinuxBatterySourceTests, LaptopOnBatteryPower) {
    Reader r("battery-discharging");
    std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_EQ(r.provider.hasBattery(), true);
    EXPECT_EQ(s->timestamp, at(1).date);
    // The wireless mouse's battery beside it (scope Device, 5 %) counts for nothing.
    EXPECT_DOUBLE_EQ(s->charge, 0.54);  // energy_now ÷ energy_full
    EXPECT_EQ(s->state, sampling::BatteryState::discharging);
    EXPECT_FALSE(s->isOnExternalPower);
    EXPECT_DOUBLE_EQ(*s->timeToEmpty, 3 * 3600);  // 27 Wh at 9 W
    EXPECT_FALSE(s->timeToFull);
    EXPECT_EQ(s->cycleCount, 312);
    EXPECT_EQ(s->designCapacity, 57'000'000);  // µWh
    EXPECT_EQ(s->nominalCapacity, 50'000'000);
    EXPECT_FALSE(s->condition);
    EXPECT_DOUBLE_EQ(*s->voltage, 11.4);
    EXPECT_DOUBLE_EQ(*s->amperage, -9.0 / 11.4);  // from power_now, negative while discharging
    EXPECT_DOUBLE_EQ(*s->batteryPower, -9.0);
    EXPECT_DOUBLE_EQ(*s->systemPower, 9.0);
    EXPECT_FALSE(s->adapter);
    EXPECT_FALSE(s->chargeHold);

    // The driver's own estimate wins over the rate; its 0 means it has none.
    r.write("BAT0/time_to_empty_now", "0");
    EXPECT_DOUBLE_EQ(*r.read()->timeToEmpty, 3 * 3600);
    r.write("BAT0/time_to_empty_now", "7000");
    EXPECT_DOUBLE_EQ(*r.read()->timeToEmpty, 7000);
}

TEST(LinuxBatterySourceTests, ChargingFromAUSBAdapter) {
    Reader r("battery-charging");
    const std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, 0.4);  // charge_now ÷ charge_full
    EXPECT_EQ(s->state, sampling::BatteryState::charging);
    EXPECT_TRUE(s->isOnExternalPower);
    EXPECT_FALSE(s->timeToEmpty);
    EXPECT_DOUBLE_EQ(*s->timeToFull, 2 * 3600);  // 3 Ah to go at 1.5 A
    EXPECT_FALSE(s->cycleCount);                 // 0: the driver does not know
    EXPECT_EQ(s->designCapacity, 5'200'000);     // µAh
    EXPECT_EQ(s->nominalCapacity, 5'000'000);
    EXPECT_EQ(s->condition, "Good");
    EXPECT_DOUBLE_EQ(*s->voltage, 12.0);
    EXPECT_DOUBLE_EQ(*s->amperage, 1.5);
    EXPECT_DOUBLE_EQ(*s->batteryPower, 18.0);
    EXPECT_FALSE(s->systemPower);  // on external power there is no figure of the whole system
    // ADP1 is online but has no details; the first online adapter with some gives them.
    EXPECT_EQ(s->adapter, (sampling::PowerAdapter{65, "USB-C PD 65W"}));
    EXPECT_FALSE(s->chargeHold);
}

TEST(LinuxBatterySourceTests, TheCurrentsSignFollowsTheStatus) {
    struct Case {
        const char* status;
        const char* current;
        double want;
    };
    const Case cases[] = {
        {"Charging", "1500000", 1.5},      {"Charging", "-1500000", 1.5},
        {"Discharging", "1500000", -1.5},  {"Discharging", "-1500000", -1.5},
        {"Not charging", "-20000", -0.02}, {"Full", "30000", 0.03},
    };
    Reader r("battery-charging");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.current);
        r.write("BAT1/status", c.status);
        r.write("BAT1/current_now", c.current);
        const std::optional<sampling::BatterySample> s = r.read();
        ASSERT_TRUE(s);
        EXPECT_DOUBLE_EQ(*s->amperage, c.want);
    }
}

TEST(LinuxBatterySourceTests, FullOnMains) {
    Reader r("battery-full");
    const std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, 0.99);
    EXPECT_EQ(s->state, sampling::BatteryState::charged);  // "Full" although 0.99 by the figures
    EXPECT_TRUE(s->isOnExternalPower);
    EXPECT_FALSE(s->timeToEmpty);
    EXPECT_FALSE(s->timeToFull);
    EXPECT_FALSE(s->adapter);  // the mains adapter tells neither name nor power
    EXPECT_FALSE(s->chargeHold);
    EXPECT_DOUBLE_EQ(*s->amperage, 0);
    EXPECT_FALSE(s->systemPower);
}

TEST(LinuxBatterySourceTests, HeldAtAChargeLimit) {
    Reader r("battery-threshold");
    std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, 0.8);
    EXPECT_EQ(s->state, sampling::BatteryState::pluggedNotCharging);
    EXPECT_EQ(s->chargeHold, sampling::ChargeHold::chargeLimit(80));

    struct Case {
        const char* behaviour;
        const char* threshold;
        sampling::ChargeHold want;
    };
    const Case cases[] = {
        {"[auto] inhibit-charge force-discharge", "60", sampling::ChargeHold::chargeLimit(60)},
        {"auto [inhibit-charge] force-discharge", "80", sampling::ChargeHold::onHold()},
        {"auto inhibit-charge [force-discharge]", "80", sampling::ChargeHold::onHold()},
        {"[auto] inhibit-charge force-discharge", "100", sampling::ChargeHold::unknown()},  // no limit set
        {"[auto] inhibit-charge force-discharge", "0", sampling::ChargeHold::unknown()},
        {"[auto] inhibit-charge force-discharge", "101", sampling::ChargeHold::unknown()},
        {"[auto] inhibit-charge force-discharge", "eighty", sampling::ChargeHold::unknown()},
        {"[auto] inhibit-charge force-discharge", "", sampling::ChargeHold::unknown()},
        {"inhibit-charge", "", sampling::ChargeHold::onHold()},  // a driver listing only the active choice
        {"auto inhibit-charge", "1", sampling::ChargeHold::chargeLimit(1)},  // no choice marked: ignored
        {"auto [] inhibit-charge", "", sampling::ChargeHold::unknown()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.behaviour) + " / " + c.threshold);
        r.write("BAT0/charge_behaviour", c.behaviour);
        r.write("BAT0/charge_control_end_threshold", c.threshold);
        s = r.read();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->chargeHold, c.want);
    }

    // Neither file: the charger gives no reason code on Linux.
    r.remove("BAT0/charge_behaviour");
    r.remove("BAT0/charge_control_end_threshold");
    EXPECT_EQ(r.read()->chargeHold, sampling::ChargeHold::unknown());

    // Plugged in and not charging with the battery full by its figures: charged.
    r.write("BAT0/energy_now", "50000000");
    EXPECT_EQ(r.read()->state, sampling::BatteryState::charged);
}

TEST(LinuxBatterySourceTests, AChargingPreferencesFileGivenStandsInForTheBatterysPolicy) {
    FixtureTree tree("battery-threshold");
    tree.write(std::string(supplies) + "BAT0/charge_control_end_threshold", "60");
    // The policy file the charge policy reader's own tests are made of (written by plistlib).
    std::ifstream fixture(std::string(VARNEL_FIXTURES) +
                              "/../../../../Core/Readers/Tests/Fixtures/ChargePolicy/manual-limit.bplist",
                          std::ios::binary);
    ASSERT_TRUE(fixture);
    const std::string policy = tree.root() + "/charging.plist";
    std::ofstream(policy, std::ios::binary) << fixture.rdbuf();

    auto changes = std::make_shared<ChangeFlag>();
    BatteryProvider provider(std::make_unique<LinuxBatterySource>(tree.root(), policy), changes);
    std::optional<sampling::BatterySample> s = provider.sample(at(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, sampling::BatteryState::pluggedNotCharging);
    EXPECT_EQ(s->chargeHold, sampling::ChargeHold::chargeLimit(80));  // the file's 80, not the battery's 60

    // Without the file there is no policy: the battery's attributes are not read instead.
    std::filesystem::remove(policy);
    changes->raise();
    s = provider.sample(at(2));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->chargeHold, sampling::ChargeHold::unknown());
}

TEST(LinuxBatterySourceTests, TwoBatteriesCountAsOne) {
    Reader r("battery-two");
    std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, 26.6 / 44);  // (21.6 + 5) Wh of (24 + 20) Wh
    EXPECT_EQ(s->state, sampling::BatteryState::discharging);
    EXPECT_FALSE(s->isOnExternalPower);
    EXPECT_DOUBLE_EQ(*s->timeToEmpty, 26.6 / 11 * 3600);  // all that is stored, at 11 W
    EXPECT_EQ(s->designCapacity, 23'480'000 + 23'200'000);
    EXPECT_EQ(s->nominalCapacity, 44'000'000);
    EXPECT_EQ(s->cycleCount, 120);      // the first battery's
    EXPECT_EQ(s->condition, "Good");    // the first battery that tells
    EXPECT_DOUBLE_EQ(*s->voltage, 11);  // the battery in use, BAT1
    EXPECT_DOUBLE_EQ(*s->amperage, -1);
    EXPECT_DOUBLE_EQ(*s->systemPower, 11);

    // One battery without energy figures: the percentages are combined instead.
    r.remove("BAT1/energy_now");
    s = r.read();
    EXPECT_DOUBLE_EQ(s->charge, (90 + 25) / 200.0);
    EXPECT_FALSE(s->timeToEmpty);
    EXPECT_EQ(s->nominalCapacity, 44'000'000);

    // Charging one while the other waits: charging, and on external power.
    r.write("AC/online", "1");
    r.write("BAT0/status", "Charging");
    r.write("BAT0/power_now", "20000000");
    r.write("BAT1/status", "Not charging");
    r.write("BAT1/energy_now", "5000000");
    s = r.read();
    EXPECT_EQ(s->state, sampling::BatteryState::charging);
    EXPECT_DOUBLE_EQ(*s->timeToFull, 17.4 / 20 * 3600);  // (2.4 + 15) Wh to go at 20 W
    EXPECT_DOUBLE_EQ(*s->voltage, 12.5);                 // now BAT0 carries the larger current
    EXPECT_DOUBLE_EQ(*s->amperage, 20 / 12.5);
    EXPECT_FALSE(s->systemPower);

    // A second battery taken out of its bay (present 0) no longer counts.
    r.write("BAT1/present", "0");
    s = r.read();
    EXPECT_DOUBLE_EQ(s->charge, 0.9);
}

TEST(LinuxBatterySourceTests, APeripheralsBatteryIsNotTheMachines) {
    Reader r("battery-peripheral");
    EXPECT_FALSE(r.read());
    EXPECT_EQ(r.provider.hasBattery(), false);
    LinuxBatterySource source(r.tree.root());
    EXPECT_FALSE(source.batteryExists());
    EXPECT_FALSE(source.read());
    EXPECT_FALSE(source.chargePolicy());

    // A battery put into the empty bay is found after the next change.
    r.write("BAT0/present", "1");
    r.write("BAT0/status", "Charging");
    r.write("BAT0/capacity", "20");
    const std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, 0.2);
    EXPECT_EQ(s->state, sampling::BatteryState::charging);

    // No power supplies at all.
    FixtureTree empty;
    EXPECT_FALSE(LinuxBatterySource(empty.root()).batteryExists());
    EXPECT_FALSE(LinuxBatterySource(empty.root()).read());
}

TEST(LinuxBatterySourceTests, ADesktopHasNoBattery) {
    // Its only supplies: a USB-C port with nothing plugged in and a wireless keyboard.
    Reader r("battery-desktop");
    EXPECT_FALSE(r.read());
    EXPECT_EQ(r.provider.hasBattery(), false);
    r.write("hidpp_battery_1/capacity", "84");  // the keyboard reports; still no battery
    EXPECT_FALSE(r.read());
    LinuxBatterySource source(r.tree.root());
    EXPECT_FALSE(source.read());
    EXPECT_FALSE(source.chargePolicy());
}

TEST(LinuxBatterySourceTests, ADriverThatGivesLittle) {
    Reader r("battery-sparse");
    std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, 0.63);
    // No adapter to ask: the status alone says the machine runs on its battery.
    EXPECT_FALSE(s->isOnExternalPower);
    EXPECT_EQ(s->state, sampling::BatteryState::discharging);
    EXPECT_FALSE(s->timeToEmpty);
    EXPECT_FALSE(s->cycleCount);
    EXPECT_FALSE(s->designCapacity);
    EXPECT_FALSE(s->nominalCapacity);
    EXPECT_FALSE(s->condition);
    EXPECT_FALSE(s->voltage);
    EXPECT_FALSE(s->amperage);  // current_now unreadable
    EXPECT_FALSE(s->batteryPower);
    EXPECT_FALSE(s->systemPower);

    r.write("BAT0/status", "Unknown");
    s = r.read();
    EXPECT_TRUE(s->isOnExternalPower);
    EXPECT_EQ(s->state, sampling::BatteryState::pluggedNotCharging);
    EXPECT_EQ(s->chargeHold, sampling::ChargeHold::unknown());

    // The driver's own time estimate, in seconds.
    r.write("BAT0/status", "Discharging");
    r.write("BAT0/time_to_empty_now", "5400");
    s = r.read();
    EXPECT_EQ(s->timeToEmpty, 5400);

    // No level at all: the reading fails and the last sample stands; the battery is still there.
    r.write("BAT0/capacity", "n/a");
    EXPECT_EQ(r.read(), s);
    EXPECT_EQ(r.provider.hasBattery(), true);
}

TEST(LinuxBatterySourceTests, MissingAndUnreadableFiguresAreAbsent) {
    Reader r("battery-discharging");
    r.remove("BAT0/energy_now");    // the percentage is used instead
    r.write("BAT0/power_now", "");  // a driver answering ENODATA reads as nothing
    r.remove("BAT0/cycle_count");
    r.write("BAT0/energy_full_design", "57000000 junk");
    std::optional<sampling::BatterySample> s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, 0.54);
    EXPECT_FALSE(s->timeToEmpty);
    EXPECT_FALSE(s->amperage);
    EXPECT_DOUBLE_EQ(*s->voltage, 11.4);
    EXPECT_FALSE(s->batteryPower);
    EXPECT_FALSE(s->systemPower);
    EXPECT_FALSE(s->cycleCount);
    EXPECT_FALSE(s->designCapacity);
    EXPECT_EQ(s->nominalCapacity, 50'000'000);

    // A full capacity of 0 cannot give a share; the percentage stands in.
    r.write("BAT0/energy_now", "27000000");
    r.write("BAT0/energy_full", "0");
    s = r.read();
    EXPECT_DOUBLE_EQ(s->charge, 0.54);
    EXPECT_EQ(s->nominalCapacity, 0);

    // Sums that do not fit are absent rather than wrapped.
    r.write("BAT0/energy_full", "50000000");
    r.write("BAT0/energy_full_design", "57000000");
    r.write("hidpp_battery_0/scope", "System");
    r.write("hidpp_battery_0/energy_full_design", "9223372036854775807");
    r.write("hidpp_battery_0/energy_now", "1");
    r.write("hidpp_battery_0/energy_full", "2");
    s = r.read();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->designCapacity);
    EXPECT_DOUBLE_EQ(s->charge, 27000001.0 / 50000002.0);

    // A level that does not fit falls back to the percentages.
    r.write("hidpp_battery_0/energy_full", "9223372036854775807");
    s = r.read();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->charge, (54 + 5) / 200.0);
}

TEST(LinuxBatterySourceTests, AnUnreadablePowerSupplyFolderIsNoBattery) {
    FixtureTree tree;
    tree.write("sys/class/power_supply", "not a folder");
    LinuxBatterySource source(tree.root());
    EXPECT_FALSE(source.batteryExists());
    EXPECT_FALSE(source.read());
}

}  // namespace linux_battery_source_tests
}  // namespace varnel
