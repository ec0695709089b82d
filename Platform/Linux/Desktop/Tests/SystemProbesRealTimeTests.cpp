#include "Platform/Linux/Desktop/SystemProbes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.h"
#include "Foundation/TaskHandle.h"
#include "Platform/Linux/Tests/Support/PrivateSystemBus.h"

namespace varnel {
namespace system_probes_real_time_tests {

using namespace std::chrono_literals;
using NetworkCost = UpdateProbes::NetworkCost;
using testing::PipedChild;

std::string nameOf(NetworkCost cost) { return std::string(toString(cost)); }

// The output of `command` run by /bin/sh.
std::string shellOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        ::pclose(pipe);
    }
    return output;
}

// One probe's answer, how long it took, and how often a main-executor timer fired meanwhile.
struct Probed {
    NetworkCost cost = NetworkCost::unavailable;
    Duration took{};
    int ticks = 0;
};

Task<void> probeInto(SystemProbes* probes, std::optional<NetworkCost>* answer, RunLoop* main) {
    *answer = co_await probes->networkCost();
    main->stop();
}

// Runs the network probe on a main run loop of this thread, with a timer ticking every 100 ms
// on it all the while.
Probed probe(SystemProbes& probes) {
    RunLoop main;
    std::optional<NetworkCost> answer;
    int ticks = 0;
    std::function<void()> tick = [&] {
        main.scheduleAt(main.now() + 100ms, Duration(0), [&](bool cancelled) {
            if (cancelled) return;
            main.post([&] {
                ++ticks;
                tick();
            });
        });
    };
    tick();
    // A probe that never answered would hang the test: give up after 20 s.
    main.scheduleAt(main.now() + 20s, Duration(0), [&](bool cancelled) {
        if (!cancelled) main.stop();
    });
    const ContinuousInstant start = ContinuousClock::now();
    TaskHandle handle = spawn(main, probeInto(&probes, &answer, &main));
    main.run();
    Probed result;
    result.took = ContinuousClock::now() - start;
    result.ticks = ticks;
    EXPECT_TRUE(answer.has_value()) << "no answer within 20 s";
    result.cost = answer.value_or(NetworkCost::unavailable);
    return result;
}

class SystemProbesRealTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateSystemBus::isAvailable())
            GTEST_SKIP() << "needs dbus-daemon and /usr/bin/python3 with python3-dbus and python3-gi";
        bus = std::make_unique<testing::PrivateSystemBus>();
        address = bus->address();
        ASSERT_FALSE(address.empty());
    }

    // The fake manager with these Metered and State values, once it owns its name.
    std::unique_ptr<PipedChild> startManager(int metered, int state, bool silent = false) {
        std::vector<std::string> arguments{std::to_string(metered), std::to_string(state)};
        if (silent) arguments.push_back("silent");
        auto fake = bus->startManager(VARNEL_FAKE_NETWORK_MANAGER, arguments);
        EXPECT_TRUE(fake);
        return fake;
    }

    // Probes that wait long for the manager's answer, so that a slow answer on a loaded machine is
    // never taken for none: an answer is then told from a time-out by far.
    static constexpr std::chrono::milliseconds patient{15000};
    SystemProbes probesOnBus(std::chrono::milliseconds answerTimeout = patient) const {
        return SystemProbes({.busAddress = address, .answerTimeout = answerTimeout});
    }

    std::unique_ptr<testing::PrivateSystemBus> bus;
    std::string address;
};

TEST_F(SystemProbesRealTime, NetworkManagerStatesAndMetering) {
    struct Case {
        int metered;
        int state;
        NetworkCost expected;
    };
    const Case cases[] = {
        {1, 70, NetworkCost::costly},      {3, 60, NetworkCost::costly},
        {2, 70, NetworkCost::normal},      {4, 60, NetworkCost::normal},
        {0, 70, NetworkCost::normal},      {1, 50, NetworkCost::unavailable},
        {2, 20, NetworkCost::unavailable}, {2, 40, NetworkCost::unavailable},
        {0, 0, NetworkCost::unavailable},
    };
    for (const Case& c : cases) {
        const auto manager = startManager(c.metered, c.state);
        SystemProbes probes = probesOnBus();
        const Probed answer = probe(probes);
        EXPECT_EQ(nameOf(answer.cost), nameOf(c.expected)) << c.metered << " " << c.state;
        EXPECT_LT(answer.took, 10s) << c.metered << " " << c.state;  // answered, not timed out
    }
}

// The first answer wins: the manager answers "disconnected" and connects right after; the probe
// stays with its first answer, and the next probe asks afresh.
TEST_F(SystemProbesRealTime, UnconnectedThenConnectedIsUnavailable) {
    const auto manager = startManager(2, 20);
    manager->send("then-state 70");
    ASSERT_EQ(manager->readLine(), "ok then-state 70");
    SystemProbes probes = probesOnBus();
    EXPECT_EQ(nameOf(probe(probes).cost), "unavailable");
    EXPECT_EQ(nameOf(probe(probes).cost), "normal");
}

TEST_F(SystemProbesRealTime, AManagerThatNeverAnswersTimesOutWhileTheMainThreadRuns) {
    const auto manager = startManager(2, 70, /*silent=*/true);
    SystemProbes probes = probesOnBus(2s);
    const Probed answer = probe(probes);
    EXPECT_EQ(nameOf(answer.cost), "unavailable");
    EXPECT_GE(answer.took, 2s);
    EXPECT_LT(answer.took, 10s);
    // The main thread went on with its own work while it waited: 20 ticks at 100 ms, at least 5.
    EXPECT_GE(answer.ticks, 5);
    std::cout << "a silent manager: unavailable after " << seconds(answer.took) << " s, " << answer.ticks
              << " ticks of the main thread meanwhile\n";
}

// Without NetworkManager the routing table decides: a default route of either family is a usable
// path. In a fresh network namespace (the test run once more under `unshare -rn`, with
// VARNEL_PRIVATE_NETWORK set) there is only loopback, so none.
TEST_F(SystemProbesRealTime, WithoutNetworkManagerADefaultRouteDecides) {
    const bool privateNetwork = std::getenv("VARNEL_PRIVATE_NETWORK") != nullptr;
    const std::string routes =
        shellOutput("PATH=/usr/sbin:/sbin:/usr/bin:/bin; ip route show default; ip -6 route show default");
    const NetworkCost expected =
        !privateNetwork && !routes.empty() ? NetworkCost::normal : NetworkCost::unavailable;
    if (privateNetwork) {
        EXPECT_EQ(routes, "");
    }

    SystemProbes noManager = probesOnBus();  // a bus on which nobody owns the manager's name
    EXPECT_EQ(nameOf(probe(noManager).cost), nameOf(expected)) << routes;
    SystemProbes noBus({.busAddress = "unix:path=/nonexistent/varnel-bus"});
    EXPECT_EQ(nameOf(probe(noBus).cost), nameOf(expected)) << routes;
}

// What the probes say on this machine (the system bus and /sys), printed for the record.
TEST(SystemProbesOnThisMachine, PrintsBothAnswers) {
    SystemProbes probes;
    const Probed answer = probe(probes);
    const ContinuousInstant start = ContinuousClock::now();
    const bool battery = probes.batteryAllowsCheck();
    const Duration batteryTook = ContinuousClock::now() - start;
    EXPECT_LT(answer.took, 10s);
    std::cout << "network: " << nameOf(answer.cost) << " in " << seconds(answer.took) * 1000
              << " ms; battery allows a check: " << (battery ? "yes" : "no") << " in "
              << seconds(batteryTook) * 1000 << " ms\n";
}

}  // namespace system_probes_real_time_tests
}  // namespace varnel
