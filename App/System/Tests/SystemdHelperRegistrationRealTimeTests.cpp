// The helpers' registration against a fake service manager on a private bus: the calls in order,
// the status table, a refusal, untrusted units or executables, and the wait for the stop job.
#include "Platform/Linux/Desktop/SystemdHelperRegistration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "App/System/Tests/Support/PrivateBus.h"

namespace varnel {
namespace systemd_helper_registration_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::contains;
using testing::PipedChild;
using testing::pumpUntil;
using Status = HelperServiceStatus;

// The fake service manager script lives in the Support folder beside the fixtures folder.
const std::string fakeSystemd =
    (fs::path(VARNEL_FIXTURES).parent_path() / "Support" / "fake_systemd.py").string();
// The unit names are this plus ".socket" and ".service"; the expected call lines below spell them
// out.
constexpr const char* service = "com.ostrand.VarnelZuvuz.helper";

/// A folder of this test's own under /tmp, removed afterwards.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/varnel-systemd-XXXXXX";
        // `mkdtemp` fills in the X's of `pattern` in place and creates the folder.
        path_ = ::mkdtemp(pattern);
    }
    // Removes the unit files and any copied executable that the tests wrote.
    ~Folder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Each test gets its own private bus, its own folder for unit files, and `lines`, a buffer that
// `startFake` and `calls` fill with the fake's output.
class SystemdHelperRegistrationRealTimeTests : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        if (!testing::hasPythonDBus())
            GTEST_SKIP() << "needs /usr/bin/python3 with python3-dbus and python3-gi";
        if (bus.address.empty()) GTEST_SKIP() << "needs dbus-daemon";
        // The package's units, root's alone, starting an executable given per test.
        writeUnits("/bin/true");
    }

    // Overwrites both unit files. The socket listens on a fixed path and the service runs
    // `executable` with one flag; with an empty `executable` the ExecStart line holds only the
    // flag.
    void writeUnits(const std::string& executable) {
        std::ofstream(folder.path() / "helper.socket") << "[Socket]\nListenStream=/run/varnel/helper.sock\n";
        std::ofstream(folder.path() / "helper.service")
            << "[Service]\nExecStart=" << executable << " --flag\n";
    }

    /// The fake with the units in `states` (a unit's LoadState and UnitFileState).
    std::unique_ptr<PipedChild> startFake(const std::string& loadState, const std::string& fileState,
                                          bool deny = false) {
        // Both units get the same two states, and their FragmentPath points at the files
        // `writeUnits` wrote. For example, `startFake("loaded", "disabled")` makes the socket and
        // the service loaded and disabled.
        const nlohmann::json units = {{std::string(service) + ".socket",
                                       {{"LoadState", loadState},
                                        {"UnitFileState", fileState},
                                        {"FragmentPath", (folder.path() / "helper.socket").string()}}},
                                      {std::string(service) + ".service",
                                       {{"LoadState", loadState},
                                        {"UnitFileState", fileState},
                                        {"FragmentPath", (folder.path() / "helper.service").string()}}}};
        // The fake takes the private bus as its system bus and reads its unit table from the JSON
        // text.
        std::vector<std::string> environment{"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address,
                                             "FAKE_UNITS=" + units.dump()};
        // Makes the fake refuse the manager's calls, which the registration reports as
        // `deniedByUser`.
        if (deny) environment.push_back("FAKE_DENY=1");
        auto fake =
            std::make_unique<PipedChild>(std::vector<std::string>{testing::python, fakeSystemd}, environment);
        // Waits for "ready" so that no connection reaches the bus before the fake serves it.
        // Clearing afterwards leaves only call lines for `calls`.
        EXPECT_TRUE(pumpUntil(fake.get(), lines, [&] { return contains(lines, "ready"); }));
        lines.clear();
        return fake;
    }

    QDBusConnection connection() {
        // The counter is static, so every connection in the process is asked for under a new name.
        static int count = 0;
        return bus.connect(QStringLiteral("varnel-systemd-%1").arg(++count));
    }

    /// The fake's call lines so far.
    std::vector<std::string> calls(PipedChild& fake) {
        // The predicate never holds, so this pumps for the full 100 ms. The result includes every
        // line since the last clear, which is why tests clear `lines` between phases.
        pumpUntil(
            &fake, lines, [] { return false; }, 100ms);
        return lines;
    }

    testing::PrivateBus bus;
    Folder folder;
    std::vector<std::string> lines;
};

// Each case starts a new fake with the given states. Load state "not-found" gives notFound and
// "masked" gives requiresApproval; file states "enabled" and "enabled-runtime" give enabled,
// "disabled" gives notRegistered, and "static" and "linked" give unknown.
TEST_F(SystemdHelperRegistrationRealTimeTests, StatusFollowsTheSocketUnit) {
    struct Case {
        const char* loadState;
        const char* fileState;
        Status status;
    };
    const Case cases[] = {
        {"not-found", "", Status::notFound},
        {"loaded", "enabled", Status::enabled},
        {"loaded", "enabled-runtime", Status::enabled},
        {"masked", "masked", Status::requiresApproval},
        {"loaded", "disabled", Status::notRegistered},
        {"loaded", "static", Status::unknown},
        {"loaded", "linked", Status::unknown},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.loadState) + " " + entry.fileState);
        // The fake is destroyed at the end of each iteration, so the next case starts a fresh one.
        const auto fake = startFake(entry.loadState, entry.fileState);
        SystemdHelperRegistration registration(connection(), Diagnostics::discarding());
        EXPECT_EQ(registration.status(service), entry.status);
    }
    // No manager on the bus.
    SystemdHelperRegistration registration(connection(), Diagnostics::discarding());
    // With no fake left on the bus, the status falls back to unknown and registering fails as
    // unreachable.
    EXPECT_EQ(registration.status(service), Status::unknown);
    EXPECT_EQ(registration.registerService(service), std::unexpected(HelperRegistrationError::unreachable));
}

TEST_F(SystemdHelperRegistrationRealTimeTests, RegisteringEnablesThenStartsTheSocket) {
    const auto fake = startFake("loaded", "disabled");
    SystemdHelperRegistration registration(connection(), Diagnostics::discarding());
    // A default-built Outcome is the value expected on success.
    EXPECT_EQ(registration.registerService(service), HelperRegistration::Outcome());
    // Both unit files are enabled in one call, then only the socket is started, in "replace" mode.
    EXPECT_EQ(
        calls(*fake),
        (std::vector<std::string>{
            "EnableUnitFiles com.ostrand.VarnelZuvuz.helper.socket,com.ostrand.VarnelZuvuz.helper.service",
            "StartUnit com.ostrand.VarnelZuvuz.helper.socket,replace"}));
    EXPECT_EQ(registration.status(service), Status::enabled);
    // Clearing leaves the next `calls` with only the calls that `unregister` makes.
    lines.clear();
    EXPECT_EQ(registration.unregister(service), HelperRegistration::Outcome());
    // Unregistering stops the socket before the service, and only then disables both unit files.
    EXPECT_EQ(calls(*fake),
              (std::vector<std::string>{
                  "StopUnit com.ostrand.VarnelZuvuz.helper.socket,replace",
                  "StopUnit com.ostrand.VarnelZuvuz.helper.service,replace",
                  "DisableUnitFiles "
                  "com.ostrand.VarnelZuvuz.helper.socket,com.ostrand.VarnelZuvuz.helper.service"}));
    // The fake's table now reflects the disable, so the status reads back as not registered.
    EXPECT_EQ(registration.status(service), Status::notRegistered);
}

TEST_F(SystemdHelperRegistrationRealTimeTests, ARefusalIsDeniedAndUntrustedFilesAreNeverEnabled) {
    {
        // With denial on, both directions fail as `deniedByUser`.
        const auto fake = startFake("loaded", "disabled", true);
        SystemdHelperRegistration registration(connection(), Diagnostics::discarding());
        EXPECT_EQ(registration.registerService(service),
                  std::unexpected(HelperRegistrationError::deniedByUser));
        EXPECT_EQ(registration.unregister(service), std::unexpected(HelperRegistrationError::deniedByUser));
    }
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const auto untrusted = folder.path() / "VarnelHelper";
    const Case cases[] = {
        {"an executable writable by others",
         [&] {
             fs::copy_file("/bin/true", untrusted, fs::copy_options::overwrite_existing);
             // Mode 0777 makes the copied executable writable by group and others.
             chmod(untrusted.c_str(), 0777);
             writeUnits(untrusted.string());
         }},
        {"no executable", [&] { writeUnits(""); }},
        {"a unit file of another user",
         [&] {
             writeUnits("/bin/true");
             // Gives the socket unit file a different owner, while the executable stays /bin/true.
             ASSERT_EQ(chown((folder.path() / "helper.socket").c_str(), 65534, 0), 0);
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case rewrites both unit files through `writeUnits`, so the previous case's
        // executable does not carry over.
        entry.spoil();
        const auto fake = startFake("loaded", "disabled");
        SystemdHelperRegistration registration(connection(), Diagnostics::discarding());
        EXPECT_EQ(registration.registerService(service),
                  std::unexpected(HelperRegistrationError::invalidSignature));
        // No call reaches the fake: the files are rejected before the registration talks to the
        // manager.
        EXPECT_TRUE(calls(*fake).empty()) << calls(*fake).front();
    }
}

TEST_F(SystemdHelperRegistrationRealTimeTests, UnregisterAndWaitResumesAtTheStopJobsEnd) {
    const auto fake = startFake("loaded", "enabled");
    SystemdHelperRegistration registration(connection(), Diagnostics::discarding());
    std::optional<HelperRegistration::Outcome> outcome;
    // The callback only stores the result, so `outcome` shows whether and when it ran.
    registration.unregisterAndWait(service, [&](HelperRegistration::Outcome result) { outcome = result; });
    // `Subscribe` comes before the stops, so the job's removal can be reported back. The disable
    // is held back until that removal.
    EXPECT_EQ(calls(*fake),
              (std::vector<std::string>{"Subscribe", "StopUnit com.ostrand.VarnelZuvuz.helper.socket,replace",
                                        "StopUnit com.ostrand.VarnelZuvuz.helper.service,replace"}));
    EXPECT_FALSE(outcome) << "not before the job was removed";
    lines.clear();
    // Tells the fake to finish the stop job; only after this do the disable and the callback
    // follow.
    fake->send("finish");
    ASSERT_TRUE(pumpUntil(fake.get(), lines, [&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, std::optional(HelperRegistration::Outcome()));
    EXPECT_TRUE(contains(
        lines,
        "DisableUnitFiles com.ostrand.VarnelZuvuz.helper.socket,com.ostrand.VarnelZuvuz.helper.service"));
    EXPECT_EQ(registration.status(service), Status::notRegistered);
}

}  // namespace systemd_helper_registration_real_time_tests
}  // namespace varnel
