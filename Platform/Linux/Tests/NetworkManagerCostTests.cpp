/*
 * Tests the metered-network checks against a fake network manager script running on a private
 * system bus. The fixture skips when the bus tools are missing, starts the private bus, and keeps
 * its address for the objects under test. `startManager` launches the fake with a Metered value
 * and returns a piped child that takes commands and echoes replies. The tests cover how each
 * Metered value maps to "expensive" and when diagnostics are written. They check that automatic
 * weather requests are refused on a metered network while manual ones go through, and that the
 * connection query answers once on its own queue.
 */
#include "Platform/Linux/NetworkManagerCost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Platform/Linux/Tests/Support/PrivateSystemBus.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel {
namespace network_manager_cost_tests {

using namespace std::chrono_literals;

// The fake manager script lives in the `Support` folder beside the fixtures folder.
const std::string fakeNetworkManager =
    (std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "fake_network_manager.py").string();

using testing::PipedChild;

class NetworkManagerCostTests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateSystemBus::isAvailable())
            GTEST_SKIP() << "needs dbus-daemon and /usr/bin/python3 with python3-dbus and python3-gi";
        bus = std::make_unique<testing::PrivateSystemBus>();
        address = bus->address();
        ASSERT_FALSE(address.empty());
    }

    // The fake manager with Metered = `metered`, once it owns its name.
    std::unique_ptr<PipedChild> startManager(int metered) {
        // On a failed start the expectation fails and the null pointer is still returned.
        auto fake = bus->startManager(fakeNetworkManager, {std::to_string(metered)});
        EXPECT_TRUE(fake);
        return fake;
    }

    std::unique_ptr<testing::PrivateSystemBus> bus;
    std::string address;
};

TEST_F(NetworkManagerCostTests, MeteredValuesAndAnAbsentManager) {
    DiagnosticsRecorder recorder;
    // Built before any manager owns its name on the bus, so the first reads find none.
    NetworkManagerCost cost(address, recorder.diagnostics());
    // No manager on the bus: never expensive, said once.
    EXPECT_EQ(cost.metered(), std::nullopt);
    EXPECT_FALSE(cost.isConstrainedOrExpensive());
    // The absent manager is reported as a single diagnostic line.
    EXPECT_EQ(recorder.lines().size(), 1u);

    const auto manager = startManager(0);
    struct Case {
        int metered;
        bool expensive;
    };
    // Metered 1 and 3 count as expensive; 0, 2 and 4 do not.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{4, false}}) {
        manager->send("metered " + std::to_string(c.metered));
        // The fake's "ok metered N" reply means the new value is set before `cost` is asked.
        ASSERT_EQ(manager->readLine(), "ok metered " + std::to_string(c.metered));
        EXPECT_EQ(cost.metered(), static_cast<std::uint32_t>(c.metered));
        EXPECT_EQ(cost.isConstrainedOrExpensive(), c.expensive) << c.metered;
    }
    // Later reads of a present manager add no diagnostic line.
    EXPECT_EQ(recorder.lines().size(), 1u);

    // A bus address that cannot be reached also reads as not expensive.
    NetworkManagerCost noBus("unix:path=/nonexistent/varnel-bus", Diagnostics::discarding());
    EXPECT_FALSE(noBus.isConstrainedOrExpensive());
}

TEST_F(NetworkManagerCostTests, AMeteredNetworkHoldsAutomaticWeatherRequestsBack) {
    if (!URLSessionTransport::honoursRouting())
        GTEST_SKIP() << "built without VARNEL_TEST_HOOKS: no route to a loopback peer";
    testing::WeatherPeer peer{VARNEL_WEATHER_PEER};
    if (!peer.isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    const auto manager = startManager(1);
    URLSessionTransport transport = peer.transport(
        std::nullopt, std::make_shared<NetworkManagerCost>(address, Diagnostics::discarding()));
    // On the metered network (Metered = 1), a request with `RequestPolicy{true}` is refused as
    // `constrainedNetwork` before any connection reaches the peer. The same request with
    // `RequestPolicy{false}` goes through and gets 200.
    EXPECT_EQ(
        testing::sendAndWait(transport, testing::get("https://api.met.no/size/10"), RequestPolicy{true}),
        std::unexpected(WeatherError::constrainedNetwork()));
    EXPECT_EQ(peer.connections(), 0);
    const WeatherTransportResult manual =
        testing::sendAndWait(transport, testing::get("https://api.met.no/size/10"), RequestPolicy{false});
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->status, 200);
    EXPECT_EQ(peer.hits(), 1);
}

// The connection question answers on its own queue, once, and its end never waits on the bus.
TEST_F(NetworkManagerCostTests, TheConnectionQuestionAnswersOnItsQueue) {
    struct Answer {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::optional<NetworkManagerConnection>> answers;
    };
    // The answers of one question, waited for up to 10 s (none come from a silent manager).
    const auto ask = [](const std::string& busAddress, std::chrono::milliseconds wait) {
        auto answer = std::make_shared<Answer>();
        auto query =
            std::make_unique<NetworkManagerConnectionQuery>("nm.test", busAddress, [answer](auto connection) {
                const std::lock_guard hold(answer->lock);
                answer->answers.push_back(connection);
                answer->changed.notify_all();
            });
        std::unique_lock hold(answer->lock);
        // Returns as soon as the first answer arrives, or after `wait` if none does.
        answer->changed.wait_for(hold, wait, [&] { return !answer->answers.empty(); });
        hold.unlock();
        query.reset();  // joins the queue; no answer after this
        return answer->answers;
    };
    {
        // Arguments "3" and "60" are expected back as `NetworkManagerConnection{60u, 3u}`, which
        // must read as usable and metered.
        const auto manager = bus->startManager(fakeNetworkManager, {"3", "60"});
        ASSERT_TRUE(manager);
        const auto answers = ask(address, 10s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], (NetworkManagerConnection{60u, 3u}));
        EXPECT_TRUE(answers[0]->isUsable());
        EXPECT_TRUE(answers[0]->isMetered());
    }
    // Nobody owns the manager's name, or there is no bus: no connection.
    EXPECT_EQ(ask(address, 10s), (std::vector<std::optional<NetworkManagerConnection>>{std::nullopt}));
    EXPECT_EQ(ask("unix:path=/nonexistent/varnel-bus", 10s),
              (std::vector<std::optional<NetworkManagerConnection>>{std::nullopt}));
    // A manager that takes the question and never answers: no answer, and the end does not wait.
    const auto silent = bus->startManager(fakeNetworkManager, {"2", "70", "silent"});
    ASSERT_TRUE(silent);
    // The short 300 ms wait relies on the query's end not blocking on a manager that never
    // replies.
    EXPECT_TRUE(ask(address, 300ms).empty());
}

}  // namespace network_manager_cost_tests
}  // namespace varnel
