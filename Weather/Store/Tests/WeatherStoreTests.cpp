// The weather store's state: construction (normal and fixed), settings changes and their effects,
// and what observers and callbacks are told.
#include "Weather/Store/WeatherStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "Foundation/Observation.h"
#include "Weather/Store/Tests/Support/WeatherStoreFixture.h"

namespace varnel {
namespace weather_store_tests {

using namespace weather_store_test;

/// Records, in order, every callback the store makes, as short texts ("removed <id>", "fallback
/// none", "unsaved true", "schedule").
struct CallbackLog {
    // One entry per callback, in the order the store made them; the tests compare the whole
    // vector, so order and count both matter.
    std::vector<std::string> calls;

    // Replaces all five callbacks of the store; each lambda holds `this`, so the log must outlive
    // every call the store makes.
    void install(WeatherStore& store) {
        store.onLocationRemoved = [this](const std::string& id) { calls.push_back("removed " + id); };
        store.onFallbackChange = [this](WeatherStore::Fallback fallback) {
            calls.push_back(fallback ? "fallback " + message(*fallback) : "fallback none");
        };
        store.onUnsavedCacheChange = [this](bool value) {
            calls.push_back(value ? "unsaved true" : "unsaved false");
        };
        store.onScheduleChange = [this] { calls.push_back("schedule"); };
        store.onObservation = [this](const WeatherReport&) { calls.push_back("observation"); };
    }
};

/// One-shot observations of each observed property; `told` names those whose change was announced.
struct ObserverLog {
    // Names of the properties whose one-shot observation fired; a set, so each name enters at most
    // once.
    std::set<std::string> told;
    std::vector<Observation> observations;

    // Each watch reads one property under `Observation::once`, so the first change after install
    // adds its name to `told`; the observations are held in `observations` for the log's lifetime.
    void install(const WeatherStore& store) {
        const auto watch = [&](std::string name, std::function<void()> read) {
            observations.push_back(Observation::once(read, [this, name] { told.insert(name); }));
        };
        watch("settings", [&store] { store.settings(); });
        watch("states", [&store] { store.states(); });
        watch("hasUnsavedCache", [&store] { store.hasUnsavedCache(); });
        watch("requestCount", [&store] { store.requestCount(); });
        watch("activeProvider", [&store] { store.activeProvider(); });
        watch("fallback", [&store] { store.fallback(); });
    }
};

// Collects the keys of a table keyed by place id, such as the states or the tracking table, for
// comparing with `ids`.
template <class Map>
std::set<UUID> keysOf(const Map& map) {
    std::set<UUID> keys;
    for (const auto& [id, value] : map)
        keys.insert(id);
    return keys;
}

// Turns place names into their ids through `placeID`, as a set so the order of names does not
// matter.
std::set<UUID> ids(std::vector<std::string_view> names) {
    std::set<UUID> result;
    for (std::string_view name : names)
        result.insert(placeID(name));
    return result;
}

// Each case applies one settings change to a prepared store and checks the surviving states and
// plans, the callbacks in order, the observed properties told, the unsaved flag, the active
// provider and the cache file.
TEST(WeatherStore, SettingsChangeEffects) {
    // Before each change: weather on with A, B and C (A the main place), a forecast and a plan for
    // each, and a cache file holding them.
    const WeatherSettings base = settingsWith({"A", "B", "C"});
    // Copies `base` and applies one change, so every case starts from the same settings.
    const auto edit = [&](std::function<void(WeatherSettings&)> change) {
        WeatherSettings settings = base;
        change(settings);
        return settings;
    };
    struct Case {
        const char* name;
        WeatherSettings before;
        WeatherSettings after;
        // Whether the environment offers Open-Meteo; the provider cases need it for `openMeteo` to
        // become active.
        bool offersOpenMeteo;
        // The unsaved flag set before the change; only "weather off" starts true, so its reset to
        // false is a change that gets told.
        bool startsUnsaved;
        // Ids expected in the states table after the change; the next field holds those expected
        // in the tracking table.
        std::set<UUID> states;
        std::set<UUID> tracking;
        // With a cache location; without one the "unsaved" calls and the flag's observers drop out.
        std::vector<std::string> calls;
        std::set<std::string> told;
        // The expected unsaved flag with a cache location; without one it is always expected
        // false.
        bool unsaved;
        WeatherProviderID activeProvider;
    };
    // The removal callback carries the id as text, so B's removal is expected as "removed "
    // followed by this.
    const std::string b = placeID("B").text();
    // Base with weather switched off: the target of "weather off" and the start of "weather on
    // again".
    WeatherSettings off = base;
    off.isEnabled = false;
    const std::set<UUID> all = ids({"A", "B", "C"});
    // The usual calls for a change of places or provider: the cache marked unsaved, then the
    // schedule.
    const std::vector<std::string> markedAndScheduled{"unsaved true", "schedule"};
    const std::set<std::string> settingsAndFlag{"settings", "hasUnsavedCache"};
    constexpr WeatherProviderID met = WeatherProviderID::metNorway;
    constexpr WeatherProviderID openMeteo = WeatherProviderID::openMeteo;
    // clang-format off
    const std::vector<Case> cases{
        {"a place removed", base, edit([](WeatherSettings& s) { s.locations.erase(s.locations.begin() + 1); }),
         false, false, ids({"A", "C"}), ids({"A", "C"}), {"removed " + b, "unsaved true", "schedule"},
         {"settings", "states", "hasUnsavedCache"}, true, met},
        {"a place added", base, edit([](WeatherSettings& s) { s.locations.push_back(place("D")); }),
         false, false, all, all, markedAndScheduled, settingsAndFlag, true, met},
        {"a place edited", base, edit([](WeatherSettings& s) { s.locations[1].shortLabel = "BEE"; }),
         false, false, all, ids({"A", "C"}), markedAndScheduled, settingsAndFlag, true, met},
        {"places reordered", base, edit([](WeatherSettings& s) { std::ranges::reverse(s.locations); }),
         false, false, all, all, markedAndScheduled, settingsAndFlag, true, met},
        {"another primary place", base, edit([](WeatherSettings& s) { s.primaryLocationID = placeID("C"); }),
         false, false, all, all, markedAndScheduled, settingsAndFlag, true, met},
        {"interval", base, edit([](WeatherSettings& s) { s.intervalMinutes = 120; }),
         false, false, all, all, {"schedule"}, {"settings"}, false, met},
        {"provider", base, edit([](WeatherSettings& s) { s.provider = openMeteo; }),
         true, false, all, {}, markedAndScheduled, {"settings", "hasUnsavedCache", "activeProvider"}, true, openMeteo},
        {"units only", base, edit([](WeatherSettings& s) { s.units.temperature = WeatherUnits::Temperature::fahrenheit; }),
         false, false, all, all, {"schedule"}, {"settings"}, false, met},
        {"weather off", base, off,
         false, true, {}, {}, {"unsaved false", "schedule"}, {"settings", "states", "hasUnsavedCache"}, false, met},
        {"weather on again", off, base,
         false, false, {}, {}, {"schedule"}, {"settings"}, false, met},
        {"a place removed with a provider change", base,
         edit([](WeatherSettings& s) { s.locations.erase(s.locations.begin() + 1); s.provider = openMeteo; }),
         true, false, all, {}, {"removed " + b, "unsaved true", "schedule"},
         {"settings", "hasUnsavedCache", "activeProvider"}, true, openMeteo},
    };
    // clang-format on

    for (const Case& c : cases) {
        // Every case runs twice; after the change, the unsaved calls and the flag's observer are
        // stripped from the expectations when there is no cache location.
        for (const bool withCache : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withCache ? ", with a cache" : ", without a cache"));
            TemporaryFolder folder;
            const std::filesystem::path cacheFile = folder.path() / "weather.json";
            // A real file at the cache location, so the last check can see whether the change
            // deleted it.
            std::ofstream(cacheFile) << "{}";
            VirtualClocks clocks;
            WeatherStore store(
                c.before,
                clocks.environment(withCache ? std::optional(cacheFile) : std::nullopt, c.offersOpenMeteo));
            // Only an enabled store gets a forecast and a plan per place, which is why "weather on
            // again" expects both tables empty.
            if (c.before.isEnabled) {
                for (const WeatherLocation& location : c.before.locations)
                    answer(store, location.id, clocks.wall);
            }
            // Forces the flag's start value; without a cache location the flag stays as the store
            // made it.
            if (withCache) WeatherStoreTestAccess::setHasUnsavedCache(store, c.startsUnsaved);
            // A copy of the plans before the change, for checking the entries that are kept.
            const WeatherStore::TrackingTable planned = store.tracking();
            CallbackLog log;
            log.install(store);
            ObserverLog observers;
            observers.install(store);

            // The single change under test; the log and observers were installed just before, so
            // they see only its effects.
            store.setSettings(c.after);

            // For "a place edited" B keeps its state but loses its plan, so the states hold A, B
            // and C and the tracking only A and C.
            EXPECT_EQ(keysOf(store.states()), c.states);
            EXPECT_EQ(keysOf(store.tracking()), c.tracking);
            // Every entry left in tracking was there before, so `planned.at` finds it; an entry
            // the change added would throw here.
            for (const auto& [id, entry] : store.tracking()) {
                // Kept entries keep their plan, except after a change of interval.
                if (c.after.intervalMinutes == c.before.intervalMinutes)
                    EXPECT_EQ(entry, planned.at(id));
                else
                    EXPECT_NE(entry.nextRequest, planned.at(id).nextRequest);
            }
            // Copies, so the case's own expectations stay as written for the next pass.
            std::vector<std::string> calls = c.calls;
            std::set<std::string> told = c.told;
            if (!withCache) {
                // "weather off" expects "unsaved false" then "schedule"; without a cache only
                // "schedule" remains.
                std::erase_if(calls, [](const std::string& call) { return call.starts_with("unsaved"); });
                told.erase("hasUnsavedCache");
            }
            EXPECT_EQ(log.calls, calls);
            EXPECT_EQ(observers.told, told);
            // True only with a cache location and a case that expects the flag set.
            EXPECT_EQ(store.hasUnsavedCache(), withCache && c.unsaved);
            EXPECT_EQ(store.activeProvider(), c.activeProvider);
            EXPECT_EQ(store.settings(), c.after);
            // Switching off deletes the cache file; nothing else touches it.
            EXPECT_EQ(std::filesystem::exists(cacheFile),
                      !(withCache && !c.after.isEnabled && c.before.isEnabled));
        }
    }
}

// The removed places are told first, in the order of the old list, as upper-case id text.
TEST(WeatherStore, RemovedPlacesAreToldInTheirOrderAsUpperCaseText) {
    VirtualClocks clocks;
    WeatherStore store(settingsWith({"zc", "zb", "za"}), clocks.environment());
    CallbackLog log;
    log.install(store);
    // Of the three places only zb stays, so two are removed.
    store.setSettings(settingsWith({"zb"}));
    // The two removals plus one later call; only the removals are checked by text.
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0], "removed 00000000-0000-4000-8000-7A6300000000");
    EXPECT_EQ(log.calls[1], "removed 00000000-0000-4000-8000-7A6100000000");

    // Places removed while weather is off are told too; switching off alone removes none.
    WeatherSettings off = settingsWith({"zb"});
    off.isEnabled = false;
    log.calls.clear();
    // Switching off with the same place list removes nothing, so the only call is the schedule.
    store.setSettings(off);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"schedule"}));
    off.locations.clear();
    log.calls.clear();
    // Emptying the list while weather is off still tells the removal of zb, before the schedule.
    store.setSettings(off);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"removed 00000000-0000-4000-8000-7A6200000000", "schedule"}));
}

// A store given values equal to those it holds must neither call back, notify an observer nor
// touch its plans.
TEST(WeatherStore, EqualValuesNotifyNobodyAndCallNothing) {
    VirtualClocks clocks;
    // A cache location in a folder that does not exist.
    WeatherStore store(settingsWith({"A", "B"}), clocks.environment("/nonexistent/weather.json"));
    WeatherDemand demand{{placeID("A")}, std::nullopt};
    const WeatherConditions conditions{false, true, false};
    store.setDemand(demand);
    store.setConditions(conditions);
    // A plan for A, so the tracking comparison at the end has an entry to keep.
    answer(store, placeID("A"), clocks.wall);
    const WeatherStore::TrackingTable tracking = store.tracking();

    CallbackLog log;
    log.install(store);
    ObserverLog observers;
    observers.install(store);
    // Equal settings end at the early return of the settings change, before any removal or
    // schedule call.
    store.setSettings(settingsWith({"A", "B"}));
    store.setDemand(demand);
    store.setConditions(conditions);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(observers.told.empty());
    EXPECT_EQ(store.tracking(), tracking);
}

// The chosen provider resolves at construction to `openMeteo`, directly or through the server
// choice, only when it is offered, and to `metNorway` otherwise.
TEST(WeatherStore, ConstructionCallsNothingAndResolvesTheProvider) {
    struct Case {
        WeatherProviderID chosen;
        bool offersOpenMeteo;
        WeatherProviderID active;
    };
    const Case cases[]{
        {WeatherProviderID::metNorway, true, WeatherProviderID::metNorway},
        {WeatherProviderID::openMeteo, false, WeatherProviderID::metNorway},
        {WeatherProviderID::openMeteo, true, WeatherProviderID::openMeteo},
        {WeatherProviderID::openMeteoServer, false, WeatherProviderID::metNorway},
        {WeatherProviderID::openMeteoServer, true, WeatherProviderID::openMeteo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.chosen)) + (c.offersOpenMeteo ? ", offered" : ", not offered"));
        VirtualClocks clocks;
        bool called = false;
        // Nothing a constructor could reach is installed before it returns; the owner installs the
        // callbacks afterwards and reads the first fallback itself.
        WeatherStore store(settingsWith({"A"}, c.chosen),
                           clocks.environment("/nonexistent/weather.json", c.offersOpenMeteo));
        // Installed only after construction, as the owner does; the reads below must not trigger
        // it either.
        store.onFallbackChange = [&](WeatherStore::Fallback) { called = true; };
        EXPECT_EQ(store.activeProvider(), c.active);
        // No fallback in any case, even when `openMeteo` was chosen but not offered and
        // `metNorway` is used instead.
        EXPECT_EQ(store.fallback(), std::nullopt);
        EXPECT_FALSE(store.hasUnsavedCache());
        EXPECT_TRUE(store.states().empty());
        EXPECT_TRUE(store.tracking().empty());
        EXPECT_EQ(store.requestCount(), 0);
        EXPECT_FALSE(called);
    }
}

TEST(WeatherStore, FixedStoreShowsOneReportAndIsNeverDue) {
    // A report twelve minutes old; the fixed store shows it as it is.
    const WeatherReport report = reportOf(placeID("A"), std::chrono::system_clock::now() - 12min);
    const std::shared_ptr<WeatherStore> store = WeatherStore::fixed(report, settingsWith({"A", "B"}));
    // The settings list A and B, yet only the report's place A has a state, neither loading nor
    // failed.
    ASSERT_EQ(store->states().size(), 1u);
    EXPECT_EQ(store->states().at(placeID("A")), (WeatherState{report, false, std::nullopt}));
    EXPECT_EQ(store->requestCount(), 0);
    EXPECT_TRUE(store->isFixed());
    // A fixed store is built without a cache location or a server.
    EXPECT_FALSE(store->cacheURL().has_value());
    EXPECT_FALSE(store->server().has_value());

    // Whatever is shown and whatever the conditions, nothing is ever due.
    store->setDemand(WeatherDemand{{placeID("A"), placeID("B")}, placeID("B")});
    EXPECT_EQ(store->currentInterval(), std::nullopt);
    EXPECT_EQ(store->nextDueDate(), std::nullopt);
    EXPECT_EQ(store->nextDeadline(), std::nullopt);
    EXPECT_EQ(store->deadlineTolerance(), WeatherStore::toleranceWithoutInterval);
    store->setConditions(WeatherConditions{false, true, false});
    EXPECT_EQ(store->nextDueDate(), std::nullopt);
}

// Changes that would mark a cache unsaved, such as new places, a new provider, or switching off
// and on, never set the flag or call back about it without a cache location.
TEST(WeatherStore, WithoutACacheLocationNothingIsEverUnsaved) {
    VirtualClocks clocks;
    WeatherStore store(settingsWith({"A"}), clocks.environment());
    CallbackLog log;
    log.install(store);
    WeatherSettings settings = settingsWith({"B", "A"}, WeatherProviderID::openMeteo);
    store.setSettings(settings);
    settings.isEnabled = false;
    store.setSettings(settings);
    settings.isEnabled = true;
    store.setSettings(settings);
    EXPECT_FALSE(store.hasUnsavedCache());
    EXPECT_EQ(
        std::ranges::count_if(log.calls, [](const std::string& call) { return call.starts_with("unsaved"); }),
        0);
}

// A provider change cancels the running request and clears every plan but keeps A's forecast.
TEST(WeatherStore, ProviderChangeCancelsTheRunningRequestAndKeepsForecasts) {
    ManualExecutor executor;
    VirtualClocks clocks;
    WeatherStore store(settingsWith({"A", "B"}), clocks.environment(std::nullopt, true));
    answer(store, placeID("A"), clocks.wall);
    // Makes a task of the manual executor the store's running request.
    WeatherStoreTestAccess::setInFlight(store, runningTask(executor));

    store.setSettings(settingsWith({"A", "B"}, WeatherProviderID::openMeteo));
    EXPECT_TRUE(WeatherStoreTestAccess::isInFlightCancelled(store));
    EXPECT_TRUE(store.isInFlight());  // the task clears it as it ends
    EXPECT_EQ(keysOf(store.states()), ids({"A"}));
    EXPECT_TRUE(store.tracking().empty());
    // Runs the executor's queued work, then ends the running request through test access before
    // the store goes away.
    executor.runUntilIdle();
    WeatherStoreTestAccess::endInFlight(store);
}

// Each callback is read at the time of its call, so one may replace itself, and the store may be
// released from inside a callback.
TEST(WeatherStore, CallbacksAreReadAfreshAndMayReenterTheStore) {
    VirtualClocks clocks;
    // Owned by a shared pointer, which the store's delivery of calls locks to keep itself alive
    // while callbacks run.
    auto store = std::make_shared<WeatherStore>(settingsWith({"A", "B"}), clocks.environment());
    std::vector<std::string> calls;
    store->onLocationRemoved = [&](const std::string&) {
        calls.push_back("first");
        // Replaced from inside its own call: the next removal reaches the new one.
        store->onLocationRemoved = [&](const std::string&) { calls.push_back("second"); };
    };
    store->onScheduleChange = [&] {
        calls.push_back("schedule");
        // The owner reads the deadline after each change, and may drop the store in the callback.
        (void)store->nextDeadline();
        store->onScheduleChange = nullptr;
        store.reset();
    };
    // Empty settings remove A and B, giving two removal calls and then the schedule call.
    store->setSettings(settingsWith({}));
    // "second" shows that the replacement was read for the second removal; the store is gone once
    // the calls return.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "schedule"}));
    EXPECT_EQ(store, nullptr);
}

}  // namespace weather_store_tests
}  // namespace varnel
