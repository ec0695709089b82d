/*
 * Drives the Linux back end that presents hwmon, powercap and power-supply readings as SMC-style
 * keys, over fixture directory trees laid out like sysfs. mapLinuxSensors scans a root into
 * entries, LinuxSMCBackend::make builds a back end from them, and keys are then listed by index,
 * looked up for their size and type, read as bytes and decoded with SMCDecoder. Power figures
 * derived from energy counters need two reads and a clock, which TestClock supplies and moves by
 * hand. One test reruns its checks in a child process as an unprivileged user, so that file
 * permissions take effect.
 */
#include "Platform/Linux/LinuxSMCBackend.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Platform/Linux/Tests/Support/Unprivileged.h"
#include "Sensors/Access/SMCDataType.h"
#include "Sensors/Access/SMCDecoder.h"
#include "Sensors/Access/SMCState.h"

namespace varnel {
namespace linux_smc_backend_tests {

using test::FixtureTree;

/// Every key of the back end with its decoded value (nullopt: the read failed).
std::map<std::string, std::optional<double>> readAll(SMCBackend& backend) {
    std::map<std::string, std::optional<double>> values;
    // Indices are walked until key() returns nullopt; a key whose info or read fails is still
    // recorded with nullopt, so keys that exist but cannot be read still show up.
    for (std::uint32_t index = 0;; ++index) {
        const std::optional<SMCKey> key = backend.key(index);
        if (!key) break;
        const std::optional<SMCKeyInfo> info = backend.keyInfo(*key);
        std::optional<double> value;
        if (info) {
            if (const auto bytes = backend.read(*key, *info)) value = SMCDecoder::decode(*bytes, *info);
        }
        values[key->description()] = value;
    }
    return values;
}

/// A clock the test moves.
struct TestClock {
    // The instant sits behind a shared pointer so that the back end's copy of the clock function
    // and the test see the same value; it starts at 100 s.
    std::shared_ptr<ContinuousInstant> instant =
        std::make_shared<ContinuousInstant>(std::chrono::seconds(100));
    LinuxSMCBackend::Clock function() const {
        // Capturing the pointer by value keeps the instant alive inside the back end, and every
        // later advance shows through.
        return [instant = instant] { return *instant; };
    }
    void advance(std::chrono::nanoseconds by) const { *instant += by; }
};

void expectValues(const std::map<std::string, std::optional<double>>& actual,
                  const std::map<std::string, std::optional<double>>& expected) {
    std::vector<std::string> actualKeys, expectedKeys;
    for (const auto& [key, value] : actual)
        actualKeys.push_back(key);
    for (const auto& [key, value] : expected)
        expectedKeys.push_back(key);
    // The key lists are compared first because the loop below visits only expected keys, so an
    // extra key in the actual map would otherwise pass.
    EXPECT_EQ(actualKeys, expectedKeys);
    for (const auto& [key, value] : expected) {
        const auto found = actual.find(key);
        if (found == actual.end()) continue;
        if (!value) {
            EXPECT_EQ(found->second, std::nullopt) << key;
        } else {
            ASSERT_TRUE(found->second.has_value()) << key;
            // The tolerance is relative, with a floor of 1e-4: for 61.25 it is about 0.0061.
            EXPECT_NEAR(*found->second, *value, 1e-4 * std::max(1.0, std::abs(*value))) << key;
        }
    }
}

TEST(LinuxSMCBackendTests, UnidentifiedSensorsAreNamedFromTheHardware) {
    FixtureTree tree("sensors-intel-laptop");
    const std::shared_ptr<LinuxSMCBackend> backend = LinuxSMCBackend::make(mapLinuxSensors(tree.root()));
    ASSERT_TRUE(backend);
    SMCState state;
    state.backend = backend;
    const ContinuousInstant now(std::chrono::seconds(100));
    SMCPassContext pass = state.beginPass();
    // readOthers yields the sensors under unidentified keys, each with a name built from the
    // device and the channel.
    const OtherTemperatures others = state.readOthers({}, pass, now);
    ASSERT_TRUE(others.sensors());
    std::map<std::string, std::optional<std::string>> names;
    for (const OtherTemperature& sensor : *others.sensors())
        names[sensor.key] = sensor.name;
    // The device's name and the channel's label, or its number where it has none; the keys stay.
    EXPECT_EQ(names.at("Tx00"), "acpitz temp1");
    EXPECT_EQ(names.at("Tx01"), "nvme Sensor 1");
    EXPECT_EQ(names.at("Tx02"), "nvme Sensor 2");
    EXPECT_EQ(names.at("TH0x"), "nvme Composite");
    // A key the back end does not carry has no hardware name.
    EXPECT_EQ(backend->hardwareName(smcKey("Zz9z")), std::nullopt);
}

TEST(LinuxSMCBackendTests, MapsEachMachineToItsKeys) {
    const struct {
        const char* fixture;
        std::map<std::string, std::optional<double>> values;
    } machines[] = {
        {"sensors-intel-laptop",
         {
             {"#KEY", 16},
             {"ID0R", std::nullopt},  // the USB-C supply is offline
             {"PDTR", std::nullopt},
             {"VD0R", std::nullopt},
             {"PPBR", -8.123},        // discharging
             {"PSTR", std::nullopt},  // a rate needs two reads
             {"TH0x", 38.85},         // nvme Composite
             {"TW0P", 41.0},
             {"Tp0C", 52.0},  // coretemp Package id 0
             {"Tp00", 50.0},
             {"Tp08", 51.0},
             {"Tp0X", 49.0},
             {"Tp0O", 53.0},
             {"Tx00", 45.0},   // acpitz, first by name
             {"Tx01", 38.85},  // nvme Sensor 1
             {"Tx02", 41.85},  // nvme Sensor 2
         }},
        {"sensors-amd-desktop",
         {
             {"#KEY", 23},
             {"FNum", 4},
             // amdgpu's fan comes first (devices by name): automatic mode 2.
             {"F0Ac", 0},
             {"F0md", 0},
             {"F1Ac", 1200},
             {"F1Mn", 300},
             {"F1md", 0},  // pwm1_enable 5: automatic
             {"F2Ac", 850},
             {"F2Mn", 0},
             {"F2md", 1},  // pwm2_enable 1: manual
             {"F3Ac", 0},
             {"F3Mn", 0},
             {"F3md", std::nullopt},  // pwm3_enable 0: full speed, no mode
             {"TH0x", 40.85},         // nvme before drivetemp
             {"TH0a", 33.0},
             {"Tg6C", 45.0},
             {"Tg6I", 48.0},
             {"Tg76", 50.0},
             {"Tp0C", 61.25},  // k10temp Tctl
             {"Tp00", 55.0},   // Tccd1
             {"Tp08", 57.5},   // Tccd2
             {"Tx00", 34.0},   // nct6798 SYSTIN
             {"Tx01", 40.5},   // nct6798 CPUTIN
         }},
        {"sensors-intel-mac",
         {
             {"#KEY", 21},   {"FNum", 2},     {"F0Ac", 2000}, {"F0Mn", 1200}, {"F0Mx", 5800},
             {"F0Tg", 2000}, {"F0md", 0},     {"F1Ac", 2100}, {"F1Mn", 1200}, {"F1Mx", 5500},
             {"F1Tg", 3000}, {"F1md", 1},     {"PPBR", 18.9},  // charging: 12.6 V × 1.5 A
             {"TB0T", 30.0}, {"TC0P", 55.25}, {"TG0P", 48.0}, {"Tp00", 57.0}, {"Tp08", 56.0},
             {"Tp0C", 58.0},  // coretemp wins; applesmc's own Tp0C becomes unidentified
             {"Ts0P", 31.0}, {"Tx00", 60.0},
         }},
    };
    for (const auto& machine : machines) {
        // SCOPED_TRACE labels every failure with the fixture's name; an ASSERT failure inside the
        // loop ends the whole test, not just that machine.
        SCOPED_TRACE(machine.fixture);
        FixtureTree tree(machine.fixture);
        auto backend = LinuxSMCBackend::make(mapLinuxSensors(tree.root()));
        ASSERT_NE(backend, nullptr);
        auto values = readAll(*backend);
        // #KEY counts itself as a real SMC does.
        expectValues(values, machine.values);
    }
}

TEST(LinuxSMCBackendTests, KeysAreListedInAscendingOrderWithTheirTypes) {
    FixtureTree tree("sensors-amd-desktop");
    auto backend = LinuxSMCBackend::make(mapLinuxSensors(tree.root()));
    ASSERT_NE(backend, nullptr);
    std::optional<SMCKey> previous;
    // The declaration in the condition ends the loop when key() gives nullopt; the strict
    // less-than also fails on a duplicate key.
    for (std::uint32_t index = 0; const auto key = backend->key(index); ++index) {
        if (previous) {
            EXPECT_LT(*previous, *key);
        }
        previous = key;
    }
    EXPECT_EQ(backend->lookUp(smcKey("FNum")), SMCKeyLookup::found({1, SMCDataType::uint8}));
    EXPECT_EQ(backend->lookUp(smcKey("F1md")), SMCKeyLookup::found({1, SMCDataType::uint8}));
    EXPECT_EQ(backend->lookUp(smcKey("#KEY")), SMCKeyLookup::found({4, SMCDataType::uint32}));
    EXPECT_EQ(backend->lookUp(smcKey("Tp0C")), SMCKeyLookup::found({4, SMCDataType::float_}));
    // PSTR has no entry in the desktop fixture's key list, so the lookup must report it as absent
    // rather than fail.
    EXPECT_EQ(backend->lookUp(smcKey("PSTR")), SMCKeyLookup::notFound());
    // A read with another info than the key's is refused.
    EXPECT_EQ(backend->read(smcKey("Tp0C"), {2, SMCDataType::sp78}), std::nullopt);
}

TEST(LinuxSMCBackendTests, HwmonNumbersDoNotMatter) {
    // The same devices under other hwmonN numbers give the same keys and sources.
    FixtureTree tree("sensors-intel-laptop");
    const auto before = mapLinuxSensors(tree.root());
    const std::string hwmon = tree.root() + "/sys/class/hwmon/";
    // hwmon0 is moved away first so that hwmon4 can take its number; the entries are then compared
    // position by position, so their order must not follow the hwmon numbers either.
    ASSERT_EQ(::rename((hwmon + "hwmon0").c_str(), (hwmon + "hwmon9").c_str()), 0);
    ASSERT_EQ(::rename((hwmon + "hwmon4").c_str(), (hwmon + "hwmon0").c_str()), 0);
    const auto after = mapLinuxSensors(tree.root());
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].key, after[i].key);
        EXPECT_EQ(before[i].label, after[i].label);
    }
}

TEST(LinuxSMCBackendTests, FailedReadsAndBadTexts) {
    FixtureTree tree("sensors-intel-laptop");
    auto backend = LinuxSMCBackend::make(mapLinuxSensors(tree.root()));
    ASSERT_NE(backend, nullptr);
    const SMCKeyInfo info{4, SMCDataType::float_};
    // Empty text, a bare newline, letters, trailing junk and exponent notation must each be
    // refused, never read as a partial number.
    const char* const texts[] = {"", "\n", "abc\n", "52000x\n", "1e3\n"};
    for (const char* text : texts) {
        tree.write("sys/devices/platform/coretemp.0/hwmon/hwmon4/temp1_input", text);
        EXPECT_EQ(backend->read(smcKey("Tp0C"), info), std::nullopt) << text;
    }
    // A number again reads again.
    tree.write("sys/devices/platform/coretemp.0/hwmon/hwmon4/temp1_input", "-5000\n");
    const auto bytes = backend->read(smcKey("Tp0C"), info);
    ASSERT_TRUE(bytes);
    // hwmon temperatures are in millidegrees, so -5000 decodes to -5.0 °C.
    EXPECT_EQ(SMCDecoder::decode(*bytes, info), -5.0);
}

TEST(LinuxSMCBackendTests, SystemPowerFromTheEnergyCounterWithItsWrap) {
    FixtureTree tree("sensors-intel-laptop");
    TestClock clock;
    auto backend = LinuxSMCBackend::make(mapLinuxSensors(tree.root()), clock.function());
    ASSERT_NE(backend, nullptr);
    const SMCKeyInfo info{4, SMCDataType::float_};
    const auto watts = [&] {
        const auto bytes = backend->read(smcKey("PSTR"), info);
        return bytes ? SMCDecoder::decode(*bytes, info) : std::nullopt;
    };
    const std::string counter = "sys/class/powercap/intel-rapl:1/energy_uj";
    // With no earlier counter value there is nothing to divide, so the first read returns nothing.
    EXPECT_EQ(watts(), std::nullopt);  // the first read only marks
    clock.advance(std::chrono::seconds(2));
    tree.write(counter, "1007654321\n");  // 20 J in 2 s
    // The rate is the counter change in µJ × 1e-6 over the elapsed seconds: 20 J over 2 s gives 10
    // W.
    EXPECT_NEAR(*watts(), 10.0, 1e-4);
    // Wraps at max_energy_range_uj 262143328850: 262143328850 − 1007654321 + 3000000 µJ in 4 s.
    clock.advance(std::chrono::seconds(4));
    tree.write(counter, "3000000\n");
    // A new value below the previous one is taken as a wrap: (262143328850 − 1007654321 + 3000000)
    // µJ is about 261138.67 J, which over 4 s is about 65284.67 W.
    EXPECT_NEAR(*watts(), (262143328850.0 - 1007654321.0 + 3000000.0) * 1e-6 / 4.0, 1e-2);
    // No time passed: no rate.
    tree.write(counter, "4000000\n");
    // With no time elapsed since the last read the back end gives no rate instead of dividing by
    // zero.
    EXPECT_EQ(watts(), std::nullopt);
}

TEST(LinuxSMCBackendTests, AdapterFiguresWhileOnline) {
    FixtureTree tree("sensors-intel-laptop");
    const std::string supply = "sys/class/power_supply/ucsi-source-psy-USBC000:001/";
    // power_supply reports µV and µA, so 20000000 and 3250000 are 20 V and 3.25 A, and the adapter
    // power checked below is their product, 65 W.
    tree.write(supply + "online", "1\n");
    tree.write(supply + "voltage_now", "20000000\n");
    tree.write(supply + "current_now", "3250000\n");
    auto backend = LinuxSMCBackend::make(mapLinuxSensors(tree.root()));
    ASSERT_NE(backend, nullptr);
    const auto values = readAll(*backend);
    EXPECT_NEAR(*values.at("PDTR"), 65.0, 1e-4);
    EXPECT_NEAR(*values.at("VD0R"), 20.0, 1e-4);
    EXPECT_NEAR(*values.at("ID0R"), 3.25, 1e-4);
}

TEST(LinuxSMCBackendTests, ARefusedEnergyCounterGivesSystemPowerFromTheHelpersSnapshot) {
    using namespace std::chrono_literals;
    FixtureTree tree("sensors-intel-laptop");
    const std::string counter = tree.root() + "/sys/class/powercap/intel-rapl:1/energy_uj";
    // The counter becomes owner-only, so an unprivileged reader is refused it; the root stays
    // traversable, and run/varnel is world-writable so the child can publish snapshots there.
    ASSERT_EQ(::chmod(counter.c_str(), 0400), 0);
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.write("run/varnel/.keep", "");
    ASSERT_EQ(::chmod((tree.root() + "/run/varnel").c_str(), 0777), 0);
    // Root reads any file: check as an unprivileged user in a child process.
    const auto body = [&] {
        test::ChildChecks c;
        TestClock clock;  // at 100 s
        const auto entries = mapLinuxSensors(tree.root());
        const auto power = std::find_if(entries.begin(), entries.end(),
                                        [](const auto& e) { return e.key == smcKey("PSTR"); });
        // With the counter unreadable, the mapper points PSTR at the helper's snapshot file, which
        // becomes the entry's last file.
        c.check(power != entries.end() && power->label == "RAPL intel-rapl:1 psys (energy helper)" &&
                    power->files.back() == tree.root() + "/run/varnel/energy-counters",
                "PSTR from the snapshot");
        auto backend = LinuxSMCBackend::make(entries, clock.function());
        const SMCKeyInfo info{4, SMCDataType::float_};
        const auto watts = [&](Duration advance) {
            clock.advance(advance);
            const auto bytes = backend->read(smcKey("PSTR"), info);
            return bytes ? SMCDecoder::decode(*bytes, info) : std::nullopt;
        };
        const auto publish = [&](Duration at, std::uint64_t microjoules) {
            std::ofstream(tree.root() + "/run/varnel/energy-counters") << test::energySnapshotText(
                std::chrono::nanoseconds(at).count(),
                "intel-rapl:1 psys " + std::to_string(microjoules) + " 262143328850\n");
        };
        c.check(!watts(0s), "no snapshot");
        publish(100s, 1000000000);
        // The clock now reads 101 s; a first snapshot has nothing to pair with.
        c.check(!watts(1s), "the first snapshot only marks");
        publish(102s, 1020000000);
        const auto near = [](std::optional<double> value, double expected) {
            return value && std::abs(*value - expected) < 1e-3;
        };
        // The clock now reads 102 s; (1020000000 − 1000000000) µJ is 20 J, and the snapshots' own
        // stamps, 100 s and 102 s, make the interval, giving 10 W.
        c.check(near(watts(1s), 10.0), "20 J in the snapshots' 2 s");
        // At 103 s an unchanged snapshot repeats the last figure instead of giving none.
        c.check(near(watts(1s), 10.0), "the same snapshot again, the same figure");
        // At 108 s the snapshot stamped 102 s is 6 s old and is refused.
        c.check(!watts(5s), "a snapshot 6 s old");
        publish(108s, 1030000000);
        // After a stale gap, a fresh snapshot starts pairing again and yields nothing on its own.
        c.check(!watts(0s), "the first fresh snapshot after");
        publish(110s, 5000000);
        // At 110 s the counter drops below 1030000000, so it wrapped: (262143328850 − 1030000000 +
        // 5000000) µJ is about 261118.33 J, which over 2 s is about 130559.16 W.
        c.check(near(watts(2s), (262143328850.0 - 1030000000.0 + 5000000.0) * 1e-6 / 2),
                "a wrap at its range");
        return c.failures;
    };
    // The child returns its failure messages, so an empty string means every check passed.
    EXPECT_EQ(test::failuresAsNobody(body), "");

    // A counter that is not there at all gives no system power.
    tree.remove("sys/class/powercap/intel-rapl:1/energy_uj");
    const auto entries = mapLinuxSensors(tree.root());
    EXPECT_FALSE(
        std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.key == smcKey("PSTR"); }));
}

TEST(LinuxSMCBackendTests, NothingToMapIsNoBackend) {
    FixtureTree tree;
    // A thermal zone that has only a type file gives nothing to map, and an empty map gives no
    // back end.
    tree.write("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    EXPECT_TRUE(mapLinuxSensors(tree.root()).empty());
    EXPECT_EQ(LinuxSMCBackend::make(mapLinuxSensors(tree.root())), nullptr);
}

TEST(LinuxSMCBackendTests, UnidentifiedKeys) {
    EXPECT_EQ(unidentifiedTemperatureKey(0), smcKey("Tx00"));
    EXPECT_EQ(unidentifiedTemperatureKey(42), smcKey("Tx42"));
    EXPECT_EQ(unidentifiedTemperatureKey(99), smcKey("Tx99"));
    // Indices fill two decimal digits after "Tx", so 100 has no key.
    EXPECT_EQ(unidentifiedTemperatureKey(100), std::nullopt);
}

}  // namespace linux_smc_backend_tests
}  // namespace varnel
