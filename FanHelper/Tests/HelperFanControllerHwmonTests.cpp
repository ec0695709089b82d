/*
 * Drives the helper's fan controller through the hwmon back end against a private copy of the
 * applesmc fixture tree, then checks both the logged effect lines and the sysfs files it leaves
 * behind. Each test builds a HwmonMachine: a Tree copy, a HwmonFanSMC over that copy, and a
 * controller rig whose write procedure comes from an allow list. The tests then issue fixed and
 * automatic requests through the rig. The sysfs layer can be swapped for a fault-injecting
 * FaultySysfsFiles or the write-counting CountingFiles, which covers refused writes, bad
 * read-backs, a vanishing device and drivers the allow list does not name.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FanHelper/FanWriteProcedure.h"
#include "FanHelper/HelperFanController.h"
#include "FanHelper/Tests/Support/HelperFanControllerRig.h"
#include "Platform/Linux/HwmonFanSMC.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/SysfsFiles.h"
#include "Platform/Linux/Tests/Support/FaultySysfsFiles.h"

namespace varnel {
namespace fan_controller_hwmon_tests {

namespace fs = std::filesystem;
using test::failure;
using test::ok;
using Kind = FanHelperError::Kind;

constexpr const char* device = "sys/devices/platform/applesmc.768";
// Ends with a slash so that text() can append an attribute name directly, as in hwmon +
// "fan1_output".
constexpr const char* hwmon = "sys/devices/platform/applesmc.768/hwmon/hwmon1/";

/// A private copy of the applesmc machine's sysfs tree, removed afterwards.
class Tree {
public:
    Tree() {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array rather
        // than a literal; its result is copied into root_ before the array goes out of scope.
        char pattern[] = "/tmp/varnel-fan-helper-XXXXXX";
        root_ = ::mkdtemp(pattern);
        // The contents go into the directory mkdtemp just created, and links are copied as links
        // so that the sysfs tree keeps its shape.
        fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "sensors-intel-mac", root_,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    // Removes the whole copy, including files the tests added and paths they deleted.
    ~Tree() { fs::remove_all(root_); }
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    std::string text(const std::string& file) const {
        return readTrimmedAttribute(path(hwmon + file)).value_or("<none>");
    }
    void write(const std::string& relative, const std::string& content) const {
        // The temporary stream creates or truncates the file and closes it at the end of the
        // statement, so the content is on disk before the next line runs.
        std::ofstream(path(relative)) << content;
    }

private:
    std::string root_;
};

/// The kernel's files, counting the writes.
class CountingFiles final : public SysfsFiles {
public:
    // writes_ refers to the caller's counter, which must outlive this object.
    explicit CountingFiles(int& writes) : writes_(writes) {}
    std::size_t add(std::string path) override { return files_.add(std::move(path)); }
    std::expected<std::string, int> read(std::size_t file) override { return files_.read(file); }
    std::expected<void, int> write(std::size_t file, std::string_view text) override {
        // Every write attempt is counted, including ones the kernel files go on to refuse.
        ++writes_;
        return files_.write(file, text);
    }
    const std::string& path(std::size_t file) const override { return files_.path(file); }

private:
    KernelSysfsFiles files_;
    int& writes_;
};

// Returns one driver name per discovered fan, in order; hwmonFanProcedure checks these names
// against the allow list.
std::vector<std::string> driversOf(const HwmonFanSMC& smc) {
    std::vector<std::string> drivers;
    for (const LinuxHwmonFan& fan : smc.fans())
        drivers.push_back(fan.driver);
    return drivers;
}

/// The controller over the hwmon back end of the applesmc tree, its recipe from `allowList`.
struct HwmonMachine {
    // Members are initialised in declaration order, so tree exists before smc reads tree.root().
    // Discovery runs here, so every test starts with the fans already found and the start-up lines
    // already logged.
    explicit HwmonMachine(std::unique_ptr<SysfsFiles> files = nullptr,
                          const std::string& allowList = VARNEL_FAN_ALLOW_LIST)
        : smc(HwmonFanSMC::make(tree.root(), std::move(files))),
          rig(*smc, "Test CPU @ 2.40GHz", hwmonFanProcedure(driversOf(*smc), allowList)) {
        rig.controller.discoverFans();
    }

    // Declared first, so it is destroyed last and its directory outlives smc and rig.
    Tree tree;
    std::unique_ptr<HwmonFanSMC> smc;
    test::ControllerRig rig;
};

TEST(HelperFanControllerHwmonTests, TheShippedAllowListDrivesAnApplesmcMachine) {
    HwmonMachine m;
    EXPECT_EQ(m.rig.effects.lines(),
              (std::vector<std::string>{"started: Test CPU @ 2.40GHz, 2 fan(s), manual control supported",
                                        "every fan automatic (start)"}));
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    EXPECT_EQ(m.tree.text("fan1_manual"), "1");
    EXPECT_EQ(m.tree.text("fan1_output"), "3000");
    EXPECT_EQ(m.rig.fixed(0, 3500), ok(30));
    EXPECT_EQ(m.tree.text("fan1_output"), "3500");
    // A thermal tick while fan 0 is manual re-arms the thermal timer.
    m.rig.controller.timerFired(FanTimer::thermal);
    EXPECT_EQ(m.rig.effects.timerCalls.back(), "arm thermal 5");
    // Back to automatic, the target from before manual control is written back.
    EXPECT_EQ(m.rig.automatic(0), ok(0));
    EXPECT_EQ(m.tree.text("fan1_manual"), "0");
    EXPECT_EQ(m.tree.text("fan1_output"), "2000");
    EXPECT_EQ(m.rig.effects.lines().back(), "fan 0 automatic");
}

// Fan 1 is made manual first, so the failed write to fan 0 must also return a fan that was working
// back to automatic.
TEST(HelperFanControllerHwmonTests, DriverFaultsRestoreEveryFan) {
    struct Case {
        const char* name;
        const char* faults;
        FanHelperError error;
        std::string line;
    };
    const Case cases[] = {
        {"write refused", R"({"faults": [{"file": "fan1_output", "refuseWrites": 22}]})",
         FanHelperError::smcError(22), "write of F0Tg " + linuxLogText("refused by the SMC") + " (0x16)"},
        {"read-back differs", R"({"faults": [{"file": "fan1_output", "readBack": "1234"}]})",
         FanHelperError::smcError(241), "write of F0Tg not kept after retrying; last read 00 40 9a 44"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh machine, so faults and manual state never carry over between
        // cases.
        HwmonMachine m(test::FaultySysfsFiles::fromJSON(c.faults));
        EXPECT_EQ(m.rig.fixed(1, 2500), ok(30)) << c.name;
        EXPECT_EQ(m.rig.fixed(0, 3000), failure(c.error)) << c.name;
        const std::vector<std::string> lines = m.rig.effects.lines();
        ASSERT_GE(lines.size(), 3u);
        // Only the two lines before the last are checked: the write error, then the restore of
        // every fan.
        EXPECT_EQ(lines[lines.size() - 3], c.line) << c.name;
        EXPECT_EQ(lines[lines.size() - 2], "every fan automatic (failedWrite)") << c.name;
        EXPECT_EQ(m.tree.text("fan1_manual"), "0") << c.name;
        EXPECT_EQ(m.tree.text("fan2_manual"), "0") << c.name;
        EXPECT_FALSE(m.rig.controller.owner()) << c.name;
    }
}

TEST(HelperFanControllerHwmonTests, ADeviceThatVanishesWithdrawsManualControl) {
    HwmonMachine m;
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    m.rig.effects.logs.clear();
    // Deleting the device directory after a successful write makes the next write fail, and the
    // restore can then only be logged as not verified.
    fs::remove_all(m.tree.path(device));
    EXPECT_EQ(m.rig.fixed(0, 3500), failure(FanHelperError::smcError(240)));
    EXPECT_EQ(m.rig.effects.lines(),
              (std::vector<std::string>{"write catalog does not fit: type of a key changed",
                                        "every fan automatic (failedWrite), NOT verified",
                                        "request rejected: smcError(code: 240)"}));
    // After the failure, no fan stays manual and manual requests are refused as unsupported
    // hardware.
    EXPECT_EQ(m.rig.fixed(0, 3000), failure(Kind::unsupportedHardware));
    EXPECT_TRUE(m.rig.controller.manual().empty());
}

TEST(HelperFanControllerHwmonTests, ADriverOutsideTheAllowListIsNeverWritten) {
    Tree lists;
    lists.write("other.json", R"({"drivers": ["it87", "nct6775"]})");
    lists.write("added.json", R"({"drivers": ["it87", "applesmc"]})");
    lists.write("broken.json", R"({"drivers": "applesmc"})");
    // A list that names other drivers, a list whose "drivers" is a string rather than an array,
    // and a file that does not exist all disable manual control.
    for (const char* list : {"other.json", "broken.json", "missing.json"}) {
        int writes = 0;
        HwmonMachine m(std::make_unique<CountingFiles>(writes), lists.path(list));
        EXPECT_EQ(
            m.rig.effects.lines(),
            std::vector<std::string>{"started: Test CPU @ 2.40GHz, 2 fan(s), manual control not supported"})
            << list;
        EXPECT_EQ(m.rig.fixed(0, 3000), failure(Kind::unsupportedHardware)) << list;
        EXPECT_EQ(m.rig.automatic(0), ok(0)) << list;
        // Even the accepted automatic request must not write anything when the driver is not
        // allowed.
        EXPECT_EQ(writes, 0) << list;
    }
    int writes = 0;
    // Adding applesmc to the list is enough to enable writes on the same tree.
    HwmonMachine m(std::make_unique<CountingFiles>(writes), lists.path("added.json"));
    EXPECT_EQ(m.rig.fixed(0, 3000), ok(30));
    EXPECT_EQ(m.tree.text("fan1_output"), "3000");
    EXPECT_GT(writes, 0);
}

TEST(HelperFanControllerHwmonTests, TheChipIsTheFirstModelNameOfCpuinfo) {
    Tree files;
    files.write("cpuinfo",
                "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 2.40GHz\n"
                "processor\t: 1\nmodel name\t: Other\n");
    files.write("empty", "processor\t: 0\n");
    // Only the first model name counts; a file with no model name line, or no file at all, gives
    // an empty string.
    EXPECT_EQ(helperChipBrand(files.path("cpuinfo")), "Test CPU @ 2.40GHz");
    EXPECT_EQ(helperChipBrand(files.path("empty")), "");
    EXPECT_EQ(helperChipBrand(files.path("missing")), "");
    // This chip string yields no write procedure, while "Apple M5 Max" yields one.
    EXPECT_FALSE(FanWriteProcedure::forChip("Test CPU @ 2.40GHz"));
    EXPECT_TRUE(FanWriteProcedure::forChip("Apple M5 Max"));
}

}  // namespace fan_controller_hwmon_tests
}  // namespace varnel
