/*
 * Drives HelperFanController through test::ControllerRig against a SimulatedSMCDevice and checks
 * its replies, its exact log lines, its timer calls and every SMC write it makes. Machine builds
 * the device, opens an SMCClient on it and runs discovery, then empties the logs and timer calls
 * so a test sees only what its own commands cause. Commands go in through rig.send, rig.fixed and
 * rig.automatic. Time moves only through rig.advance and timers fire only through
 * controller.timerFired, so lease, idle, thermal and rate-limit rules are checked without waiting.
 * Temperatures reach the controller as values written to Tp0C in the simulated table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FanHelper/CrashRestore.h"
#include "FanHelper/HelperFanController.h"
#include "FanHelper/SMCClient.h"
#include "FanHelper/Tests/Support/HelperFanControllerRig.h"
#include "FanHelper/Tests/Support/SimulatedFans.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"

namespace varnel {
namespace fan_controller_tests {

using test::failure;
using test::ok;
using Kind = FanHelperError::Kind;

// Fan 0's mode key, fan 0's target key, and the key whose value setTemperature changes as the
// reading that the thermal check and the curve use.
constexpr SMCKey F0md = smcKey("F0md");
constexpr SMCKey F0Tg = smcKey("F0Tg");
constexpr SMCKey Tp0C = smcKey("Tp0C");

// The three-fan test table under the brand for which FanWriteProcedure::forChip gives a write
// procedure, so manual control is offered; the other brand used below gets unsupportedHardware.
SimulatedSMCKeyTable verifiedTable() {
    SimulatedSMCKeyTable table = test::threeFanTable();
    table.brand = "Apple M5 Max";
    return table;
}

/// What the helper reports of the verified table's three fans, whose speeds it cannot read.
FanHelperReply::Fans threeFans() {
    // The flag true goes with a brand that has a write procedure; the hello test shows it false
    // for another brand with the same fans.
    return {3, true, {{0, 1200.0f, 6000.0f, {}}, {1, 1200.0f, 6000.0f, {}}, {2, 1200.0f, 6000.0f, {}}}};
}

/// A simulated controller of three fans (1200…6000 rpm) on the verified chip, discovered.
struct Machine {
    // The members are built in declaration order, device then client then rig, and the initializer
    // list depends on it: client is opened on device, and rig keeps a reference to *client.
    explicit Machine(SimulatedSMCKeyTable table = verifiedTable())
        : device(std::make_shared<SimulatedSMCDevice>(std::move(table))),
          client(SMCClient::open(device)),
          rig(*client, device->table().brand, FanWriteProcedure::forChip(device->table().brand)) {
        // Discovery logs a start line and arms the idle timer; clearing both afterwards keeps them
        // out of every test's expectations.
        rig.controller.discoverFans();
        rig.effects.logs.clear();
        rig.effects.timerCalls.clear();
    }

    // Only the simulated table changes; the controller sees the value at its next thermal check or
    // curve step.
    void setTemperature(float celsius) { device->table().setValue(Tp0C, SMCDataType::float_, celsius); }
    /// The thermal timer fires with the reference temperature at `celsius` (0: no valid reading).
    void check(float celsius) {
        setTemperature(celsius);
        rig.controller.timerFired(FanTimer::thermal);
    }
    // Descriptions of the device's write log in order, duplicates included, so a test can compare
    // the exact sequence of keys written.
    std::vector<std::string> writtenKeys() const {
        std::vector<std::string> keys;
        for (const auto& write : device->writes())
            keys.push_back(write.key.description());
        return keys;
    }

    std::shared_ptr<SimulatedSMCDevice> device;
    std::unique_ptr<SMCClient> client;
    test::ControllerRig rig;
};

// Expected tail of a refused-write log line: the fan-hardware wording from linuxLogText, then the
// result byte as given, so "84" yields " (0x84)".
std::string refusedBySMC(const std::string& code) {
    return linuxLogText("refused by the SMC") + " (0x" + code + ")";
}

// Pins the exact wording. Limits print with one decimal, so 6000 becomes 6000.0, while a manual
// speed of 2500.9 prints as 2500, so it is cut rather than rounded. A failed write shows its last
// four read-back bytes in hex.
TEST(HelperFanControllerTests, ErrorTextsAndLogLinesAreByteForByte) {
    EXPECT_EQ(logText(FanHelperError::outOfRange(800.0f, 950.5f)),
              "outOfRange(minimum: 800.0, maximum: 950.5)");
    EXPECT_EQ(logText(FanHelperError::smcError(241)), "smcError(code: 241)");
    EXPECT_EQ(logText(FanHelperError(Kind::busy)), "busy");
    EXPECT_EQ(logText(FanHelperError::outOfRange(1200.1f, 6000)),
              "outOfRange(minimum: 1200.1, maximum: 6000.0)");
    // The Linux table names the fan hardware, not the other system's controller.
    EXPECT_EQ(linuxLogText("refused by the SMC"), "refused by the fan hardware");
    EXPECT_EQ((FanLog{FanLog::Tripped{std::nullopt, ThermalTrip::unreadable}}.text()),
              "thermal protection (unreadable): no reading; back to automatic");
    EXPECT_EQ((FanLog{FanLog::Tripped{100.7f, ThermalTrip::slowFanWhileHot}}.level()), FanLogLevel::error);
    EXPECT_EQ((FanLog{FanLog::Manual{2, 2500.9f}}.text()), "fan 2 manual at 2500 rpm");
    EXPECT_EQ((FanLog{FanLog::Restored{RestoreReason::requested, false}}.text()),
              "every fan automatic (requested), NOT verified");
    EXPECT_EQ((FanLog{FanLog::WriteFailed{
                          "F0Tg", ConfirmedWrite{ConfirmedWrite::Kind::notKept, 0, 0, floatBytes(1000)}}}
                   .text()),
              "write of F0Tg not kept after retrying; last read 00 00 7a 44");
}

// The cases trace discovery's checks. A count of 9 leaves no fans at all. A minimum of 0, a
// minimum equal to the maximum, or a maximum of 10001 drops fan 0's limits, while a maximum of
// 10000 is kept.
TEST(HelperFanControllerTests, DiscoveryCountsFansAndKeepsOnlySoundLimits) {
    struct Case {
        const char* name;
        double count;
        double minimum;
        double maximum;
        int fans;
        bool limited;
    };
    const Case cases[] = {
        {"ordinary", 3, 1200, 6000, 3, true},        {"nine fans", 9, 1200, 6000, 0, false},
        {"minimum 0", 3, 0, 6000, 3, false},         {"minimum = maximum", 3, 3000, 3000, 3, false},
        {"maximum 10001", 3, 1200, 10001, 3, false}, {"maximum 10000", 3, 1200, 10000, 3, true},
    };
    for (const Case& c : cases) {
        SimulatedSMCKeyTable table = verifiedTable();
        table.setValue(smcKey("FNum"), SMCDataType::uint8, c.count);
        table.setValue(smcKey("F0Mn"), SMCDataType::float_, c.minimum);
        table.setValue(smcKey("F0Mx"), SMCDataType::float_, c.maximum);
        Machine m(std::move(table));
        EXPECT_EQ(m.rig.controller.fanCount(), c.fans) << c.name;
        if (c.fans > 0) {
            // Only checked when fans were found; with a count of 9 there is no fan 0 to ask about.
            EXPECT_EQ(m.rig.controller.limits()[0].has_value(), c.limited) << c.name;
        }
    }
}

// Hello's fan list comes from discovery. The flag is true for the verified brand and false for the
// other one. A fan with unusable limits reports no minimum or maximum but still its 2400 rpm
// reading. A count above the helper's limit reports zero fans and false.
TEST(HelperFanControllerTests, HelloReportsTheFansAndWhetherTheyAreDriven) {
    using Reading = FanHelperReply::Fans::Reading;
    struct Case {
        const char* name;
        const char* brand;
        double count;
        /// Fan 0's lowest speed; 0 leaves it without usable limits.
        double minimum;
        FanHelperReply::Fans fans;
    };
    // Fan 0 turns at 2400 rpm; the others' speeds are not there to read.
    const Case cases[] = {
        {"verified chip",
         "Apple M5 Max",
         3,
         1200,
         {3, true, {{0, 1200.0f, 6000.0f, 2400.0f}, {1, 1200.0f, 6000.0f, {}}, {2, 1200.0f, 6000.0f, {}}}}},
        {"a chip without a write procedure",
         "Apple M4 Pro",
         3,
         1200,
         {3, false, {{0, 1200.0f, 6000.0f, 2400.0f}, {1, 1200.0f, 6000.0f, {}}, {2, 1200.0f, 6000.0f, {}}}}},
        {"a fan without usable limits",
         "Apple M5 Max",
         2,
         0,
         {2, true, {Reading{0, {}, {}, 2400.0f}, {1, 1200.0f, 6000.0f, {}}}}},
        {"more fans than the helper takes", "Apple M5 Max", 9, 1200, {0, false}},
    };
    for (const Case& c : cases) {
        SimulatedSMCKeyTable table = verifiedTable();
        table.brand = c.brand;
        table.setValue(smcKey("FNum"), SMCDataType::uint8, c.count);
        table.setValue(smcKey("F0Mn"), SMCDataType::float_, c.minimum);
        table.setValue(smcKey("F0Ac"), SMCDataType::float_, 2400);
        Machine m(std::move(table));
        // A last send argument of false marks a caller that is not the console user; hello needs
        // no console, so it still answers.
        EXPECT_EQ(m.rig.send(FanHelperCommand::hello(), 1, false), FanHelperReply::hello("1.4.0", 2, c.fans))
            << c.name;
    }
}

// Built by hand rather than with Machine so that discovery's output is not cleared. F1md, left at
// 1, is written back once, the start is logged with the restore reason start, and the idle timer
// is armed with 10.
TEST(HelperFanControllerTests, StartRestoresAFanLeftManualAndArmsIdle) {
    SimulatedSMCKeyTable table = verifiedTable();
    table.setValue(smcKey("F1md"), SMCDataType::uint8, 1);
    auto device = std::make_shared<SimulatedSMCDevice>(std::move(table));
    auto client = SMCClient::open(device);
    test::ControllerRig rig(*client, "Apple M5 Max", FanWriteProcedure::forChip("Apple M5 Max"));
    rig.controller.discoverFans();
    EXPECT_EQ(rig.effects.lines(),
              (std::vector<std::string>{"started: Apple M5 Max, 3 fan(s), manual control supported",
                                        "every fan automatic (start)"}));
    ASSERT_EQ(device->writes().size(), 1u);
    EXPECT_EQ(device->writes()[0].key.description(), "F1md");
    EXPECT_EQ(rig.effects.timerCalls.back(), "arm idle 10");
}

// With a brand that has no write procedure, a fixed speed is refused, but returning an already
// automatic fan to automatic succeeds with nothing written.
TEST(HelperFanControllerTests, AnotherChipIsNotSupportedAndNothingIsWritten) {
    SimulatedSMCKeyTable table = verifiedTable();
    table.brand = "Apple M4 Pro";
    Machine m(std::move(table));
    m.device->clearCalls();
    test::ControllerRig& rig = m.rig;
    EXPECT_EQ(rig.fixed(0, 3000), failure(Kind::unsupportedHardware));
    EXPECT_EQ(rig.automatic(0), ok(0));
    EXPECT_TRUE(m.device->writes().empty());
}

// The direct handleFanCommand calls with these arguments are refused as unsupportedProtocol even
// for hello, which rig.send accepts. After that, the console check comes before the index, limit
// and lease checks, and each refusal adds one log line and no write.
TEST(HelperFanControllerTests, CommandsAreCheckedInOrder) {
    Machine m;
    test::ControllerRig& rig = m.rig;
    const auto hello = FanHelperCommand::hello();
    EXPECT_EQ(rig.controller.handleFanCommand(1, hello, 1, true), failure(Kind::unsupportedProtocol));
    EXPECT_EQ(rig.controller.handleFanCommand(1, FanHelperCommand::restoreAutomatic(), 1, true),
              failure(Kind::unsupportedProtocol));
    EXPECT_EQ(rig.send(hello, 1, false), FanHelperReply::hello("1.4.0", 2, threeFans()));
    EXPECT_EQ(rig.send(FanHelperCommand::restoreAutomatic(), 1, false), ok(0));
    // No console comes before any other check, an invalid index included.
    EXPECT_EQ(rig.send(FanHelperCommand::setFan(7, FanModeRequest::fixed(3000)), 1, false),
              failure(Kind::notConsoleUser));
    EXPECT_EQ(rig.fixed(3, 3000), failure(Kind::invalidIndex));
    EXPECT_EQ(rig.automatic(3), failure(Kind::invalidIndex));
    // NaN and infinity must be refused with the fan's limits, just like values one rpm outside
    // them.
    for (const float rpm : {1199.0f, 6001.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        EXPECT_EQ(rig.fixed(1, rpm), failure(FanHelperError::outOfRange(1200, 6000))) << rpm;
    }
    // For the console user with no manual fan, renewLease fails with noManualControl; without the
    // console it fails with notConsoleUser first.
    EXPECT_EQ(rig.send(FanHelperCommand::renewLease()), failure(Kind::noManualControl));
    EXPECT_EQ(rig.send(FanHelperCommand::renewLease(), 1, false), failure(Kind::notConsoleUser));
    // Every refusal is logged once.
    EXPECT_EQ(rig.effects.lines().front(), "request rejected: unsupportedProtocol");
    // The first line is the first refusal, and index 6 lands among the four outOfRange refusals.
    EXPECT_EQ(rig.effects.lines()[6], "request rejected: outOfRange(minimum: 1200.0, maximum: 6000.0)");
    EXPECT_TRUE(m.device->writes().empty());
    // The limits themselves are accepted.
    EXPECT_EQ(rig.fixed(1, 1200), ok(30));
    EXPECT_EQ(rig.fixed(2, 6000), ok(30));
}

// The first manual change of a fan writes mode byte 1 and then the target as a float. It also
// cancels idle, arms the lease and starts the thermal check at 5. A later change writes only the
// target and re-arms the lease, leaving the running thermal timer alone.
TEST(HelperFanControllerTests, FirstFixedSpeedWritesModeThenTargetAndTheNextTargetOnly) {
    Machine m;
    EXPECT_EQ(m.rig.fixed(0, 2500.5f), ok(30));
    EXPECT_EQ(m.writtenKeys(), (std::vector<std::string>{"F0md", "F0Tg"}));
    EXPECT_EQ(m.device->writes()[0].bytes[0], 1);
    EXPECT_EQ(floatValue(m.device->writes()[1].bytes, {4, SMCDataType::float_}), 2500.5f);
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    EXPECT_EQ(m.writtenKeys(), (std::vector<std::string>{"F0md", "F0Tg", "F0Tg"}));
    EXPECT_EQ(m.rig.effects.lines(),
              (std::vector<std::string>{"fan 0 manual at 2500 rpm", "fan 0 manual at 3000 rpm"}));
    EXPECT_EQ(m.rig.effects.timerCalls,
              (std::vector<std::string>{"cancel idle", "arm lease 30", "arm thermal 5", "cancel idle",
                                        "arm lease 30"}));
    EXPECT_EQ(crashRestoreKeys()[0], F0md.code);
}

// A write counts only when its read-back matches: 0.4 rpm off passes, 0.6 fails, and a read that
// lags once costs one 0.1 pause. A failure ends with every fan automatic, the owner dropped, F0md
// at 0 and idle armed. The refusal 0x84 surfaces as smcError(132), the same number in decimal.
TEST(HelperFanControllerTests, WritesCountOnlyWhenReadBack) {
    const float written = 3000;
    struct Case {
        const char* name;
        SMCKey key;
        SimulatedSMCDevice::KeyFault fault;
        FanHelperReply reply;
        std::vector<std::string> lines;
        std::size_t pauses;
    };
    const Case cases[] = {
        {"0.4 rpm off", F0Tg, {.readBackOffset = 0.4f}, ok(30), {"fan 0 manual at 3000 rpm"}, 0},
        {"late by one read", F0Tg, {.staleReads = 1}, ok(30), {"fan 0 manual at 3000 rpm"}, 1},
        {"0.6 rpm off",
         F0Tg,
         {.readBackOffset = 0.6f},
         failure(FanHelperError::smcError(241)),
         {"write of F0Tg not kept after retrying; last read " + floatBytes(written + 0.6f).prefix(4),
          "every fan automatic (failedWrite)", "request rejected: smcError(code: 241)"},
         10},
        {"mode refused",
         F0md,
         {.refuseWrites = 0x84},
         failure(FanHelperError::smcError(132)),
         {"write of F0md " + refusedBySMC("84"), "every fan automatic (failedWrite)",
          "request rejected: smcError(code: 132)"},
         20},
    };
    for (const Case& c : cases) {
        Machine m;
        m.device->setFault(c.key, c.fault);
        EXPECT_EQ(m.rig.fixed(0, written), c.reply) << c.name;
        EXPECT_EQ(m.rig.effects.lines(), c.lines) << c.name;
        EXPECT_EQ(m.rig.sleeps.size(), c.pauses) << c.name;
        for (const double pause : m.rig.sleeps)
            EXPECT_EQ(pause, 0.1) << c.name;
        // Whether the expected reply holds a Failure decides which ownership and restore checks
        // apply.
        const bool failed = std::holds_alternative<FanHelperReply::Failure>(c.reply.value());
        EXPECT_EQ(m.rig.controller.owner().has_value(), !failed) << c.name;
        EXPECT_EQ(m.rig.controller.manual().empty(), failed) << c.name;
        if (failed) {
            EXPECT_EQ(m.rig.effects.timerCalls.back(), "arm idle 10") << c.name;
            EXPECT_EQ(m.device->table().find(F0md)->bytes[0], 0) << c.name;
        }
    }
}

// After one accepted write, the simulator reports F0Tg as a one-byte uint8, so the next write
// fails with smcError(240) and fan 0 is restored. Manual control is then withdrawn beyond fan 0:
// fan 1 gets unsupportedHardware, while automatic still answers ok(0).
TEST(HelperFanControllerTests, AKeyThatChangesTypeWithdrawsManualControlForGood) {
    Machine m;
    m.device->setFault(F0Tg, {.changeInfoAfterWrites = 1, .changedInfo = {1, SMCDataType::uint8}});
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    EXPECT_EQ(m.rig.fixed(0, 3500), failure(FanHelperError::smcError(240)));
    EXPECT_EQ(m.rig.effects.lines(),
              (std::vector<std::string>{
                  "fan 0 manual at 3000 rpm", "write catalog does not fit: type of a key changed",
                  "every fan automatic (failedWrite)", "request rejected: smcError(code: 240)"}));
    EXPECT_EQ(m.device->table().find(F0md)->bytes[0], 0);
    EXPECT_EQ(m.rig.fixed(1, 3000), failure(Kind::unsupportedHardware));
    EXPECT_EQ(m.rig.automatic(1), ok(0));
}

// Returning a fan that is already automatic writes, logs and times nothing. With fans 0 and 1
// manual, returning fan 0 only re-arms the lease. Returning fan 1, the last one, logs it, drops
// the owner, stops the lease and thermal timers and arms idle.
TEST(HelperFanControllerTests, AutomaticWritesNothingForAFanAlreadyAutomatic) {
    Machine m;
    EXPECT_EQ(m.rig.automatic(0), ok(0));
    EXPECT_TRUE(m.device->writes().empty());
    EXPECT_TRUE(m.rig.effects.logs.empty());
    EXPECT_TRUE(m.rig.effects.timerCalls.empty());
    // With two manual fans, one returned keeps the lease for the other.
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    EXPECT_EQ(m.rig.fixed(1, 3000), ok(30));
    EXPECT_EQ(m.rig.automatic(0), ok(30));
    EXPECT_EQ(m.rig.effects.timerCalls.back(), "arm lease 30");
    EXPECT_EQ(m.rig.automatic(1), ok(0));
    EXPECT_EQ(m.rig.effects.lines().back(), "fan 1 automatic");
    EXPECT_FALSE(m.rig.controller.owner());
    EXPECT_TRUE(m.rig.effects.running(FanTimer::idle));
    EXPECT_FALSE(m.rig.effects.running(FanTimer::lease));
    EXPECT_FALSE(m.rig.effects.running(FanTimer::thermal));
}

// Four changes of fan 0 at the same instant pass and the fifth is refused, while fan 1 keeps its
// own count. The window is one second: 999 ms later fan 0 is still refused, and at 1000 ms it is
// accepted.
TEST(HelperFanControllerTests, TheFifthChangeOfAFanInASecondIsRateLimited) {
    Machine m;
    for (int change = 0; change < 4; ++change)
        EXPECT_EQ(m.rig.fixed(0, 2000.0f + 100 * change), ok(30));
    EXPECT_EQ(m.rig.fixed(0, 2500), failure(Kind::rateLimited));
    EXPECT_EQ(m.rig.fixed(1, 2500), ok(30));
    m.rig.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(m.rig.fixed(0, 2500), failure(Kind::rateLimited));
    m.rig.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m.rig.fixed(0, 2500), ok(30));
}

// Session 1's fixed speed makes it the owner, and session 2 is busy for any fan, for automatic and
// for renewLease. Yet restoreAutomatic from session 2, even without the console, returns every
// fan, clears the owner and writes F0md to 0. After that, session 1's lease is gone and session 2
// can take control.
TEST(HelperFanControllerTests, OneSessionOwnsManualControlAndAnyMayRestore) {
    Machine m;
    EXPECT_EQ(m.rig.fixed(0, 3000, 1), ok(30));
    EXPECT_EQ(m.rig.fixed(0, 3500, 2), failure(Kind::busy));
    EXPECT_EQ(m.rig.fixed(1, 3500, 2), failure(Kind::busy));
    EXPECT_EQ(m.rig.automatic(0, 2), failure(Kind::busy));
    EXPECT_EQ(m.rig.send(FanHelperCommand::renewLease(), 2), failure(Kind::busy));
    EXPECT_EQ(m.rig.send(FanHelperCommand::renewLease(), 1), ok(30));
    EXPECT_EQ(m.rig.send(FanHelperCommand::restoreAutomatic(), 2, false), ok(0));
    EXPECT_EQ(m.rig.effects.lines().back(), "every fan automatic (requested)");
    EXPECT_FALSE(m.rig.controller.owner());
    EXPECT_EQ(m.device->table().find(F0md)->bytes[0], 0);
    EXPECT_EQ(m.rig.send(FanHelperCommand::renewLease(), 1), failure(Kind::noManualControl));
    EXPECT_EQ(m.rig.fixed(0, 3500, 2), ok(30));
    EXPECT_EQ(m.rig.controller.owner(), 2u);
}

// The restore still answers ok(0) when F1md refuses the write, but the log marks it NOT verified
// after 20 pauses of retrying.
TEST(HelperFanControllerTests, ARestoreWhoseModeNeverConfirmsIsNotVerified) {
    Machine m;
    EXPECT_EQ(m.rig.fixed(1, 3000), ok(30));
    m.device->setFault(smcKey("F1md"), {.refuseWrites = 0x82});
    EXPECT_EQ(m.rig.send(FanHelperCommand::restoreAutomatic()), ok(0));
    EXPECT_EQ(m.rig.effects.lines().back(), "every fan automatic (requested), NOT verified");
    EXPECT_EQ(m.rig.sleeps.size(), 20u);
}

// Flat at `rpm` from 30 to 50 °C, then rising to 5000 at 95 °C, so any reading from 30 to 50 asks
// exactly `rpm`.
std::vector<FanCurvePoint> startCurve(float rpm) { return {{30, rpm}, {50, rpm}, {95, 5000}}; }

// The start speed is the curve's speed rounded to a multiple of 50, with halves going up (1225 to
// 1250, 1224 to 1200), then held inside the limits. So 1270 rounds to 1250, which is below the
// 1260 minimum, and becomes 1260. The smoothed temperature is expected at 45 °C, where the curve
// is still flat.
TEST(HelperFanControllerTests, ACurveStartsAtItsSpeedRoundedTo50WithinTheLimits) {
    struct Case {
        float minimum;
        float curveRpm;
        float start;
    };
    const Case cases[] = {{1200, 1234, 1250}, {1200, 1225, 1250}, {1200, 1224, 1200}, {1260, 1270, 1260}};
    for (const Case& c : cases) {
        SimulatedSMCKeyTable table = verifiedTable();
        table.setValue(smcKey("F0Mn"), SMCDataType::float_, c.minimum);
        // The maximum is lowered to 5000 so that the curve's top point of 5000 lies within the
        // limits.
        table.setValue(F0Tg, SMCDataType::float_, 5000);
        table.setValue(smcKey("F0Mx"), SMCDataType::float_, 5000);
        Machine m(std::move(table));
        EXPECT_EQ(m.rig.send(FanHelperCommand::setFan(0, FanModeRequest::curve(startCurve(c.curveRpm)))),
                  ok(30));
        EXPECT_EQ(m.rig.controller.manual().at(0), c.start) << c.curveRpm;
        EXPECT_EQ(m.rig.controller.smoothedCelsius(), 45.0f);
    }
    Machine m;
    const auto curve = [&](std::vector<FanCurvePoint> points) {
        return m.rig.send(FanHelperCommand::setFan(0, FanModeRequest::curve(std::move(points))));
    };
    // A point under the 1200 minimum is refused with the limits; a single point and this two-point
    // curve are both refused as invalidCurve.
    EXPECT_EQ(curve({{30, 1000}, {95, 6000}}), failure(FanHelperError::outOfRange(1200, 6000)));
    EXPECT_EQ(curve({{30, 1200}}), failure(Kind::invalidCurve));
    EXPECT_EQ(curve({{30, 1200}, {95, 1300}}), failure(Kind::invalidCurve));
}

/// A fan that follows the curve 1200 rpm at 30 °C rising 80 rpm per °C to 6000 at 90 °C, set at
/// 40 °C, so it starts at 2000 rpm with the smoothed temperature 40 °C.
struct CurveMachine : Machine {
    // At 40 °C the curve gives 1200 + 80 × (40 − 30) = 2000 rpm; the log is cleared so tests see
    // only the later steps.
    CurveMachine() {
        setTemperature(40);
        EXPECT_EQ(rig.send(FanHelperCommand::setFan(0, FanModeRequest::curve({{30, 1200}, {90, 6000}}))),
                  ok(30));
        EXPECT_EQ(rig.controller.manual().at(0), 2000);
        rig.effects.logs.clear();
    }
    /// One curve step with the reading that brings the smoothed temperature to where the curve
    /// asks `rpm`.
    void ask(float rpm) {
        // Inverts the curve, so 2080 rpm needs 30 + 880 / 80 = 41 °C. It then picks the reading
        // that one smoothing step, with weight 1 − e^(−5/15) ≈ 0.283, carries exactly to that
        // temperature: from 40 °C that is about 40 + 1 / 0.283 ≈ 43.5 °C.
        const float target = 30 + (rpm - 1200) / 80;
        const float smoothed = *rig.controller.smoothedCelsius();
        rig.controller.runCurveStep(smoothed + (target - smoothed) / (1.0f - std::exp(-5.0f / 15.0f)));
    }
    float target() const { return rig.controller.manual().at(0); }
};

// A rise is taken on the first step and rounded: asking 2080 gives 2100, while asking 2060 leaves
// 2000 with no log. A fall waits: 1800 is written only when the next step asks for it again. The
// sequence 1800, 1900, 1800 never asks the same lower speed twice in a row, so the fan stays at
// 2000.
TEST(HelperFanControllerTests, TheCurveRisesAtOnceAndFallsAfterTwoChecks) {
    {
        CurveMachine m;
        m.ask(2080);
        EXPECT_EQ(m.target(), 2100);
        EXPECT_EQ(m.rig.effects.lines(), (std::vector<std::string>{"fan 0 manual at 2100 rpm"}));
    }
    {
        CurveMachine m;
        m.ask(2060);
        EXPECT_EQ(m.target(), 2000);
        EXPECT_TRUE(m.rig.effects.logs.empty());
    }
    {
        CurveMachine m;
        m.ask(1800);
        EXPECT_EQ(m.target(), 2000);
        m.ask(1800);
        EXPECT_EQ(m.target(), 1800);
    }
    {
        CurveMachine m;
        m.ask(1800);
        m.ask(1900);
        m.ask(1800);
        EXPECT_EQ(m.target(), 2000);
        EXPECT_TRUE(m.rig.effects.logs.empty());
    }
}

// Smoothing closes 0.283 of the gap per check: 50 toward 80 gives 58.5, 95 toward 102 gives 96.98,
// and 103 toward 101 gives 102.43. In the second case 6000 is written although the smoothed value
// lags, so a reading above 100 sets the speed at once.
TEST(HelperFanControllerTests, SmoothingFollowsARiseAbove100AtOnce) {
    struct Case {
        float smoothed;
        float reading;
        float smoothedAfter;
        float written;
    };
    // The curve: 1200 rpm up to 90 °C, 3600 at 95 °C, 6000 at 100 °C; smoothed 96.98 °C would ask 4550.
    const Case cases[] = {{50, 80, 58.5f, 1200}, {95, 102, 96.98f, 6000}, {103, 101, 102.43f, 6000}};
    for (const Case& c : cases) {
        Machine m;
        // The reading when the curve is set becomes the starting smoothed temperature, which 58.5
        // = 50 + 0.283 × 30 relies on.
        m.setTemperature(c.smoothed);
        ASSERT_EQ(m.rig.send(FanHelperCommand::setFan(
                      0, FanModeRequest::curve({{30, 1200}, {90, 1200}, {95, 3600}, {100, 6000}}))),
                  ok(30));
        m.check(c.reading);
        EXPECT_NEAR(*m.rig.controller.smoothedCelsius(), c.smoothedAfter, 0.01f) << c.reading;
        EXPECT_EQ(m.rig.controller.manual().at(0), c.written) << c.reading;
    }
}

/// Fans 0 and 1 manual at `rpm` (limits 1200…6000, halfway 3600), then the thermal checks at the
/// readings.
struct ThermalCase {
    const char* name;
    float rpm;
    std::vector<float> readings;
    // The expected trip line, or nullopt when no check in the case should trip.
    std::optional<std::string> trip;
};

// A fan below halfway (3600) at 100 °C or more on two checks trips slowFanWhileHot; 99.9 does not
// count, and exactly 3600 is not slow. 110 °C on two checks in a row trips critical even at full
// speed, and 109.9 in between resets it. Three unreadable checks in a row trip, and a valid
// reading in between resets the count. When both apply, only the critical trip is logged, with one
// restore.
TEST(HelperFanControllerTests, ThermalProtectionTripsOnceAndOnlyWhenItShould) {
    const ThermalCase cases[] = {
        {"slow while hot",
         1200,
         {99.9f, 100, 100},
         "thermal protection (slowFanWhileHot): 100 °C; back to automatic"},
        {"critical at maximum", 6000, {110, 110}, "thermal protection (critical): 110 °C; back to automatic"},
        {"critical interrupted", 6000, {110, 109.9f, 110}, std::nullopt},
        {"halfway is not slow", 3600, {100, 100, 105}, std::nullopt},
        {"one rpm below halfway",
         3599,
         {100, 100},
         "thermal protection (slowFanWhileHot): 100 °C; back to automatic"},
        {"unreadable twice", 3000, {0, 0, 50, 0, 0}, std::nullopt},
        {"unreadable three times",
         3000,
         {0, 50, 0, 0, 0},
         "thermal protection (unreadable): no reading; back to automatic"},
        // Two slow fans and a critical reading: one trip and one restore.
        {"critical with slow fans",
         1200,
         {110, 110},
         "thermal protection (critical): 110 °C; back to automatic"},
    };
    for (const ThermalCase& c : cases) {
        Machine m;
        EXPECT_EQ(m.rig.fixed(0, c.rpm), ok(30));
        EXPECT_EQ(m.rig.fixed(1, c.rpm), ok(30));
        m.rig.effects.logs.clear();
        for (const float reading : c.readings) {
            // Clearing before each check leaves only the last check's timer calls, so every case
            // is built to trip, if at all, on its final reading, where the thermal timer is
            // cancelled instead of re-armed.
            m.rig.effects.timerCalls.clear();
            m.check(reading);
        }
        const std::vector<std::string> lines = m.rig.effects.lines();
        if (!c.trip) {
            EXPECT_TRUE(lines.empty()) << c.name;
            EXPECT_EQ(m.rig.effects.timerCalls, std::vector<std::string>{"arm thermal 5"}) << c.name;
            continue;
        }
        EXPECT_EQ(lines, (std::vector<std::string>{*c.trip, "every fan automatic (thermal)"})) << c.name;
        EXPECT_EQ(m.rig.effects.logs.front().level(), FanLogLevel::error);
        EXPECT_EQ(m.rig.effects.timerCalls, std::vector<std::string>{"cancel thermal"}) << c.name;
        EXPECT_TRUE(m.rig.controller.tripped()) << c.name;
        EXPECT_TRUE(m.rig.controller.manual().empty()) << c.name;
    }
}

// After a trip the owner stays and its lease keeps running, with no idle timer. Renewals and new
// speeds from the owner fail with thermalProtection, while other sessions are busy. Automatic and
// restore requests from session 2 still answer ok(0) without releasing the owner. Only the lease
// expiry restores every fan and makes the process leave.
TEST(HelperFanControllerTests, AfterATripTheOwnerKeepsOnlyItsLease) {
    Machine m;
    EXPECT_EQ(m.rig.fixed(0, 1200, 1), ok(30));
    m.check(110);
    m.check(110);
    ASSERT_TRUE(m.rig.controller.tripped());
    EXPECT_EQ(m.rig.controller.owner(), 1u);
    EXPECT_TRUE(m.rig.effects.running(FanTimer::lease));
    EXPECT_FALSE(m.rig.effects.running(FanTimer::idle));
    m.rig.effects.timerCalls.clear();
    EXPECT_EQ(m.rig.send(FanHelperCommand::renewLease(), 1), failure(Kind::thermalProtection));
    EXPECT_EQ(m.rig.send(FanHelperCommand::renewLease(), 2), failure(Kind::busy));
    EXPECT_EQ(m.rig.fixed(0, 3000, 1), failure(Kind::thermalProtection));
    EXPECT_EQ(m.rig.automatic(0, 2), ok(0));
    EXPECT_EQ(m.rig.send(FanHelperCommand::restoreAutomatic(), 2), ok(0));
    // The owner and its lease stay; no idle timer is armed.
    EXPECT_EQ(m.rig.controller.owner(), 1u);
    EXPECT_TRUE(m.rig.effects.running(FanTimer::lease));
    EXPECT_FALSE(m.rig.effects.running(FanTimer::idle));
    EXPECT_EQ(m.rig.send(FanHelperCommand::hello()), FanHelperReply::hello("1.4.0", 2, threeFans()));
    // The lease armed by the last manual write runs out: every fan back, and the process leaves.
    m.rig.controller.timerFired(FanTimer::lease);
    EXPECT_EQ(m.rig.effects.lines().back(), "every fan automatic (leaseExpired)");
    EXPECT_EQ(m.rig.effects.leaves, 1);
}

// The idle timer firing while a fan is manual does nothing. Once no fan is manual it makes the
// process leave, and a thermal check then arms nothing.
TEST(HelperFanControllerTests, TheIdleTimerLeavesOnlyWithoutAManualFan) {
    Machine m;
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    m.rig.controller.timerFired(FanTimer::idle);
    EXPECT_EQ(m.rig.effects.leaves, 0);
    EXPECT_EQ(m.rig.automatic(0), ok(0));
    m.rig.controller.timerFired(FanTimer::idle);
    EXPECT_EQ(m.rig.effects.leaves, 1);
    // The thermal check stops once no fan is manual.
    m.rig.effects.timerCalls.clear();
    m.check(50);
    EXPECT_TRUE(m.rig.effects.timerCalls.empty());
}

// Hello re-arms the idle timer at 10 while every fan is automatic. While a fan is manual, idle is
// not running and hello leaves the timers alone.
TEST(HelperFanControllerTests, AHelloPutsTheIdleEndOffOnlyWhileNoFanIsManual) {
    // An application that reads the fans every few seconds does not make the helper start anew
    // every ten.
    Machine m;
    m.rig.effects.timerCalls.clear();
    EXPECT_EQ(m.rig.send(FanHelperCommand::hello()), FanHelperReply::hello("1.4.0", 2, threeFans()));
    EXPECT_EQ(m.rig.effects.timerCalls, std::vector<std::string>{"arm idle 10"});
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    m.rig.effects.timerCalls.clear();
    EXPECT_EQ(m.rig.send(FanHelperCommand::hello()), FanHelperReply::hello("1.4.0", 2, threeFans()));
    EXPECT_TRUE(m.rig.effects.timerCalls.empty());
    EXPECT_FALSE(m.rig.effects.running(FanTimer::idle));
}

}  // namespace fan_controller_tests
}  // namespace varnel
