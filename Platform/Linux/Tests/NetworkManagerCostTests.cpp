#include "Platform/Linux/NetworkManagerCost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Platform/Linux/Tests/Support/PrivateSystemBus.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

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
        auto fake = bus->startManager(fakeNetworkManager, {std::to_string(metered)});
        EXPECT_TRUE(fake);
        return fake;
    }

    std::unique_ptr<testing::PrivateSystemBus> bus;
    std::string address;
};

TEST_F(NetworkManagerCostTests, MeteredValuesAndAnAbsentManager) {
    DiagnosticsRecorder recorder;
    NetworkManagerCost cost(address, recorder.diagnostics());
    // No manager on the bus: never expensive, said once.
    EXPECT_EQ(cost.metered(), std::nullopt);
    EXPECT_FALSE(cost.isConstrainedOrExpensive());
    EXPECT_EQ(recorder.lines().size(), 1u);

    const auto manager = startManager(0);
    struct Case {
        int metered;
        bool expensive;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{4, false}}) {
        manager->send("metered " + std::to_string(c.metered));
        ASSERT_EQ(manager->readLine(), "ok metered " + std::to_string(c.metered));
        EXPECT_EQ(cost.metered(), static_cast<std::uint32_t>(c.metered));
        EXPECT_EQ(cost.isConstrainedOrExpensive(), c.expensive) << c.metered;
    }
    EXPECT_EQ(recorder.lines().size(), 1u);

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

}  // namespace
}  // namespace varnel
