// The weather store and the maker's forecast server: the provider resolution and its notices, the
// token on requests, renewed and refused tokens, and the pause after server failures.
#include "Weather/Store/WeatherStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "Weather/Store/Tests/Support/WeatherEngineFixture.h"

namespace varnel {
namespace weather_store_server_tests {

using namespace weather_store_test;

// Shorthands for the two providers most cases choose or expect; `server` is the maker's forecast
// server, which the token and the pause rules govern.
constexpr WeatherProviderID met = WeatherProviderID::metNorway;
constexpr WeatherProviderID server = WeatherProviderID::openMeteoServer;

/// The application's side of the server access: the token it holds and what it was told.
struct Application {
    // Every expectation of "Bearer token-1" relies on this default; tests replace it with nullopt
    // or another value to stand for a lost or changed token.
    std::optional<std::string> token = "token-1";
    std::vector<std::string> renewed;
    std::vector<int> refused;

    // The three callbacks capture this, so the Application must outlive any store holding the
    // access; each test declares it before its Engine, so it is destroyed after it.
    WeatherServerAccess access(std::string baseURL = "https://forecast.test", bool offersOpenMeteo = true) {
        WeatherServerAccess access;
        access.baseURL = std::move(baseURL);
        access.offersOpenMeteo = offersOpenMeteo;
        // The token is read through this callback rather than copied, so a later change to token
        // reaches the store whenever it next asks, as the refresh test shows without any
        // tokenDidChange.
        access.weatherToken = [this] { return token; };
        access.weatherTokenRenewed = [this](const std::string& value) { renewed.push_back(value); };
        access.weatherTokenRefused = [this](int status) { refused.push_back(status); };
        return access;
    }
};

WeatherDemand showingAll() {
    WeatherDemand demand;
    demand.menuBarLocationIDs = {placeID("A"), placeID("B")};
    return demand;
}

// Compares the whole header, so a different token or a missing "Bearer " prefix both count as not
// carrying it.
bool carriesToken(const ScriptedTransport::Sent& sent) {
    return sent.request.header("Authorization") == "Bearer token-1";
}

// Each row gives the chosen provider, whether server access exists, the engine's own Open-Meteo
// offer, the server's address and offer, the held and refused tokens, the pause, and the expected
// provider and notice. The rows show an order of checks: "4: no token and an address with a port"
// ends on MET Norway with no notice, while the same port with a token gives serverUnavailable, so
// the token is judged before the address. Likewise 1024 letters resolves to the server and 1025
// falls back silently.
TEST(WeatherStoreServer, ProviderResolution) {
    struct Case {
        const char* name;
        WeatherProviderID chosen;
        bool hasServer;
        bool offersOpenMeteo;
        std::string baseURL;
        bool serverOffers;
        std::optional<std::string> token;
        std::optional<std::string> refused;
        bool paused;
        WeatherProviderID active;
        WeatherStore::Fallback notice;
    };
    const std::string https = "https://forecast.test";
    // 1024 letters, the longest token the cases accept; the 1025-letter case appends one more.
    const std::string longest(1024, 't');
    const auto serverUnavailable = OpenMeteoFallback::serverUnavailable;
    // clang-format off
    const std::vector<Case> cases{
        {"1: MET Norway chosen", met, true, true, https, true, "token-1", {}, false, met, {}},
        {"2: no server access, Open-Meteo offered", server, false, true, https, true, {}, {}, false, WeatherProviderID::openMeteo, {}},
        {"2: no server access, Open-Meteo not offered", WeatherProviderID::openMeteo, false, false, https, true, {}, {}, false, met, {}},
        {"3: the server does not offer Open-Meteo", server, true, false, https, false, "token-1", {}, false, met, OpenMeteoFallback::notOffered},
        {"4: no token", server, true, false, https, true, {}, {}, false, met, {}},
        {"4: no token and an address with a port", server, true, false, "https://forecast.test:8443", true, {}, {}, false, met, {}},
        {"4: an empty token", server, true, false, https, true, "", {}, false, met, {}},
        {"4: a token of 1025 letters", server, true, false, https, true, longest + "t", {}, false, met, {}},
        {"4: a token with a space", server, true, false, https, true, "a b", {}, false, met, {}},
        {"4: a token with +", server, true, false, https, true, "a+b", {}, false, met, {}},
        {"4: a token with /", server, true, false, https, true, "a/b", {}, false, met, {}},
        {"4: a token with =", server, true, false, https, true, "ab==", {}, false, met, {}},
        {"4: a token with a letter beyond ASCII", server, true, false, https, true, "caf\u00e9", {}, false, met, {}},
        {"5: an address with a port", server, true, false, "https://forecast.test:8443", true, "token-1", {}, false, met, serverUnavailable},
        {"5: an address over http", server, true, false, "http://forecast.test", true, "token-1", {}, false, met, serverUnavailable},
        {"5: an address with a path", server, true, false, "https://forecast.test/v1", true, "token-1", {}, false, met, serverUnavailable},
        {"6: the refused token", server, true, false, https, true, "token-1", "token-1", false, met, {}},
        {"7: paused", server, true, false, https, true, "token-1", {}, true, met, serverUnavailable},
        {"8: a token of 1024 letters", server, true, false, https, true, longest, {}, false, server, {}},
        {"8: Open-Meteo chosen, another token refused before", WeatherProviderID::openMeteo, true, false, https, true, "token-1", "token-0", false, server, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application application;
        application.token = c.token;
        std::optional<WeatherServerAccess> access;
        // Without server access the store gets nullopt, which case 2 resolves to plain Open-Meteo
        // or, when that is not offered, to MET Norway.
        if (c.hasServer) access = application.access(c.baseURL, c.serverOffers);
        // Built without the refusal and the pause, then resolved again with them, as the store
        // resolves after a failure.
        WeatherSettings settings = settingsWith({"A"}, c.chosen);
        // The store is built and resolved here without the refusal or pause, which are only
        // injected afterwards.
        Engine engine(settings, c.offersOpenMeteo, access);
        WeatherStore& store = *engine.store;
        int fallbackChanges = 0;
        // Installed after construction, so it counts only notices raised by the later
        // re-resolution, not by the store's first resolution.
        store.onFallbackChange = [&](WeatherStore::Fallback) { ++fallbackChanges; };
        if (c.refused || c.paused) {
            WeatherStoreTestAccess::setRefusedToken(store, c.refused);
            // A retry time one hour past the wall clock counts as an active pause, so case 7 lands
            // on MET Norway with the serverUnavailable notice.
            if (c.paused) WeatherStoreTestAccess::setServerRetryAt(store, engine.clocks.wall + 1h);
            // Re-resolution is triggered through the same entry point the application uses when
            // its token changes.
            store.tokenDidChange();
        } else {
            EXPECT_EQ(fallbackChanges, 0);
        }
        EXPECT_EQ(store.activeProvider(), c.active);
        EXPECT_EQ(store.fallback(), c.notice);
        // A store made in this state resolves the same at once, telling nobody.
        WeatherStore::Environment environment = engine.clocks.environment(std::nullopt, c.offersOpenMeteo);
        environment.server = access;
        WeatherStore fresh(settings, std::move(environment));
        // The refusal and pause were set on the engine's store only, so fresh can match the
        // expectations just for the rows that need neither.
        if (!c.refused && !c.paused) {
            EXPECT_EQ(fresh.activeProvider(), c.active);
            EXPECT_EQ(fresh.fallback(), c.notice);
        }
    }
}

// Two demanded places on the server go out as one request, and the renewed-token header in its
// answer is handed to the application.
TEST(WeatherStoreServer, TokenOnlyOnServerRequests) {
    Application application;
    Engine engine(settingsWith({"A", "B"}, server), false, application.access());
    WeatherStore& store = *engine.store;
    store.setDemand(showingAll());
    ASSERT_EQ(store.activeProvider(), server);
    engine.transport->answer = [](const WeatherRequest&) {
        // The header name is lowercase here and capitalised below, so the store must match it
        // without regard to case.
        return response(200, "all", {{"varnel-weather-token", "token-2"}});
    };
    store.runDueWork();
    engine.run();
    ASSERT_EQ(engine.transport->sent.size(), 1u);  // one request for both places
    EXPECT_EQ(engine.transport->sent[0].request.header("Authorization"), "Bearer token-1");
    // rfind with position 0 tests that the URL begins with the configured base address.
    EXPECT_EQ(engine.transport->sent[0].request.url.rfind("https://forecast.test/", 0), 0u);
    // The renewed token reaches the application once, whatever the header's letter case.
    EXPECT_EQ(application.renewed, (std::vector<std::string>{"token-2"}));

    // A renewed token equal to the one sent, or unusable, is not handed on.
    for (const std::string renewed : {"token-1", "token 3"}) {
        engine.transport->answer = [renewed](const WeatherRequest&) {
            return response(200, "all", {{"Varnel-Weather-Token", renewed}});
        };
        // Clearing the tracking makes both places due at once, so each pass sends one more server
        // request.
        WeatherStoreTestAccess::tracking(store).clear();  // due again
        store.runDueWork();
        engine.run();
    }
    // One request for the first pass plus one for each of the two loop passes.
    EXPECT_EQ(engine.transport->sent.size(), 3u);
    EXPECT_EQ(application.renewed.size(), 1u);

    // MET Norway never gets the token.
    WeatherSettings settings = store.settings();
    settings.provider = met;
    store.setSettings(settings);
    store.runDueWork();
    engine.run();
    // After the switch, the last request is a MET Norway one and has no Authorization header at
    // all.
    EXPECT_FALSE(engine.transport->sent.back().request.header("Authorization").has_value());
}

// The answer asks for 120 s, yet the pause is 3600 s, so a shorter wait from a first failure is
// raised to an hour.
TEST(WeatherStoreServer, FirstFailureWithAWaitPausesTheServerForAnHour) {
    Application application;
    Engine engine(settingsWith({"A", "B"}, server), false, application.access());
    WeatherStore& store = *engine.store;
    store.setDemand(showingAll());
    std::vector<WeatherStore::Fallback> fallbacks;
    store.onFallbackChange = [&](WeatherStore::Fallback fallback) { fallbacks.push_back(fallback); };
    engine.transport->answer = [](const WeatherRequest&) {
        return response(503, "", {{"Retry-After", "120"}});
    };
    store.runDueWork();
    engine.run();

    EXPECT_EQ(store.serverRetryAt(), engine.clocks.wall + 3600s);
    EXPECT_EQ(store.activeProvider(), met);
    EXPECT_EQ(store.fallback(), OpenMeteoFallback::serverUnavailable);
    EXPECT_EQ(fallbacks, (std::vector<WeatherStore::Fallback>{OpenMeteoFallback::serverUnavailable}));
    // The failure is laid on the server, not the places: their tracking is dropped and none gets
    // an error, so MET Norway asks for them at once.
    EXPECT_TRUE(store.tracking().empty());
    for (const auto& [id, state] : store.states())
        EXPECT_EQ(state.error, std::nullopt);

    // MET Norway is asked for every wanted place, one request each, without the token.
    engine.transport->answer = [](const WeatherRequest&) { return response(200); };
    store.runDueWork();
    engine.run();
    // One earlier server request plus one MET Norway request for each of A and B.
    ASSERT_EQ(engine.transport->sent.size(), 3u);
    EXPECT_FALSE(engine.transport->sent[1].request.header("Authorization").has_value());
    EXPECT_FALSE(engine.transport->sent[2].request.header("Authorization").has_value());

    // The pause's end wakes the store and the server is asked again.
    EXPECT_LE(store.nextDueDate(), engine.clocks.wall + 3600s);
    engine.clocks.advance(3600s);
    store.runDueWork();
    engine.run();
    EXPECT_EQ(store.activeProvider(), server);
    EXPECT_EQ(store.fallback(), std::nullopt);
    ASSERT_EQ(engine.transport->sent.size(), 4u);
    EXPECT_TRUE(carriesToken(engine.transport->sent[3]));
    EXPECT_EQ(store.serverRetryAt(), std::nullopt);
}

// These rows decide between pausing the whole server and recording the failure on the place. A
// 7200 s wait named in the body pauses, but 90000 s is ignored and left to the place. A body over
// 4096 bytes is not read even when it names a wait. A Retry-After header wins over the body, 4000
// s against 7200 s. A 429 stays a throttling error on the place.
TEST(WeatherStoreServer, ServerFailuresAndTheirWaits) {
    struct Case {
        const char* name;
        WeatherHTTPResponse answer;
        bool failedBefore;
        // The pause, or none when the places carry the failure instead.
        std::optional<Duration> pause;
        std::optional<WeatherError> placeError;
    };
    // 4097 padding letters put the body past 4096 bytes, so its retryAfter of 7200 is not
    // honoured.
    const std::string big = "{\"retryAfter\":7200,\"padding\":\"" + std::string(4097, 'x') + "\"}";
    const std::vector<Case> cases{
        {"a first 500 without a wait", response(500, ""), false, std::nullopt,
         WeatherError::serviceUnavailable(500)},
        {"a second 500 in a row", response(500, ""), true, 3600s, std::nullopt},
        {"a 502 naming 7200 s in its body", response(502, "{\"retryAfter\":7200}"), false, 7200s,
         std::nullopt},
        {"a 502 naming 90000 s in its body", response(502, "{\"retryAfter\":90000}"), false, std::nullopt,
         WeatherError::serviceUnavailable(502)},
        {"a 502 with a body over 4096 bytes", response(502, big), false, std::nullopt,
         WeatherError::serviceUnavailable(502)},
        {"a header beating the body", response(502, "{\"retryAfter\":7200}", {{"Retry-After", "4000"}}),
         false, 4000s, std::nullopt},
        {"a 429 naming 600 s in its body", response(429, "{\"retryAfter\":600}"), false, std::nullopt,
         WeatherError::throttled(600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application application;
        Engine engine(settingsWith({"A"}, server), false, application.access());
        WeatherStore& store = *engine.store;
        store.setDemand(showingAll());
        if (c.failedBefore)
            fail(store, placeID("A"), engine.clocks.wall - 5min, 1, WeatherError::serviceUnavailable(500));
        // Without this, the back-off from the recorded failure would keep A from being due now.
        WeatherStoreTestAccess::tracking(store)[placeID("A")].nextRequest = engine.clocks.wall;
        engine.transport->answer = [&](const WeatherRequest&) { return c.answer; };
        store.runDueWork();
        engine.run();
        ASSERT_EQ(engine.transport->sent.size(), 1u);
        if (c.pause) {
            EXPECT_EQ(store.serverRetryAt(), engine.clocks.wall + *c.pause);
            EXPECT_EQ(store.activeProvider(), met);
        } else {
            EXPECT_EQ(store.serverRetryAt(), std::nullopt);
            EXPECT_EQ(store.activeProvider(), server);
            EXPECT_EQ(store.states().at(placeID("A")).error, c.placeError);
            // The failure count goes from 1 to 2 after an earlier failure, and from 0 to 1
            // otherwise.
            EXPECT_EQ(store.tracking().at(placeID("A")).failures, c.failedBefore ? 2 : 1);
        }
    }
}

// A 401 records the sent token as refused and reports the status to the application. The store
// then falls back to MET Norway without any notice or place errors.
TEST(WeatherStoreServer, RefusedTokenUntilTheApplicationHoldsAnother) {
    Application application;
    Engine engine(settingsWith({"A", "B"}, server), false, application.access());
    WeatherStore& store = *engine.store;
    store.setDemand(showingAll());
    engine.transport->answer = [](const WeatherRequest&) { return response(401, ""); };
    store.runDueWork();
    engine.run();
    EXPECT_EQ(WeatherStoreTestAccess::refusedToken(store), "token-1");
    EXPECT_EQ(application.refused, (std::vector<int>{401}));
    EXPECT_EQ(store.activeProvider(), met);
    EXPECT_EQ(store.fallback(), std::nullopt);
    for (const auto& [id, state] : store.states())
        EXPECT_EQ(state.error, std::nullopt);

    // The same token again: still MET Norway.
    store.tokenDidChange();
    EXPECT_EQ(store.activeProvider(), met);
    // Another token: the server again, and its first answer forgets the refusal.
    application.token = "token-2";
    store.tokenDidChange();
    EXPECT_EQ(store.activeProvider(), server);
    engine.transport->answer = [](const WeatherRequest&) { return response(200); };
    store.runDueWork();
    engine.run();
    EXPECT_EQ(engine.transport->sent.back().request.header("Authorization"), "Bearer token-2");
    // The successful answer to the new token clears the remembered refusal.
    EXPECT_EQ(WeatherStoreTestAccess::refusedToken(store), std::nullopt);
}

TEST(WeatherStoreServer, RefreshStartsNothingWithoutAUsableToken) {
    Application application;
    Engine engine(settingsWith({"A"}, server), false, application.access());
    ASSERT_EQ(engine.store->activeProvider(), server);
    // No tokenDidChange follows, so the store still believes the server is usable.
    application.token.reset();  // the application lost it, and has not said so yet
    // The refresh itself finds no token, reports unavailable and switches to MET Norway. No
    // request is started.
    EXPECT_EQ(engine.store->refresh(placeID("A")), ManualRefreshResult::unavailable());
    EXPECT_EQ(engine.store->activeProvider(), met);
    engine.run();
    EXPECT_TRUE(engine.transport->sent.empty());
    // Now MET Norway is active, which needs no token, so the same refresh starts.
    EXPECT_EQ(engine.store->refresh(placeID("A")), ManualRefreshResult::started());
}

}  // namespace weather_store_server_tests
}  // namespace varnel
