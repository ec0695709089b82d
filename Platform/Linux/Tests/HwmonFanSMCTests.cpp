/*
 * Exercises HwmonFanSMC, which presents the hwmon fan and temperature files under a root as
 * SMC-style keys. make scans the root, numbers fans F0, F1 and so on as the sensor map numbers
 * them, and reads each pwm enable file once to learn its starting mode. It returns null when there
 * is neither fan nor temperature. keyInfo gives a key's size and type, read returns bytes for
 * SMCDecoder, and write turns bytes into file text. A write is either accepted, refused with an
 * error number, or callFailed. A FaultySysfsFiles table can replace the file layer to stage driver
 * faults.
 */
#include "Platform/Linux/HwmonFanSMC.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/Tests/Support/FaultySysfsFiles.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Sensors/Access/SMCDataType.h"
#include "Sensors/Access/SMCDecoder.h"

namespace varnel {
namespace hwmon_fan_smc_tests {

using test::FaultySysfsFiles;
using test::FixtureTree;

constexpr SMCKeyInfo floatInfo{4, SMCDataType::float_};
constexpr SMCKeyInfo byteInfo{1, SMCDataType::uint8};

// Lays out the float's bits lowest byte first; for example 1.0f, whose bits are 0x3F800000,
// becomes 00 00 80 3F.
SMCBytes floatBytes(float value) {
    const auto word = std::bit_cast<std::uint32_t>(value);
    return SMCBytes{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// Reads a key as a client would: look up its info, read bytes of that size and type, then decode.
// An unknown key or a failed read gives nullopt.
std::optional<double> value(HwmonFanSMC& smc, const char* key) {
    const std::optional<FanSMCKeyInfo> info = smc.keyInfo(*SMCKey::fromText(key));
    if (!info) return std::nullopt;
    const std::optional<SMCBytes> bytes = smc.read(*SMCKey::fromText(key), info->info());
    if (!bytes) return std::nullopt;
    return SMCDecoder::decode(*bytes, info->info());
}

std::string text(const std::string& path) { return readTrimmedAttribute(path).value_or("<none>"); }

/// The three kinds of board: an applesmc machine, a board with rpm targets and pwm modes, and a
/// board whose fans are pwm only.
struct Board {
    const char* fixture;
    /// The fans as the sensors number them: driver and channel.
    std::vector<std::pair<std::string, int>> fans;
    /// Which fans can be driven (have F<n>Tg and F<n>md).
    std::vector<bool> driven;
};

// The AMD desktop expects no driven fan, so every F<n>Tg and F<n>md key must be absent there.
const Board boards[] = {
    {"sensors-intel-mac", {{"applesmc", 1}, {"applesmc", 2}}, {true, true}},
    {"fans-target-board",
     {{"it87", 2}, {"it87", 10}, {"nct6775", 1}, {"nct6775", 2}, {"nct6775", 3}},
     {true, true, true, true, false}},
    {"sensors-amd-desktop",
     {{"amdgpu", 1}, {"nct6798", 1}, {"nct6798", 2}, {"nct6798", 3}},
     {false, false, false, false}},
};

TEST(HwmonFanSMCTests, FansAreNumberedAsTheSensorsNumberThem) {
    for (const Board& board : boards) {
        FixtureTree tree(board.fixture);
        std::unique_ptr<HwmonFanSMC> smc = HwmonFanSMC::make(tree.root());
        ASSERT_TRUE(smc) << board.fixture;
        std::vector<std::pair<std::string, int>> fans;
        for (const LinuxHwmonFan& fan : smc->fans())
            fans.emplace_back(fan.driver, fan.channel);
        EXPECT_EQ(fans, board.fans) << board.fixture;
        // FNum answers the fan count as a number.
        EXPECT_EQ(value(*smc, "FNum"), static_cast<double>(board.fans.size())) << board.fixture;

        // The sensors map reads fan n's target and mode from the very files fan n writes.
        std::map<std::string, std::string> mapped;
        // Maps each sensor key's description to its first file, to check that the target and mode
        // keys point at the very files written below.
        for (const LinuxSensorEntry& entry : mapLinuxSensors(tree.root()))
            if (!entry.files.empty()) mapped[entry.key.description()] = entry.files[0];
        for (std::size_t n = 0; n < board.fans.size(); ++n) {
            const std::string prefix = "F" + std::to_string(n);
            const SMCKey target = *SMCKey::fromText(prefix + "Tg");
            const SMCKey mode = *SMCKey::fromText(prefix + "md");
            EXPECT_EQ(smc->keyInfo(target).has_value(), board.driven[n]) << board.fixture << ' ' << n;
            EXPECT_EQ(smc->keyInfo(mode).has_value(), board.driven[n]) << board.fixture << ' ' << n;
            if (!board.driven[n]) {
                // Writing the mode key of a fan that has none is refused with 0x84, the same
                // outcome an unknown key gets below.
                EXPECT_EQ(smc->write(mode, 1, SMCBytes{1}), SMCWriteOutcome::refused(0x84));
                continue;
            }
            // A distinct rpm per fan, 1500 + n, so a write that landed in another fan's file would
            // show.
            const float rpm = 1500.0f + static_cast<float>(n);
            ASSERT_EQ(smc->write(target, 4, floatBytes(rpm)), SMCWriteOutcome::accepted());
            // The float target is stored as whole rpm text; for example 1501.0f for fan 1 is
            // written as "1501".
            EXPECT_EQ(text(mapped.at(prefix + "Tg")), std::to_string(1500 + n)) << board.fixture;
            ASSERT_EQ(smc->write(mode, 1, SMCBytes{1}), SMCWriteOutcome::accepted());
            EXPECT_EQ(text(mapped.at(prefix + "md")), "1") << board.fixture;
            EXPECT_EQ(value(*smc, (prefix + "md").c_str()), 1.0);
        }
    }
}

TEST(HwmonFanSMCTests, KeysReadAndWriteAsTheirFilesSay) {
    FixtureTree tree("fans-target-board");
    std::unique_ptr<HwmonFanSMC> smc = HwmonFanSMC::make(tree.root());
    ASSERT_TRUE(smc);
    const std::string it87 = tree.root() + "/sys/class/hwmon/hwmon1/";
    const std::string nct = tree.root() + "/sys/class/hwmon/hwmon3/";

    // A mode reads 1 only for manual pwm, enable 1; automatic settings such as 2, 4 or 5 read 0. A
    // key whose file the fan lacks, like F1Mn, is unknown, as are the target and mode of F4, which
    // cannot be driven.
    const std::map<std::string, std::optional<double>> expected{
        {"F0Ac", 2010},  // fan2_input
        {"F2Ac", 1180},
        {"F0Mn", 500},
        {"F0Mx", 4000},
        {"F0Tg", 2000},
        {"F0md", 0},  // pwm2_enable 2
        {"F1Tg", 1500},
        {"F1md", 0},  // pwm10_enable 4
        {"F2Mn", 300},
        {"F2Mx", 2400},
        {"F2Tg", 1200},
        {"F2md", 0},  // pwm1_enable 5
        {"F3md", 1},  // pwm2_enable 1: manual
        {"F1Mn", std::nullopt},
        {"F4Tg", std::nullopt},
        {"F4md", std::nullopt},
        {"Tx00", 38.0},  // the map's temperature keys, m°C → °C
    };
    for (const auto& [key, number] : expected)
        EXPECT_EQ(value(*smc, key.c_str()), number) << key;
    // Temperatures are 4-byte floats and modes 1-byte unsigned values.
    EXPECT_EQ(smc->keyInfo(smcKey("Tx00")), (FanSMCKeyInfo{4, SMCDataType::float_, 0}));
    EXPECT_EQ(smc->keyInfo(smcKey("F0md")), (FanSMCKeyInfo{1, SMCDataType::uint8, 0}));

    struct Write {
        const char* key;
        std::uint32_t size;
        SMCBytes bytes;
        SMCWriteOutcome outcome;
        std::string file;
        const char* text;  // the file's text afterwards
    };
    // The rows run in order against one fixture, so each file's text carries over from row to row.
    // After 1234.5 is written as 1235, fan2_target stays "1235" through the rejected writes. Those
    // are a negative rpm, NaN, a 1-byte value for the float key, and the size-0 call. Mode 0
    // restores the automatic text read at start, for example "5" for pwm1_enable.
    const Write writes[] = {
        // Whole rpm, rounded to nearest: a confirmed read-back stays within 0.5 rpm.
        {"F0Tg", 4, floatBytes(1234.4f), SMCWriteOutcome::accepted(), it87 + "fan2_target", "1234"},
        {"F0Tg", 4, floatBytes(1234.5f), SMCWriteOutcome::accepted(), it87 + "fan2_target", "1235"},
        {"F0Tg", 4, floatBytes(-1), SMCWriteOutcome::refused(EINVAL), it87 + "fan2_target", "1235"},
        {"F0Tg", 4, floatBytes(std::nanf("")), SMCWriteOutcome::refused(EINVAL), it87 + "fan2_target",
         "1235"},
        {"F0Tg", 1, SMCBytes{1}, SMCWriteOutcome::refused(EINVAL), it87 + "fan2_target", "1235"},
        // 1 is manual; 0 writes back the automatic mode read at start, 2 when it was not one.
        {"F2md", 1, SMCBytes{1}, SMCWriteOutcome::accepted(), nct + "pwm1_enable", "1"},
        {"F2md", 1, SMCBytes{0}, SMCWriteOutcome::accepted(), nct + "pwm1_enable", "5"},
        {"F1md", 1, SMCBytes{0}, SMCWriteOutcome::accepted(), it87 + "pwm10_enable", "4"},
        {"F3md", 1, SMCBytes{0}, SMCWriteOutcome::accepted(), nct + "pwm2_enable", "2"},
        {"F3md", 1, SMCBytes{2}, SMCWriteOutcome::refused(EINVAL), nct + "pwm2_enable", "2"},
        // Read-only and unknown keys.
        {"F0Mn", 4, floatBytes(100), SMCWriteOutcome::refused(EACCES), it87 + "fan2_min", "500"},
        {"F0Ac", 4, floatBytes(100), SMCWriteOutcome::refused(EACCES), it87 + "fan2_input", "2010"},
        {"F9md", 1, SMCBytes{1}, SMCWriteOutcome::refused(0x84), nct + "pwm3_enable", "2"},
        {"F0Tg", 0, SMCBytes{}, SMCWriteOutcome::callFailed(), it87 + "fan2_target", "1235"},
    };
    for (const Write& w : writes) {
        // Checks the outcome and then the file's text, so a refused or failed write must leave the
        // file as it was.
        EXPECT_EQ(smc->write(*SMCKey::fromText(w.key), w.size, w.bytes), w.outcome) << w.key << ' ' << w.text;
        EXPECT_EQ(text(w.file), w.text) << w.key;
    }
    // A confirmed write reads back within half an rpm.
    EXPECT_NEAR(*value(*smc, "F0Tg"), 1234.5, 0.5);

    // The mode files a crash restore writes, with their automatic texts.
    const std::vector<FanModeFile> files{{smcKey("F0md"), it87 + "pwm2_enable", "2\n"},
                                         {smcKey("F1md"), it87 + "pwm10_enable", "4\n"},
                                         {smcKey("F2md"), nct + "pwm1_enable", "5\n"},
                                         {smcKey("F3md"), nct + "pwm2_enable", "2\n"}};
    // One entry per fan that has a mode key, in fan order, each with its pwm enable file's
    // automatic text. F3md's file started at manual 1, so its automatic text is the fallback 2.
    const std::vector<FanModeFile> modeFiles = smc->modeFiles();
    ASSERT_EQ(modeFiles.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(modeFiles[i].modeKey, files[i].modeKey) << i;
        EXPECT_EQ(modeFiles[i].path, files[i].path) << i;
        EXPECT_EQ(modeFiles[i].automaticText, files[i].automaticText) << i;
    }
}

// On applesmc a fan's mode lives in fan<N>_manual and its target in fan<N>_output; the manual flag
// is the mode itself, 0 for automatic and 1 for manual.
TEST(HwmonFanSMCTests, AppleManualFlagIsTheMode) {
    FixtureTree tree("sensors-intel-mac");
    std::unique_ptr<HwmonFanSMC> smc = HwmonFanSMC::make(tree.root());
    ASSERT_TRUE(smc);
    const std::string device = tree.root() + "/sys/devices/platform/applesmc.768/hwmon/hwmon1/";
    EXPECT_EQ(value(*smc, "F0md"), 0.0);
    EXPECT_EQ(value(*smc, "F1md"), 1.0);
    EXPECT_EQ(value(*smc, "F1Tg"), 3000.0);  // fan2_output
    EXPECT_EQ(value(*smc, "Tp0C"), 58.0);
    EXPECT_EQ(smc->write(smcKey("F1md"), 1, SMCBytes{0}), SMCWriteOutcome::accepted());
    EXPECT_EQ(text(device + "fan2_manual"), "0");
    EXPECT_EQ(smc->write(smcKey("F0Tg"), 4, floatBytes(2500)), SMCWriteOutcome::accepted());
    EXPECT_EQ(text(device + "fan1_output"), "2500");
    // An applesmc mode file's automatic text is "0\n", the manual flag cleared.
    EXPECT_EQ(smc->modeFiles().at(0).automaticText, "0\n");
}

TEST(HwmonFanSMCTests, EachStagedDriverFaultGivesItsOutcome) {
    struct Case {
        const char* name;
        const char* table;
        SMCWriteOutcome write;
        /// What F0Tg reads after the write: one value per read.
        std::vector<std::optional<double>> reads;
    };
    // Each case writes 1600 to F0Tg on a fresh tree, then reads the key as many times as it lists.
    // EINVAL, ERANGE, EACCES and EPERM become refusals, while 19, 6, 5 and 2, named by their
    // cases, become callFailed. Either way the file keeps its 2000.
    const Case cases[] = {
        {"refused EINVAL",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 22}]})",
         SMCWriteOutcome::refused(EINVAL),
         {2000}},
        {"refused ERANGE",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 34}]})",
         SMCWriteOutcome::refused(ERANGE),
         {2000}},
        {"refused EACCES",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 13}]})",
         SMCWriteOutcome::refused(EACCES),
         {2000}},
        {"refused EPERM",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 1}]})",
         SMCWriteOutcome::refused(EPERM),
         {2000}},
        {"device gone",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 19}]})",
         SMCWriteOutcome::callFailed(),
         {2000}},
        {"no such device",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 6}]})",
         SMCWriteOutcome::callFailed(),
         {2000}},
        {"I/O error",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 5}]})",
         SMCWriteOutcome::callFailed(),
         {2000}},
        {"file gone",
         R"({"faults": [{"file": "fan2_target", "refuseWrites": 2}]})",
         SMCWriteOutcome::callFailed(),
         {2000}},
        {"reads back something else",
         R"({"faults": [{"file": "fan2_target", "readBack": "1987\n"}]})",
         SMCWriteOutcome::accepted(),
         {1987, 1987}},
        {"written value shows from the 3rd read",
         R"({"faults": [{"file": "fan2_target", "showWrittenFromRead": 3}]})",
         SMCWriteOutcome::accepted(),
         {2000, 2000, 1600, 1600}},
        // The probe of the automatic modes at start is one read of each pwm<N>_enable; the rest
        // are the target's: write (1), reads (2, 3), then the device is gone.
        {"vanishes after 3 operations",
         R"({"faults": [{"file": "fan2_target", "vanishAfter": 3}]})",
         SMCWriteOutcome::accepted(),
         {1600, 1600, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        FixtureTree tree("fans-target-board");
        std::unique_ptr<FaultySysfsFiles> files = FaultySysfsFiles::fromJSON(c.table);
        ASSERT_TRUE(files) << c.name;
        std::unique_ptr<HwmonFanSMC> smc = HwmonFanSMC::make(tree.root(), std::move(files));
        ASSERT_TRUE(smc) << c.name;
        // With readBack the write is accepted, but every read shows the staged 1987. With
        // showWrittenFromRead 3 the first two reads still see 2000.
        EXPECT_EQ(smc->write(smcKey("F0Tg"), 4, floatBytes(1600)), c.write) << c.name;
        std::vector<std::optional<double>> reads;
        for (std::size_t i = 0; i < c.reads.size(); ++i)
            reads.push_back(value(*smc, "F0Tg"));
        EXPECT_EQ(reads, c.reads) << c.name;
    }

    // A device that vanished fails writes as calls, not refusals.
    FixtureTree tree("fans-target-board");
    std::unique_ptr<HwmonFanSMC> smc =
        HwmonFanSMC::make(tree.root(), FaultySysfsFiles::fromJSON(R"({"faults": [{"vanishAfter": 0}]})"));
    ASSERT_TRUE(smc);
    // The fault entry names no file: the mode write fails as a call and the temperature read
    // fails. FNum still answers 5, the fan count known since make.
    EXPECT_EQ(smc->write(smcKey("F0md"), 1, SMCBytes{1}), SMCWriteOutcome::callFailed());
    EXPECT_EQ(value(*smc, "Tx00"), std::nullopt);
    EXPECT_EQ(value(*smc, "FNum"), 5.0);
}

TEST(HwmonFanSMCTests, NoFanAndNoTemperatureIsNoBackEnd) {
    FixtureTree empty;
    // With neither fan nor temperature under the root, make gives null instead of an empty back
    // end.
    EXPECT_EQ(HwmonFanSMC::make(empty.root()), nullptr);
}

}  // namespace hwmon_fan_smc_tests
}  // namespace varnel
