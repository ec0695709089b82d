/*
 * Checks how request addresses are built and taken apart, and how headers are looked up.
 * `makeRequestURL` joins a base address with query items, percent-encoding the values. `splitURL`
 * parses an address back into its scheme, host, credentials, port and decoded query.
 * `WeatherRequest` reads and replaces headers without regard to letter case.
 */
#include "Weather/Service/WeatherRequest.h"

#include <gtest/gtest.h>

namespace varnel {
namespace weather_request_tests {

// Letters, digits, dots, minus signs and commas in values pass through unencoded, so the addresses
// match the form each provider documents.
TEST(WeatherRequest, AddressesReadAsTheProvidersWriteThem) {
    EXPECT_EQ(
        makeRequestURL("https://api.met.no/weatherapi/locationforecast/2.0/complete",
                       {{"lat", "59.9139"}, {"lon", "10.75"}, {"altitude", "24"}}),
        "https://api.met.no/weatherapi/locationforecast/2.0/complete?lat=59.9139&lon=10.75&altitude=24");
    EXPECT_EQ(
        makeRequestURL("https://api.open-meteo.com/v1/forecast",
                       {{"latitude", "40.42,-3.7"}, {"hourly", "temperature_2m,weather_code"}}),
        "https://api.open-meteo.com/v1/forecast?latitude=40.42,-3.7&hourly=temperature_2m,weather_code");
    // Text that cannot be parsed as an address yields no URL at all rather than a partial one.
    EXPECT_EQ(makeRequestURL("not an address"), std::nullopt);
}

// Every character that could end a value or start a new item is encoded: '&', '=', '#', '+', '%',
// '/', '?' and the space. Non-ASCII text is encoded byte by byte in UTF-8, so "ã" becomes
// "%C3%A3". Splitting the result must give back exactly one item with the original text.
TEST(WeatherRequest, TypedTextCannotAddOrSplitItems) {
    const std::string typed = "São Paulo&count=99#x=1 +%/?";
    const std::optional<std::string> url =
        makeRequestURL("https://forecast.test/v1/geocode", {{"name", typed}});
    ASSERT_TRUE(url);
    EXPECT_EQ(*url,
              "https://forecast.test/v1/geocode?name=S%C3%A3o%20Paulo%26count%3D99%23x%3D1%20%2B%25%2F%3F");
    const std::optional<URLParts> parts = splitURL(*url);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->query.size(), 1u);
    EXPECT_EQ(parts->query[0], (QueryItem{"name", typed}));
    EXPECT_EQ(percentEncodeQueryText("AZaz09-._~,"), "AZaz09-._~,");
}

// `user`, `password` and `port` are present only when the address spells them out. The default
// port written as ":443" still counts, and ":p@" yields a user that is present but empty.
TEST(WeatherRequest, SplitReportsOnlyWrittenParts) {
    struct Case {
        const char* url;
        const char* host;
        bool user;
        bool password;
        const char* port;  // nullptr: none written
    };
    const Case cases[]{
        {"https://api.met.no/a?b=c", "api.met.no", false, false, nullptr},
        {"https://api.met.no:443/a", "api.met.no", false, false, "443"},
        {"https://u@api.met.no/a", "api.met.no", true, false, nullptr},
        {"https://u:p@api.met.no/a", "api.met.no", true, true, nullptr},
        {"https://:p@api.met.no/a", "api.met.no", true, true, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<URLParts> parts = splitURL(c.url);
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(parts->scheme, "https") << c.url;
        EXPECT_EQ(parts->host, c.host) << c.url;
        EXPECT_EQ(parts->user.has_value(), c.user) << c.url;
        EXPECT_EQ(parts->password.has_value(), c.password) << c.url;
        EXPECT_EQ(parts->port, c.port ? std::optional<std::string>(c.port) : std::nullopt) << c.url;
    }
}

// `header` returns the first match regardless of case. `setHeader` overwrites the first match,
// keeping its spelling, and removes later duplicates. It appends a new pair only when no match
// exists.
TEST(WeatherRequest, HeadersIgnoreLetterCase) {
    WeatherRequest request;
    request.headers = {{"accept-language", "fr"}, {"X-A", "1"}, {"Accept-Language", "de"}};
    EXPECT_EQ(request.header("ACCEPT-LANGUAGE"), "fr");
    request.setHeader("Accept-Language", "es");
    EXPECT_EQ(request.headers,
              (std::vector<std::pair<std::string, std::string>>{{"accept-language", "es"}, {"X-A", "1"}}));
    request.setHeader("User-Agent", "x");
    EXPECT_EQ(request.headers.back(), (std::pair<std::string, std::string>{"User-Agent", "x"}));
    EXPECT_EQ(request.header("Missing"), std::nullopt);
}

}  // namespace weather_request_tests
}  // namespace varnel
