// The D-Bus sources against fake login, power-profile, power-supply and screen-saver services on
// a private bus started by the test: what reaches the conditions and sleep observers, and the
// sleep delay inhibitor's release after the sleep-time write.
#include "Platform/Linux/Desktop/LinuxSystemEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/System/SleepWakeObserver.h"
#include "App/System/SystemConditionsObserver.h"
#include "App/TestSupport/QtTestApplication.h"
#include "UI/Qt/QtMainExecutor.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

const std::string fakeServices =
    (std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "fake_system_services.py").string();
const char* const python = "/usr/bin/python3";

/// A child process with its standard input and output on pipes; killed and reaped on destruction.
class Child {
public:
    Child(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (const std::string& setting : environment)
                ::putenv(const_cast<char*>(setting.c_str()));
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool isRunning() const { return pid_ > 0; }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto written = ::write(input_, text.data(), text.size());
    }
    /// Complete lines received so far (without their line feeds), taken out.
    std::vector<std::string> takeLines() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(output_, buffer, sizeof buffer)) > 0)
            pending_.append(buffer, static_cast<std::size_t>(n));
        std::vector<std::string> lines;
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return lines;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

/// Runs the Qt event loop and collects the fake's lines until `done` or `timeout`.
template <class Done>
bool pumpUntil(Child* fake, std::vector<std::string>& lines, Done done,
               std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (fake)
            for (std::string& line : fake->takeLines())
                lines.push_back(std::move(line));
        ::usleep(2000);
    }
    return true;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct PrivateBus {
    std::unique_ptr<Child> daemon;
    std::string address;
    PrivateBus() {
        testing::ensureApplication();
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        daemon = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
        std::vector<std::string> lines;
        pumpUntil(
            daemon.get(), lines, [&] { return !lines.empty(); }, 10s);
        if (!lines.empty()) address = lines.front();
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(QString::fromStdString(address), name);
    }
};

bool hasPythonDBus() {
    return ::access(python, X_OK) == 0 &&
           std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") == 0;
}

class LinuxSystemEventsRealTimeTests : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        if (!hasPythonDBus()) GTEST_SKIP() << "needs /usr/bin/python3 with python3-dbus and python3-gi";
        if (bus.address.empty()) GTEST_SKIP() << "needs dbus-daemon";
    }

    std::unique_ptr<Child> startFake(const std::string& profile = "balanced") {
        auto fake = std::make_unique<Child>(
            std::vector<std::string>{python, fakeServices},
            std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address, "FAKE_PROFILE=" + profile});
        EXPECT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "ready"); }));
        return fake;
    }

    QDBusConnection connection() {
        static std::atomic<int> count{0};
        return bus.connect(QStringLiteral("varnel-test-%1").arg(++count));
    }

    PrivateBus bus;
    std::vector<std::string> fakeLines;
    NotificationCenter workspace, distributed, process;
    SystemCenters centers{workspace, distributed, process};
};

TEST_F(LinuxSystemEventsRealTimeTests, lock_sleep_wake_profile_and_warning_reach_the_observers) {
    const auto fake = startFake();
    QtMainExecutor main;
    std::vector<std::string> diagnostics;
    LinuxSystemEvents events(
        centers, connection(), connection(), 2s,
        Diagnostics([&](DiagnosticLevel, std::string_view line) { diagnostics.emplace_back(line); }));
    EXPECT_EQ(events.sessionPath(), QStringLiteral("/org/freedesktop/login1/session/_31"));
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "inhibitors 1"); }));
    EXPECT_TRUE(events.holdsSleepInhibitor());

    // What the application controller does with them: one history write per present → away.
    std::vector<SamplingConditions> reports;
    int awayFlushes = 0;
    std::vector<std::string> sleepWake;
    SystemConditionsObserver observer(
        centers, events.readers(),
        [&](const SamplingConditions& c) {
            if (!reports.empty() ? !reports.back().isUserAway() && c.isUserAway() : c.isUserAway())
                ++awayFlushes;
            reports.push_back(c);
        },
        main);
    SleepWakeObserver sleepObserver(
        workspace, [&] { sleepWake.push_back("wake"); },
        [&] {
            // The history write happens here: the fake must not have seen the inhibitor go yet.
            ::usleep(100000);
            for (std::string& line : fake->takeLines())
                fakeLines.push_back(std::move(line));
            sleepWake.push_back(contains(fakeLines, "inhibitors 0") ? "sleep after the release"
                                                                    : "sleep flush");
        },
        main);
    EXPECT_EQ(observer.conditions(), (SamplingConditions{.isSessionActive = true}));

    const auto command = [&](const std::string& line) {
        std::erase(fakeLines, "ok " + line);
        fake->send(line);
        return pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "ok " + line); });
    };

    ASSERT_TRUE(command("lock"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.empty(); }));
    EXPECT_TRUE(reports.back().isScreenLocked);
    ASSERT_TRUE(command("lock"));
    ASSERT_TRUE(command("inactive"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.back().isSessionActive; }));
    EXPECT_EQ(awayFlushes, 1);
    ASSERT_TRUE(command("unlock"));
    ASSERT_TRUE(command("active"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.back().isUserAway(); }));
    EXPECT_EQ(awayFlushes, 1);

    fakeLines.clear();
    ASSERT_TRUE(command("sleep"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "inhibitors 0"); }));
    EXPECT_EQ(sleepWake, std::vector<std::string>{"sleep flush"});
    ASSERT_TRUE(command("wake"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "inhibitors 1"); }));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return sleepWake.size() == 2; }));
    EXPECT_EQ(sleepWake.back(), "wake");
    EXPECT_TRUE(events.holdsSleepInhibitor());

    ASSERT_TRUE(command("profile power-saver"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isLowPowerMode; }));
    ASSERT_TRUE(command("warning 3"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isBatteryLow; }));
    EXPECT_FALSE(reports.back().isBatteryCritical);
    ASSERT_TRUE(command("warning 5"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isBatteryCritical; }));

    ASSERT_TRUE(command("saver on"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isDisplayAsleep; }));
    ASSERT_TRUE(command("saver off"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.back().isDisplayAsleep; }));
    EXPECT_EQ(awayFlushes, 2);
}

TEST_F(LinuxSystemEventsRealTimeTests, power_saver_at_start_is_low_power) {
    const auto fake = startFake("power-saver");
    QtMainExecutor main;
    LinuxSystemEvents events(centers, connection(), QDBusConnection(QString()), 2s,
                             Diagnostics::discarding());
    SystemConditionsObserver observer(centers, events.readers(), nullptr, main);
    EXPECT_TRUE(observer.conditions().isLowPowerMode);
}

TEST_F(LinuxSystemEventsRealTimeTests, an_empty_bus_gives_present_conditions_and_one_line_per_source) {
    QtMainExecutor main;
    std::vector<std::string> diagnostics;
    LinuxSystemEvents events(
        centers, connection(), QDBusConnection(QString()), 500ms,
        Diagnostics([&](DiagnosticLevel, std::string_view line) { diagnostics.emplace_back(line); }));
    SystemConditionsObserver observer(centers, events.readers(), nullptr, main);
    EXPECT_EQ(observer.conditions(), (SamplingConditions{.isSessionActive = true}));
    EXPECT_FALSE(events.holdsSleepInhibitor());
    ASSERT_EQ(diagnostics.size(), 5u);
    const char* const prefixes[] = {
        "login session: ", "sleep notices: ", "screen saver: ", "power profiles: ", "battery warning: "};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(diagnostics[i].rfind(prefixes[i], 0), 0u) << diagnostics[i];

    diagnostics.clear();
    LinuxSystemEvents noBus(
        centers, QDBusConnection(QString()), QDBusConnection(QString()), 500ms,
        Diagnostics([&](DiagnosticLevel, std::string_view line) { diagnostics.emplace_back(line); }));
    EXPECT_EQ(diagnostics.size(), 5u);
}

}  // namespace
}  // namespace varnel
