// The gate the application and the fan helper share, over the Linux layer's fixture trees and the
// simulated machines' fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Linux/FanHardwareGate.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"

namespace varnel {
namespace fan_hardware_gate_tests {

namespace fs = std::filesystem;

/// A folder of allow-lists, removed afterwards.
class Lists {
public:
    Lists() {
        char pattern[] = "/tmp/varnel-fan-gate-XXXXXX";
        root_ = ::mkdtemp(pattern);
        write("board.json", R"({"drivers": ["applesmc", "nct6798"]})");
        write("other.json", R"({"drivers": ["it87"]})");
        write("broken.json", R"({"drivers": "applesmc"})");
        write("array.json", R"(["applesmc"])");
    }
    ~Lists() { fs::remove_all(root_); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

private:
    std::string root_;
};

TEST(FanHardwareGateTests, RealHardwareIsVerifiedOnlyWithEveryFanAllowedAndDrivable) {
    const Lists lists;
    struct Case {
        const char* machine;
        std::string allowList;
        bool verified;
        /// Whether the machine has a fan at all, whatever drives it.
        bool hasFans = true;
    };
    const std::string shipped = VARNEL_FAN_ALLOW_LIST;
    const Case cases[] = {
        // Two applesmc fans, each with fanN_manual and fanN_output.
        {"sensors-intel-mac", shipped, true},
        {"sensors-intel-mac", lists.path("board.json"), true},
        {"sensors-intel-mac", lists.path("other.json"), false},
        {"sensors-intel-mac", lists.path("broken.json"), false},
        {"sensors-intel-mac", lists.path("array.json"), false},
        {"sensors-intel-mac", lists.path("absent.json"), false},
        // A board driver not listed; listed, its pwm-only fans still have no rpm target.
        {"sensors-amd-desktop", shipped, false},
        {"sensors-amd-desktop", lists.path("board.json"), false},
        // No fan at all.
        {"sensors-intel-laptop", shipped, false, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.machine) + " with " + entry.allowList);
        const FanHardwareGate gate{.simulatedBrand = std::nullopt,
                                   .sysfsRoot = std::string(VARNEL_LINUX_FIXTURES) + "/" + entry.machine,
                                   .allowList = entry.allowList};
        EXPECT_EQ(gate.verified(), entry.verified);
        EXPECT_EQ(gate.hasFans(), entry.hasFans);
    }
}

TEST(FanHardwareGateTests, AFanWithoutAModeOrTargetIsNotDriven) {
    const LinuxHwmonFan drivable{.driver = "applesmc",
                                 .input = {},
                                 .minimum = {},
                                 .maximum = {},
                                 .target = "fan1_output",
                                 .mode = "fan1_manual",
                                 .label = {}};
    auto noMode = drivable;
    noMode.mode.clear();
    auto noTarget = drivable;
    noTarget.target.clear();
    const std::string shipped = VARNEL_FAN_ALLOW_LIST;
    EXPECT_TRUE(fanHardwareVerified(std::vector{drivable, drivable}, shipped));
    EXPECT_FALSE(fanHardwareVerified(std::vector{drivable, noMode}, shipped));
    EXPECT_FALSE(fanHardwareVerified(std::vector{noTarget}, shipped));
    EXPECT_FALSE(fanHardwareVerified(std::vector<LinuxHwmonFan>{}, shipped));
}

TEST(FanHardwareGateTests, AMachineTreeIsReadWithItsOwnAllowList) {
    // This machine: the shipped path, whatever the tree.
    EXPECT_EQ(FanHardwareGate::ofMachine("/").allowList, fanControlAllowListPath);
    EXPECT_EQ(FanHardwareGate::ofMachine("").sysfsRoot, "/");

    // A captured machine is verified only by the allow-list in its own tree, never by this one's.
    const Lists lists;
    const fs::path tree = fs::path(lists.path("machine"));
    fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "sensors-intel-mac", tree,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const FanHardwareGate gate = FanHardwareGate::ofMachine(tree.string());
    EXPECT_EQ(gate.allowList, (tree / "etc/varnel/fan-control.json").string());
    EXPECT_FALSE(gate.verified()) << "no allow-list in the tree";
    fs::create_directories(tree / "etc/varnel");
    fs::copy_file(VARNEL_FAN_ALLOW_LIST, tree / "etc/varnel/fan-control.json");
    EXPECT_TRUE(gate.verified());
    lists.write("machine/etc/varnel/fan-control.json", R"({"drivers": ["it87"]})");
    EXPECT_FALSE(gate.verified());
}

TEST(FanHardwareGateTests, ASimulatedMachineIsVerifiedByItsBrand) {
    struct Case {
        const char* fixture;
        bool verified;
    };
    for (const auto& entry :
         {Case{"m5-max.json", true}, Case{"m4-pro.json", false}, Case{"integer-fixed.json", false}}) {
        SCOPED_TRACE(entry.fixture);
        const auto table =
            SimulatedSMCKeyTable::fromFile(std::string(VARNEL_SIMULATED_FIXTURES) + "/" + entry.fixture);
        ASSERT_TRUE(table);
        // The simulated machine's brand decides, whatever the hwmon tree holds.
        const FanHardwareGate gate{.simulatedBrand = table->brand,
                                   .sysfsRoot = std::string(VARNEL_LINUX_FIXTURES) + "/sensors-intel-mac",
                                   .allowList = VARNEL_FAN_ALLOW_LIST};
        EXPECT_EQ(gate.verified(), entry.verified);
    }
}

}  // namespace fan_hardware_gate_tests
}  // namespace varnel
