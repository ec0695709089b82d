/*
 * Drives both Open-Meteo routes through the real URLSessionTransport to a loopback peer that
 * WeatherPeer starts once for the whole suite. SetUp skips each test when the transport cannot
 * route to the peer or the peer is not running. forecastRequest builds a server-route request and
 * can add a bearer token, which the peer reads as an instruction. send routes "forecast.test" to
 * the peer and waits for the result. The tests cover decoding ten places in order, refusals and
 * renewal by token, the service's error object, and refusal of the direct host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include "Weather/Service/OpenMeteoProvider.h"
#include "Weather/Service/Tests/Support/OpenMeteoAnswers.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"
#include "Weather/Service/VarnelServer.h"

// The Open-Meteo routes against a loopback fake of the forecast server (forecast_server.py), through
// the real transport.

namespace varnel {
namespace open_meteo_server_tests {

using testing::openMeteoPlace;
using testing::WeatherPeer;

// The script sits in the Support directory beside the fixtures directory named by VARNEL_FIXTURES.
const std::filesystem::path serverScript =
    std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "forecast_server.py";

class OpenMeteoServerTests : public ::testing::Test {
protected:
    // One peer is shared by all tests in the suite and destroyed in TearDownTestSuite.
    static void SetUpTestSuite() { server = std::make_unique<WeatherPeer>(serverScript); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        // Routing is checked first, since without it no request could reach the peer.
        if (!URLSessionTransport::honoursRouting())
            GTEST_SKIP() << "built without VARNEL_TEST_HOOKS: no route to a loopback peer";
        if (!server->isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }

    /// The server provider's request for `places`, carrying `token` as its bearer when given.
    static WeatherRequest forecastRequest(const std::vector<WeatherLocation>& places,
                                          std::optional<std::string> token) {
        // The provider adds no headers itself, so the bearer is attached afterwards.
        auto request = OpenMeteoServerProvider("https://forecast.test/").makeRequest(places, std::nullopt);
        EXPECT_TRUE(request);
        if (token) request->setHeader("Authorization", "Bearer " + *token);
        return *request;
    }

    static WeatherTransportResult send(WeatherRequest request) {
        // Each send builds a fresh transport that maps forecast.test to the peer.
        URLSessionTransport transport = server->transport("forecast.test");
        return testing::sendAndWait(transport, std::move(request));
    }

    static std::unique_ptr<WeatherPeer> server;
};

std::unique_ptr<WeatherPeer> OpenMeteoServerTests::server;

TEST_F(OpenMeteoServerTests, TenPlacesDecodeInPlaceOrder) {
    std::vector<WeatherLocation> places;
    for (int i = 0; i < 10; ++i)
        places.push_back(openMeteoPlace(-45 + 10 * i, 100 - 20 * i, 10 * i));
    const WeatherTransportResult result = send(forecastRequest(places, "token-1.A_b"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    // Without the "renew" token the peer sends no replacement token.
    EXPECT_EQ(result->header("Varnel-Weather-Token"), std::nullopt);
    const Date now = std::chrono::system_clock::now();
    const auto reports = OpenMeteoServerProvider("https://forecast.test").decode(result->body, places, now);
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const WeatherReport& report = (*reports)[i];
        EXPECT_EQ(report.locationID, places[i].id) << i;
        // The fake gives place i a temperature of 10 + i at every hour.
        EXPECT_EQ(report.current.temperature, 10.0 + i) << i;
        EXPECT_EQ(report.provider, WeatherProviderID::openMeteoServer);
        EXPECT_EQ(report.validUntil, now + std::chrono::seconds(1800));
        EXPECT_EQ(report.hourly.size(), 24u);
        // Now is the real clock time, so the number of days the answer covers can vary. Only a
        // lower bound is checked.
        EXPECT_GE(report.daily.size(), 6u);
    }
}

TEST_F(OpenMeteoServerTests, TokenRefusalsDelaysAndRenewal) {
    const std::vector<WeatherLocation> places{openMeteoPlace(59.91, 10.75, 20)};
    struct Case {
        std::optional<std::string> token;
        int status;
        std::optional<double> retryAfter;
    };
    // Tokens steer the peer. A missing token and "refuse401" both give 401, and "busy" gives 503
    // with a 120-second wait that VarnelServer::retryAfter reads from the body.
    for (const Case& c : {Case{std::nullopt, 401, std::nullopt}, Case{"refuse401", 401, std::nullopt},
                          Case{"refuse402", 402, std::nullopt}, Case{"refuse403", 403, std::nullopt},
                          Case{"busy", 503, 120.0}}) {
        const WeatherTransportResult result = send(forecastRequest(places, c.token));
        ASSERT_TRUE(result) << c.token.value_or("no token");
        EXPECT_EQ(result->status, c.status) << c.token.value_or("no token");
        EXPECT_EQ(VarnelServer::retryAfter(result->body), c.retryAfter) << c.token.value_or("no token");
    }

    const WeatherTransportResult renewed = send(forecastRequest(places, "renew"));
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->status, 200);
    // The lowercase name still finds the header, so header lookup ignores case.
    const std::optional<std::string> token = renewed->header("varnel-weather-token");
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "renewed-token");
    EXPECT_TRUE(VarnelServer::isValidToken(*token));
    EXPECT_TRUE(OpenMeteoServerProvider("https://forecast.test")
                    .decode(renewed->body, places, std::chrono::system_clock::now()));
}

TEST_F(OpenMeteoServerTests, ErrorObjectComesBackAsStatus400) {
    const std::vector<WeatherLocation> places{openMeteoPlace(59.91, 10.75)};
    WeatherRequest request = forecastRequest(places, "token");
    // One longitude too many: the service refuses the query with its error object.
    const std::string::size_type at = request.url.find("&hourly=");
    request.url.insert(at, ",11.5");
    const WeatherTransportResult result = send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    const auto error = nlohmann::json::parse(std::string(result->body.begin(), result->body.end()));
    EXPECT_EQ(error["error"], true);
    EXPECT_TRUE(error["reason"].is_string());
    // A 400 body holding the error object still decodes to invalidResponse.
    EXPECT_EQ(OpenMeteoServerProvider("https://forecast.test")
                  .decode(result->body, places, std::chrono::system_clock::now()),
              std::unexpected(WeatherError::invalidResponse()));
}

TEST_F(OpenMeteoServerTests, StandardTransportRefusesTheDirectHost) {
    const std::vector<WeatherLocation> places{openMeteoPlace(59.91, 10.75)};
    const auto request = OpenMeteoProvider().makeRequest(places, std::nullopt);
    ASSERT_TRUE(request);
    const int hitsBefore = server->hits();
    // The third argument makes the transport refuse api.open-meteo.com. An unchanged hit count
    // shows nothing reached the peer.
    URLSessionTransport transport = server->transport("forecast.test", nullptr, {"api.open-meteo.com"});
    const WeatherTransportResult result = testing::sendAndWait(transport, *request);
    EXPECT_EQ(result, std::unexpected(WeatherError::disallowedDestination()));
    EXPECT_EQ(server->hits(), hitsBefore);
}

}  // namespace open_meteo_server_tests
}  // namespace varnel
