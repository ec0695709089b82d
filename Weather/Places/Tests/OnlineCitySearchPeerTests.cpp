/*
 * Runs OnlineCitySearch end to end, through URLSessionTransport, against a loopback peer started
 * from forecast_server.py that answers both the server route's geocode path and the direct route's
 * search path. One peer and one background SerialQueue are shared by the whole suite. Each test
 * reads the peer's log to learn the path, query items and authorization of the last request, and
 * reads the hit counter to confirm that refusals sent nothing. The peer picks its canned answers
 * from the query text, the token and the language. Tests skip when the build cannot route to the
 * peer or the peer did not start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "Foundation/SerialQueue.h"
#include "Weather/Places/OnlineCitySearch.h"
#include "Weather/Places/Tests/Support/SearchAndWait.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"

// The place search through the real transport against the loopback fake of the forecast server
// (forecast_server.py), which also answers as the geocoding service does.

namespace varnel {
namespace online_city_search_peer_tests {

using Route = OnlineCitySearch::Route;
using testing::WeatherPeer;

// The peer script lives three directories above the fixtures folder, under Service/Tests/Support.
const std::filesystem::path serverScript =
    std::filesystem::path(VARNEL_FIXTURES).parent_path().parent_path().parent_path() / "Service" / "Tests" /
    "Support" / "forecast_server.py";

class OnlineCitySearchPeerTests : public ::testing::Test {
protected:
    // Created once for the suite: the peer process and the queue on which every search runs.
    static void SetUpTestSuite() {
        server = std::make_unique<WeatherPeer>(serverScript);
        background = std::make_unique<SerialQueue>("Varnel search");
    }
    // Torn down in the reverse order of creation, the queue before the peer.
    static void TearDownTestSuite() {
        background.reset();
        server.reset();
    }

    void SetUp() override {
        if (!URLSessionTransport::honoursRouting())
            GTEST_SKIP() << "built without VARNEL_TEST_HOOKS: no route to a loopback peer";
        if (!server->isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }

    /// A transport reaching the peer for the server's host and the geocoding host, admitting the
    /// geocoding host as the standard transport does not.
    static std::shared_ptr<WeatherTransport> admittingTransport() {
        // Routing sends both the server's host and the geocoding host to the peer; adding the
        // geocoding host to the allowed set lets the direct route through as well.
        auto transport = std::make_shared<URLSessionTransport>(server->transport(
            "forecast.test", nullptr, {"forecast.test", std::string(OnlineCitySearch::host)}));
        transport->allowed.insert(std::string(OnlineCitySearch::host));
        return transport;
    }

    // The defaults give the server route with a well-formed token that the peer accepts, asking
    // for English names.
    static OnlineCitySearch serverSearch(std::string token = "token-1", std::string language = "en") {
        return OnlineCitySearch(Route::server("https://forecast.test/", std::move(token)),
                                std::move(language), admittingTransport());
    }

    // Blocks until the search ends and also checks that the result came back on the calling side
    // rather than on the background queue.
    static OnlineCitySearch::Result run(const OnlineCitySearch& search, std::string query, int limit = 8) {
        const testing::SearchOutcome outcome =
            testing::searchAndWait(search, std::move(query), limit, *background);
        EXPECT_TRUE(outcome.resumedOnCaller);
        return outcome.result;
    }

    /// The query items of the last request the peer saw, and its "authorization" line.
    static std::pair<std::vector<QueryItem>, std::string> lastRequest() {
        std::vector<QueryItem> items;
        std::string authorization;
        // The whole log is scanned and the last matching line wins. substr(8) drops "hit GET " to
        // leave the path and query, which get a throwaway https host so splitURL can parse them;
        // substr(14) drops "authorization ".
        for (const std::string& line : server->log()) {
            if (line.starts_with("hit GET ")) items = splitURL("https://peer" + line.substr(8))->query;
            if (line.starts_with("authorization ")) authorization = line.substr(14);
        }
        return {items, authorization};
    }

    // Takes the path of the last request the same way; it stays empty if the peer logged none.
    static std::string lastPath() {
        std::string path;
        for (const std::string& line : server->log())
            if (line.starts_with("hit GET ")) path = splitURL("https://peer" + line.substr(8))->path;
        return path;
    }

    static std::unique_ptr<WeatherPeer> server;
    static std::unique_ptr<SerialQueue> background;
};

// Static members need one definition outside the class.
std::unique_ptr<WeatherPeer> OnlineCitySearchPeerTests::server;
std::unique_ptr<SerialQueue> OnlineCitySearchPeerTests::background;

TEST_F(OnlineCitySearchPeerTests, ServerRouteFindsPlacesWithItsBearer) {
    const OnlineCitySearch::Result found = run(serverSearch(), "madrid");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 3u);
    // The peer's Madrid has an elevation of 665 m, unlike the 659 m in the CityMatch tests.
    EXPECT_EQ((*found)[0], (CityMatch{"Madrid", std::nullopt, "ES", "Comunidad de Madrid", 40.4165, -3.70256,
                                      665.0, "Europe/Madrid", 3255944}));
    EXPECT_EQ((*found)[1].name, "Madridejos");
    EXPECT_EQ((*found)[2].countryCode, "US");
    EXPECT_EQ((*found)[2].region, "Iowa");
    EXPECT_EQ(lastPath(), "/v1/geocode");
    const auto [items, authorization] = lastRequest();
    // The query items go out in a fixed order: name, count, language.
    EXPECT_EQ(items, (std::vector<QueryItem>{{"name", "madrid"}, {"count", "8"}, {"language", "en"}}));
    EXPECT_EQ(authorization, "Bearer token-1");

    // The texts' language picks the names: "es" for Spanish, "en" for every other.
    const OnlineCitySearch::Result colonia = run(serverSearch("token-1", "es"), "Col");
    ASSERT_TRUE(colonia);
    ASSERT_EQ(colonia->size(), 2u);
    EXPECT_EQ((*colonia)[0].name, "Colonia");
    EXPECT_EQ((*colonia)[1].name, "Col\u00f3n");
    const OnlineCitySearch::Result cologne = run(serverSearch("token-1", "fr"), "Col");
    ASSERT_TRUE(cologne);
    EXPECT_EQ((*cologne)[0].name, "Cologne");
    EXPECT_EQ(lastRequest().first[2], (QueryItem{"language", "en"}));

    // Limits are clamped; no match gives an empty list.
    const OnlineCitySearch::Result one = run(serverSearch(), "madrid", 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_EQ(lastRequest().first[1], (QueryItem{"count", "1"}));
    ASSERT_TRUE(run(serverSearch(), "madrid", 50));
    EXPECT_EQ(lastRequest().first[1], (QueryItem{"count", "20"}));
    // A query with no matches succeeds with an empty list instead of failing.
    EXPECT_EQ(run(serverSearch(), "Atlantis"), OnlineCitySearch::Result(std::vector<CityMatch>{}));
}

TEST_F(OnlineCitySearchPeerTests, DirectRouteAsksInSpanishWithoutBearer) {
    // For "en" and "es" alike, the direct route asks in Spanish, adds format=json and sends no
    // Authorization header, which the peer logs as "none"; the query " col " is trimmed to "col".
    for (const std::string language : {"en", "es"}) {
        const OnlineCitySearch search(Route::direct(), language, admittingTransport());
        const OnlineCitySearch::Result found = run(search, " col ");
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 2u);
        EXPECT_EQ((*found)[0].name, "Colonia");
        EXPECT_EQ((*found)[0].region, "Renania del Norte-Westfalia");
        EXPECT_EQ(lastPath(), "/v1/search");
        const auto [items, authorization] = lastRequest();
        EXPECT_EQ(items, (std::vector<QueryItem>{
                             {"name", "col"}, {"count", "8"}, {"language", "es"}, {"format", "json"}}));
        EXPECT_EQ(authorization, "none");
    }
}

TEST_F(OnlineCitySearchPeerTests, StandardTransportReachesTheServerOnlyAndLongQueriesAreCut) {
    // Made without a transport: the standard one, given the route's host. Only the test route to the
    // peer is added, so the destination check is its own.
    OnlineCitySearch viaServer(Route::server("https://forecast.test", "token-1"), "en");
    // A search made without a transport builds a URLSessionTransport that takes its serverHost
    // from the route and keeps the standard allowed hosts.
    auto* standard = dynamic_cast<URLSessionTransport*>(viaServer.transport.get());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->serverHost, "forecast.test");
    EXPECT_EQ(standard->allowed, URLSessionTransport::allowedHosts());
    standard->routing = server->transport().routing;
    // A query of 100 characters goes out cut to its first 80.
    const std::string query(100, 'm');
    ASSERT_TRUE(run(viaServer, query));
    EXPECT_EQ(lastRequest().first[0], (QueryItem{"name", std::string(80, 'm')}));

    // The direct route leaves serverHost empty, and the standard allowed hosts do not include the
    // geocoding host, so the request is refused before any hit reaches the peer.
    OnlineCitySearch direct(Route::direct(), "en");
    auto* refusing = dynamic_cast<URLSessionTransport*>(direct.transport.get());
    ASSERT_NE(refusing, nullptr);
    EXPECT_EQ(refusing->serverHost, std::nullopt);
    refusing->routing =
        server->transport(std::nullopt, nullptr, {std::string(OnlineCitySearch::host)}).routing;
    const int hits = server->hits();
    EXPECT_EQ(run(direct, "Madrid"), std::unexpected(WeatherError::disallowedDestination()));
    EXPECT_EQ(server->hits(), hits);
}

// Each case fails before anything is sent: a query of one character after trimming, a token with a
// space and '!', a base URL with no host, and one with user info.
TEST_F(OnlineCitySearchPeerTests, RefusalsBeforeSendingSendNothing) {
    const int hits = server->hits();
    struct Case {
        OnlineCitySearch search;
        std::string query;
        WeatherError error;
    };
    const Case cases[] = {
        {serverSearch(), "m", WeatherError::invalidResponse()},
        {serverSearch(), " \n m \t", WeatherError::invalidResponse()},
        {serverSearch("bad token!"), "madrid", WeatherError::invalidResponse()},
        {OnlineCitySearch(Route::server("https:///", "token-1"), "en", admittingTransport()), "madrid",
         WeatherError::disallowedDestination()},
        {OnlineCitySearch(Route::server("https://user@forecast.test", "token-1"), "en", admittingTransport()),
         "madrid", WeatherError::disallowedDestination()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.search, c.query), std::unexpected(c.error)) << c.query;
    // An unchanged hit count shows that none of the cases reached the peer.
    EXPECT_EQ(server->hits(), hits);
}

// The query text or the token picks the peer's answer: 429 with a wait in a header, in the body or
// in neither; 503; plain statuses including a 302 redirect; refusals keyed to the token; and
// bodies that cannot be decoded or have no name.
TEST_F(OnlineCitySearchPeerTests, FailuresOfTheService) {
    struct Case {
        std::string token;
        std::string query;
        WeatherError error;
    };
    const Case cases[] = {
        {"token-1", "throttled header", WeatherError::throttled(120)},
        {"token-1", "throttled body", WeatherError::throttled(30)},
        {"token-1", "throttled", WeatherError::throttled()},
        {"token-1", "busy", WeatherError::serviceUnavailable(503)},
        {"token-1", "status 401", WeatherError::rejected(401)},
        {"token-1", "status 403", WeatherError::rejected(403)},
        {"token-1", "status 404", WeatherError::rejected(404)},
        {"token-1", "status 302", WeatherError::rejected(302)},
        {"refuse401", "madrid", WeatherError::rejected(401)},
        {"refuse403", "madrid", WeatherError::rejected(403)},
        {"token-1", "broken", WeatherError::invalidResponse()},
        {"token-1", "nameless", WeatherError::invalidResponse()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(serverSearch(c.token), c.query), std::unexpected(c.error)) << c.token << " " << c.query;
    // The direct route reads a throttled answer the same way.
    EXPECT_EQ(run(OnlineCitySearch(Route::direct(), "en", admittingTransport()), "throttled body"),
              std::unexpected(WeatherError::throttled(30)));
}

// The peer's odd places come back cleaned: the South Pole gets "UTC" and a population of 0, and
// the over-long name is cut to 60 characters.
TEST_F(OnlineCitySearchPeerTests, OddPlacesAreCleanedOrDropped) {
    const OnlineCitySearch::Result found = run(serverSearch(), "odd places");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0],
              (CityMatch{"South Pole", std::nullopt, "AQ", "Antarctica", -90, 180, 2835.0, "UTC", 0}));
    EXPECT_EQ((*found)[1].name, std::string(60, 'N'));
    EXPECT_EQ((*found)[1].countryCode, "ES");
    EXPECT_EQ((*found)[1].timeZoneID, "Europe/Madrid");
    // The location keeps the coordinates 1.5 and -2.5, which two-decimal rounding leaves
    // unchanged.
    const WeatherLocation place = (*found)[1].makeLocation();
    EXPECT_EQ(place.latitude(), 1.5);
    EXPECT_EQ(place.longitude(), -2.5);
    EXPECT_EQ(place.origin, WeatherLocation::Origin::city);
}

}  // namespace online_city_search_peer_tests
}  // namespace varnel
