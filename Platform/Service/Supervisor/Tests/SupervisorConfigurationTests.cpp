/*
 * Tests loading the supervisor's JSON configuration through a fixture that writes the given text
 * to a temporary services.json with a chosen file mode and then loads it. One test reads a full
 * file and checks every member, the defaults applied when members are absent, and lookup by
 * service name. The other feeds a table of malformed or unsafe files and expects each one to be
 * refused.
 */
#include "Platform/Service/Supervisor/SupervisorConfiguration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace supervisor_configuration_tests {

class SupervisorConfigurationTests : public ::testing::Test {
protected:
    // Writes `text` to a fresh file, applies `mode`, and returns the loader's result: either the
    // parsed configuration or its error message.
    std::expected<SupervisorConfiguration, std::string> load(const std::string& text, mode_t mode = 0644) {
        const auto path = (folder_.path() / "services.json").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before chmod and the load see the file.
        std::ofstream(path) << text;
        // The mode is set after writing, so the 0666 case reaches the loader as a file writable by
        // others, which must be refused.
        chmod(path.c_str(), mode);
        return loadSupervisorConfiguration(path);
    }

    testing::TemporaryFolder folder_;
};

TEST_F(SupervisorConfigurationTests, ReadsEveryMemberAndKeepsTheDefaults) {
    // The first service sets every optional member; the second sets none, so its defaults can be
    // checked against the first.
    const auto configuration = load(R"({"application": "/opt/v/VarnelZuvuz", "services": [
        {"name": "h", "socket": "/run/varnel/h.sock", "executable": "/usr/libexec/h", "arguments": ["/etc/h.json"],
         "log": "/var/log/h.log", "afterEnd": ["/usr/libexec/h", "--restore-automatic"], "oomScoreAdjust": -900},
        {"name": "e", "socket": "/run/varnel/e.sock", "executable": "/usr/libexec/e", "log": "/var/log/e.log"}],
        "lifecycleLinesPerMinute": 25})");
    // On failure the loader's message is printed, since the later dereferences would be
    // meaningless.
    ASSERT_TRUE(configuration.has_value()) << configuration.error();
    EXPECT_EQ(configuration->application, "/opt/v/VarnelZuvuz");
    // No "control" or "registry" member was given, so these two are the loader's defaults.
    EXPECT_EQ(configuration->control, "/run/varnel/com.ostrand.VarnelZuvuz.services.sock");
    EXPECT_EQ(configuration->registry, "/var/lib/varnel/services.json");
    EXPECT_EQ(configuration->lifecycleLinesPerMinute, 25u);
    // A file with only an application gets the default of 10 lifecycle lines per minute, against
    // the 25 set explicitly above.
    EXPECT_EQ(load(R"({"application": "/a"})")->lifecycleLinesPerMinute, 10u);
    ASSERT_EQ(configuration->services.size(), 2u);
    // find returns a pointer into the services, null for an unknown name, as "x" shows below.
    const auto* helper = configuration->find("h");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->arguments, std::vector<std::string>{"/etc/h.json"});
    EXPECT_EQ(helper->afterEnd, (std::vector<std::string>{"/usr/libexec/h", "--restore-automatic"}));
    EXPECT_EQ(helper->oomScoreAdjust, -900);
    // A service without "afterEnd" gets an empty command, and one without "oomScoreAdjust" gets no
    // value rather than zero.
    EXPECT_TRUE(configuration->find("e")->afterEnd.empty());
    EXPECT_EQ(configuration->find("e")->oomScoreAdjust, std::nullopt);
    EXPECT_EQ(configuration->find("x"), nullptr);
}

TEST_F(SupervisorConfigurationTests, RefusesWhatCannotBeServed) {
    // The members every valid service needs besides a name, spliced into several cases so that
    // each case breaks only one rule.
    const std::string service = R"("socket": "/run/s.sock", "executable": "/bin/true", "log": "/tmp/l")";
    const struct {
        const char* name;
        std::string text;
        mode_t mode;
    } cases[] = {
        {"writable by others", R"({"application": "/a"})", 0666},
        {"not an object", "[]", 0644},
        {"no application", R"({"services": []})", 0644},
        {"a relative application", R"({"application": "a"})", 0644},
        {"no lifecycle lines at all", R"({"application": "/a", "lifecycleLinesPerMinute": 0})", 0644},
        {"a lifecycle limit that is not whole", R"({"application": "/a", "lifecycleLinesPerMinute": 2.5})",
         0644},
        {"services not an array", R"({"application": "/a", "services": {}})", 0644},
        {"a service without a name", R"({"application": "/a", "services": [{)" + service + "}]}", 0644},
        {"a service without a log",
         R"({"application": "/a", "services": [{"name": "s", "socket": "/s", "executable": "/e"}]})", 0644},
        {"a relative executable",
         R"({"application": "/a", "services": [{"name": "s", "socket": "/s", "executable": "e", "log": "/l"}]})",
         0644},
        {"arguments not strings",
         R"({"application": "/a", "services": [{"name": "s", )" + service + R"(, "arguments": [1]}]})", 0644},
        {"a relative after-end command",
         R"({"application": "/a", "services": [{"name": "s", )" + service + R"(, "afterEnd": ["true"]}]})",
         0644},
        {"an OOM score below -1000",
         R"({"application": "/a", "services": [{"name": "s", )" + service + R"(, "oomScoreAdjust": -1001}]})",
         0644},
        {"an OOM score that is not whole",
         R"({"application": "/a", "services": [{"name": "s", )" + service + R"(, "oomScoreAdjust": -0.5}]})",
         0644},
        {"two of one name",
         R"({"application": "/a", "services": [{"name": "s", )" + service +
             R"(}, {"name": "s", "socket": "/t",
            "executable": "/e", "log": "/l"}]})",
         0644},
        {"two on one socket",
         R"({"application": "/a", "services": [{"name": "s", )" + service + R"(}, {"name": "t", )" + service +
             "}]}",
         0644},
    };
    // Every case must fail on its own; SCOPED_TRACE puts the case's name on any failure report.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configuration = load(c.text, c.mode);
        EXPECT_FALSE(configuration.has_value());
    }
}

}  // namespace supervisor_configuration_tests
}  // namespace varnel
