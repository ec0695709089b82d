// The weather store's request engine on virtual time: due work, the status table, applying
// answers, the manual refresh and network changes, with a scripted transport.
#include "Weather/Store/WeatherStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include "Weather/Store/Tests/Support/WeatherEngineFixture.h"

namespace varnel {
namespace weather_store_requests_tests {

using namespace weather_store_test;

// Builds a demand with menu-bar places only and no dropdown place, so in the tests below the
// wanted places are the listed ones or, for a provider that batches, every saved place.
WeatherDemand showing(std::vector<std::string_view> names) {
    WeatherDemand demand;
    for (std::string_view name : names)
        demand.menuBarLocationIDs.insert(placeID(name));
    return demand;
}

// Gives writable access to a place's tracking entry, so a test can plant a due date, a kept body
// or validators before the store acts.
WeatherStore::Tracking& entryOf(WeatherStore& store, std::string_view name) {
    return WeatherStoreTestAccess::tracking(store)[placeID(name)];
}

TEST(WeatherStoreRequests, StatusTable) {
    // One row per kind of answer: the scripted answer, whether a kept body and ETag exist
    // beforehand, the error the place should end with, and how far ahead the next automatic
    // attempt should be.
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        bool keptBody;
        std::optional<WeatherError> error;
        // The next automatic attempt after the answer, from now; none: none (a success plans a
        // whole interval, checked apart).
        std::optional<Duration> retry;
    };
    // Wraps one header name and value in the list form that response() takes, for the Retry-After
    // rows.
    const auto header = [](std::string name, std::string value) {
        return std::vector<std::pair<std::string, std::string>>{{std::move(name), std::move(value)}};
    };
    // Rows with the retry std::nullopt leave the place with no automatic attempt (rejections, a
    // refused identification, a disallowed destination), so only a manual refresh asks again.
    // Transient failures retry in 300 s. For throttling, 429 with no wait gives 1800 s,
    // Retry-After 7200 gives 7200 s and Retry-After 120 still gives 1800 s. Both header spellings
    // are honoured.
    const std::vector<Case> cases{
        {"200", response(200), false, std::nullopt, std::nullopt},
        {"203 decodes like 200", response(203), false, std::nullopt, std::nullopt},
        {"304 with a kept body", response(304, ""), true, std::nullopt, std::nullopt},
        {"304 without a kept body", response(304, ""), false, WeatherError::invalidResponse(), 300s},
        {"400", response(400), false, WeatherError::rejected(400), std::nullopt},
        {"403 refuses MET Norway's identification", response(403), false,
         WeatherError::identificationRefused(), std::nullopt},
        {"404", response(404), false, WeatherError::rejected(404), std::nullopt},
        {"410", response(410), false, WeatherError::rejected(410), std::nullopt},
        {"405", response(405), false, WeatherError::invalidResponse(), 300s},
        {"418", response(418), false, WeatherError::invalidResponse(), 300s},
        {"301", response(301), false, WeatherError::invalidResponse(), 300s},
        {"429 without a wait", response(429), false, WeatherError::throttled(), 1800s},
        {"429 asking for two hours", response(429, "", header("Retry-After", "7200")), false,
         WeatherError::throttled(7200), 7200s},
        {"503 asking for two minutes", response(503, "", header("retry-after", "120")), false,
         WeatherError::throttled(120), 1800s},
        {"503 without a wait", response(503), false, WeatherError::serviceUnavailable(503), 300s},
        {"500", response(500), false, WeatherError::serviceUnavailable(500), 300s},
        {"an unreadable answer", response(200, "garbage"), false, WeatherError::invalidResponse(), 300s},
        {"a report refused by validation", response(200, "hot"), false, WeatherError::invalidResponse(),
         300s},
        {"offline", std::unexpected(WeatherError::offline()), false, WeatherError::offline(), 300s},
        {"timed out", std::unexpected(WeatherError::timedOut()), false, WeatherError::timedOut(), 300s},
        {"too large", std::unexpected(WeatherError::responseTooLarge()), false,
         WeatherError::responseTooLarge(), 300s},
        {"a destination not allowed", std::unexpected(WeatherError::disallowedDestination()), false,
         WeatherError::disallowedDestination(), std::nullopt},
        {"a transfer cancelled by the transport alone", std::unexpected(WeatherError::cancelled()), false,
         WeatherError::serviceUnavailable(), 300s},
    };
    // Each row gets a fresh engine, so no failures, counters or log messages carry over from one
    // row to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(settingsWith({"A"}));
        WeatherStore& store = *engine.store;
        store.setDemand(showing({"A"}));
        // An earlier answer an hour ago, now due.
        engine.clocks.wall -= 1h;
        // Gives the place a forecast fetched an hour before now, so a failure can be checked to
        // keep it unchanged.
        answer(store, placeID("A"), engine.clocks.wall);
        engine.clocks.wall += 1h;
        const WeatherReport earlier = *store.states().at(placeID("A")).report;
        // Forces the place due at the current wall time, whatever plan the earlier answer made.
        entryOf(store, "A").nextRequest = engine.clocks.wall;
        // Only these rows plant a body and an ETag, and the test expects If-None-Match exactly
        // then; a 304 without them fails as invalidResponse.
        if (c.keptBody) {
            entryOf(store, "A").lastBody = std::vector<std::uint8_t>{'a', 'l', 'l'};
            entryOf(store, "A").validators = CacheValidators{std::nullopt, "\"v1\""};
        }
        int observations = 0;
        // Counts observations so the test can tell a fresh forecast apart from a kept one shown
        // again.
        store.onObservation = [&](const WeatherReport&) { ++observations; };
        engine.transport->answer = [&](const WeatherRequest&) { return c.answer; };

        // While the task runs the store is in flight and reports no due date, so the owner does
        // not plan another wake-up for work already started.
        store.runDueWork();
        EXPECT_TRUE(store.isInFlight());
        EXPECT_EQ(store.nextDueDate(), std::nullopt);
        engine.run();

        EXPECT_FALSE(store.isInFlight());
        EXPECT_EQ(store.requestCount(), 1);
        ASSERT_EQ(engine.transport->sent.size(), 1u);
        // Compares a boolean with keptBody: the conditional header is sent if and only if a body
        // and validator were kept.
        EXPECT_EQ(engine.transport->sent[0].request.header("If-None-Match").has_value(), c.keptBody);
        EXPECT_TRUE(engine.transport->sent[0].policy.isAutomatic);
        const WeatherState& state = store.states().at(placeID("A"));
        const WeatherStore::Tracking& entry = store.tracking().at(placeID("A"));
        EXPECT_FALSE(state.isLoading);
        EXPECT_EQ(state.error, c.error);
        EXPECT_EQ(entry.lastError, c.error);
        // A failure keeps the old report, counts one failure, plans the next attempt from the
        // row's retry or none, and observes nothing.
        if (c.error) {
            EXPECT_EQ(state.report, earlier);  // a failure keeps the forecast
            EXPECT_EQ(entry.failures, 1);
            // The retry is measured from the wall time after engine.run(); the scripted answer
            // moves no clock, so 300 s means exactly five minutes after now.
            EXPECT_EQ(entry.nextRequest,
                      c.retry ? std::optional(engine.clocks.wall + *c.retry) : std::nullopt);
            EXPECT_EQ(observations, 0);
        } else {
            // On success the report's fetchedAt is the current wall time and the failure count is
            // back to zero.
            ASSERT_TRUE(state.report.has_value());
            EXPECT_EQ(state.report->fetchedAt, engine.clocks.wall);
            EXPECT_EQ(entry.failures, 0);
            // A success plans more than 50 minutes ahead, a whole interval rather than a retry;
            // the exact time depends on the random offset.
            EXPECT_GT(*entry.nextRequest, engine.clocks.wall + 50min);
            // A 304 shows the kept forecast again: nothing new was observed.
            EXPECT_EQ(observations, c.keptBody ? 0 : 1);
            EXPECT_EQ(entry.lastBody.has_value(), true);  // one place per request: the body is kept
        }
        // A 203 and MET Norway's refusal of the identification are logged.
        const std::string name = c.name;
        // Exactly one log message for the 203 and 403 rows and none for any other row.
        EXPECT_EQ(engine.recorder.messages().size(),
                  name.starts_with("203") || name.starts_with("403") ? 1u : 0u);
    }
}

TEST(WeatherStoreRequests, SeveralPlacesPerRequestNeverConditionalAndTheirBatches) {
    // Ten saved places for a provider that asks for several places at once; only C is shown.
    std::vector<std::string_view> names{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    Engine engine(settingsWith(names, WeatherProviderID::openMeteo), true);
    WeatherStore& store = *engine.store;
    store.setDemand(showing({"C"}));
    for (std::string_view name : names) {
        // Each place gets a report two hours old and an ETag, so a conditional request would be
        // possible if the store chose one.
        answer(store, placeID(name), engine.clocks.wall - 2h);
        entryOf(store, name).validators = CacheValidators{std::nullopt, "\"v\""};
    }
    entryOf(store, "C").nextRequest = engine.clocks.wall;  // one place due: every place goes
    store.runDueWork();
    engine.run();
    ASSERT_EQ(engine.transport->sent.size(), 1u);
    // With several places in one request, no If-None-Match is sent even though every place has a
    // validator.
    EXPECT_FALSE(engine.transport->sent[0].request.header("If-None-Match").has_value());
    for (std::string_view name : names) {
        // No body is kept after a batched answer, and every place's report, shown or not, carries
        // the new fetch time.
        EXPECT_EQ(store.tracking().at(placeID(name)).lastBody, std::nullopt) << name;
        EXPECT_EQ(store.states().at(placeID(name)).report->fetchedAt, engine.clocks.wall) << name;
    }
}

TEST(WeatherStoreRequests, AnswerLeavingOutAPlaceFailsThatPlace) {
    // Three saved places and one shown; with a batching provider all three are wanted.
    Engine engine(settingsWith({"A", "B", "C"}, WeatherProviderID::openMeteo), true);
    WeatherStore& store = *engine.store;
    store.setDemand(showing({"A"}));
    int scheduleChanges = 0;
    store.onScheduleChange = [&] { ++scheduleChanges; };
    engine.transport->answer = [](const WeatherRequest&) { return response(200, "skip 1"); };
    store.runDueWork();
    engine.run();
    // B ends with one failure, invalidResponse and no report, while A and C get reports from the
    // same answer.
    EXPECT_EQ(store.tracking().at(placeID("B")).failures, 1);
    EXPECT_EQ(store.states().at(placeID("B")).error, WeatherError::invalidResponse());
    EXPECT_FALSE(store.states().at(placeID("B")).report.has_value());
    EXPECT_TRUE(store.states().at(placeID("A")).report.has_value());
    EXPECT_TRUE(store.states().at(placeID("C")).report.has_value());
    // Not due again at once: the next wake-up is B's retry, five minutes on.
    EXPECT_EQ(store.nextDueDate(), engine.clocks.wall + 300s);
    // A second runDueWork at the same time sends nothing, which confirms the 300 s wait.
    store.runDueWork();
    engine.run();
    EXPECT_EQ(engine.transport->sent.size(), 1u);
    EXPECT_EQ(scheduleChanges, 2);  // the task's start and end
}

// Shows that an answer arriving for a place removed from the settings neither adds the place back
// nor blocks the places that remain.
TEST(WeatherStoreRequests, PlaceRemovedWhileItsBatchIsInFlight) {
    Engine engine(settingsWith({"A", "B"}, WeatherProviderID::openMeteo), true);
    WeatherStore& store = *engine.store;
    store.setDemand(showing({"A"}));
    store.runDueWork();
    // The place is marked loading as soon as the task starts, before any answer.
    EXPECT_TRUE(store.states().at(placeID("B")).isLoading);
    // Removing B while its batch runs; after engine.run() B has neither state nor tracking.
    store.setSettings(settingsWith({"A"}, WeatherProviderID::openMeteo));
    engine.run();
    EXPECT_FALSE(store.states().contains(placeID("B")));
    EXPECT_FALSE(store.tracking().contains(placeID("B")));
    EXPECT_TRUE(store.states().at(placeID("A")).report.has_value());
    EXPECT_FALSE(store.states().at(placeID("A")).isLoading);
}

TEST(WeatherStoreRequests, StoreReleasedDuringATask) {
    Engine engine(settingsWith({"A"}));
    // The weak pointer shows that nothing else keeps the store alive once engine.store is reset.
    std::weak_ptr<WeatherStore> weak = engine.store;
    int calls = 0;
    engine.store->onScheduleChange = [&] { ++calls; };
    engine.store->setDemand(showing({"A"}));
    // Calls made by setDemand are not counted; only the task's start should be.
    calls = 0;
    engine.store->runDueWork();
    EXPECT_EQ(calls, 1);
    // Releasing the store before its task runs: the weak pointer expires, no further schedule
    // change is reported and no request is sent.
    engine.store.reset();
    EXPECT_TRUE(weak.expired());
    engine.run();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(engine.transport->sent.empty());
}

TEST(WeatherStoreRequests, CancelledTaskKeepsNoErrorAndEnds) {
    // Cancelled before its first batch, and during a batch's exchange.
    for (const bool duringExchange : {false, true}) {
        SCOPED_TRACE(duringExchange ? "during the exchange" : "before the first batch");
        Engine engine(settingsWith({"A", "B"}));
        WeatherStore& store = *engine.store;
        store.setDemand(showing({"A", "B"}));
        // The scripted transport moves the user away during the exchange and answers cancelled, as
        // a transfer stopped by that change would be.
        engine.transport->answer = [&](const WeatherRequest&) -> ScriptedAnswer {
            store.setConditions(WeatherConditions{true, false, false});
            return std::unexpected(WeatherError::cancelled());
        };
        store.runDueWork();
        // In the other row the user goes away before the task reaches its first batch, so the
        // transport is never called.
        if (!duringExchange) store.setConditions(WeatherConditions{true, false, false});
        engine.run();
        EXPECT_FALSE(store.isInFlight());
        EXPECT_EQ(engine.transport->sent.size(), duringExchange ? 1u : 0u);
        // requestCount counts the exchange that took place even though it was cancelled.
        EXPECT_EQ(store.requestCount(), duringExchange ? 1 : 0);
        // A cancellation caused by going away leaves no error, no loading flag and no failure on
        // any place.
        for (const auto& [id, state] : store.states()) {
            EXPECT_FALSE(state.isLoading);
            EXPECT_EQ(state.error, std::nullopt);
        }
        for (const auto& [id, entry] : store.tracking())
            EXPECT_EQ(entry.failures, 0);
        // Back from away: the places are due again.
        store.setConditions(WeatherConditions{});
        // Once the user is back, the places are due at the current wall time.
        EXPECT_EQ(store.nextDueDate(), engine.clocks.wall);
    }
}

// MET Norway is never asked without a contact to name, nor again with the contact it refused:
// neither on schedule nor by Refresh, for the place that was refused or any other. Another contact
// (the next start's) asks again.
TEST(WeatherStoreRequests, MetNorwayIsAskedOnlyWithAContactItHasNotRefused) {
    // Each row names a contact, the answer to the first request, how many requests that first run
    // sends and the error every place ends with.
    struct Case {
        const char* name;
        std::string contact;
        ScriptedAnswer firstAnswer;
        std::size_t firstRequests;
        WeatherError error;
    };
    // With no contact nothing is sent; with a contact that draws 403 exactly one request is sent.
    const Case cases[] = {
        {"no contact", "", response(200), 0, WeatherError::noServiceContact()},
        {"a refused contact", "ops@varnel.test", response(403), 1, WeatherError::identificationRefused()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(settingsWith({"A", "B"}));
        WeatherStore& store = *engine.store;
        // The contact is read from the engine's clocks, so changing it later stands for a
        // different contact on the next start.
        engine.clocks.contact = c.contact;
        engine.transport->answer = [&](const WeatherRequest&) { return c.firstAnswer; };
        store.setDemand(showing({"A"}));
        int scheduleChanges = 0;
        store.onScheduleChange = [&] { ++scheduleChanges; };
        store.runDueWork();
        engine.run();
        EXPECT_GT(scheduleChanges, 0);  // the owner drops the deadline that has passed
        EXPECT_EQ(engine.transport->sent.size(), c.firstRequests);
        EXPECT_EQ(store.states().at(placeID("A")).error, c.error);
        EXPECT_FALSE(store.states().at(placeID("A")).isLoading);
        // After either failure the store has no due date at all, not a retry.
        EXPECT_EQ(store.nextDueDate(), std::nullopt);

        // A day later, another place shown and Refresh clicked for both: still nothing asked.
        engine.clocks.advance(24h);
        store.setDemand(showing({"A", "B"}));
        store.runDueWork();
        // Refresh answers unavailable for the place that was refused and for a place never asked
        // for.
        EXPECT_EQ(store.refresh(placeID("A")), ManualRefreshResult::unavailable());
        EXPECT_EQ(store.refresh(placeID("B")), ManualRefreshResult::unavailable());
        engine.run();
        EXPECT_EQ(engine.transport->sent.size(), c.firstRequests);
        // B takes the same error without any request, since the block covers every place.
        EXPECT_EQ(store.states().at(placeID("B")).error, c.error);
        EXPECT_EQ(store.nextDueDate(), std::nullopt);

        // With another contact the user's Refresh asks and is answered.
        engine.clocks.contact = "other@varnel.test";
        engine.transport->answer = [](const WeatherRequest&) { return response(200); };
        EXPECT_EQ(store.refresh(placeID("A")), ManualRefreshResult::started());
        engine.run();
        EXPECT_EQ(engine.transport->sent.size(), c.firstRequests + 1);
        EXPECT_EQ(store.states().at(placeID("A")).error, std::nullopt);
        EXPECT_TRUE(store.states().at(placeID("A")).report.has_value());
    }
}

TEST(WeatherStoreRequests, ManualRefreshAnswers) {
    using Result = ManualRefreshResult;
    // Each row arranges the engine, names the place to refresh, and gives the expected result and
    // the number of requests sent in total.
    struct Case {
        const char* name;
        std::function<void(Engine&)> arrange;
        std::string_view place;
        Result result;
        std::size_t requests;
    };
    // morning is the wall time the engine starts at, so the expected dates below are built from
    // it.
    const Date now = morning;
    const std::vector<Case> cases{
        {"a place not saved", [](Engine&) {}, "Z", Result::unavailable(), 0},
        {"weather off",
         [](Engine& e) {
             // Turning weather off through the settings makes any refresh unavailable and sends
             // nothing.
             WeatherSettings off = e.store->settings();
             off.isEnabled = false;
             e.store->setSettings(off);
         },
         "A", Result::unavailable(), 0},
        {"a request under way, for another place",
         [](Engine& e) {
             // Starts an automatic request for B; the refresh of A then answers inProgress, and
             // the single request counted is B's.
             e.store->setDemand(showing({"B"}));
             e.store->runDueWork();
         },
         "A", Result::inProgress(), 1},
        {"the service asked to wait",
         [](Engine& e) { fail(*e.store, placeID("A"), e.clocks.wall, 1, WeatherError::throttled(3600)); },
         "A", Result::serviceAsksToWait(now + 3600s), 0},
        {"the forecast is still valid",
         [](Engine& e) { answer(*e.store, placeID("A"), e.clocks.wall - 10min); }, "A",
         Result::alreadyCurrent(now + 20min), 0},
        {"a valid forecast of another provider",
         [](Engine& e) {
             // A current forecast from another provider does not count: the refresh starts.
             WeatherStoreTestAccess::setState(
                 *e.store, placeID("A"),
                 WeatherState{reportOf(placeID("A"), e.clocks.wall, WeatherProviderID::openMeteo), false,
                              std::nullopt});
         },
         "A", Result::started(), 1},
        {"a forecast valid for days, from before the clock went back",
         [](Engine& e) {
             // A report fetched 72 h ahead of now and valid until 75 h ahead is not treated as
             // current: the refresh starts.
             WeatherReport report = reportOf(placeID("A"), e.clocks.wall + 72h);
             report.validUntil = e.clocks.wall + 75h;
             WeatherStoreTestAccess::setState(*e.store, placeID("A"),
                                              WeatherState{report, false, std::nullopt});
         },
         "A", Result::started(), 1},
        {"nothing known", [](Engine&) {}, "A", Result::started(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(settingsWith({"A", "B"}));
        c.arrange(engine);
        EXPECT_EQ(engine.store->refresh(placeID(c.place)), c.result);
        engine.run();
        EXPECT_EQ(engine.transport->sent.size(), c.requests);
        // A started refresh is sent with isAutomatic false, unlike the scheduled requests.
        if (c.result == Result::started()) {
            EXPECT_FALSE(engine.transport->sent.back().policy.isAutomatic);
        }
    }
    const WeatherReport report = reportOf(placeID("A"), now - 5min);
    // A store built with WeatherStore::fixed answers unavailable to any refresh, even for its own
    // place.
    const std::shared_ptr<WeatherStore> fixed = WeatherStore::fixed(report, settingsWith({"A"}));
    EXPECT_EQ(fixed->refresh(placeID("A")), Result::unavailable());
}

TEST(WeatherStoreRequests, NetworkChangeRetriesOnlyNetworkFailures) {
    struct Case {
        WeatherError error;
        bool retried;
    };
    // Only the three plain network failures are retried when the network changes;
    // serviceUnavailable() with no status is also what a cancel by the transport alone becomes.
    const Case cases[]{
        {WeatherError::offline(), true},
        {WeatherError::timedOut(), true},
        {WeatherError::serviceUnavailable(), true},
        {WeatherError::serviceUnavailable(502), false},
        {WeatherError::rejected(404), false},
        {WeatherError::throttled(600), false},
        {WeatherError::invalidResponse(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.message());
        Engine engine(settingsWith({"A"}));
        // Records two failures one minute ago, so the place sits in back-off with a plan that
        // differs from now.
        fail(*engine.store, placeID("A"), engine.clocks.wall - 1min, 2, c.error);
        const std::optional<Date> before = engine.store->tracking().at(placeID("A")).nextRequest;
        int scheduleChanges = 0;
        engine.store->onScheduleChange = [&] { ++scheduleChanges; };
        // A retried place is due at the current wall time and one schedule change is reported; any
        // other error leaves the plan and reports nothing.
        engine.store->networkDidChange();
        EXPECT_EQ(engine.store->tracking().at(placeID("A")).nextRequest,
                  c.retried ? std::optional(engine.clocks.wall) : before);
        EXPECT_EQ(scheduleChanges, c.retried ? 1 : 0);
    }
}

TEST(WeatherStoreRequests, BlockedPlaceIsNotDueWhileOthersAre) {
    Engine engine(settingsWith({"A", "B"}));
    WeatherStore& store = *engine.store;
    store.setDemand(showing({"A", "B"}));
    // A 404 leaves A blocked, so only B is due and the single request names B's id in its URL.
    fail(store, placeID("A"), engine.clocks.wall, 1, WeatherError::rejected(404));
    store.runDueWork();
    engine.run();
    ASSERT_EQ(engine.transport->sent.size(), 1u);
    EXPECT_NE(engine.transport->sent[0].request.url.find(placeID("B").text()), std::string::npos);
}

}  // namespace weather_store_requests_tests
}  // namespace varnel
