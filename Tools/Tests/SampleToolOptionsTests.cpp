/*
 * Runs parseSampleToolOptions on one full command line and checks the demand, run length and
 * intervals it yields. It then runs a list of bad lines, each of which must be refused with a
 * single-line message that is not empty.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Tools/SampleToolOptions.h"

namespace varnel {
namespace sample_tool_options_tests {

using namespace std::chrono_literals;

// The vector converts to the span the parser takes. Its string_views point at string literals, so
// they outlive the call.
std::expected<SampleToolOptions, std::string> parse(std::vector<std::string_view> arguments) {
    return parseSampleToolOptions(arguments);
}

TEST(SampleToolOptionsTests, DemandFollowsTheOptions) {
    const auto options =
        parse({"--modules", "memory,disks", "--detail", "cpu", "--processes", "--per-core", "--disk-space",
               "--seconds", "2.5", "--interval", "4", "--detail-interval", "1.5"});
    ASSERT_TRUE(options) << options.error();
    // cpu gathers detail and processes from --detail cpu --processes, and perCore from --per-core,
    // in one entry. disks gets menuBar from --modules and diskSpace from --disk-space.
    const DemandMap expected{{ModuleID::cpu, {Demand::detail, Demand::processes, Demand::perCore}},
                             {ModuleID::memory, Demand::menuBar},
                             {ModuleID::disks, {Demand::menuBar, Demand::diskSpace}}};
    EXPECT_EQ(options->demand(), expected);
    EXPECT_EQ(options->duration, 2500ms);
    EXPECT_EQ(options->configuration().interval(), 4s);
    // With a detail module, the pass interval is the detail interval of 1.5 s, not the bar's 4 s.
    EXPECT_EQ(options->passInterval(), 1500ms);
    EXPECT_FALSE(options->configuration().networkProcesses());

    const auto traffic = parse({"--detail", "network", "--processes"});
    ASSERT_TRUE(traffic);
    EXPECT_TRUE(traffic->configuration().networkProcesses());
    // network is both a default menu-bar module and the detail module, so it stays one entry and
    // the count stays five.
    EXPECT_EQ(traffic->demand().size(), 5U) << "the five built-in modules by default";
}

TEST(SampleToolOptionsTests, BadOptionsAreRefusedWithAReason) {
    // Covers a missing value; zero, negative, non-numeric, out-of-range and NaN seconds; malformed
    // and non-built-in module lists; and dependent flags given without what they need.
    const std::vector<std::vector<std::string_view>> cases{
        {"--bogus"},
        {"--seconds"},
        {"--seconds", "0"},
        {"--seconds", "-3"},
        {"--seconds", "ten"},
        {"--seconds", "1e9"},
        {"--seconds", "nan"},
        {"--interval", "1"},
        {"--interval", "11"},
        {"--detail-interval", "0.5"},
        {"--process-interval", "0"},
        {"--modules", ""},
        {"--modules", "cpu,,memory"},
        {"--modules", "cpu,"},
        {"--modules", "cpu,weather"},
        {"--modules", "CPU"},
        {"--detail", "sensors"},
        {"--detail"},
        {"--processes"},
        {"--modules", "memory", "--per-core"},
        {"--modules", "cpu", "--disk-space"},
    };
    for (const auto& arguments : cases) {
        const auto options = parse(arguments);
        ASSERT_FALSE(options) << arguments.front() << " " << (arguments.size() > 1 ? arguments[1] : "");
        EXPECT_FALSE(options.error().empty());
        EXPECT_EQ(options.error().find('\n'), std::string::npos) << "one line: " << options.error();
    }
}

}  // namespace sample_tool_options_tests
}  // namespace varnel
