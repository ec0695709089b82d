/*
 * Checks `SystemProbes::batteryAllowsCheck` against power supply trees built under a scratch
 * folder. Each case gets its own fresh tree and a probe rooted at it, so no case sees another's
 * supplies. By the cases, a battery at 50 of 100 refuses the check and one at 51 passes it. Online
 * mains power allows it at any charge, and a battery whose full value is 0 counts as no battery.
 * With two batteries, the later one decides. A root that does not exist allows the check.
 */
#include "Platform/Linux/Desktop/SystemProbes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace varnel {
namespace system_probes_tests {

// A power supply class under a scratch root: each supply a folder of attribute files.
class PowerSupplyTree {
public:
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array rather than a
    // string literal.
    PowerSupplyTree() {
        char pattern[] = "/tmp/varnel-power-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) root_ = pattern;
        std::filesystem::create_directories(folder());
    }
    ~PowerSupplyTree() {
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Copying is deleted so only one object ever removes the scratch tree.
    PowerSupplyTree(const PowerSupplyTree&) = delete;
    PowerSupplyTree& operator=(const PowerSupplyTree&) = delete;

    // Every attribute file is written with a trailing newline, like the kernel's own attribute
    // files.
    void add(const std::string& supply, const std::vector<std::pair<std::string, std::string>>& files) const {
        std::filesystem::create_directories(folder() / supply);
        for (const auto& [name, content] : files)
            std::ofstream(folder() / supply / name) << content << '\n';
    }
    const std::string& root() const { return root_; }

private:
    std::filesystem::path folder() const { return std::filesystem::path(root_) / "sys/class/power_supply"; }
    std::string root_;
};

TEST(SystemProbes, BatteryAllowsACheckOnFixtureTrees) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Files>> supplies;
        bool allowed;
    };
    // These are shared by several cases: a mains supply that is online, and one that is offline.
    const Files mainsOnline{{"type", "Mains"}, {"online", "1"}};
    const Files mainsOffline{{"type", "Mains"}, {"online", "0"}};
    const Case cases[] = {
        {"no power sources", {}, true},
        {"on battery at 50 of 100",
         {{"AC", mainsOffline}, {"BAT0", {{"type", "Battery"}, {"capacity", "50"}}}},
         false},
        {"on battery at 51 of 100",
         {{"AC", mainsOffline},
          {"BAT0", {{"type", "Battery"}, {"energy_now", "51"}, {"energy_full", "100"}}}},
         true},
        {"mains online at 10 %",
         {{"AC", mainsOnline}, {"BAT0", {{"type", "Battery"}, {"capacity", "10"}}}},
         true},
        {"a full of 0 is no battery",
         {{"BAT0", {{"type", "Battery"}, {"charge_now", "10"}, {"charge_full", "0"}}}},
         true},
        {"a full of 0 leaves the earlier battery",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "40"}}},
          {"BAT1", {{"type", "Battery"}, {"energy_now", "90"}, {"energy_full", "0"}}}},
         false},
        {"the later battery overwrites",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}}},
          {"BAT1", {{"type", "Battery"}, {"capacity", "30"}}}},
         false},
    };
    for (const Case& c : cases) {
        // The tree is rebuilt for each case and removed at the end of the iteration.
        PowerSupplyTree tree;
        for (const auto& [supply, files] : c.supplies)
            tree.add(supply, files);
        // The probe reads the power supply class under this root, so only the case's supplies are
        // seen.
        SystemProbes probes({.busAddress = {}, .root = tree.root()});
        EXPECT_EQ(probes.batteryAllowsCheck(), c.allowed) << c.name;
    }
    // A root that cannot be read must not block the check.
    SystemProbes missing({.busAddress = {}, .root = "/nonexistent/varnel-root"});
    EXPECT_TRUE(missing.batteryAllowsCheck());
}

}  // namespace system_probes_tests
}  // namespace varnel
