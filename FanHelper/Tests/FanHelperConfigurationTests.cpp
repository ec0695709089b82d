/*
 * Tests loading the fan helper's configuration from one JSON file in a temporary folder, rewritten
 * for each case. A file naming only the application gets the hwmon back end and fixed run paths.
 * The simulated back end takes its fixture, state file and per-key faults from the file. Malformed
 * or incomplete files, and files others may write, are refused with a reason.
 */
#include "FanHelper/FanHelperConfiguration.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace varnel {
namespace helper_configuration_tests {

namespace fs = std::filesystem;

/// Configuration files in a folder of root's own.
class ConfigurationFile {
public:
    ConfigurationFile() {
        char pattern[] = "/tmp/varnel-helper-configuration-XXXXXX";
        // mkdtemp replaces the X's in place and creates the folder with mode 0700.
        folder_ = ::mkdtemp(pattern);
    }
    ~ConfigurationFile() { fs::remove_all(folder_); }

    // Every call overwrites the same helper.json, so one object serves each case in turn; the mode
    // is set after writing so it holds exactly, whatever the umask.
    std::string write(const std::string& text, fs::perms permissions = fs::perms(0644)) const {
        const auto path = folder_ / "helper.json";
        std::ofstream(path) << text;
        fs::permissions(path, permissions);
        return path.string();
    }

private:
    fs::path folder_;
};

TEST(FanHelperConfigurationTests, ReadsEitherBackEndWithItsFaults) {
    ConfigurationFile file;
    // Only the application is given, so the back end and the socket, lock and log-limit paths all
    // come from defaults.
    const auto hwmon = loadFanHelperConfiguration(file.write(R"({"application": "/opt/v/VarnelZuvuz"})"));
    ASSERT_TRUE(hwmon) << hwmon.error();
    EXPECT_EQ(hwmon->backend, "hwmon");
    EXPECT_EQ(hwmon->socket, "/run/varnel/com.ostrand.VarnelZuvuz.helper.sock");
    EXPECT_EQ(hwmon->lock, "/run/varnel/com.ostrand.VarnelZuvuz.helper.lock");
    EXPECT_EQ(hwmon->logLimits, "/run/varnel/com.ostrand.VarnelZuvuz.helper.log-limits");

    const auto simulated = loadFanHelperConfiguration(file.write(
        R"({"application": "/a", "backend": "simulated", "fixture": "/f.json", "stateFile": "/s",
            "faults": {"F0md": {"refuseWrites": 132}, "F1Tg": {"readBackOffset": 0.5, "staleReads": 2}}})"));
    ASSERT_TRUE(simulated) << simulated.error();
    EXPECT_EQ(simulated->fixture, "/f.json");
    EXPECT_EQ(simulated->stateFile, "/s");
    // The lock is derived from the state file: "/s" gives "/s.lock".
    EXPECT_EQ(simulated->lock, "/s.lock");
    // Fields a fault leaves out come back empty or zero, as F1Tg's missing refuseWrites and F0md's
    // missing offset and stale reads show.
    EXPECT_EQ(simulated->faults,
              (std::vector<SimulatedKeyFault>{{"F0md", 132, 0, 0}, {"F1Tg", {}, 0.5f, 2}}));
}

// refuseWrites of 0 and 256 are refused while 132 above is accepted, so only values between them
// pass.
TEST(FanHelperConfigurationTests, RefusesWhatCannotBeServed) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {R"({"backend": "hwmon"})", "no application"},
        {R"({"application": 7})", "application is not a string"},
        {R"([1])", "is not a JSON object"},
        {R"({"application": "/a", "backend": "smc"})", "unknown back end smc"},
        {R"({"application": "/a", "backend": "simulated", "fixture": "/f.json"})",
         "the simulated back end needs a fixture and a state file"},
        {R"({"application": "/a", "faults": []})", "faults is not an object"},
        {R"({"application": "/a", "faults": {"F0": {}}})", "fault of F0 is not one"},
        {R"({"application": "/a", "faults": {"F0md": {"refuseWrites": 0}}})",
         "fault of F0md has a wrong refuseWrites"},
        {R"({"application": "/a", "faults": {"F0md": {"refuseWrites": 256}}})",
         "fault of F0md has a wrong refuseWrites"},
        {R"({"application": "/a", "faults": {"F0md": {"staleReads": -1}}})",
         "fault of F0md has a wrong staleReads"},
        {R"({"application": "/a", "faults": {"F0md": {"drift": 1}}})", "fault of F0md has a wrong drift"},
    };
    ConfigurationFile file;
    for (const auto& c : cases) {
        const auto configuration = loadFanHelperConfiguration(file.write(c.text));
        ASSERT_FALSE(configuration) << c.text;
        // The reason is matched as a substring, so the error may carry more around it.
        EXPECT_NE(configuration.error().find(c.reason), std::string::npos) << configuration.error();
    }
    // A file others may write is not trusted, whatever it says.
    EXPECT_FALSE(loadFanHelperConfiguration(file.write(R"({"application": "/a"})", fs::perms(0666))));
}

}  // namespace helper_configuration_tests
}  // namespace varnel
