// Fan control of the whole application, end to end: the application controller of an ordinary run,
// offscreen, in a child process of this test (its own event loop, its settings in a temporary
// folder, SIGTERM turned into the program's orderly quit), varnel-services serving VarnelHelper as
// real root processes, and the fans of a captured applesmc machine, whose files the helper drives and
// the application's sensors read. The application and the helper meet at their fixed paths under
// /run/varnel, so the test runs in a mount namespace of its own with a private /run. A stand-in
// logind puts root at the console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "App/AppController.h"
#include "App/System/TerminationSignal.h"
#include "FanHelper/Tests/Support/FakeLogind.h"
#include "FanHelperProtocol/FanHelperProtocol.h"
#include "Foundation/StandardDefaults.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/ViewModels/FanControlViewModel.h"

namespace varnel {
namespace fan_control_application_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the child finds its folder; set only for it.
constexpr const char* childFolder = "VARNEL_FAN_APPLICATION_FOLDER";

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    in >> text;
    return text;
}

/// The supervisor with the fan helper on a copy of the applesmc machine, in a private /run.
class FanControlApplication : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "the helpers are root's";
        // A private /run: the application's fixed paths, seen by this test and its children only.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount("varnel-run", "/run", "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
        fs::create_directories("/run/varnel");

        fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "sensors-intel-mac", machine(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(machine() / "etc/varnel");
        fs::copy_file(VARNEL_FAN_ALLOW_LIST, machine() / "etc/varnel/fan-control.json");

        const std::string application = fs::canonical("/proc/self/exe").string();
        write("helper.json",
              nlohmann::json{{"application", application},
                             {"sysfsRoot", machine().string()},
                             {"allowList", (machine() / "etc/varnel/fan-control.json").string()},
                             {"cpuinfo", (machine() / "proc/cpuinfo").string()}});
        const std::string helper = VARNEL_HELPER_EXECUTABLE;
        const nlohmann::json fans = {
            {"name", service},           {"socket", "/run/varnel/" + std::string(service) + ".sock"},
            {"executable", helper},      {"arguments", {path("helper.json")}},
            {"log", path("helper.log")}, {"afterEnd", {helper, "--restore-automatic", path("helper.json")}}};
        write("services.json",
              nlohmann::json{{"application", application},
                             {"control", "/run/varnel/com.ostrand.VarnelZuvuz.services.sock"},
                             {"registry", path("state/services.json")},
                             {"services", {fans}}});
        ASSERT_TRUE(logind_.ready());
        const int log =
            ::open(path("supervisor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", logind_.address().c_str(), 1);
        supervisor_ =
            testing::spawnWithStandardError(VARNEL_SERVICES_EXECUTABLE, {path("services.json")}, log);
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ::close(log);
        ASSERT_TRUE(
            eventually([] { return fs::exists("/run/varnel/com.ostrand.VarnelZuvuz.services.sock"); }));
    }

    void TearDown() override {
        if (application_ > 0) {
            ::kill(application_, SIGKILL);
            testing::waitFor(application_);
        }
        if (supervisor_ > 0) {
            ::kill(supervisor_, SIGTERM);
            testing::waitFor(supervisor_);
        }
    }

    /// The application in its own process, fan 0 asked to run at 3000 rpm once fan control shows.
    void startApplication() {
        ::setenv(childFolder, folder_.c_str(), 1);
        ::setenv("VARNEL_SENSORS_ROOT", machine().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", path("data").c_str(), 1);
        // No system bus for the application's conditions: they count as present.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path("no-bus")).c_str(), 1);
        const int log =
            ::open(path("application.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        application_ = testing::spawnWithStandardError(
            fs::canonical("/proc/self/exe").string(),
            {"--gtest_also_run_disabled_tests",
             "--gtest_filter=FanControlApplicationProcess.DISABLED_Application"},
            log);
        ::close(log);
        for (const char* name : {childFolder, "VARNEL_SENSORS_ROOT", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "DBUS_SYSTEM_BUS_ADDRESS"})
            ::unsetenv(name);
        // Root approves the helper once the application asked for it.
        ASSERT_TRUE(eventually(
            [&] {
                std::stringstream supervisorLog;
                if (std::ifstream in(path("supervisor.log")); in) supervisorLog << in.rdbuf();
                return supervisorLog.str().find("waits for root's approval") != std::string::npos;
            },
            60s))
            << logs();
        EXPECT_EQ(testing::waitFor(testing::spawn(VARNEL_SERVICES_EXECUTABLE,
                                                  {"approve", std::string(service), path("services.json")})),
                  0);
    }

    bool fixedAt3000() const { return fan("fan1_manual") == "1" && fan("fan1_output") == "3000"; }
    bool automatic() const { return fan("fan1_manual") == "0" && fan("fan2_manual") == "0"; }
    std::string fan(const std::string& name) const {
        return read(machine() / "sys/devices/platform/applesmc.768/hwmon/hwmon1" / name);
    }

    std::string logs() const {
        std::string text;
        for (const char* name : {"helper.log", "supervisor.log", "application.log"}) {
            std::stringstream file;
            if (std::ifstream in(path(name)); in) file << in.rdbuf();
            text += std::string("--- ") + name + "\n" + file.str();
        }
        return text;
    }

    void write(const std::string& name, const nlohmann::json& document) const {
        std::ofstream(path(name)) << document.dump();
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    fs::path machine() const { return folder_ / "machine"; }

    static constexpr std::string_view service = FanHelperProtocol::serviceName;
    testing::TemporaryFolder temporary_;
    const fs::path& folder_ = temporary_.path();
    test::FakeLogind logind_{folder_, 0};
    pid_t supervisor_ = -1;
    pid_t application_ = -1;
};

// The application's side, run by the tests below as their child: an ordinary run with the sensors
// shown, fan control switched on through its view model's action and, once it shows the fans, fan 0
// fixed at 3000 rpm through the same model; SIGTERM quits it in order, as it quits the program.
TEST(FanControlApplicationProcess, DISABLED_Application) {
    const char* folder = std::getenv(childFolder);
    if (folder == nullptr) GTEST_SKIP();
    blockTerminationSignals();
    int argc = 1;
    char name[] = "VarnelZuvuz";
    char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QtMainExecutor main;
    NotificationCenter workspace, distributed, process;
    StandardDefaults defaults(fs::path(folder) / "defaults.json");
    AppBundle bundle;
    bundle.shortVersion = "2.1";
    AppController app({}, main, makeLinuxDesktop({workspace, distributed, process}), &defaults, bundle);
    std::vector<ModuleSettings> modules = app.model().preferences.modules();
    for (ModuleSettings& module : modules)
        if (module.kind == ModuleKind::sensors) module.isEnabled = true;
    app.model().preferences.setModules(modules);
    app.start();
    FanControlViewModel& fans = app.model().fanControl;
    ASSERT_TRUE(fans.actions().setEnabled);
    fans.actions().setEnabled(true);
    QTimer poll;
    bool asked = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (asked) return;
        // As the sensors dropdown does each time it opens.
        fans.actions().refreshStatus();
        if (!fans.state() || !fans.state()->showsControl() || fans.fans().empty()) return;
        asked = true;
        fans.actions().setChoice(fans.fans().front().index, FanControlRow::Choice::fixed(3000));
    });
    poll.start(100);
    TerminationSignal termination(SIGTERM, [] { QCoreApplication::quit(); });
    QApplication::exec();
    app.shutdown();
}

TEST_F(FanControlApplication, FanZeroFixedReachesTheControllerAndSigtermPutsItBackBeforeTheEnd) {
    startApplication();
    ASSERT_TRUE(eventually([&] { return fixedAt3000(); }, 60s))
        << "fan1_manual " << fan("fan1_manual") << ", fan1_output " << fan("fan1_output") << "\n"
        << logs();
    ::kill(application_, SIGTERM);
    EXPECT_EQ(testing::waitFor(application_), 0) << logs();
    application_ = -1;
    // Already automatic as the application ended: its shutdown asked the helper.
    EXPECT_TRUE(automatic()) << logs();
    std::stringstream helper;
    helper << std::ifstream(path("helper.log")).rdbuf();
    EXPECT_NE(helper.str().find("every fan automatic (requested)"), std::string::npos) << helper.str();
}

TEST_F(FanControlApplication, FanZeroFixedAndTheApplicationKilledIsAutomaticAgain) {
    startApplication();
    ASSERT_TRUE(eventually([&] { return fixedAt3000(); }, 60s)) << logs();
    ::kill(application_, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(testing::waitFor(application_), 128 + SIGKILL);
    application_ = -1;
    // The helper's session ends with the process, and it hands the fans back (some 40 ms here).
    EXPECT_TRUE(eventually([&] { return automatic(); }, 5s)) << logs();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    RecordProperty("automatic_after_ms", static_cast<int>(took.count()));
}

}  // namespace fan_control_application_real_time_tests
}  // namespace varnel
