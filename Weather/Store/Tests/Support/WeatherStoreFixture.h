#pragma once

// What the weather store's tests share: virtual clocks, fixed places and reports, and the access to
// the store's internal state that the request engine and the cache have in production.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/Sleep.h"
#include "Foundation/TaskHandle.h"
#include "Weather/Service/RefreshPolicy.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {

namespace weather_store_test {

/// A folder of its own under the temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnel-weather-store-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace weather_store_test

/// Writes what, in production, only the request engine and the cache loader write.
struct WeatherStoreTestAccess {
    static WeatherStore::TrackingTable& tracking(WeatherStore& store) { return store.tracking_; }
    static void setState(WeatherStore& store, const UUID& id, WeatherState state) {
        store.states_.modify([&](WeatherStore::States& states) { states[id] = std::move(state); });
    }
    /// Sets the flag without telling `onUnsavedCacheChange`, as a cache write left it.
    static void setHasUnsavedCache(WeatherStore& store, bool value) { store.hasUnsavedCache_.set(value); }
    static void setServerRetryAt(WeatherStore& store, std::optional<Date> date) {
        store.serverRetryAt_ = date;
    }
    static void setRefusedToken(WeatherStore& store, std::optional<std::string> token) {
        store.refusedToken_ = std::move(token);
    }
    static const std::optional<std::string>& refusedToken(const WeatherStore& store) {
        return store.refusedToken_;
    }
    static void setInFlight(WeatherStore& store, TaskHandle task) { store.inFlight_ = std::move(task); }
    static bool isInFlightCancelled(const WeatherStore& store) { return store.inFlight_.isCancelled(); }
    /// The running task's end: it clears `inFlight` itself.
    static void endInFlight(WeatherStore& store) { store.inFlight_ = TaskHandle(); }
};

namespace weather_store_test {

using namespace std::chrono_literals;

/// 2026-03-07 10:00:00 UTC, a whole hour.
inline const Date morning = Date(std::chrono::seconds(1772877600));

/// The store's three clocks, on virtual time: the wall clock, the continuous clock and the random
/// source (one value, or the values of `sequence` in turn).
struct VirtualClocks {
    Date wall = morning;
    ContinuousInstant continuous = ContinuousInstant(1000s);
    double random = 0.5;
    /// The contact MET Norway's requests name; empty: none.
    std::string contact = "tests@varnel.test";

    WeatherStore::Environment environment(std::optional<std::filesystem::path> cacheURL = std::nullopt,
                                          bool offersOpenMeteo = false) {
        WeatherStore::Environment environment;
        environment.cacheURL = std::move(cacheURL);
        environment.offersOpenMeteo = offersOpenMeteo;
        environment.transport = std::make_shared<NoNetworkTransport>();
        environment.now = [this] { return wall; };
        environment.random = [this] { return random; };
        environment.continuousNow = [this] { return continuous; };
        environment.serviceContact = [this] { return contact; };
        return environment;
    }

    /// Moves both clocks on together.
    void advance(Duration duration) {
        wall += duration;
        continuous += duration;
    }
};

/// A fixed place id for a short name: its first six letters as the last bytes, so the text shows
/// them in hexadecimal ("zc" gives 00000000-0000-4000-8000-7A6300000000).
inline UUID placeID(std::string_view name) {
    UUID::Bytes bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 6), bytes.begin() + 10);
    return UUID(bytes);
}

inline WeatherLocation place(std::string_view name) {
    return WeatherLocation(placeID(name), std::string(name), "", std::nullopt, 40.42, -3.7, std::nullopt,
                           "UTC", WeatherLocation::Origin::city);
}

/// Weather on, MET Norway, the named places (the first the main one), 60 minutes.
inline WeatherSettings settingsWith(std::vector<std::string_view> names,
                                    WeatherProviderID provider = WeatherProviderID::metNorway) {
    WeatherSettings settings;
    settings.isEnabled = true;
    settings.provider = provider;
    for (std::string_view name : names)
        settings.locations.push_back(place(name));
    if (!settings.locations.empty()) settings.primaryLocationID = settings.locations.front().id;
    return settings;
}

/// A report of the place fetched at `fetchedAt`, valid for 30 minutes.
inline WeatherReport reportOf(const UUID& id, Date fetchedAt,
                              WeatherProviderID provider = WeatherProviderID::metNorway) {
    WeatherReport report;
    report.locationID = id;
    report.provider = provider;
    report.fetchedAt = fetchedAt;
    report.validUntil = fetchedAt + 30min;
    report.current.time = fetchedAt;
    report.current.condition = WeatherCondition::clear;
    report.current.temperature = 18.4;
    return report;
}

/// What the request engine leaves after a successful answer for the place at the store's now.
inline void answer(WeatherStore& store, const UUID& id, Date now) {
    const WeatherReport report = reportOf(id, now, store.activeProvider());
    WeatherStoreTestAccess::setState(store, id, WeatherState{report, false, std::nullopt});
    WeatherStore::Tracking& entry = WeatherStoreTestAccess::tracking(store)[id];
    entry = WeatherStore::Tracking();
    entry.nextRequest =
        RefreshPolicy::nextRequest(report.fetchedAt, report.validUntil,
                                   store.currentInterval().value_or(3600), info(store.activeProvider()), 0.5);
}

/// What the request engine leaves after a failed answer (the `failures`-th in a row).
inline void fail(WeatherStore& store, const UUID& id, Date now, int failures, WeatherError error) {
    WeatherStore::Tracking& entry = WeatherStoreTestAccess::tracking(store)[id];
    entry.failures = failures;
    entry.lastError = error;
    entry.nextRequest =
        RefreshPolicy::nextRetry(error, failures, now, store.currentInterval().value_or(3600));
}

/// A running request task that waits until it is cancelled, on `executor`.
inline Task<void> waitUntilCancelled(ContinuousInstant until) {
    (void)co_await sleepUntil(until, Duration::zero());
}

inline TaskHandle runningTask(ManualExecutor& executor) {
    TaskHandle task = spawn(executor, waitUntilCancelled(executor.now() + std::chrono::hours(24)));
    executor.runUntilIdle();
    return task;
}

}  // namespace weather_store_test
}  // namespace varnel
