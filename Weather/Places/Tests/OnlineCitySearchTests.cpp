/*
 * Tests OnlineCitySearch without a network: route equality and hosts, the exact requests
 * makeRequest builds and those it refuses, how results() maps HTTP statuses and Retry-After waits
 * to WeatherError, and how decodeResults checks and cleans the JSON body. The last test plugs in
 * RecordingTransport, which answers every send with one fixed response and records each request,
 * its policy and whether it ran on the given executor. That test compares the sent request with
 * makeRequest's and checks that the caller resumes after the search. The other tests call the
 * static and const members directly.
 */
#include "Weather/Places/OnlineCitySearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>
#include "Foundation/SerialQueue.h"
#include "Weather/Places/Tests/Support/SearchAndWait.h"

namespace varnel {
namespace online_city_search_tests {

using Route = OnlineCitySearch::Route;

// Answers every request with `response`, recording the requests and whether each came on `on`.
class RecordingTransport final : public WeatherTransport {
public:
    // The executor is held by reference, so it must outlive the transport.
    RecordingTransport(WeatherHTTPResponse answer, Executor& on)
        : response(std::move(answer)), executor(on) {}

    // The flag is ANDed, so a single send off the executor leaves it false for good; it is atomic
    // because send runs on the executor's thread while the test reads it afterwards.
    Task<WeatherTransportResult> send(WeatherRequest request, RequestPolicy policy) override {
        requests.push_back(std::move(request));
        policies.push_back(policy);
        sentOnExecutor = sentOnExecutor && executor.isCurrent();
        co_return response;
    }

    WeatherHTTPResponse response;
    Executor& executor;
    std::vector<WeatherRequest> requests;
    std::vector<RequestPolicy> policies;
    std::atomic<bool> sentOnExecutor = true;
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Returns the decoded value of the first item with the given name, or a marker string, so a failed
// expectation prints something readable instead of crashing.
std::string queryItem(const WeatherRequest& request, std::string_view name) {
    const std::optional<URLParts> parts = splitURL(request.url);
    if (!parts) return "<no address>";
    for (const QueryItem& item : parts->query)
        if (item.name == name) return item.value;
    return "<absent>";
}

// Routes compare their base URL and token literally, so a trailing slash makes two routes differ;
// host() gives nothing for a plain-http base URL.
TEST(OnlineCitySearch, RoutesAndTheirHosts) {
    EXPECT_EQ(Route::direct(), Route::direct());
    EXPECT_EQ(Route::server("https://forecast.test", "a"), Route::server("https://forecast.test", "a"));
    EXPECT_NE(Route::server("https://forecast.test", "a"), Route::server("https://forecast.test", "b"));
    EXPECT_NE(Route::server("https://forecast.test", "a"), Route::server("https://forecast.test/", "a"));
    EXPECT_NE(Route::server("", ""), Route::direct());
    EXPECT_EQ(Route::direct().host(), "geocoding-api.open-meteo.com");
    EXPECT_EQ(OnlineCitySearch::host, "geocoding-api.open-meteo.com");
    EXPECT_EQ(Route::server("https://forecast.test/", "a").host(), "forecast.test");
    EXPECT_EQ(Route::server("http://forecast.test/", "a").host(), std::nullopt);
}

TEST(OnlineCitySearch, RequestsOfBothRoutes) {
    const OnlineCitySearch server(Route::server("https://forecast.test", "token-1.A_b"), "de");
    // The query is trimmed and percent-encoded as UTF-8 (ö becomes %C3%B6); a language other than
    // "es", here "de", is sent as "en".
    const auto request = server.makeRequest("  K\u00f6ln\n", 8);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "https://forecast.test/v1/geocode?name=K%C3%B6ln&count=8&language=en");
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->headers,
              (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer token-1.A_b"}}));
    EXPECT_EQ(request->timeout, std::chrono::seconds(60));
    EXPECT_EQ(
        queryItem(*OnlineCitySearch(Route::server("https://forecast.test", "t"), "es").makeRequest("ab", 8),
                  "language"),
        "es");

    for (const std::string language : {"es", "en"}) {
        // The direct route always asks for "es" and adds no headers; '&' and '=' in the query are
        // escaped, so the query cannot add a query item of its own.
        const auto direct = OnlineCitySearch(Route::direct(), language).makeRequest("a&count=1", 8);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->url,
                  "https://geocoding-api.open-meteo.com/v1/"
                  "search?name=a%26count%3D1&count=8&language=es&format=json");
        EXPECT_TRUE(direct->headers.empty());
    }

    struct Case {
        int limit;
        std::string count;
    };
    // The count is clamped to 1 … 20: 0 and -5 give 1, and 21 and 50 give 20.
    for (const Case& c : {Case{0, "1"}, Case{-5, "1"}, Case{1, "1"}, Case{8, "8"}, Case{20, "20"},
                          Case{21, "20"}, Case{50, "20"}}) {
        EXPECT_EQ(queryItem(*server.makeRequest("Madrid", c.limit), "count"), c.count) << c.limit;
    }

    // 100 characters of e and a combining accent: the first 80, never cut inside one.
    std::string long_;
    for (int i = 0; i < 100; ++i)
        long_ += "e\u0301";
    EXPECT_EQ(queryItem(*server.makeRequest(long_, 8), "name"), long_.substr(0, 80 * 3));
}

TEST(OnlineCitySearch, RequestsRefusedBeforeSending) {
    const OnlineCitySearch server(Route::server("https://forecast.test", "token"), "en");
    struct Case {
        OnlineCitySearch search;
        std::string query;
        WeatherError error;
    };
    // A query needs at least two characters after trimming, a letter with a combining mark
    // counting as one. A base URL with no host or with an explicit port is a disallowed
    // destination, and a token that is empty or holds a space or CR LF is refused as invalid.
    const Case cases[] = {
        {server, "a", WeatherError::invalidResponse()},
        {server, "  a \n", WeatherError::invalidResponse()},
        {server, "", WeatherError::invalidResponse()},
        {server, "e\u0301", WeatherError::invalidResponse()},  // one character of two code points
        {OnlineCitySearch(Route::server("https://", "token"), "en"), "Madrid",
         WeatherError::disallowedDestination()},
        {OnlineCitySearch(Route::server("https://forecast.test:443", "token"), "en"), "Madrid",
         WeatherError::disallowedDestination()},
        {OnlineCitySearch(Route::server("https://forecast.test", "tok en"), "en"), "Madrid",
         WeatherError::invalidResponse()},
        {OnlineCitySearch(Route::server("https://forecast.test", "x\r\nHost: a"), "en"), "Madrid",
         WeatherError::invalidResponse()},
        {OnlineCitySearch(Route::server("https://forecast.test", ""), "en"), "Madrid",
         WeatherError::invalidResponse()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.search.makeRequest(c.query, 8), std::unexpected(c.error))
            << c.query << " " << c.search.route.baseURL();
    // Two letters pass, and so do two precomposed é.
    EXPECT_TRUE(server.makeRequest("ab", 8));
    EXPECT_TRUE(server.makeRequest("\u00e9\u00e9", 8));
}

TEST(OnlineCitySearch, StatusesAndWaits) {
    const Date now = std::chrono::system_clock::now();
    struct Case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        OnlineCitySearch::Result result;
    };
    // 200 and 204 decode the body. For 429 the Retry-After header wins over the body's retryAfter,
    // and an unreadable or missing wait gives throttled() with no wait. 500 and 503 are
    // serviceUnavailable even when Retry-After is present; every other status, including 302 and
    // 199, is rejected with its code.
    const Case cases[] = {
        {200, {}, "{}", std::vector<CityMatch>{}},
        {204, {}, R"({"results":null})", std::vector<CityMatch>{}},
        {429,
         {{"Retry-After", "120"}},
         R"({"retryAfter":30})",
         std::unexpected(WeatherError::throttled(120))},
        {429, {}, R"({"retryAfter":30})", std::unexpected(WeatherError::throttled(30))},
        {429,
         {{"Retry-After", "soon"}},
         R"({"retryAfter":"soon"})",
         std::unexpected(WeatherError::throttled())},
        {429, {}, "", std::unexpected(WeatherError::throttled())},
        {503, {{"Retry-After", "120"}}, "", std::unexpected(WeatherError::serviceUnavailable(503))},
        {500, {}, "", std::unexpected(WeatherError::serviceUnavailable(500))},
        {401, {}, "", std::unexpected(WeatherError::rejected(401))},
        {402, {}, "", std::unexpected(WeatherError::rejected(402))},
        {403, {}, "", std::unexpected(WeatherError::rejected(403))},
        {404, {}, "", std::unexpected(WeatherError::rejected(404))},
        {302, {}, "{}", std::unexpected(WeatherError::rejected(302))},
        {199, {}, "{}", std::unexpected(WeatherError::rejected(199))},
        {499, {}, "", std::unexpected(WeatherError::rejected(499))},
    };
    for (const Case& c : cases) {
        const WeatherHTTPResponse response{c.status, c.headers, bytes(c.body)};
        EXPECT_EQ(OnlineCitySearch::results(response, now), c.result) << c.status << " " << c.body;
    }
}

TEST(OnlineCitySearch, DecodesTheDocumentedFormStrictly) {
    // The region comes from admin1, not admin2; id, feature_code, postcodes and the other fields
    // the record has no place for are ignored.
    const std::string madrid =
        R"({"id":3117735,"name":"Madrid","latitude":40.4165,"longitude":-3.70256,"elevation":665.0,)"
        R"("feature_code":"PPLC","country_code":"ES","admin1_id":3117732,"admin1":"Madrid","admin2":"Provincia de Madrid",)"
        R"("timezone":"Europe/Madrid","population":3255944,"postcodes":["28001"],"country_id":2510769,"country":"Spain"})";
    const auto decoded =
        OnlineCitySearch::decodeResults(bytes(R"({"results":[)" + madrid + R"(],"generationtime_ms":0.5})"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ((*decoded)[0], (CityMatch{"Madrid", std::nullopt, "ES", "Madrid", 40.4165, -3.70256, 665.0,
                                        "Europe/Madrid", 3255944}));

    struct Case {
        std::string body;
        bool readable;
    };
    // The top level must be an object; results may be missing, but when present it must be an
    // array of objects. Name and coordinates are required, with the right types; population must
    // be null or a whole number that fits, so 12.0 passes while 12.5 and 1e300 fail. Invalid UTF-8
    // fails too.
    const Case cases[] = {
        {R"({"generationtime_ms":0.4})", true},
        {R"({"results":[]})", true},
        {R"({"results":[{"name":"A","latitude":1,"longitude":2,"elevation":null,"population":null}]})", true},
        {R"({"results":[{"name":"A","latitude":1,"longitude":2,"population":12.0}]})", true},
        {"not json", false},
        {"", false},
        {"[]", false},
        {R"({"results":{}})", false},
        {R"({"results":[1]})", false},
        {R"({"results":[{"latitude":1,"longitude":2}]})", false},
        {R"({"results":[{"name":null,"latitude":1,"longitude":2}]})", false},
        {R"({"results":[{"name":"A","longitude":2}]})", false},
        {R"({"results":[{"name":"A","latitude":"1","longitude":2}]})", false},
        {R"({"results":[{"name":"A","latitude":1,"longitude":2,"population":12.5}]})", false},
        {R"({"results":[{"name":"A","latitude":1,"longitude":2,"population":1e300}]})", false},
        {R"({"results":[{"name":"A","latitude":1,"longitude":2,"country_code":7}]})", false},
        {R"({"results":[{"name":"A","latitude":1,"longitude":2,"elevation":"high"}]})", false},
        {R"({"results":[{"name":"A","latitude":91,"longitude":2,"timezone":[]}]})",
         false},  // dropped, yet unreadable
        {"{\"results\":[{\"name\":\"\xff\",\"latitude\":1,\"longitude\":2}]}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnlineCitySearch::decodeResults(bytes(c.body)).has_value(), c.readable) << c.body;
}

TEST(OnlineCitySearch, CleansAndDropsResults) {
    // Latitudes outside [-90, 90] (91, -90.01) and longitudes outside [-180, 180] (±180.5) drop
    // their entries, while the exact edges stay. White space is trimmed, ideographic and em spaces
    // included; country codes are upper-cased, so "ß" becomes "SS"; a blank or missing zone
    // becomes "UTC"; names are cut to 60 characters.
    const std::string body =
        R"({"results":[
        {"name":"North","latitude":91,"longitude":0},
        {"name":"  South Pole\n","latitude":-90,"longitude":180,"country_code":" aq ","admin1":"\tAntarctica ","timezone":" "},
        {"name":"East","latitude":0,"longitude":180.5},
        {"name":"West","latitude":0,"longitude":-180.5},
        {"name":"Low","latitude":-90.01,"longitude":0},
        {"name":"Edge","latitude":90,"longitude":-180},
        {"name":")" +
        std::string(70, 'N') +
        R"(","latitude":1,"longitude":2,"country_code":"\u00df","timezone":"\u3000Asia/Tokyo\u2003"}
    ]})";
    const auto decoded = OnlineCitySearch::decodeResults(bytes(body));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 3u);
    EXPECT_EQ((*decoded)[0],
              (CityMatch{"South Pole", std::nullopt, "AQ", "Antarctica", -90, 180, std::nullopt, "UTC", 0}));
    EXPECT_EQ((*decoded)[1].name, "Edge");
    EXPECT_EQ((*decoded)[1].timeZoneID, "UTC");
    EXPECT_EQ((*decoded)[1].countryCode, "");
    EXPECT_EQ((*decoded)[2].name, std::string(60, 'N'));
    EXPECT_EQ((*decoded)[2].countryCode, "SS");
    EXPECT_EQ((*decoded)[2].timeZoneID, "Asia/Tokyo");
}

TEST(OnlineCitySearch, SearchSendsFromTheBackgroundAndResumesTheCaller) {
    SerialQueue background("Varnel search");
    const std::string answer =
        R"({"results":[{"name":"Madrid","latitude":40.4,"longitude":-3.7,"country_code":"ES"}]})";
    auto transport =
        std::make_shared<RecordingTransport>(WeatherHTTPResponse{200, {}, bytes(answer)}, background);
    const OnlineCitySearch search(Route::server("https://forecast.test", "token"), "en", transport);

    // The single send must run on the background queue and carry a policy marking it as not
    // automatic.
    const testing::SearchOutcome found = testing::searchAndWait(search, "Madrid", 8, background);
    ASSERT_TRUE(found.result);
    ASSERT_EQ(found.result->size(), 1u);
    EXPECT_EQ((*found.result)[0].name, "Madrid");
    EXPECT_TRUE(found.resumedOnCaller);
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0], *search.makeRequest("Madrid", 8));
    EXPECT_EQ(transport->policies[0], RequestPolicy{.isAutomatic = false});
    EXPECT_TRUE(transport->sentOnExecutor);

    // A request that cannot be made fails without anything sent; a transport's failure comes back
    // unchanged.
    const testing::SearchOutcome refused = testing::searchAndWait(search, "M", 8, background);
    EXPECT_EQ(refused.result, std::unexpected(WeatherError::invalidResponse()));
    EXPECT_TRUE(refused.resumedOnCaller);
    EXPECT_EQ(transport->requests.size(), 1u);
    // The offline error from NoNetworkTransport comes back exactly as the transport gave it.
    const OnlineCitySearch offline(Route::direct(), "en", std::make_shared<NoNetworkTransport>());
    EXPECT_EQ(testing::searchAndWait(offline, "Madrid", 8, background).result,
              std::unexpected(WeatherError::offline()));
}

}  // namespace online_city_search_tests
}  // namespace varnel
