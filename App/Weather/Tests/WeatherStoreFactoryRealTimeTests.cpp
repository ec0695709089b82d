// The application's own store factory, as the program makes it, with the desktop's network cost
// asking a fake NetworkManager on a private bus and MET Norway's host on loopback: a metered
// network holds the automatic request, the user's Refresh still goes, an unmetered one lets the
// schedule ask.
#include "App/Weather/WeatherStoreFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include "App/TestSupport/LoopbackForecastHost.h"
#include "App/TestSupport/QtTestApplication.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"
#include "Platform/Linux/Tests/Support/PrivateSystemBus.h"
#include "Weather/Service/URLSessionTransport.h"

namespace varnel {
namespace weather_store_factory_real_time_tests {

using namespace std::chrono_literals;
using testing::LoopbackForecastHost;

TEST(WeatherStoreFactoryRealTime, MeteredNetworkHoldsTheScheduleButNotTheUsersRefresh) {
    if (!testing::PrivateSystemBus::isAvailable())
        GTEST_SKIP() << "needs dbus-daemon and /usr/bin/python3 with python3-dbus and python3-gi";
    if (!URLSessionTransport::honoursRouting()) GTEST_SKIP() << "needs the transport's test routing";
    struct Case {
        int metered;
        bool automaticGoes;
    };
    // NetworkManager's Metered: 1 yes, 3 guess-yes, 2 no, 4 guess-no.
    const Case cases[] = {{1, false}, {3, false}, {2, true}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Metered " + std::to_string(c.metered));
        // A host of its own per case: a fresh cache, so the place is due at once.
        LoopbackForecastHost host;
        if (!host.isRunning()) GTEST_SKIP() << "the forecast host did not start";
        testing::PrivateSystemBus bus;
        ASSERT_FALSE(bus.address().empty());
        const auto manager = bus.startManager(VARNEL_FAKE_NETWORK_MANAGER, {std::to_string(c.metered), "70"});
        ASSERT_TRUE(manager);

        RunLoop main;
        // The desktop's D-Bus services are made on the Qt application's thread.
        testing::ensureApplication();
        NotificationCenter workspace, distributed, process;
        const WeatherController::StoreFactory stores = applicationWeatherStores(
            main, LoopbackForecastHost::bundle().identifier, {},
            makeLinuxDesktop({workspace, distributed, process}, {.systemBus = bus.address()}, {})
                .networkCost);
        const std::shared_ptr<WeatherStore> store = stores(LoopbackForecastHost::settings());
        ASSERT_TRUE(store);
        const UUID oslo = LoopbackForecastHost::oslo().id;
        WeatherDemand demand;
        demand.menuBarLocationIDs.insert(oslo);
        store->setDemand(demand);

        // The schedule's pass: the place is due at once.
        store->runDueWork();
        ASSERT_TRUE(LoopbackForecastHost::runUntil(
            main, [&] { return !store->isInFlight(); }, 20s));
        const WeatherState automatic = store->states().at(oslo);
        EXPECT_EQ(host.requests(), c.automaticGoes ? 1 : 0);
        if (c.automaticGoes) {
            EXPECT_TRUE(automatic.report.has_value());
            continue;
        }
        EXPECT_EQ(automatic.error, WeatherError::constrainedNetwork());
        // A second pass, as late as the schedule would make it, asks nothing either.
        store->runDueWork();
        ASSERT_TRUE(LoopbackForecastHost::runUntil(
            main, [&] { return !store->isInFlight(); }, 20s));
        EXPECT_EQ(host.requests(), 0);

        // The user's Refresh is no automatic request: it goes over the metered network.
        EXPECT_EQ(store->refresh(oslo), ManualRefreshResult::started());
        ASSERT_TRUE(LoopbackForecastHost::runUntil(
            main, [&] { return !store->isInFlight(); }, 20s));
        EXPECT_EQ(host.requests(), 1);
        const WeatherState refreshed = store->states().at(oslo);
        EXPECT_TRUE(refreshed.report.has_value());
        EXPECT_EQ(refreshed.error, std::nullopt);
        std::vector<std::string> agents;
        for (const std::string& line : host.log())
            if (line.starts_with("agent ")) agents.push_back(line);
        EXPECT_EQ(agents, std::vector<std::string>{"agent VarnelZuvuz/0.1.0 (+tests@varnel.test)"});
    }
}

}  // namespace weather_store_factory_real_time_tests
}  // namespace varnel
