#include "Weather/Service/URLSessionTransport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "Weather/Service/HTTPCaching.h"
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel {
namespace url_session_transport_tests {

using testing::get;
using testing::sendAndWait;
using testing::WeatherPeer;

const std::filesystem::path peerScript =
    std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "weather_peer.py";

std::string bodyText(const WeatherHTTPResponse& response) {
    return std::string(response.body.begin(), response.body.end());
}

// A network cost source with a fixed answer, counting the questions.
class FixedCost final : public NetworkCost {
public:
    explicit FixedCost(bool expensive) : expensive_(expensive) {}
    bool isConstrainedOrExpensive() override {
        ++asked;
        return expensive_;
    }
    std::atomic<int> asked{0};

private:
    bool expensive_;
};

class URLSessionTransportTests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peerStarting = std::chrono::system_clock::now();
        peer = std::make_unique<WeatherPeer>(peerScript);
    }
    static void TearDownTestSuite() { peer.reset(); }

    void SetUp() override {
        if (!URLSessionTransport::honoursRouting())
            GTEST_SKIP() << "built without VARNEL_TEST_HOOKS: no route to a loopback peer";
        if (!peer->isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }

    // The headers the peer received, as it echoed them.
    static std::vector<std::pair<std::string, std::string>> echoed(const WeatherTransportResult& result) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!result) return headers;
        for (const auto& pair : nlohmann::json::parse(bodyText(*result)))
            headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        return headers;
    }

    static std::unique_ptr<WeatherPeer> peer;
    // When the peer was started: it dates its forecast 300 s before its start, which takes seconds on
    // a busy machine.
    static Date peerStarting;
};

std::unique_ptr<WeatherPeer> URLSessionTransportTests::peer;
Date URLSessionTransportTests::peerStarting;

std::vector<std::string> valuesOf(const std::vector<std::pair<std::string, std::string>>& headers,
                                  std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (headerNamesEqual(key, name)) values.push_back(value);
    return values;
}

TEST_F(URLSessionTransportTests, BodiesUpToTheLimitAndNotBeyond) {
    URLSessionTransport transport = peer->transport();
    struct Case {
        const char* path;
        std::optional<WeatherError> error;
        std::size_t size;
    };
    const Case cases[]{
        {"/size/524288", std::nullopt, 524288},
        {"/chunked/524288", std::nullopt, 524288},
        {"/size/524289", WeatherError::responseTooLarge(), 0},
        {"/chunked/524289", WeatherError::responseTooLarge(), 0},
        {"/size/0", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const WeatherTransportResult result =
            sendAndWait(transport, get(std::string("https://api.met.no") + c.path));
        if (c.error) {
            EXPECT_EQ(result, std::unexpected(*c.error)) << c.path;
        } else {
            ASSERT_TRUE(result) << c.path << ": " << toString(result.error().kind);
            EXPECT_EQ(result->status, 200) << c.path;
            EXPECT_EQ(result->body.size(), c.size) << c.path;
        }
    }
}

TEST_F(URLSessionTransportTests, GzipIsDecodedAndRedirectsAreNotFollowed) {
    URLSessionTransport transport = peer->transport();
    const WeatherTransportResult gzip = sendAndWait(transport, get("https://api.met.no/gzip"));
    ASSERT_TRUE(gzip);
    std::string expected;
    for (int i = 0; i < 2000; ++i)
        expected += "forecast ";
    EXPECT_EQ(bodyText(*gzip), expected);

    const int hitsBefore = peer->hits();
    const WeatherTransportResult moved = sendAndWait(transport, get("https://api.met.no/redirect"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 301);
    EXPECT_EQ(bodyText(*moved), "moved away");
    EXPECT_EQ(moved->header("location"), "https://api.met.no/size/10");
    EXPECT_EQ(peer->hits(), hitsBefore + 1);
}

TEST_F(URLSessionTransportTests, RefusedDestinationsNeverReachTheNetwork) {
    URLSessionTransport transport = peer->transport();
    const int connectionsBefore = peer->connections();
    for (const char* url : {"http://api.met.no/echo", "HTTPS://api.met.no/echo",
                            "https://user@api.met.no/echo", "https://user:secret@api.met.no/echo",
                            "https://:secret@api.met.no/echo", "https://api.met.no:443/echo",
                            "https://api.met.no:8443/echo", "https://api.open-meteo.com/v1/forecast",
                            "https://forecast.test/echo", "https://api.met.no.forecast.test/echo",
                            "ftp://api.met.no/echo", "https:///echo", "api.met.no/echo", ""}) {
        EXPECT_EQ(sendAndWait(transport, get(url)), std::unexpected(WeatherError::disallowedDestination()))
            << url;
    }
    EXPECT_EQ(peer->connections(), connectionsBefore);

    // The one extra host is reached once named, and only that one.
    URLSessionTransport server = peer->transport("forecast.test");
    const WeatherTransportResult reached = sendAndWait(server, get("https://forecast.test/size/3"));
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->status, 200);
    EXPECT_EQ(sendAndWait(server, get("https://api.open-meteo.com/v1/forecast")),
              std::unexpected(WeatherError::disallowedDestination()));
    EXPECT_EQ(sendAndWait(*std::make_unique<URLSessionTransport>(peer->transport("")),
                          get("https://forecast.test/x")),
              std::unexpected(WeatherError::disallowedDestination()));
    EXPECT_EQ(URLSessionTransport::allowedHosts(), std::set<std::string>{"api.met.no"});
}

TEST_F(URLSessionTransportTests, IdentificationLanguageAndNoCookies) {
    URLSessionTransport transport = peer->transport();
    const auto added =
        echoed(sendAndWait(transport, get("https://api.met.no/echo", {{"Accept-Language", "fr"}})));
    EXPECT_EQ(valuesOf(added, "User-Agent"), std::vector<std::string>{"VarnelZuvuz/dev"});
    EXPECT_EQ(valuesOf(added, "Accept-Language"), std::vector<std::string>{"es"});
    EXPECT_FALSE(valuesOf(added, "Accept-Encoding").empty());

    const auto kept = echoed(sendAndWait(
        transport, get("https://api.met.no/echo", {{"user-agent", "VarnelZuvuz/2.0 (+mail@varnel.test)"},
                                                   {"If-Modified-Since", "x\r\nX-Injected: 1"}})));
    EXPECT_EQ(valuesOf(kept, "User-Agent"), std::vector<std::string>{"VarnelZuvuz/2.0 (+mail@varnel.test)"});
    EXPECT_TRUE(valuesOf(kept, "X-Injected").empty());
    EXPECT_TRUE(valuesOf(kept, "If-Modified-Since").empty());

    const WeatherTransportResult cookie = sendAndWait(transport, get("https://api.met.no/cookie"));
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->header("Set-Cookie"), "other=1; Path=/");  // the later duplicate replaced the first
    EXPECT_TRUE(valuesOf(echoed(sendAndWait(transport, get("https://api.met.no/echo"))), "Cookie").empty());
}

TEST_F(URLSessionTransportTests, ConditionalRequestsAndCachingHeaders) {
    URLSessionTransport transport = peer->transport();
    const Date now = std::chrono::system_clock::now();
    const WeatherTransportResult first = sendAndWait(transport, get("https://api.met.no/forecast"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    const std::optional<Date> expiry = HTTPCaching::expiry(*first, now);
    ASSERT_TRUE(expiry);
    EXPECT_NEAR(seconds(*expiry - now), 1800, 5);
    const CacheValidators validators = HTTPCaching::validators(*first);
    ASSERT_TRUE(validators.lastModified);
    // 300 s before the peer's start, to the second below.
    const Date lastModified = *HTTPCaching::httpDate(*validators.lastModified);
    EXPECT_GE(seconds(lastModified - peerStarting), -301);
    EXPECT_LE(seconds(lastModified - now), -300);

    const WeatherTransportResult again = sendAndWait(
        transport, get("https://api.met.no/forecast", {{"If-Modified-Since", *validators.lastModified}}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    const WeatherTransportResult other = sendAndWait(
        transport,
        get("https://api.met.no/forecast", {{"If-Modified-Since", "Thu, 01 Jan 2026 00:00:00 GMT"}}));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

TEST_F(URLSessionTransportTests, UnreachableAndUntrustedPeers) {
    // A loopback port nobody listens on.
    const int closed = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return static_cast<int>(ntohs(address.sin_port));
    }();
    URLSessionTransport refused = peer->transport(std::nullopt, nullptr, {"api.met.no"}, closed);
    EXPECT_EQ(sendAndWait(refused, get("https://api.met.no/size/1")),
              std::unexpected(WeatherError::offline()));

    URLSessionTransport stranger = peer->transport(std::nullopt, nullptr, {"api.met.no"}, peer->otherPort());
    EXPECT_EQ(sendAndWait(stranger, get("https://api.met.no/size/1")),
              std::unexpected(WeatherError::serviceUnavailable()));
}

// Inside a network namespace of its own (see the CTest entry): a host with no route and no name
// service fails as offline, and no lookup leaves the machine.
TEST_F(URLSessionTransportTests, AnUnresolvableServerIsOffline) {
    if (std::getenv("VARNEL_PRIVATE_NETWORK") == nullptr)
        GTEST_SKIP() << "runs only inside `unshare -rn` (a name lookup would leave the machine)";
    URLSessionTransport transport = peer->transport("weather.invalid");
    EXPECT_EQ(sendAndWait(transport, get("https://weather.invalid/size/1")),
              std::unexpected(WeatherError::offline()));
}

TEST_F(URLSessionTransportTests, AutomaticRequestsStayOffExpensiveNetworks) {
    const auto expensive = std::make_shared<FixedCost>(true);
    URLSessionTransport transport = peer->transport(std::nullopt, expensive);
    const int connectionsBefore = peer->connections();
    EXPECT_EQ(sendAndWait(transport, get("https://api.met.no/size/1"), RequestPolicy{true}),
              std::unexpected(WeatherError::constrainedNetwork()));
    EXPECT_EQ(peer->connections(), connectionsBefore);
    const WeatherTransportResult manual =
        sendAndWait(transport, get("https://api.met.no/size/1"), RequestPolicy{false});
    ASSERT_TRUE(manual);
    EXPECT_EQ(expensive->asked, 1);

    const auto cheap = std::make_shared<FixedCost>(false);
    URLSessionTransport unmetered = peer->transport(std::nullopt, cheap);
    EXPECT_TRUE(sendAndWait(unmetered, get("https://api.met.no/size/1"), RequestPolicy{true}));
    EXPECT_EQ(cheap->asked, 1);
}

TEST(NoNetworkTransport, EveryRequestIsOffline) {
    NoNetworkTransport transport;
    EXPECT_EQ(sendAndWait(transport, get("https://api.met.no/")), std::unexpected(WeatherError::offline()));
    EXPECT_EQ(sendAndWait(transport, get("http://x")), std::unexpected(WeatherError::offline()));
}

}  // namespace url_session_transport_tests
}  // namespace varnel
