// The weather store's requests through the real transport to loopback peers: MET Norway's forecast
// host (met_norway_peer.py) and a fake of the maker's forecast server (forecast_server.py). The
// requests keep their real addresses; only the connections go to 127.0.0.1, so https, the
// allow-list and the no-port rule stay in force.
#include "Weather/Store/WeatherStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Foundation/RunLoop.h"
#include "Weather/Service/ServiceContact.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"
#include "Weather/Store/Tests/Support/WeatherStoreFixture.h"

namespace varnel {
namespace weather_store_real_time_tests {

using namespace weather_store_test;
using namespace std::chrono_literals;

// Climbs three folders up from the fixtures folder and then down into Service/Tests/Support, where
// both loopback peer scripts used below live.
const std::filesystem::path support =
    std::filesystem::path(VARNEL_FIXTURES).parent_path().parent_path().parent_path() / "Service" / "Tests" /
    "Support";

/// Gives every request a shorter time-out than the providers ask for, then sends it through `inner`.
class ShortTimeoutTransport final : public WeatherTransport {
public:
    // Holds the inner transport by shared ownership, so it stays alive for every send made through
    // this wrapper.
    ShortTimeoutTransport(std::shared_ptr<WeatherTransport> inner, std::chrono::milliseconds timeout)
        : inner_(std::move(inner)), timeout_(timeout) {}

    // Replaces whatever time-out the provider set on the request and passes the policy through
    // untouched; the "silent" case below relies on this to give up after 300 ms.
    Task<WeatherTransportResult> send(WeatherRequest request, RequestPolicy policy) override {
        request.timeout = timeout_;
        co_return co_await inner_->send(std::move(request), policy);
    }

private:
    // Every request is handed on to this transport.
    std::shared_ptr<WeatherTransport> inner_;
    std::chrono::milliseconds timeout_;
};

/// A store whose main executor is a run loop on the test's thread and whose requests go to `peer`.
class LiveStore {
public:
    // Builds the transport from the peer, routing the forecast server's host only when a server is
    // given and allowing just `hosts`, then wraps it so every request uses `timeout`.
    LiveStore(WeatherSettings settings, const testing::WeatherPeer& peer, std::set<std::string> hosts,
              std::optional<WeatherServerAccess> server, std::function<Date()> now,
              std::chrono::milliseconds timeout = 15000ms, std::optional<std::filesystem::path> cacheURL = {},
              std::function<ContinuousInstant()> continuousNow = {}) {
        // Stays empty for the stores that have no forecast server.
        std::optional<std::string> serverHost;
        if (server) serverHost = server->host();
        auto transport =
            std::make_shared<URLSessionTransport>(peer.transport(serverHost, nullptr, std::move(hosts)));
        WeatherStore::Environment environment;
        environment.server = std::move(server);
        environment.transport = std::make_shared<ShortTimeoutTransport>(transport, timeout);
        environment.now = std::move(now);
        // A fixed draw makes whatever the store takes from `random` the same on every run.
        environment.random = [] { return 0.5; };
        // The store's continuations run only while `loop.run()` is spinning on the test's thread,
        // so nothing in the store moves between calls to runTask.
        environment.mainExecutor = &loop;
        environment.diagnostics = Diagnostics::discarding();
        environment.cacheURL = std::move(cacheURL);
        environment.continuousNow = std::move(continuousNow);
        store = std::make_shared<WeatherStore>(std::move(settings), std::move(environment));
    }

    // Drops the store first, then runs the loop once more up to a posted stop. This lets every
    // step already queued run and find the store gone before the loop itself is destroyed.
    ~LiveStore() {
        // A task still running ends at its next step once the store is gone.
        store.reset();
        loop.post([this] { loop.stop(); });
        loop.run();
    }

    /// Runs `start` on the loop and then the loop until the request task it started has ended, or
    /// `limit` has passed; true when the task ended.
    bool runTask(const std::function<void()>& start, std::chrono::milliseconds limit = 30000ms) {
        // Written from the callbacks below and read after `loop.run()` returns. It stays false
        // when the time limit stops the loop, or when `start` began no request.
        bool ended = false;
        // Fires whenever the store's schedule changes. The first change with nothing in flight
        // marks the task as ended and stops the loop.
        store->onScheduleChange = [&] {
            if (!store->isInFlight()) {
                ended = true;
                loop.stop();
            }
        };
        // Checked right after `start` as well: when it sends nothing, no schedule change may
        // follow and the loop would otherwise wait for the limit. runTask then returns false,
        // which the plan check at the end of the file relies on.
        loop.post([&] {
            start();
            if (!store->isInFlight()) loop.stop();
        });
        // A cancelled timer calls back with `cancelled` set and does nothing. Only a real expiry
        // stops the loop, leaving `ended` false.
        const TimerID timer = loop.scheduleAt(loop.now() + limit, 0ns, [this](bool cancelled) {
            if (!cancelled) loop.post([this] { loop.stop(); });
        });
        loop.run();
        // Cancelled so that a later runTask on the same loop is not stopped by this call's limit.
        loop.cancelTimer(timer);
        // Cleared because the handler captures this call's locals by reference.
        store->onScheduleChange = nullptr;
        return ended;
    }

    RunLoop loop;
    std::shared_ptr<WeatherStore> store;
};

/// Two places in Madrid and Barcelona, from Open-Meteo through the forecast server.
WeatherSettings serverSettings() {
    WeatherSettings settings = settingsWith({"A", "B"}, WeatherProviderID::openMeteoServer);
    return settings;
}

// The token's text picks what the loopback server does, as the failure cases below show. Tokens
// the store is given back are recorded in `renewed` when a vector is passed.
WeatherServerAccess serverAccess(std::string token, std::vector<std::string>* renewed = nullptr) {
    WeatherServerAccess access;
    access.baseURL = "https://forecast.test";
    access.offersOpenMeteo = true;
    // Returns the same token on every request.
    access.weatherToken = [token] { return std::optional(token); };
    access.weatherTokenRenewed = [renewed](const std::string& value) {
        if (renewed) renewed->push_back(value);
    };
    return access;
}

// Both places shown in the menu bar make both due at once.
WeatherDemand showingAandB() {
    WeatherDemand demand;
    demand.menuBarLocationIDs = {placeID("A"), placeID("B")};
    return demand;
}

class WeatherStoreRealTimeTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The requests keep their real hosts, so without the transport's test routing they would
        // leave the machine.
        if (!URLSessionTransport::honoursRouting()) GTEST_SKIP() << "needs the transport's test routing";
    }
};

TEST_F(WeatherStoreRealTimeTests, ForecastServerGetsTheTokenAndRenewsIt) {
    testing::WeatherPeer peer(support / "forecast_server.py");
    // Each test is skipped rather than failed when the peer can't be started.
    if (!peer.isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    std::vector<std::string> renewed;
    LiveStore live(serverSettings(), peer, {"forecast.test"}, serverAccess("renew-lower", &renewed),
                   [] { return std::chrono::system_clock::now(); });
    WeatherStore& store = *live.store;
    ASSERT_EQ(store.activeProvider(), WeatherProviderID::openMeteoServer);
    store.setDemand(showingAandB());
    int observations = 0;
    store.onObservation = [&](const WeatherReport&) { ++observations; };

    // One task fetches both places. The peer logs the Authorization header it saw, and the token
    // it hands back reaches weatherTokenRenewed.
    ASSERT_TRUE(live.runTask([&] { store.runDueWork(); }));
    EXPECT_EQ(peer.hits(), 1);  // both places in one request
    const std::vector<std::string> log = peer.log();
    EXPECT_NE(std::ranges::find(log, "authorization Bearer renew-lower"), log.end());
    EXPECT_EQ(renewed, (std::vector<std::string>{"renewed-token"}));
    // One observation for each place in the batch.
    EXPECT_EQ(observations, 2);
    for (std::string_view name : {"A", "B"}) {
        const WeatherState& state = store.states().at(placeID(name));
        EXPECT_TRUE(state.report.has_value()) << name;
        EXPECT_EQ(state.error, std::nullopt) << name;
        // A single body covers several places, so none is kept per place.
        EXPECT_FALSE(store.tracking().at(placeID(name)).lastBody.has_value()) << name;  // several per request
    }

    // Asked again: a batch of several places is never conditional.
    WeatherStoreTestAccess::tracking(store).clear();
    ASSERT_TRUE(live.runTask([&] { store.runDueWork(); }));
    EXPECT_EQ(peer.hits(), 2);
    for (const std::string& line : peer.log()) {
        EXPECT_FALSE(line.starts_with("since ")) << line;
        EXPECT_FALSE(line.starts_with("etag ")) << line;
    }
}

TEST_F(WeatherStoreRealTimeTests, ForecastServerFailures) {
    testing::WeatherPeer peer(support / "forecast_server.py");
    if (!peer.isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    struct Case {
        const char* token;
        WeatherError error;
        std::chrono::milliseconds timeout;
    };
    // The timed-out case gets a 300 ms limit, so it ends long before the peer's silence would.
    const Case cases[]{
        {"big", WeatherError::responseTooLarge(), 15000ms},
        {"silent", WeatherError::timedOut(), 300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Each case gets a new store on the same peer, so failure counts start from zero.
        LiveStore live(
            serverSettings(), peer, {"forecast.test"}, serverAccess(c.token),
            [] { return std::chrono::system_clock::now(); }, c.timeout);
        WeatherStore& store = *live.store;
        store.setDemand(showingAandB());
        ASSERT_TRUE(live.runTask([&] { store.runDueWork(); }));
        EXPECT_EQ(store.states().at(placeID("A")).error, c.error);
        // One failed request counts once against the place.
        EXPECT_EQ(store.tracking().at(placeID("A")).failures, 1);
    }
}

TEST_F(WeatherStoreRealTimeTests, GoingAwayEndsAStalledTransferAtOnce) {
    testing::WeatherPeer peer(support / "forecast_server.py");
    if (!peer.isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    LiveStore live(serverSettings(), peer, {"forecast.test"}, serverAccess("stall"),
                   [] { return std::chrono::system_clock::now(); });
    WeatherStore& store = *live.store;
    store.setDemand(showingAandB());
    std::chrono::steady_clock::time_point away;
    // Waits off the loop for the peer to report that it has stalled, then posts the change onto
    // the loop. setConditions therefore runs on the test's thread like the rest of the store.
    std::thread watcher([&] {
        if (peer.waitForLine("stalled", 20000ms)) {
            live.loop.post([&] {
                // Taken on the loop just before the conditions change, so `took` measures from the
                // change to the task's end.
                away = std::chrono::steady_clock::now();
                store.setConditions(WeatherConditions{true, false, false});
            });
        }
    });
    const bool ended = live.runTask([&] { store.runDueWork(); });
    const auto end = std::chrono::steady_clock::now();
    watcher.join();
    ASSERT_TRUE(ended);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(end - away);
    std::cout << "weather request task ended " << took.count() << " ms after the user went away\n";
    // The peer stalls for 10 s and the transport would give up after 15 s: ending well before
    // either means the transfer was cancelled.
    EXPECT_LT(took, 5000ms);
    // A cancelled transfer is neither recorded as an error nor kept as tracking for the place.
    EXPECT_EQ(store.states().at(placeID("A")).error, std::nullopt);
    EXPECT_EQ(store.tracking().count(placeID("A")), 0u);
}

TEST_F(WeatherStoreRealTimeTests, METNorwayConditionalRequestAnsweredFromTheKeptBody) {
    // Installed before the peer starts and reset with empty values on both the skip path and the
    // normal end, so later tests don't inherit it.
    ServiceContact::install("2.1.0", "ops@varnel.test");
    testing::WeatherPeer peer(support / "met_norway_peer.py");
    if (!peer.isRunning()) {
        ServiceContact::install("", "");
        GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }
    // The peer's forecast is of 2024-06-21; the store's clock stands there.
    const Date noonInOslo = Date(std::chrono::sys_days{std::chrono::June / 21 / 2024}) + 12h + 20min;
    WeatherSettings settings;
    settings.isEnabled = true;
    settings.locations.push_back(WeatherLocation(placeID("O"), "Oslo", "", std::nullopt, 59.91386, 10.75,
                                                 23.6, "Europe/Oslo", WeatherLocation::Origin::city));
    // No forecast server and only the forecast host allowed. Any token leaking into these requests
    // would show in the peer's log.
    LiveStore live(settings, peer, {"api.met.no"}, std::nullopt, [noonInOslo] { return noonInOslo; });
    WeatherStore& store = *live.store;
    WeatherDemand demand;
    demand.menuBarLocationIDs = {placeID("O")};
    store.setDemand(demand);
    int observations = 0;
    store.onObservation = [&](const WeatherReport&) { ++observations; };

    ASSERT_TRUE(live.runTask([&] { store.runDueWork(); }));
    const WeatherStore::Tracking first = store.tracking().at(placeID("O"));
    ASSERT_TRUE(first.lastBody.has_value());
    // The Last-Modified validator and the kept body are what the second request needs to be
    // answered with a 304.
    ASSERT_TRUE(first.validators && first.validators->lastModified);
    EXPECT_EQ(observations, 1);

    // Setting the next request to the current clock makes the place due again at once.
    WeatherStoreTestAccess::tracking(store)[placeID("O")].nextRequest = noonInOslo;
    ASSERT_TRUE(live.runTask([&] { store.runDueWork(); }));
    const std::vector<std::string> log = peer.log();
    // Exactly one conditional request: the first had no validator to send.
    EXPECT_EQ(std::ranges::count_if(log, [](const std::string& line) { return line.starts_with("since "); }),
              1);
    EXPECT_NE(std::ranges::find(log, "since " + *first.validators->lastModified), log.end());
    // The 304 showed the kept forecast again: a fresh plan, nothing newly observed.
    EXPECT_EQ(observations, 1);
    EXPECT_EQ(store.tracking().at(placeID("O")).failures, 0);
    EXPECT_EQ(store.states().at(placeID("O")).error, std::nullopt);
    // Both requests count, the 304 included.
    EXPECT_EQ(store.requestCount(), 2);
    // The forecast server's token goes nowhere else.
    EXPECT_EQ(
        std::ranges::count_if(log, [](const std::string& line) { return line.starts_with("authorization"); }),
        0);
    ServiceContact::install("", "");
}

TEST_F(WeatherStoreRealTimeTests, ARestartedStoreShowsTheCachedForecastsAndWaitsForTheirPlan) {
    ServiceContact::install("2.1.0", "ops@varnel.test");
    testing::WeatherPeer peer(support / "met_norway_peer.py");
    if (!peer.isRunning()) {
        ServiceContact::install("", "");
        GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }
    // Both stores' clocks stand on the day of the peer's forecasts.
    Date wall = Date(std::chrono::sys_days{std::chrono::June / 21 / 2024}) + 12h + 20min;
    ContinuousInstant continuous = ContinuousInstant(5000s);
    WeatherSettings settings;
    settings.isEnabled = true;
    settings.locations.push_back(WeatherLocation(placeID("O"), "Oslo", "", std::nullopt, 59.91386, 10.75,
                                                 23.6, "Europe/Oslo", WeatherLocation::Origin::city));
    // A second place with whole-number coordinates and no elevation. With Oslo, this makes two
    // requests, one per place.
    settings.locations.push_back(WeatherLocation(placeID("S"), "Small", "", std::nullopt, 1, 10, std::nullopt,
                                                 "Europe/Oslo", WeatherLocation::Origin::city));
    WeatherDemand demand;
    demand.menuBarLocationIDs = {placeID("O"), placeID("S")};
    weather_store_test::TemporaryFolder folder;
    // The cache goes into a folder that doesn't exist yet inside the temporary folder.
    const std::filesystem::path cacheFile = folder.path() / "app" / "weather.json";
    const auto live = [&] {
        return std::make_unique<LiveStore>(
            settings, peer, std::set<std::string>{"api.met.no"}, std::nullopt, [&wall] { return wall; },
            15000ms, cacheFile, [&continuous] { return continuous; });
    };

    auto first = live();
    first->store->setDemand(demand);
    ASSERT_TRUE(first->runTask([&] { first->store->runDueWork(); }));
    ASSERT_EQ(peer.hits(), 2);
    ASSERT_TRUE(first->store->hasUnsavedCache());
    // Writing the cache clears the unsaved flag checked on the next line.
    first->store->persist();
    EXPECT_FALSE(first->store->hasUnsavedCache());
    // A copy is taken before the first store is dropped, to compare with what the second store
    // reads back.
    const WeatherStore::States fetched = first->store->states();
    first.reset();

    // Both clocks move by the same minute, so the wall clock and the continuous clock stay one
    // minute apart in step.
    wall += 1min;
    continuous += 1min;
    auto second = live();
    WeatherStore& store = *second->store;
    // Each reloaded report should equal the fetched one without its steps, once validated at the
    // new wall time.
    for (const auto& [id, state] : fetched) {
        ASSERT_TRUE(state.report.has_value());
        WeatherReport expected = *state.report;
        expected.steps.clear();
        ASSERT_TRUE(store.states().contains(id));
        EXPECT_EQ(store.states().at(id).report, validated(expected, wall));
    }
    store.setDemand(demand);
    const std::optional<Date> planned = store.nextDueDate();
    ASSERT_TRUE(planned.has_value());
    EXPECT_GT(*planned, wall);
    // The deadline is the same plan on the continuous clock. For example, a plan 29 min after
    // `wall` gives a deadline at 5060 s plus 29 min.
    EXPECT_EQ(store.nextDeadline(),
              continuous + std::chrono::duration_cast<std::chrono::milliseconds>(*planned - wall));

    // Nothing is sent before the plan; at the plan the places are asked again.
    wall = *planned - 1s;
    // One second early nothing is started, so runTask returns false at once and its result is not
    // asserted.
    second->runTask([&] { store.runDueWork(); });
    EXPECT_EQ(peer.hits(), 2);
    EXPECT_FALSE(store.isInFlight());
    wall = *planned;
    // At the plan a task runs and reaches the peer again.
    EXPECT_TRUE(second->runTask([&] { store.runDueWork(); }));
    EXPECT_GT(peer.hits(), 2);
    // Reset so later tests don't inherit the contact installed above.
    ServiceContact::install("", "");
}

}  // namespace weather_store_real_time_tests
}  // namespace varnel
