// Fan control end to end: FanControlController in this program (the application, its own run loop
// the main executor, in real time), VarnelHelper started on demand by varnel-services as a real
// root process in a temporary folder, on the simulated controller or on a copy of the applesmc
// machine's sysfs tree, and a logind stand-in that puts this program's user at the console.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FanHelper/Tests/Support/FakeLogind.h"
#include "Fans/FanControlController.h"
#include "Fans/ServiceFanHelper.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/Sleep.h"
#include "Platform/Service/Supervisor/SupervisorHelperRegistration.h"
#include "Platform/Service/Supervisor/Tests/Support/SupervisedHelper.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"

namespace varnel::testing {
// Lets gtest print the backend parameter by name in test output instead of as raw bytes.
void PrintTo(HelperBackend backend, std::ostream* out) {
    *out << (backend == HelperBackend::hwmon ? "hwmon" : "simulated");
}
}  // namespace varnel::testing

namespace varnel {
namespace fan_control_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::fanService;
using testing::HelperBackend;
using testing::MainThread;
using testing::SupervisedHelper;

// Keys handed to the controller. The tests below write enabled and registeredVersion, and read or
// check engaged.
const FanControlKeys keys{"preferences.fans.control.enabled", "preferences.fans.helper.registeredVersion",
                          "fanManualControlEngaged", "preferences.fans.customCurves",
                          "preferences.fans.gpuTrigger"};

// Where the child process of `ControllerInItsOwnProcess` finds the helper.
constexpr const char* childSocket = "VARNEL_FAN_CONTROL_SOCKET";
// The child test reads these three variables and skips when any one is missing, so running the
// disabled test directly does nothing.
constexpr const char* childControl = "VARNEL_FAN_CONTROL_SERVICES";
constexpr const char* childMaximum = "VARNEL_FAN_CONTROL_MAXIMUM";

/// A session that notes when each lease renewal went out.
class RecordingSession final : public FanHelperSession {
public:
    // Forwards every call to the wrapped session. renewals is held by reference and must outlive
    // the session; here it belongs to the RecordingConnector.
    RecordingSession(std::shared_ptr<FanHelperSession> session, std::vector<ContinuousInstant>& renewals)
        : session_(std::move(session)), renewals_(renewals) {}
    void send(const FanHelperRequest& request, std::function<void(Result)> reply) override {
        // A renewal's time is taken when it is handed to send, not when it is answered. No other
        // command is timed.
        if (std::holds_alternative<FanHelperCommand::RenewLease>(request.command.value()))
            renewals_.push_back(ContinuousClock::now());
        session_->send(request, std::move(reply));
    }
    std::optional<FanHelperReply> sendAndWait(const FanHelperRequest& request) override {
        return session_->sendAndWait(request);
    }
    void close() override { session_->close(); }

private:
    std::shared_ptr<FanHelperSession> session_;
    std::vector<ContinuousInstant>& renewals_;
};

class RecordingConnector final : public FanHelperConnector {
public:
    RecordingConnector(Executor& main, std::string socket)
        : connector_(main, std::move(socket), Diagnostics::discarding()) {}
    // A failed connect is returned unchanged and not counted. Each success is counted and wrapped,
    // so a steady run shows 1 session and a restarted helper shows 2.
    std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> connect(
        std::function<void()> onClose) override {
        auto session = connector_.connect(std::move(onClose));
        if (!session) return session;
        ++sessions;
        return std::make_shared<RecordingSession>(std::move(*session), renewals);
    }

    std::vector<ContinuousInstant> renewals;
    int sessions = 0;

private:
    ServiceFanHelperConnector connector_;
};

/// The application's fan control over the supervisor's registration and the helper's socket: on,
/// approved and registered by this version in an earlier run, with one fan of the given limits.
class Application {
public:
    // Enabled and a registered version equal to appVersion are stored before the controller is
    // built, so it starts from the state the class comment describes.
    Application(const std::string& socket, const std::string& control, double maximum)
        : system_(main.loop, control, Diagnostics::discarding()),
          connector(std::make_shared<RecordingConnector>(main.loop, socket)) {
        (void)defaults.setBool(keys.enabled, true);
        (void)defaults.setObject(keys.registeredVersion, DefaultsValue("2.1"));
        // pause sleeps on whatever executor the coroutine runs on, so the controller's waits pass
        // in real time on the main loop.
        controller = std::make_unique<FanControlController>(FanControlDependencies{
            .registration = std::make_shared<ServiceFanHelperRegistration>(system_, fanService),
            .connector = connector,
            .defaults = &defaults,
            .keys = keys,
            .appVersion = "2.1",
            .chipIsVerified = true,
            .signedWithDeveloperID = [] { return true; },
            .now = [] { return ContinuousClock::now(); },
            .pause = [](Duration duration) -> Task<void> {
                Executor& executor = co_await currentExecutor();
                (void)co_await sleepUntil(executor.now() + duration, Duration(0));
            },
            .main = &main.loop,
        });
        // One fan, index 0, running from 1200 rpm to maximum. The curve test's expected targets
        // come from this range.
        FanReading fan;
        fan.index = 0;
        fan.minimumRPM = 1200;
        fan.maximumRPM = maximum;
        controller->update(std::vector{fan});
    }

    /// Ticks every `period` from now on, as the sampling batches do.
    void tickEvery(Duration period) {
        // Each tick schedules the next, so ticking goes on for as long as the loop runs and does
        // not cancel it.
        period_ = period;
        scheduleTick();
    }
    /// Runs the main executor until `done`, at most `limit`; whether it came.
    bool runUntil(const std::function<bool()>& done, Duration limit = 10s) {
        // The loop runs in 20 ms slices and tests done between them, so the limit can be overrun
        // by up to one slice. done is evaluated once more at the end, so a condition met in the
        // last slice still counts.
        const auto end = ContinuousClock::now() + limit;
        while (!done() && ContinuousClock::now() < end)
            main.runFor(20ms);
        return done();
    }

    MainThread main;
    MemoryDefaults defaults;

private:
    // Declared after main and before connector and controller. It is therefore built with
    // main.loop already in place and destroyed after the controller, whose registration refers to
    // it.
    SupervisorHelperRegistration system_;

public:
    std::shared_ptr<RecordingConnector> connector;
    std::unique_ptr<FanControlController> controller;

private:
    void scheduleTick() {
        // The lambda captures this, so the Application must outlive every scheduled tick. A
        // cancelled tick stops the chain because nothing is rescheduled.
        main.loop.scheduleAt(main.loop.now() + period_, Duration(0), [this](bool cancelled) {
            if (cancelled) return;
            controller->tick();
            scheduleTick();
        });
    }
    Duration period_{};
};

/// The helper's world: the logind stand-in, the supervisor and what the fans read.
class HelperWorld {
public:
    // logind_ is built from folder_.path(), which needs folder_ declared before logind_, as it is.
    explicit HelperWorld(HelperBackend backend) : backend_(backend), logind_(folder_.path(), ::getuid()) {
        EXPECT_TRUE(logind_.ready());
        // The supervisor hands its system bus to the helper.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", logind_.address().c_str(), 1);
        helper = std::make_unique<SupervisedHelper>(true, backend);
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // The maximum given to Application for each backend. The curve test's numbers assume the
    // simulated 6000.
    double maximum() const { return backend_ == HelperBackend::simulated ? 6000 : 5800; }

    /// Whether fan `fan` (from 0) is under manual control, "1" or "0", and its target in rpm.
    std::string manual(int fan) const {
        // hwmon numbers fans from 1 and the controller from 0, hence fan + 1: fan 0 reads
        // fan1_manual.
        if (backend_ == HelperBackend::hwmon) return attribute("fan" + std::to_string(fan + 1) + "_manual");
        const auto bytes = simulated("F" + std::to_string(fan) + "md");
        return bytes ? std::to_string((*bytes)[0]) : "<none>";
    }
    std::string target(int fan) const {
        if (backend_ == HelperBackend::hwmon) return attribute("fan" + std::to_string(fan + 1) + "_output");
        const auto bytes = simulated("F" + std::to_string(fan) + "Tg");
        if (!bytes) return "<none>";
        float rpm = 0;  // "flt ": a little-endian binary32
        // The first four bytes are copied into a float and truncated to int, so 2999.9 reads
        // "2999". holds compares this text exactly.
        std::memcpy(&rpm, bytes->storage.data(), sizeof rpm);
        return std::to_string(static_cast<int>(rpm));
    }
    // Both must hold at once: manual mode, and the target text equal to rpm exactly.
    bool holds(int fan, const std::string& rpm) const { return manual(fan) == "1" && target(fan) == rpm; }
    bool automatic(int fan) const { return manual(fan) == "0"; }

    /// Sets every temperature key of the simulated controller to `celsius`.
    void setTemperature(float celsius) const {
        // The fixture's key list decides which keys exist; only those are written into the
        // helper's shared state file.
        const auto file = SimulatedSMCSharedFile::map(helper->path("smc-state"), false);
        ASSERT_TRUE(file);
        std::ifstream fixture(std::string(VARNEL_SIMULATED_FIXTURES) + "/m5-max.json");
        const nlohmann::json profile = nlohmann::json::parse(fixture);
        for (const auto& key : profile["keys"]) {
            const std::string name = key["key"];
            const std::string type = key["type"];
            // Only keys whose name starts with 'T' are changed.
            if (name[0] != 'T') continue;
            SMCBytes bytes;
            if (type == "flt ") {
                std::memcpy(bytes.storage.data(), &celsius, sizeof celsius);
            } else if (type == "sp78") {
                // The value is stored as celsius × 256, high byte first: 60 °C gives 15360, bytes
                // 0x3C and 0x00.
                const auto fixed = static_cast<std::int16_t>(celsius * 256);
                bytes.storage[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(fixed) >> 8);
                bytes.storage[1] = static_cast<std::uint8_t>(fixed & 0xff);
            } else {
                // Keys of any other type keep their value.
                continue;
            }
            // A failed write names the key. ASSERT in a void function returns only from this
            // function, not from the test.
            ASSERT_TRUE(file->setValue(*SMCKey::fromText(name), bytes)) << name;
        }
    }

    std::unique_ptr<SupervisedHelper> helper;

private:
    std::string attribute(const std::string& name) const {
        std::ifstream file(helper->path(std::string(testing::applesmcHwmon) + name));
        std::string value;
        return file >> value ? value : "<none>";
    }
    std::optional<SMCBytes> simulated(const std::string& key) const {
        const auto file = SimulatedSMCSharedFile::map(helper->path("smc-state"), false);
        if (!file) return std::nullopt;
        // A key absent from the file gives nullopt rather than a value.
        const auto position = file->position(*SMCKey::fromText(key));
        return position ? std::optional(file->value(*position)) : std::nullopt;
    }

    HelperBackend backend_;
    ::varnel::testing::TemporaryFolder folder_;
    test::FakeLogind logind_;
};

class FanControlRealTimeTests : public ::testing::TestWithParam<HelperBackend> {};

std::string backendName(const ::testing::TestParamInfo<HelperBackend>& info) {
    return info.param == HelperBackend::hwmon ? "Hwmon" : "Simulated";
}

TEST_P(FanControlRealTimeTests, AFixedSpeedKeepsItsLeaseAndTerminationPutsTheFanBack) {
    HelperWorld world(GetParam());
    Application application(world.helper->socket(), world.helper->controlSocket(), world.maximum());
    FanControlController& controller = *application.controller;
    controller.setChoice(FanChoice::fixed(3000), 0);
    // Waits first for the fan itself to show 3000 rpm, then for the controller to mark the choice
    // applied.
    ASSERT_TRUE(application.runUntil([&] { return world.holds(0, "3000"); })) << world.manual(0);
    EXPECT_TRUE(application.runUntil([&] { return controller.fans()[0].isApplied; }));
    EXPECT_EQ(controller.state(), FanControlState::active());

    // 70 s of ticks every 2 s: the 30 s lease holds, renewed no sooner than 8 s after a send.
    application.tickEvery(2s);
    // 70 s at 2 s per tick is 35 ticks. At least 8 s between renewals allows at most 9 of them,
    // and the test asks for at least 6.
    application.main.runFor(70s);
    EXPECT_TRUE(world.holds(0, "3000")) << world.manual(0) << " " << world.target(0);
    const auto& renewals = application.connector->renewals;
    EXPECT_GE(renewals.size(), 6u);
    for (std::size_t i = 1; i < renewals.size(); ++i)
        EXPECT_GE(renewals[i] - renewals[i - 1], 8s) << "renewal " << i;
    // One session over the whole run shows that no renewal needed a reconnection.
    EXPECT_EQ(application.connector->sessions, 1);

    ASSERT_TRUE(application.defaults.boolValue(keys.engaged));
    // Termination must restore automatic mode before it returns, so the fan is checked without
    // waiting, and the engaged key must be gone.
    controller.applicationWillTerminate();
    EXPECT_TRUE(world.automatic(0)) << "before it returned";
    EXPECT_FALSE(application.defaults.object(keys.engaged).has_value());
    EXPECT_FALSE(controller.hasSession());
}

// The application's side of `TheControllersProcessKilledPutsTheFanBack`, run by it as a child.
TEST(FanControlRealTimeTests, DISABLED_ControllerInItsOwnProcess) {
    // The parent passes the socket, the control socket and the maximum through the environment.
    const char* socket = std::getenv(childSocket);
    const char* control = std::getenv(childControl);
    const char* maximum = std::getenv(childMaximum);
    if (socket == nullptr || control == nullptr || maximum == nullptr) GTEST_SKIP();
    Application application(socket, control, std::stod(maximum));
    application.controller->setChoice(FanChoice::fixed(3000), 0);
    application.tickEvery(2s);
    // Runs far longer than the parent waits, so the parent's SIGKILL ends it while the fan is
    // still held.
    application.main.runFor(60s);
}

TEST_P(FanControlRealTimeTests, TheControllersProcessKilledPutsTheFanBack) {
    HelperWorld world(GetParam());
    ::setenv(childSocket, world.helper->socket().c_str(), 1);
    ::setenv(childControl, world.helper->controlSocket().c_str(), 1);
    ::setenv(childMaximum, std::to_string(world.maximum()).c_str(), 1);
    // Starts this same test binary running only the disabled child test. The environment is set
    // just for the spawn and removed right after.
    const pid_t child = ::varnel::testing::spawn(
        fs::canonical("/proc/self/exe").string(),
        {"--gtest_also_run_disabled_tests",
         "--gtest_filter=FanControlRealTimeTests.DISABLED_ControllerInItsOwnProcess"});
    ::unsetenv(childSocket);
    ::unsetenv(childControl);
    ::unsetenv(childMaximum);
    ASSERT_TRUE(SupervisedHelper::eventually([&] { return world.holds(0, "3000"); })) << world.manual(0);
    ::kill(child, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    // The test expects waitFor to report a kill by SIGKILL as 128 + 9 = 137.
    EXPECT_EQ(::varnel::testing::waitFor(child), 128 + SIGKILL);
    EXPECT_TRUE(SupervisedHelper::eventually([&] { return world.automatic(0); }));
    // The time from the kill to automatic mode is recorded as a test property, not checked against
    // a limit.
    const auto took = std::chrono::steady_clock::now() - killed;
    RecordProperty("automatic_after_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// Runs each parameterised test once per backend, named by backendName, e.g.
// Backends/FanControlRealTimeTests.X/Hwmon.
INSTANTIATE_TEST_SUITE_P(Backends, FanControlRealTimeTests,
                         ::testing::Values(HelperBackend::simulated, HelperBackend::hwmon), backendName);

TEST(FanControlEndToEnd, AKilledHelperIsRestoredAfterItsEndAndReachedAgainTwoSecondsLater) {
    HelperWorld world(HelperBackend::simulated);
    Application application(world.helper->socket(), world.helper->controlSocket(), world.maximum());
    FanControlController& controller = *application.controller;
    controller.setChoice(FanChoice::fixed(3000), 0);
    ASSERT_TRUE(application.runUntil([&] { return world.holds(0, "3000"); }));
    application.tickEvery(500ms);
    // There must be exactly one helper process, so that the kill hits the one holding the fan.
    const auto pids = world.helper->helperPids();
    ASSERT_EQ(pids.size(), 1u);
    ::kill(pids[0], SIGKILL);
    // The supervisor's after-end command puts the fan back; the controller comes back 2 s after
    // it saw the session end.
    ASSERT_TRUE(application.runUntil([&] { return world.automatic(0); })) << world.manual(0);
    // reconnectAt is set once the controller has noticed the session's end. Its value is kept to
    // check that the reconnection did not come earlier.
    ASSERT_TRUE(application.runUntil([&] { return controller.reconnectAt().has_value(); }));
    const auto reconnectAt = *controller.reconnectAt();
    // The 15 s limit allows the 2 s wait plus the supervisor starting the helper again.
    EXPECT_TRUE(application.runUntil([&] { return world.holds(0, "3000"); }, 15s))
        << world.manual(0) << " " << world.target(0);
    EXPECT_GE(ContinuousClock::now(), reconnectAt);
    // Two helper pids and two connector sessions show the controller connected again, to a helper
    // started anew.
    EXPECT_EQ(world.helper->helperPids().size(), 2u);
    EXPECT_EQ(application.connector->sessions, 2);
    EXPECT_TRUE(application.runUntil([&] { return controller.fans()[0].isApplied; }));
}

TEST(FanControlEndToEnd, ABalancedCurveFollowsTheTemperatureInTheHelpersSteps) {
    HelperWorld world(HelperBackend::simulated);
    Application application(world.helper->socket(), world.helper->controlSocket(), world.maximum());
    FanControlController& controller = *application.controller;
    // The helper's first start makes the controller's state file; the fan then waits at 2000 rpm.
    controller.setChoice(FanChoice::fixed(2000), 0);
    ASSERT_TRUE(application.runUntil([&] { return world.holds(0, "2000"); }));
    world.setTemperature(60);
    // On 1200…6000 rpm the balanced curve asks 1800 rpm at 60 °C and 4200 at 90 °C.
    controller.setChoice(FanChoice::curve(FanCurvePreset::balanced), 0);
    // The curve's first target once the temperature is 60 °C.
    ASSERT_TRUE(application.runUntil([&] { return world.holds(0, "1800"); })) << world.target(0);
    application.tickEvery(2s);
    world.setTemperature(90);
    // Records each distinct target as it changes, starting from 1800, to check that the rise comes
    // in steps.
    std::vector<int> targets{1800};
    const bool reached = application.runUntil(
        [&] {
            const std::string text = world.target(0);
            if (text == "<none>") return false;
            const int now = std::stoi(text);
            if (now != targets.back()) targets.push_back(now);
            // Stops at 4100 rather than 4200, so the last step need not land exactly on the
            // curve's value.
            return now >= 4100;
        },
        120s);
    EXPECT_TRUE(reached) << "last " << targets.back();
    for (std::size_t i = 1; i < targets.size(); ++i) {
        // Each recorded change must be a rise of at least 100 rpm that never passes 4200. With at
        // least three entries, the target passed through one or more steps between 1800 and the
        // end.
        EXPECT_GE(targets[i] - targets[i - 1], 100) << "step " << i;
        EXPECT_LE(targets[i], 4200) << "step " << i;
    }
    EXPECT_GE(targets.size(), 3u) << "it follows in steps, not at once";
    // The fan is still under manual control after the curve took over.
    EXPECT_EQ(world.manual(0), "1");
}

}  // namespace fan_control_real_time_tests
}  // namespace varnel
