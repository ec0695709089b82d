// varnel-services as a real root process in a temporary folder, over VarnelHelper on the
// simulated controller; the test program is the application, its own run loop the main executor.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/RunLoop.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* fanService = "com.ostrand.VarnelZuvuz.helper";

/// What the fan helper drives: the simulated controller (its values in `path("smc-state")`), a
/// copy of the applesmc machine's sysfs tree (under `path("root")`) with the shipped allow-list, or
/// a copy of the it87 board's tree with an allow-list of that driver.
enum class HelperBackend { simulated, hwmon, it87 };

/// The applesmc machine's hwmon folder under the copied tree.
inline constexpr const char* applesmcHwmon = "root/sys/devices/platform/applesmc.768/hwmon/hwmon1/";
/// The it87 chip's hwmon folder under the copied tree: fan 0 is its fan2 (pwm2_enable,
/// fan2_target).
inline constexpr const char* it87Hwmon = "root/sys/devices/platform/it87.2624/hwmon/hwmon1/";

/// How a process ended, how long after its start, and what it wrote on standard output and error.
struct Timed {
    /// Its exit status, 128 + the signal that ended it; -1 when it ran past the limit (killed).
    int status = -1;
    std::chrono::milliseconds took{};
    std::string output;
};

/// Waits for `pid`, started at `started`, at most `limit` after its start, reading `output` (-1:
/// none, else closed here) meanwhile; past the limit the process is killed.
inline Timed waitWithin(pid_t pid, std::chrono::steady_clock::time_point started,
                        std::chrono::milliseconds limit, int output = -1) {
    Timed timed;
    const auto end = started + limit;
    while (true) {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            timed.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        if (output < 0) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        pollfd entry{.fd = output, .events = POLLIN, .revents = 0};
        if (poll(&entry, 1, 2) == 1) {
            char buffer[512];
            const auto count = read(output, buffer, sizeof buffer);
            if (count > 0) timed.output.append(buffer, static_cast<std::size_t>(count));
        }
    }
    timed.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (output >= 0) {
        char buffer[512];
        for (ssize_t count; (count = read(output, buffer, sizeof buffer)) > 0;)
            timed.output.append(buffer, static_cast<std::size_t>(count));
        close(output);
    }
    return timed;
}

/// A program started with its standard output and error into one pipe, waited for with a limit.
class TimedProcess {
public:
    TimedProcess(const std::string& program, const std::vector<std::string>& arguments)
        : started_(std::chrono::steady_clock::now()) {
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0) return;
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(output[1], 1);
            dup2(output[1], 2);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(output[1]);
        output_ = output[0];
    }
    ~TimedProcess() {
        if (pid_ > 0) wait(0ms);
    }
    TimedProcess(const TimedProcess&) = delete;
    TimedProcess& operator=(const TimedProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }
    /// Waits for its end, at most `limit` after its start.
    Timed wait(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return {};
        auto timed = waitWithin(pid_, started_, limit, output_);
        pid_ = -1;
        output_ = -1;
        return timed;
    }

private:
    std::chrono::steady_clock::time_point started_;
    pid_t pid_ = -1;
    int output_ = -1;
};

/// varnel-services over its own folder, serving the fan helper (approved unless asked otherwise,
/// its socket at `socket()`) and "untrusted", an executable writable by others. The registry lies
/// in "state", made by the supervisor unless `openRegistryFolder` has it made first with mode
/// 0755, as earlier installs left it: every account may then open it.
class SupervisedHelper {
public:
    explicit SupervisedHelper(bool approve = true, HelperBackend backend = HelperBackend::simulated,
                              bool openRegistryFolder = false) {
        if (openRegistryFolder) {
            fs::create_directory(path("state"));
            fs::permissions(path("state"), fs::perms(0755));
        }
        const auto application = fs::canonical("/proc/self/exe").string();
        if (backend == HelperBackend::simulated) {
            std::ofstream(path("helper.json")) << nlohmann::json{
                {"application", application},
                {"backend", "simulated"},
                {"fixture", std::string(VARNEL_SIMULATED_FIXTURES) + "/m5-max.json"},
                {"stateFile", path("smc-state")}}.dump();
        } else if (backend == HelperBackend::it87) {
            fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "fans-target-board", path("root"),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            // The board's other chip has a fan without an rpm target, which keeps a helper off all;
            // the processor's temperature comes from the applesmc machine's coretemp.
            fs::remove(path("root/sys/class/hwmon/hwmon3"));
            fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "sensors-intel-mac/sys/devices/platform/coretemp.0",
                     path("root/sys/devices/platform/coretemp.0"), fs::copy_options::recursive);
            fs::create_symlink("../../devices/platform/coretemp.0/hwmon/hwmon0",
                               path("root/sys/class/hwmon/hwmon0"));
            std::ofstream(path("fan-control.json")) << R"({"drivers": ["it87"]})";
            std::ofstream(path("helper.json")) << nlohmann::json{
                {"application", application},
                {"sysfsRoot", path("root")},
                {"allowList", path("fan-control.json")},
                {"cpuinfo", path("cpuinfo")},
                {"lock", path("run/helper.lock")}}.dump();
        } else {
            fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "sensors-intel-mac", path("root"),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            std::ofstream(path("helper.json")) << nlohmann::json{
                {"application", application},
                {"sysfsRoot", path("root")},
                {"allowList", VARNEL_FAN_ALLOW_LIST},
                {"cpuinfo", path("root/proc/cpuinfo")},
                {"lock", path("run/helper.lock")}}.dump();
        }
        const nlohmann::json helper = {
            {"name", fanService},
            {"socket", socket()},
            {"executable", VARNEL_HELPER_EXECUTABLE},
            {"arguments", {path("helper.json")}},
            {"log", path("helper.log")},
            {"afterEnd", {VARNEL_HELPER_EXECUTABLE, "--restore-automatic", path("helper.json")}},
            {"oomScoreAdjust", -900}};
        std::ofstream(path("untrusted")) << "#!/bin/sh\n";
        fs::permissions(path("untrusted"), fs::perms(0777));
        const nlohmann::json untrusted = {{"name", "untrusted"},
                                          {"socket", path("run/untrusted.sock")},
                                          {"executable", path("untrusted")},
                                          {"log", path("untrusted.log")}};
        // helperPids reads every start in the log: the limit of the runs' lines is out of its way.
        std::ofstream(path("services.json")) << nlohmann::json{
            {"application", application},
            {"control", path("run/services.sock")},
            {"registry", path("state/services.json")},
            {"services", {helper, untrusted}},
            {"lifecycleLinesPerMinute", 100000}}.dump();
        const int log = open(path("supervisor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        pid_ = testing::spawnWithStandardError(VARNEL_SERVICES_EXECUTABLE, {path("services.json")}, log);
        ::close(log);
        EXPECT_TRUE(eventually([&] { return fs::exists(path("run/services.sock")); }));
        if (approve) {
            EXPECT_EQ(command("approve"), 0);
            EXPECT_TRUE(eventually([&] { return fs::exists(socket()); }));
        }
    }
    ~SupervisedHelper() {
        for (const auto pid : helperPids())
            kill(pid, SIGCONT);
        if (pid_ > 0) terminate(60s);
    }

    /// SIGTERM to the supervisor, and its end, waited for at most `limit`.
    Timed terminate(std::chrono::milliseconds limit) {
        const auto sent = std::chrono::steady_clock::now();
        kill(pid_, SIGTERM);
        auto timed = waitWithin(pid_, sent, limit);
        pid_ = -1;
        return timed;
    }

    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
    std::string socket() const { return path("run/helper.sock"); }
    std::string controlSocket() const { return path("run/services.sock"); }
    /// Root's command line on the fan helper ("approve", "deny", "forget"): its exit status.
    int command(const std::string& verb) const {
        return testing::waitFor(
            testing::spawn(VARNEL_SERVICES_EXECUTABLE, {verb, fanService, path("services.json")}));
    }

    /// Root's command line ("approve", "deny", "forget", "status") on `service`, waited for at most
    /// `limit`.
    Timed timedCommand(const std::string& verb, const std::string& service,
                       std::chrono::milliseconds limit) const {
        return TimedProcess(VARNEL_SERVICES_EXECUTABLE, {verb, service, path("services.json")}).wait(limit);
    }

    /// The pids of the helper's instances, in order, from the supervisor's log.
    std::vector<pid_t> helperPids() const {
        std::vector<pid_t> pids;
        const std::string marker = std::string(fanService) + " started (pid ";
        std::ifstream file(path("supervisor.log"));
        for (std::string line; std::getline(file, line);)
            if (const auto at = line.find(marker); at != std::string::npos)
                pids.push_back(std::stoi(line.substr(at + marker.size())));
        return pids;
    }

    static bool eventually(const std::function<bool()>& condition) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }

private:
    testing::TemporaryFolder folder_;
    pid_t pid_ = -1;
};

/// The main executor: this thread's run loop, run until `done` or 10 s.
class MainThread {
public:
    void runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.scheduleAt(loop.now() + 10ms, Duration(0), [this](bool) { loop.stop(); });
            loop.run();
        }
    }
    /// Runs what is posted within `period`.
    void runFor(Duration period) {
        loop.scheduleAt(loop.now() + period, Duration(0), [this](bool) { loop.stop(); });
        loop.run();
    }
    bool onThisThread() const { return std::this_thread::get_id() == id; }

    RunLoop loop;
    std::thread::id id = std::this_thread::get_id();
};

}  // namespace varnel::testing
