// The locations section's online search through the real transport against the loopback fake of the
// forecast server, on the server route (as a test sets it up: server access and the search offered)
// and on the direct route with a transport that admits the geocoding host.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Foundation/ManualExecutor.h"
#include "Foundation/SerialQueue.h"
#include "UI/Weather/LocationsSectionModel.h"
#include "UI/Weather/Tests/Support/LocationsFixtures.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel {
namespace locations_section_peer_tests {

using testing::SettingsStore;
using testing::WeatherPeer;

const std::filesystem::path serverScript =
    std::filesystem::path(VARNEL_FIXTURES).parent_path().parent_path().parent_path().parent_path() /
    "Weather" / "Service" / "Tests" / "Support" / "forecast_server.py";

class LocationsSectionPeerTests : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = std::make_unique<WeatherPeer>(serverScript); }
    static void TearDownTestSuite() { peer.reset(); }

    void SetUp() override {
        if (!URLSessionTransport::honoursRouting())
            GTEST_SKIP() << "built without VARNEL_TEST_HOOKS: no route to a loopback peer";
        if (!peer->isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }

    std::shared_ptr<LocationsSectionModel> section(std::shared_ptr<WeatherServerAccess> server,
                                                   bool admitsGeocoding) {
        LocationsSectionInputs inputs;
        inputs.settings = store.binding();
        inputs.server = std::move(server);
        inputs.offersOnlineSearch = inputs.server != nullptr;
        auto transport = std::make_shared<URLSessionTransport>(peer->transport(
            "forecast.test", nullptr, {"forecast.test", std::string(OnlineCitySearch::host)}));
        if (admitsGeocoding) transport->allowed.insert(std::string(OnlineCitySearch::host));
        inputs.onlineTransport = transport;
        inputs.loadIndex = [] { return testing::smallIndex(); };
        inputs.main = &main;
        inputs.background = &background;
        return LocationsSectionModel::make(std::move(inputs));
    }

    std::shared_ptr<WeatherServerAccess> serverAccess() {
        auto server = std::make_shared<WeatherServerAccess>();
        server->baseURL = "https://forecast.test/";
        server->searchToken = [this] { return token; };
        server->searchTokenRefused = [this](int status) { refusals.push_back(status); };
        return server;
    }

    /// Runs the main thread's jobs until `done` holds (the transfer and the background work run on
    /// their own threads), for at most a minute.
    template <class Condition>
    bool runUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            main.runUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    /// Types `text` and searches it online; the error line, or none.
    std::optional<std::string> searchOnline(LocationsSectionModel& model, std::string text) {
        model.setQuery(std::move(text));
        model.searchOnline();
        EXPECT_TRUE(model.searchingOnline());
        EXPECT_TRUE(runUntil([&] { return !model.searchingOnline(); }));
        return model.onlineError();
    }

    static std::unique_ptr<WeatherPeer> peer;
    SettingsStore store;
    ManualExecutor main;
    SerialQueue background{"Varnel locations test"};
    std::optional<std::string> token = "token-1";
    std::vector<int> refusals;
};

std::unique_ptr<WeatherPeer> LocationsSectionPeerTests::peer;

TEST_F(LocationsSectionPeerTests, ServerRouteFindsAtMostEightAndExplainsItsFailures) {
    const auto model = section(serverAccess(), false);
    ASSERT_TRUE(model->onlineRoute() && model->onlineRoute()->isServer());

    EXPECT_FALSE(searchOnline(*model, "many"));
    ASSERT_EQ(model->onlineResults().size(), 8u);
    EXPECT_EQ(model->onlineResults()[0].name, "Many 1");

    EXPECT_EQ(searchOnline(*model, "Atlantis"), "Couldn\u2019t find a city with that name.");
    EXPECT_TRUE(model->onlineResults().empty());
    model->setQuery("Atlantis!");  // the next change of the text clears the line
    EXPECT_FALSE(model->onlineError());

    const std::pair<const char*, const char*> throttles[] = {
        {"throttled", "5\u202fmin"}, {"throttled 10", "1\u202fmin"}, {"throttled 61", "2\u202fmin"}};
    for (const auto& [query, wait] : throttles)
        EXPECT_EQ(searchOnline(*model, query), "Too many searches. Try again in " + std::string(wait) + ".")
            << query;
    EXPECT_TRUE(refusals.empty());

    token = "refuse401";
    EXPECT_EQ(searchOnline(*model, "madrid"),
              "The server didn\u2019t accept the search token. Try again later.");
    EXPECT_EQ(refusals, std::vector<int>{401});

    // A place chosen from the online matches is added like a local one.
    token = "token-1";
    EXPECT_FALSE(searchOnline(*model, "madrid"));
    ASSERT_FALSE(model->onlineResults().empty());
    model->addMatch(model->onlineResults()[0]);
    ASSERT_EQ(store.settings.locations.size(), 1u);
    EXPECT_EQ(store.settings.locations[0].name, "Madrid");
    EXPECT_TRUE(model->onlineResults().empty());
}

TEST_F(LocationsSectionPeerTests, LeavingAndComingBackEmptiesTheLocalMatchesAndKeepsTheOnlineOnes) {
    const auto model = section(nullptr, true);
    ASSERT_EQ(model->onlineRoute(), OnlineCitySearch::Route::direct());
    model->setQuery("col");
    ASSERT_TRUE(runUntil([&] { return !model->isSearching(); }));
    model->searchOnline();
    ASSERT_TRUE(runUntil([&] { return !model->searchingOnline(); }));
    ASSERT_FALSE(model->onlineResults().empty());
    const std::vector<CityMatch> online = model->onlineResults();
    EXPECT_EQ(online[0].name, "Colonia");  // the direct route asks in Spanish

    model->setQuery("ma");
    ASSERT_TRUE(runUntil([&] { return !model->isSearching(); }));
    EXPECT_FALSE(model->results().empty());
    EXPECT_TRUE(model->onlineResults().empty());  // a new text empties the online matches
    model->searchOnline();
    ASSERT_TRUE(runUntil([&] { return !model->searchingOnline(); }));
    const std::vector<CityMatch> kept = model->onlineResults();

    model->leave();
    EXPECT_TRUE(model->results().empty());
    EXPECT_FALSE(model->holdsIndexLoad());
    EXPECT_EQ(model->onlineResults(), kept);
    EXPECT_EQ(model->query(), "ma");
    // Back on screen, the next search loads the index again.
    model->setQuery("mad");
    EXPECT_TRUE(model->holdsIndexLoad());
    ASSERT_TRUE(runUntil([&] { return !model->isSearching(); }));
    EXPECT_FALSE(model->results().empty());
}

}  // namespace locations_section_peer_tests
}  // namespace varnel
