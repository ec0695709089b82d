// What the application's controller reads of this machine for its rooms, on trees made here.

#include "App/LinuxMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace varnel {
namespace linux_machine_tests {

TEST(EnergyCountersExist, APackageZoneInThePowercapClass) {
    const std::string root = ::testing::TempDir() + "/energy-counters-exist";
    std::filesystem::remove_all(root);
    EXPECT_FALSE(energyCountersExist(root));
    const auto zone = [&](const std::string& folder, const std::string& name) {
        std::filesystem::create_directories(root + "/sys/class/powercap/" + folder);
        std::ofstream(root + "/sys/class/powercap/" + folder + "/name") << name << "\n";
    };
    zone("intel-rapl:0:0", "core");
    EXPECT_FALSE(energyCountersExist(root)) << "a core zone alone is no package";
    zone("intel-rapl:0", "package-0");
    EXPECT_TRUE(energyCountersExist(root));
    std::filesystem::remove_all(root);
}

}  // namespace linux_machine_tests
}  // namespace varnel
