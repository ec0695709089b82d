// Politeness over a simulated week: ten places, a 30-minute interval and a service that keeps
// failing in one way; the store must never ask more often than its back-off allows. The counts
// are printed.
#include "Weather/Store/WeatherStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>
#include "Weather/Store/Tests/Support/WeatherEngineFixture.h"

namespace varnel {
namespace weather_store_soak_tests {

using namespace weather_store_test;

// Ten names turned into place IDs by placeID; they fill both the settings and the menu-bar demand.
const std::vector<std::string_view> tenPlaces{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

struct Week {
    /// Automatic requests per place and day.
    std::map<std::pair<UUID, int>, int> requests;
    int total = 0;
    /// Requests that carried the token while the server was paused.
    int duringPause = 0;

    int busiestPlaceDay() const {
        int most = 0;
        for (const auto& [key, count] : requests)
            most = std::max(most, count);
        return most;
    }
};

/// Runs the store for seven simulated days, waking it at each deadline as the application does.
Week runWeek(WeatherProviderID provider, std::function<ScriptedAnswer(int)> answerNumber,
             std::optional<WeatherServerAccess> access = std::nullopt) {
    WeatherSettings settings = settingsWith(tenPlaces, provider);
    // At 30 minutes a healthy place would be asked 48 times a day (24 × 60 / 30), so the 52
    // allowed in most modes leaves little room above the plain schedule.
    settings.intervalMinutes = 30;
    Engine engine(settings, false, std::move(access));
    WeatherStore& store = *engine.store;
    WeatherDemand demand;
    for (std::string_view name : tenPlaces)
        demand.menuBarLocationIDs.insert(placeID(name));
    store.setDemand(demand);

    Week week;
    const Date start = engine.clocks.wall;
    std::optional<Date> pausedUntil;
    engine.transport->answer = [&](const WeatherRequest& request) {
        const Date at = engine.clocks.wall;
        // Integer division of elapsed time by a day, for example 25 h after start gives day 1.
        const int day = static_cast<int>((at - start) / 24h);
        for (std::string_view name : tenPlaces)
            if (request.url.find(placeID(name).text()) != std::string::npos)
                ++week.requests[{placeID(name), day}];
        if (request.header("Authorization") && pausedUntil && at < *pausedUntil) ++week.duringPause;
        // The script sees the request's sequence number, starting at 0, before it is incremented.
        return answerNumber(week.total++);
    };
    // The wake cap bounds the loop if the store keeps reporting a deadline that does not move time
    // forward.
    for (int wakes = 0; engine.clocks.wall < start + 7 * 24h && wakes < 100000; ++wakes) {
        const std::optional<Date> due = store.nextDueDate();
        if (!due) {
            // With nothing due, an hour passes, much as an idle application would wait.
            engine.clocks.advance(1h);
            continue;
        }
        // The clock only moves forward; a deadline already in the past runs at once.
        if (*due > engine.clocks.wall) engine.clocks.advance(*due - engine.clocks.wall);
        EXPECT_FALSE(store.isInFlight());
        store.runDueWork();
        engine.run();
        EXPECT_FALSE(store.isInFlight());
        // Set only after a wake, so the requests that caused a pause are not counted against it.
        if (store.serverRetryAt()) pausedUntil = store.serverRetryAt();
    }
    return week;
}

TEST(WeatherStoreSoak, AWeekOfFailures) {
    struct Mode {
        const char* name;
        std::function<ScriptedAnswer(int)> answer;
        int mostPerPlaceAndDay;
    };
    const std::vector<Mode> modes{
        {"every answer 500", [](int) { return response(500); }, 52},
        {"429 without Retry-After", [](int) { return response(429); }, 52},
        {"time-outs", [](int) -> ScriptedAnswer { return std::unexpected(WeatherError::timedOut()); }, 52},
        {"offline", [](int) -> ScriptedAnswer { return std::unexpected(WeatherError::offline()); }, 52},
        {"404", [](int) { return response(404); }, 1},
        {"answers without the place", [](int) { return response(200, "skip 0"); }, 52},
        {"good and bad in turn", [](int n) { return n % 2 == 0 ? response(200) : response(500); }, 90},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const Week week = runWeek(WeatherProviderID::metNorway, mode.answer);
        std::cout << "weather soak, " << mode.name << ": " << week.total << " requests in 7 days, at most "
                  << week.busiestPlaceDay() << " a day for a place\n";
        EXPECT_LE(week.busiestPlaceDay(), mode.mostPerPlaceAndDay);
        // For 404 the limit of 1 also fixes the total at one request per place over the whole
        // week.
        if (mode.mostPerPlaceAndDay == 1) {
            EXPECT_EQ(week.total, static_cast<int>(tenPlaces.size()));  // nothing after the refusal
        }
    }
}

TEST(WeatherStoreSoak, PausedServerIsNotAsked) {
    WeatherServerAccess access;
    access.baseURL = "https://forecast.test";
    access.offersOpenMeteo = true;
    access.weatherToken = [] { return std::optional<std::string>("token-1"); };
    // The server answers 500 with a 60 s wait every time, and no request with the token may fall
    // inside a pause.
    const Week week = runWeek(
        WeatherProviderID::openMeteoServer,
        [](int) {
            return response(500, "", {{"Retry-After", "60"}});
        },
        access);
    std::cout << "weather soak, the forecast server answering 500: " << week.total
              << " requests in 7 days, at most " << week.busiestPlaceDay() << " a day for a place\n";
    EXPECT_EQ(week.duringPause, 0);
}

}  // namespace weather_store_soak_tests
}  // namespace varnel
