#include "Weather/Service/VarnelServer.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace varnel {
namespace varnel_server_tests {

TEST(VarnelServer, HostOnlyFromAPlainHTTPSAddress) {
    struct Case {
        const char* baseURL;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"https://forecast.test", "forecast.test"},
        {"https://forecast.test/", "forecast.test"},
        {"https://forecast.test/#notes", "forecast.test"},
        {"https://forecast.test#x", "forecast.test"},
        {"http://forecast.test/", std::nullopt},
        {"HTTPS://forecast.test/", std::nullopt},
        {"https://forecast.test:443/", std::nullopt},
        {"https://forecast.test:8443", std::nullopt},
        {"https://user@forecast.test/", std::nullopt},
        {"https://user:secret@forecast.test/", std::nullopt},
        {"https://forecast.test/?key=1", std::nullopt},
        {"https://forecast.test/?", std::nullopt},
        {"https://forecast.test/x", std::nullopt},
        {"https://forecast.test//", std::nullopt},
        {"forecast.test", std::nullopt},
        {"", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarnelServer::host(c.baseURL), c.host) << c.baseURL;

    WeatherServerAccess access;
    access.baseURL = "https://forecast.test/";
    EXPECT_EQ(access.host(), "forecast.test");
}

TEST(VarnelServer, TokenTextRule) {
    const std::string longest(1024, 'a');
    EXPECT_TRUE(VarnelServer::isValidToken(longest));
    EXPECT_TRUE(VarnelServer::isValidToken("AZaz09-_."));
    EXPECT_FALSE(VarnelServer::isValidToken(longest + "b"));
    EXPECT_FALSE(VarnelServer::isValidToken(""));
    // A multi-byte letter counts its UTF-8 bytes, and is refused anyway.
    EXPECT_FALSE(VarnelServer::isValidToken(std::string(1023, 'a') + "é"));
    for (const char* bad : {"ab cd", "ab+cd", "ab/cd", "ab=cd", "abé", "ab\r\nX-Other: 1"})
        EXPECT_FALSE(VarnelServer::isValidToken(bad)) << bad;
    EXPECT_FALSE(VarnelServer::isValidToken(std::string_view("ab\0cd", 5)));
}

TEST(VarnelServer, RetryAfterFromTheErrorBody) {
    struct Case {
        const char* body;
        std::optional<double> delay;
    };
    const Case cases[] = {
        {R"({"retryAfter":0})", 0.0},
        {R"({"retryAfter":120})", 120.0},
        {R"({"retryAfter":86400})", 86400.0},
        {R"({"retryAfter":12.5,"reason":"maintenance"})", 12.5},
        {R"({"retryAfter":86400.5})", std::nullopt},
        {R"({"retryAfter":-1})", std::nullopt},
        {R"({"retryAfter":"120"})", std::nullopt},
        {R"({"retryAfter":null})", std::nullopt},
        {R"({"retryAfter":1e400})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([120])", std::nullopt},
        {"120", std::nullopt},
        {"", std::nullopt},
        {R"({"retryAfter":120)", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarnelServer::retryAfter(std::string_view(c.body)), c.delay) << c.body;
}

TEST(VarnelServer, OversizedErrorBodyIsNotRead) {
    const std::string head = R"({"retryAfter":120,"pad":")";
    std::string body = head + std::string(4096 - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), 4096u);
    EXPECT_EQ(VarnelServer::retryAfter(body), 120.0);
    body.insert(head.size(), "x");
    ASSERT_EQ(body.size(), 4097u);
    EXPECT_EQ(VarnelServer::retryAfter(body), std::nullopt);
    const std::vector<std::uint8_t> bytes(body.begin(), body.end());
    EXPECT_EQ(VarnelServer::retryAfter(std::span<const std::uint8_t>(bytes)), std::nullopt);
}

TEST(OpenMeteoFallback, TextsWithoutAction) {
    EXPECT_EQ(message(OpenMeteoFallback::serverUnavailable),
              "Open-Meteo isn’t responding. Using MET Norway in the meantime.");
    EXPECT_EQ(message(OpenMeteoFallback::notOffered),
              "Open-Meteo is no longer available in this version. Using MET Norway.");
    EXPECT_EQ(actionTitle(OpenMeteoFallback::serverUnavailable), std::nullopt);
    EXPECT_EQ(actionTitle(OpenMeteoFallback::notOffered), std::nullopt);
    const std::unordered_set<OpenMeteoFallback> set{OpenMeteoFallback::serverUnavailable,
                                                    OpenMeteoFallback::notOffered,
                                                    OpenMeteoFallback::serverUnavailable};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace varnel_server_tests
}  // namespace varnel
