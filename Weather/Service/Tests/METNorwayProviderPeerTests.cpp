// The provider's requests through the real transport to the loopback peer acting as MET Norway's
// forecast host (Support/met_norway_peer.py).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include "Weather/Service/METNorwayProvider.h"
#include "Weather/Service/ServiceContact.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel {
namespace met_norway_provider_peer_tests {

using namespace std::chrono;

const std::filesystem::path fixtures = VARNEL_FIXTURES;

class METNorwayProviderPeerTests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ServiceContact::install("2.1.0", "ops@varnel.test");
        peer =
            std::make_unique<testing::WeatherPeer>(fixtures.parent_path() / "Support" / "met_norway_peer.py");
    }
    static void TearDownTestSuite() {
        peer.reset();
        ServiceContact::install("", "");
    }
    void SetUp() override {
        if (!URLSessionTransport::honoursRouting()) GTEST_SKIP() << "needs the transport's test routing";
        if (!peer->isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }

    /// The provider's request for `place` answered by the peer.
    static WeatherTransportResult fetch(const WeatherLocation& place,
                                        const std::optional<CacheValidators>& validators = std::nullopt) {
        const auto request = METNorwayProvider().makeRequest(std::span(&place, 1), validators);
        EXPECT_TRUE(request);
        URLSessionTransport transport = peer->transport();
        return testing::sendAndWait(transport, *request);
    }

    static WeatherLocation at(double latitude) {
        return WeatherLocation(UUID::random(), "Place", "", std::nullopt, latitude, 0, std::nullopt, "UTC",
                               WeatherLocation::Origin::coordinates);
    }

    static inline std::unique_ptr<testing::WeatherPeer> peer;
};

const Date noonInOslo = Date(sys_days{2024y / June / 21}) + 12h + 20min;

TEST_F(METNorwayProviderPeerTests, ForecastThenNotModified) {
    const WeatherLocation oslo(UUID::random(), "Oslo", "", std::nullopt, 59.91386, 10.75, 23.6, "Europe/Oslo",
                               WeatherLocation::Origin::city);
    const auto first = fetch(oslo);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // The peer's answer must carry a Last-Modified value, because the second request sends it back
    // as its validator.
    EXPECT_EQ(first->header("Content-Type"), "application/json");
    EXPECT_TRUE(first->header("Expires"));
    const auto lastModified = first->header("Last-Modified");
    ASSERT_TRUE(lastModified);
    const auto log = peer->log();
    // The query shows how the city's coordinates are rounded: latitude 59.91386 becomes "59.91",
    // and altitude 23.6 becomes "20".
    EXPECT_NE(std::ranges::find(
                  log, "hit GET /weatherapi/locationforecast/2.0/complete?lat=59.91&lon=10.75&altitude=20"),
              log.end());
    EXPECT_NE(std::ranges::find(log, "agent VarnelZuvuz/2.1.0 (+ops@varnel.test)"), log.end());
    EXPECT_NE(std::ranges::find(log, "gzip"), log.end());

    // The body is decoded at a fixed time, so the 24 hourly entries expected below depend only on
    // the peer's answer.
    const auto reports = METNorwayProvider().decode(first->body, std::span(&oslo, 1), noonInOslo);
    ASSERT_TRUE(reports);
    EXPECT_EQ(reports->front().hourly.size(), 24U);
    EXPECT_EQ(reports->front().locationID, oslo.id);

    // Only the Last-Modified value is sent back, so the peer answers 304 with an empty body.
    const auto second = fetch(oslo, CacheValidators{lastModified, std::nullopt});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 304);
    EXPECT_TRUE(second->body.empty());
    // Waits up to one second for the peer to log the date it received, which shows the header
    // reached the peer unchanged.
    EXPECT_TRUE(peer->waitForLine("since " + *lastModified, 1s));
}

TEST_F(METNorwayProviderPeerTests, StatusesReachTheCaller) {
    // A 203 answer still carries a forecast, and decode accepts it like a 200 answer.
    const auto deprecated = fetch(at(1));
    ASSERT_TRUE(deprecated);
    EXPECT_EQ(deprecated->status, 203);
    const WeatherLocation place = at(1);
    EXPECT_TRUE(METNorwayProvider().decode(deprecated->body, std::span(&place, 1), noonInOslo));

    // Each pair gives the latitude that selects the peer's reply and the status expected back.
    // ASSERT_TRUE shows each status comes back as an answer, not as a transport error.
    const std::pair<double, int> statuses[] = {{2, 400}, {3, 403}, {4, 429}, {5, 503}};
    for (const auto& [latitude, status] : statuses) {
        const auto answer = fetch(at(latitude));
        ASSERT_TRUE(answer) << status;
        EXPECT_EQ(answer->status, status);
    }
    // Headers of error answers reach the caller as well. Each check makes its own fetch.
    EXPECT_EQ(fetch(at(4))->header("Retry-After"), "120");
    EXPECT_EQ(fetch(at(2))->header("Content-Type"), "text/html");

    // Without a contact in the identification the host refuses the request.
    ServiceContact::install("2.1.0", "");
    // The contact is put back right after the fetch and before any assertion, so a failed check
    // cannot leave the empty contact for the tests that follow.
    const auto anonymous = fetch(at(1));
    ServiceContact::install("2.1.0", "ops@varnel.test");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 403);
}

TEST_F(METNorwayProviderPeerTests, SpoiltAnswersAreInvalid) {
    // At latitudes 10 to 17 the peer answers 200 with bodies that decode must reject.
    for (int latitude = 10; latitude <= 17; ++latitude) {
        const WeatherLocation place = at(latitude);
        const auto answer = fetch(place);
        ASSERT_TRUE(answer) << latitude;
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(METNorwayProvider().decode(answer->body, std::span(&place, 1), noonInOslo).error(),
                  WeatherError::invalidResponse())
            << latitude;
    }
    // A null or missing optional value is an absent field.
    for (const auto& [latitude, pressure, wind] :
         {std::tuple{18, std::optional<double>(1013), std::optional<double>()},
          std::tuple{19, std::optional<double>(), std::optional<double>(3)}}) {
        // Each tuple gives a latitude and the pressure and wind speed expected in the current
        // conditions.
        const WeatherLocation place = at(latitude);
        const auto answer = fetch(place);
        ASSERT_TRUE(answer);
        const auto reports = METNorwayProvider().decode(answer->body, std::span(&place, 1), noonInOslo);
        ASSERT_TRUE(reports) << latitude;
        EXPECT_EQ(reports->front().current.pressure, pressure) << latitude;
        EXPECT_EQ(reports->front().current.windSpeed, wind) << latitude;
    }
}

}  // namespace met_norway_provider_peer_tests
}  // namespace varnel
