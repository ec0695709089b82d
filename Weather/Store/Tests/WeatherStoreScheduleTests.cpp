// The weather store's refresh schedule: wanted places, the interval, the due rule, the deadline
// and its tolerance, demand and conditions, and re-planning; all on virtual time.
#include "Weather/Store/WeatherStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include "Weather/Store/Tests/Support/WeatherStoreFixture.h"

namespace varnel {
namespace weather_store_schedule_tests {

using namespace weather_store_test;
using std::chrono::milliseconds;

using Tracking = WeatherStore::Tracking;

// Builds a demand from menu-bar places and an optional dropdown place; names become ids through
// placeID.
WeatherDemand menuBar(std::vector<std::string_view> names,
                      std::optional<std::string_view> popover = std::nullopt) {
    WeatherDemand demand;
    for (std::string_view name : names)
        demand.menuBarLocationIDs.insert(placeID(name));
    if (popover) demand.popoverLocationID = placeID(*popover);
    return demand;
}

// Writable tracking entry for a place, for planting plans directly.
Tracking& entry(WeatherStore& store, std::string_view name) {
    return WeatherStoreTestAccess::tracking(store)[placeID(name)];
}

// Converts the store's continuous-clock deadline into a wait from now; duration_cast truncates, so
// 1999.6 ms reads as 1999 ms.
std::optional<milliseconds> waitOf(const WeatherStore& store, const VirtualClocks& clocks) {
    const std::optional<ContinuousInstant> deadline = store.nextDeadline();
    if (!deadline) return std::nullopt;
    return std::chrono::duration_cast<milliseconds>(*deadline - clocks.continuous);
}

TEST(WeatherStoreSchedule, DeadlineAndToleranceExamples) {
    // Each row gives settings, whether Open-Meteo is offered, an arrangement step, and the
    // expected due date, wait and deadline tolerance.
    struct Case {
        const char* name;
        WeatherSettings settings;
        bool offersOpenMeteo;
        std::function<void(WeatherStore&, VirtualClocks&)> arrange;
        std::optional<Date> due;
        std::optional<milliseconds> wait;
        Duration tolerance;
    };
    // Settings with A and B saved, the given interval in minutes and the given provider.
    const auto interval = [](std::int64_t minutes,
                             WeatherProviderID provider = WeatherProviderID::metNorway) {
        WeatherSettings settings = settingsWith({"A", "B"}, provider);
        settings.intervalMinutes = minutes;
        return settings;
    };
    // Plans both places the same distance ahead, so the earliest due date is that plan.
    const auto planIn = [](Duration wait) {
        return [wait](WeatherStore& store, VirtualClocks& clocks) {
            entry(store, "A").nextRequest = clocks.wall + wait;
            entry(store, "B").nextRequest = clocks.wall + wait;
        };
    };
    // Due dates are wall-clock Dates; waits are continuous-clock milliseconds. With 60 minutes the
    // tolerance is 300 s, with 30 minutes 180 s, with 15 minutes 90 s, and 60 s when no interval
    // applies.
    const std::vector<Case> cases{
        {"a wanted place never asked for is due now", interval(60), false,
         [](WeatherStore&, VirtualClocks&) {}, morning, milliseconds(0), 300s},
        {"fetched at 10:00, valid until 10:30, planned with r = 0.5 off the full hour", interval(30), false,
         [](WeatherStore& store, VirtualClocks& clocks) {
             // Both places are answered at morning under a 30-minute interval, then the interval
             // becomes 60 minutes; the new plan is morning plus 63 minutes, 3780000 ms.
             answer(store, placeID("A"), clocks.wall);
             answer(store, placeID("B"), clocks.wall);
             WeatherSettings settings = store.settings();
             settings.intervalMinutes = 60;
             store.setSettings(settings);  // plans every place again from its fetch
         },
         morning + 1h + 3min, milliseconds(3780000), 300s},
        {"a server pause three days ahead waits two days", interval(60), false,
         [](WeatherStore& store, VirtualClocks& clocks) {
             // With no plan of its own, each place waits for the server pause to end.
             entry(store, "A").nextRequest.reset();  // blocked until asked
             entry(store, "B").nextRequest.reset();
             // A pause 72 h ahead is the due date, but the wait is 172800000 ms, 48 h, so the
             // owner wakes earlier and asks again.
             WeatherStoreTestAccess::setServerRetryAt(store, clocks.wall + 72h);
         },
         morning + 72h, milliseconds(172800000), 300s},
        {"a due date 1.9996 s ahead", interval(60), false, planIn(1999600us), morning + 1999600us,
         milliseconds(1999), 300s},
        {"a due date 0.4 ms ahead waits a whole millisecond", interval(60), false, planIn(400us),
         morning + 400us, milliseconds(1), 300s},
        {"a plan 90000 s ahead is kept", interval(60), false, planIn(90000s), morning + 90000s,
         milliseconds(90000000), 300s},
        {"a plan three days ahead is from before the clock was set back: due now", interval(60), false,
         planIn(72h), morning, milliseconds(0), 300s},
        {"60 minutes doubled in low-power mode", interval(60), false,
         [](WeatherStore& store, VirtualClocks&) {
             // Low power doubles the 60 minutes, but places never asked for are still due at once
             // and the tolerance stays 300 s.
             store.setConditions(WeatherConditions{false, true, false});
         },
         morning, milliseconds(0), 300s},
        {"30 minutes", interval(30), false, [](WeatherStore&, VirtualClocks&) {}, morning, milliseconds(0),
         180s},
        {"Open-Meteo asked directly every 15 minutes", interval(15, WeatherProviderID::openMeteo), true,
         [](WeatherStore&, VirtualClocks&) {}, morning, milliseconds(0), 90s},
        {"no interval while the user is away", interval(60), false,
         [](WeatherStore& store, VirtualClocks&) {
             // While the user is away there is neither a due date nor a deadline.
             store.setConditions(WeatherConditions{true, false, false});
         },
         std::nullopt, std::nullopt, 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClocks clocks;
        // Each row uses fresh clocks, so every row starts at morning.
        WeatherStore store(c.settings, clocks.environment(std::nullopt, c.offersOpenMeteo));
        // A is shown in the menu bar and B in the dropdown, so both are wanted for either
        // provider.
        store.setDemand(menuBar({"A"}, "B"));
        c.arrange(store, clocks);
        EXPECT_EQ(store.nextDueDate(), c.due);
        EXPECT_EQ(waitOf(store, clocks), c.wait);
        EXPECT_EQ(store.deadlineTolerance(), c.tolerance);
    }
}

TEST(WeatherStoreSchedule, WantedPlacesFollowTheDemandAndTheProvidersBatchSize) {
    struct Case {
        const char* name;
        WeatherProviderID provider;
        WeatherDemand demand;
        std::vector<std::string_view> wanted;
    };
    const WeatherDemand nothing = WeatherDemand::none();
    // A provider with one place per request wants the shown places in the settings' order, C and A
    // giving A then C; a batching provider wants every saved place once any saved place is shown.
    const Case cases[]{
        {"one place per request: the menu bar's and the dropdown's, in the settings' order",
         WeatherProviderID::metNorway,
         menuBar({"C"}, "A"),
         {"A", "C"}},
        {"one place per request, the dropdown alone", WeatherProviderID::metNorway, menuBar({}, "B"), {"B"}},
        {"several places per request: every place",
         WeatherProviderID::openMeteo,
         menuBar({"B"}),
         {"A", "B", "C"}},
        {"nothing shown", WeatherProviderID::openMeteo, nothing, {}},
        {"only places that are not saved", WeatherProviderID::openMeteo, menuBar({"Z"}, "Y"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClocks clocks;
        // Three places saved; Open-Meteo is offered, so the openMeteo rows use it.
        WeatherStore store(settingsWith({"A", "B", "C"}, c.provider), clocks.environment(std::nullopt, true));
        store.setDemand(c.demand);
        std::vector<UUID> wanted;
        for (const WeatherLocation& location : store.wantedLocations())
            wanted.push_back(location.id);
        std::vector<UUID> expected;
        for (std::string_view name : c.wanted)
            expected.push_back(placeID(name));
        EXPECT_EQ(wanted, expected);
        // When nothing is wanted, even an ended server pause makes nothing due.
        if (expected.empty()) {
            // Nothing wanted: nothing due, even at the end of a server pause.
            WeatherStoreTestAccess::setServerRetryAt(store, clocks.wall + 1h);
            EXPECT_EQ(store.nextDueDate(), std::nullopt);
        }
    }
}

// Shows that the due date is the earliest plan among wanted places, and that unplanned, unwanted
// and in-flight cases do not count.
TEST(WeatherStoreSchedule, EarliestDueTimeOfTheWantedPlaces) {
    ManualExecutor executor;
    VirtualClocks clocks;
    WeatherStore store(settingsWith({"A", "B", "C"}), clocks.environment());
    store.setDemand(menuBar({"A", "B"}));
    entry(store, "A").nextRequest = clocks.wall + 20min;
    // A reset plan is never due on its own, not even 1000 h later; only a manual refresh asks for
    // it.
    entry(store, "B").nextRequest.reset();        // waits for a manual refresh
    // C is due but not wanted, so it does not pull the due date forward.
    entry(store, "C").nextRequest = clocks.wall;  // due, but not wanted
    EXPECT_EQ(store.nextDueDate(), clocks.wall + 20min);
    EXPECT_FALSE(store.isDue(placeID("A"), clocks.wall));
    EXPECT_FALSE(store.isDue(placeID("B"), clocks.wall + 1000h));
    EXPECT_TRUE(store.isDue(placeID("A"), clocks.wall + 20min));
    // A place with no tracking entry at all is due at once.
    EXPECT_TRUE(store.isDue(placeID("D"), clocks.wall));  // never asked for

    // The end of a server pause wakes the store when it comes first.
    WeatherStoreTestAccess::setServerRetryAt(store, clocks.wall + 5min);
    EXPECT_EQ(store.nextDueDate(), clocks.wall + 5min);
    WeatherStoreTestAccess::setServerRetryAt(store, std::nullopt);

    // Nothing is due while a request runs.
    WeatherStoreTestAccess::setInFlight(store, runningTask(executor));
    EXPECT_EQ(store.nextDueDate(), std::nullopt);
    EXPECT_EQ(store.nextDeadline(), std::nullopt);
    WeatherStoreTestAccess::endInFlight(store);
    executor.runUntilIdle();
    EXPECT_EQ(store.nextDueDate(), clocks.wall + 20min);
}

TEST(WeatherStoreSchedule, LowPowerReplansOnlyPlacesWithAReportAndNoFailures) {
    VirtualClocks clocks;
    WeatherStore store(settingsWith({"A", "B", "C"}), clocks.environment());
    // A has a report and no failures. B has a report but is in back-off, and C has only a failure.
    answer(store, placeID("A"), clocks.wall - 10min);
    answer(store, placeID("B"), clocks.wall - 10min);
    fail(store, placeID("B"), clocks.wall, 2, WeatherError::timedOut());  // in back-off, with a report
    fail(store, placeID("C"), clocks.wall, 1, WeatherError::offline());   // no report
    const WeatherStore::TrackingTable before = store.tracking();
    int scheduleChanges = 0;
    store.onScheduleChange = [&] { ++scheduleChanges; };

    // Fixes the random offset so the expected plan can be computed with
    // RefreshPolicy::nextRequest.
    clocks.random = 0.25;
    // Entering low power replans only A, from its fetch, with 7200 s; B and C keep their entries
    // and one schedule change is reported.
    store.setConditions(WeatherConditions{false, true, false});
    const WeatherReport& report = *store.states().at(placeID("A")).report;
    // Twice the hour, from the report's fetch, moved off the full hour by MET Norway's rule.
    EXPECT_EQ(store.tracking().at(placeID("A")).nextRequest,
              RefreshPolicy::nextRequest(report.fetchedAt, report.validUntil, 7200,
                                         info(WeatherProviderID::metNorway), 0.25));
    EXPECT_EQ(store.tracking().at(placeID("B")), before.at(placeID("B")));
    EXPECT_EQ(store.tracking().at(placeID("C")), before.at(placeID("C")));
    EXPECT_EQ(scheduleChanges, 1);

    // Critical battery: no interval, so the plan stays as it was.
    const WeatherStore::TrackingTable lowPower = store.tracking();
    // The critical-battery flag leaves no interval, so tracking is unchanged, yet a schedule
    // change is still reported.
    store.setConditions(WeatherConditions{false, true, true});
    EXPECT_EQ(store.tracking(), lowPower);
    EXPECT_EQ(scheduleChanges, 2);

    // Back to normal, A is planned again from the same fetch with 3600 s.
    store.setConditions(WeatherConditions{});
    EXPECT_EQ(store.tracking().at(placeID("A")).nextRequest,
              RefreshPolicy::nextRequest(report.fetchedAt, report.validUntil, 3600,
                                         info(WeatherProviderID::metNorway), 0.25));
}

TEST(WeatherStoreSchedule, GoingAwayCancelsAndComingBackKeepsTheOldPlan) {
    ManualExecutor executor;
    VirtualClocks clocks;
    WeatherStore store(settingsWith({"A", "B"}), clocks.environment());
    store.setDemand(menuBar({"A", "B"}));
    // A is answered now and B 50 minutes ago, so their plans differ.
    answer(store, placeID("A"), clocks.wall);
    answer(store, placeID("B"), clocks.wall - 50min);
    const WeatherStore::TrackingTable plan = store.tracking();
    WeatherStoreTestAccess::setInFlight(store, runningTask(executor));
    int scheduleChanges = 0;
    store.onScheduleChange = [&] { ++scheduleChanges; };

    // Going away cancels the running task, removes the interval and leaves no due date.
    store.setConditions(WeatherConditions{true, false, false});
    EXPECT_TRUE(WeatherStoreTestAccess::isInFlightCancelled(store));
    executor.runUntilIdle();
    WeatherStoreTestAccess::endInFlight(store);
    EXPECT_EQ(store.currentInterval(), std::nullopt);
    EXPECT_EQ(store.nextDueDate(), std::nullopt);

    // After three hours away the tracking is exactly the plan from before, the interval is 3600 s
    // again, and the earlier of the two past plans is due with a wait of 0 ms.
    clocks.advance(3h);
    store.setConditions(WeatherConditions{});
    EXPECT_EQ(store.tracking(), plan);
    EXPECT_EQ(store.currentInterval(), 3600);
    // Both plans passed while away: due at once.
    EXPECT_EQ(store.nextDueDate(),
              std::min(*plan.at(placeID("A")).nextRequest, *plan.at(placeID("B")).nextRequest));
    EXPECT_EQ(waitOf(store, clocks), milliseconds(0));
    EXPECT_EQ(scheduleChanges, 2);
}

TEST(WeatherStoreSchedule, KeptBodiesOfPlacesNoLongerWantedAreDropped) {
    // Each row gives the provider, the demand before and after, and the places whose kept body and
    // validators should be dropped.
    struct Case {
        const char* name;
        WeatherProviderID provider;
        WeatherDemand before;
        WeatherDemand after;
        std::vector<std::string_view> dropped;
    };
    // Only places that stop being wanted lose their body and validators. With a batching provider
    // every place stays wanted while anything is shown, and all three are dropped when nothing is.
    const Case cases[]{
        {"one place per request: the dropdown closes on a place not in the menu bar",
         WeatherProviderID::metNorway,
         menuBar({"A"}, "B"),
         menuBar({"A"}),
         {"B"}},
        {"one place per request: the dropdown closes on the menu bar's place",
         WeatherProviderID::metNorway,
         menuBar({"A"}, "A"),
         menuBar({"A"}),
         {}},
        {"several places per request: the dropdown closes",
         WeatherProviderID::openMeteo,
         menuBar({"A"}, "B"),
         menuBar({"A"}),
         {}},
        {"several places per request: nothing shown any more",
         WeatherProviderID::openMeteo,
         menuBar({"A"}, "B"),
         WeatherDemand::none(),
         {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClocks clocks;
        WeatherStore store(settingsWith({"A", "B", "C"}, c.provider), clocks.environment(std::nullopt, true));
        store.setDemand(c.before);
        for (std::string_view name : {"A", "B", "C"})
            answer(store, placeID(name), clocks.wall);
        // The places asked for so far keep the body and validators of their last answer.
        for (const WeatherLocation& location : store.wantedLocations()) {
            const std::string name = location.name;
            entry(store, name).validators = CacheValidators{"Sat, 07 Mar 2026 09:58:00 GMT", "\"abc\""};
            entry(store, name).lastBody = std::vector<std::uint8_t>{'{', '}'};
        }
        const WeatherStore::TrackingTable before = store.tracking();
        store.setDemand(c.after);
        for (std::string_view name : {"A", "B", "C"}) {
            // Only validators and lastBody are cleared; every other field of the entry must stay
            // as before.
            Tracking expected = before.at(placeID(name));
            if (std::ranges::find(c.dropped, name) != c.dropped.end()) {
                expected.validators.reset();
                expected.lastBody.reset();
            }
            EXPECT_EQ(store.tracking().at(placeID(name)), expected) << name;
        }
    }
}

// Shows that the plan follows wall-clock jumps although the continuous clock stays put.
TEST(WeatherStoreSchedule, WallClockSteps) {
    // A place planned after an answer at 10:00; then the wall clock jumps. The continuous clock
    // does not.
    struct Case {
        const char* name;
        Duration step;
    };
    const Case cases[]{{"set back three days", -72h}, {"three hours on", 3h}, {"a year on", 24h * 365}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClocks clocks;
        WeatherStore store(settingsWith({"A"}), clocks.environment());
        store.setDemand(menuBar({"A"}));
        answer(store, placeID("A"), clocks.wall);
        // Right after the answer the wait is over 50 minutes.
        ASSERT_GT(*waitOf(store, clocks), milliseconds(50 * 60 * 1000));

        // Only the wall clock moves. Whether it goes back three days or on by three hours or a
        // year, the place becomes due within one deadline tolerance.
        clocks.wall += c.step;
        // Due within one tolerance of the moment the owner asks again.
        ASSERT_TRUE(waitOf(store, clocks).has_value());
        EXPECT_LE(*waitOf(store, clocks), store.deadlineTolerance());
        EXPECT_TRUE(store.isDue(placeID("A"), clocks.wall));

        // Once answered, it waits a whole interval again.
        answer(store, placeID("A"), clocks.wall);
        EXPECT_FALSE(store.isDue(placeID("A"), clocks.wall));
        EXPECT_GT(*waitOf(store, clocks), milliseconds(50 * 60 * 1000));
    }
}

// Random sequences of settings, demand, conditions, answers and wall-clock changes; the store's
// invariants hold after every step.
TEST(WeatherStoreSchedule, InvariantsHoldOverRandomSequences) {
    const std::vector<std::string_view> names{"A", "B", "C", "D", "E"};
    // A fixed seed makes every sequence repeatable, so a failing step can be replayed from its
    // printed sequence and step.
    std::mt19937_64 generator(81);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(generator() % n); };
    const auto chance = [&](int percent) { return static_cast<int>(below(100)) < percent; };
    std::size_t steps = 0;

    for (int sequence = 0; sequence < 2000; ++sequence) {
        VirtualClocks clocks;
        // Even sequences use a cache path that does not exist and odd ones none; without a path
        // the store must never hold an unsaved cache.
        const bool withCache = sequence % 2 == 0;
        WeatherStore::Environment environment = clocks.environment(
            withCache ? std::optional<std::filesystem::path>("/nonexistent/weather.json") : std::nullopt);
        environment.offersOpenMeteo = chance(50);
        // Takes the top 53 bits of a 64-bit draw and scales them by 2^-53, giving a double in [0,
        // 1).
        environment.random = [&] { return static_cast<double>(generator() >> 11) * 0x1.0p-53; };
        WeatherStore store(settingsWith({"A", "B"}), std::move(environment));
        // Each sequence runs 1 to 50 steps, each picking one of five kinds of change.
        const int length = 1 + static_cast<int>(below(50));
        for (int step = 0; step < length; ++step, ++steps) {
            switch (below(5)) {
                case 0: {  // settings
                    WeatherSettings settings = store.settings();
                    switch (below(7)) {
                        case 0:
                            settings.isEnabled = !settings.isEnabled;
                            break;
                        case 1:
                            if (settings.locations.size() < names.size()) {
                                std::string_view name = names[below(names.size())];
                                if (std::ranges::find(settings.locations, placeID(name),
                                                      &WeatherLocation::id) == settings.locations.end())
                                    settings.locations.push_back(place(name));
                            }
                            break;
                        case 2:
                            if (!settings.locations.empty())
                                settings.locations.erase(
                                    settings.locations.begin() +
                                    static_cast<std::ptrdiff_t>(below(settings.locations.size())));
                            break;
                        case 3:
                            if (!settings.locations.empty())
                                settings.locations[below(settings.locations.size())].name += "x";
                            std::ranges::reverse(settings.locations);
                            break;
                        case 4:
                            settings.provider = allWeatherProviderIDs[below(3)];
                            break;
                        case 5:
                            settings.intervalMinutes = WeatherSettings::intervalChoices[below(5)];
                            break;
                        default:
                            settings.units.temperature = chance(50) ? WeatherUnits::Temperature::celsius
                                                                    : WeatherUnits::Temperature::fahrenheit;
                    }
                    store.setSettings(std::move(settings));
                    break;
                }
                case 1: {  // demand
                    WeatherDemand demand;
                    for (std::string_view name : names)
                        if (chance(30)) demand.menuBarLocationIDs.insert(placeID(name));
                    if (chance(40)) demand.popoverLocationID = placeID(names[below(names.size())]);
                    store.setDemand(demand);
                    break;
                }
                case 2:  // conditions
                    store.setConditions(WeatherConditions{chance(20), chance(40), chance(10)});
                    break;
                case 3: {  // the wall clock moves, by up to a year either way
                    constexpr std::int64_t year = 365LL * 86400;
                    // 70% of the time the clock moves forward by up to 7199 s; otherwise it jumps
                    // anywhere within a year either way.
                    const std::int64_t seconds = chance(70)
                                                     ? static_cast<std::int64_t>(below(7200))
                                                     : static_cast<std::int64_t>(below(2 * year)) - year;
                    clocks.wall += std::chrono::seconds(seconds);
                    // The continuous clock only moves forward, by the forward part of a step.
                    clocks.continuous += std::chrono::seconds(std::max<std::int64_t>(seconds, 0));
                    break;
                }
                default:  // the due places are answered, as the request engine would
                    // While weather is off nothing is answered, matching the request engine.
                    if (!store.settings().isEnabled) break;
                    for (const WeatherLocation& location : store.wantedLocations()) {
                        if (!store.isDue(location.id, clocks.wall)) continue;
                        if (chance(70))
                            answer(store, location.id, clocks.wall);
                        else
                            fail(store, location.id, clocks.wall, 1 + static_cast<int>(below(5)),
                                 chance(20) ? WeatherError::rejected(404) : WeatherError::offline());
                    }
            }

            // After each step every tracked id is a saved place, a disabled store holds no state
            // or tracking, and any deadline lies between now and maximumDeadlineWait ahead.
            const WeatherSettings& settings = store.settings();
            for (const auto& [id, tracked] : store.tracking()) {
                ASSERT_NE(std::ranges::find(settings.locations, id, &WeatherLocation::id),
                          settings.locations.end())
                    << "sequence " << sequence << ", step " << step;
            }
            if (!withCache) {
                ASSERT_FALSE(store.hasUnsavedCache()) << "sequence " << sequence << ", step " << step;
            }
            if (!settings.isEnabled) {
                ASSERT_TRUE(store.states().empty()) << "sequence " << sequence << ", step " << step;
                ASSERT_TRUE(store.tracking().empty()) << "sequence " << sequence << ", step " << step;
            }
            if (const std::optional<ContinuousInstant> deadline = store.nextDeadline()) {
                ASSERT_GE(*deadline, clocks.continuous) << "sequence " << sequence << ", step " << step;
                ASSERT_LE(*deadline - clocks.continuous, WeatherStore::maximumDeadlineWait)
                    << "sequence " << sequence << ", step " << step;
            }
        }
    }
    // Records the total number of steps run as a test property in the test's output.
    RecordProperty("steps", static_cast<int>(steps));
}

}  // namespace weather_store_schedule_tests
}  // namespace varnel
