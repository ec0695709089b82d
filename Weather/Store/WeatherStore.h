#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Foundation/Observed.h"
#include "Foundation/TaskHandle.h"
#include "Foundation/UUID.h"
#include "Weather/Service/CacheValidators.h"
#include "Weather/Service/RefreshPolicy.h"
#include "Weather/Service/VarnelServer.h"
#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherTransport.h"
#include "Weather/Store/ManualRefreshResult.h"
#include "Weather/Store/WeatherDemand.h"
#include "Weather/Store/WeatherOutcome.h"
#include "Weather/Store/WeatherState.h"
#include "Weather/Store/WeatherStateSource.h"
#include "Weather/WeatherProviderID.h"
#include "Weather/WeatherReport.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

struct WeatherStoreTestAccess;

/// Everything a store is given besides its settings. An empty callable takes the real source:
/// the system wall clock, `ContinuousClock`, a uniform generator seeded from the kernel.
struct WeatherStoreEnvironment {
    /// What the application hands over for the forecast server; none without server access.
    std::optional<WeatherServerAccess> server;
    /// Where the cache file lives; none disables the cache.
    std::optional<std::filesystem::path> cacheURL;
    /// Sends every request; none: a `URLSessionTransport` for the server's host (if any).
    std::shared_ptr<WeatherTransport> transport;
    std::function<Date()> now;
    /// A real number from 0 up to (excluding) 1.
    std::function<double()> random;
    /// Without server access, whether Open-Meteo may be asked directly.
    bool offersOpenMeteo = false;
    std::function<ContinuousInstant()> continuousNow;
    /// The main thread's executor, where requests start and their answers are applied; without
    /// it no request is ever started.
    Executor* mainExecutor = nullptr;
    /// Where requests are built and answers decoded; none: a serial queue of the store's own
    /// ("Varnel weather"), started with the first request.
    std::shared_ptr<Executor> requestQueue;
    /// Where the store reports what the services' terms ask to be logged.
    Diagnostics diagnostics;
    /// Makes the provider of a request (its id, the forecast server's base address); empty: the
    /// real providers. Called off the main thread.
    std::function<std::unique_ptr<WeatherProvider>(WeatherProviderID, std::optional<std::string> baseURL)>
        makeProvider;
    /// The contact address MET Norway's requests name; empty: the one installed for the run
    /// (`ServiceContact::projectContact`). While it is empty MET Norway is never asked.
    std::function<std::string()> serviceContact;
};

/// The one object of the weather module that holds live weather state: per saved place the latest
/// forecast, whether a request is under way and the last error; the settings it works with, the
/// demand, the machine's conditions and the per-place request bookkeeping. It keeps no timer: the
/// owner reads `nextDeadline` and `deadlineTolerance` after each `onScheduleChange` and wakes it.
///
/// The interface sees it only as a `WeatherStateSource`: the states and the Refresh button.
///
/// Held by `std::shared_ptr` (a running request holds it weakly) and confined to the main thread:
/// every operation, every callback and every observer runs there.
///
/// Observed (reading registers interest; a write announces a change; an equal whole value is
/// stored silently; an edit of one `states` entry or of `requestCount` always announces):
/// `settings`, `states`, `hasUnsavedCache`, `requestCount`, `activeProvider`, `fallback`. One
/// operation is one mutation batch, and the callbacks it triggers run after the batch's
/// notifications, in the order the operation reached them.
///
/// The callbacks are plain members: empty means none; each is read afresh at each use, called
/// synchronously by the operation that triggers it, and never during construction.
///
/// Time comes only from the injected clocks: `now` (the wall clock; plans are wall-clock dates),
/// `continuousNow` (the clock `nextDeadline` is laid on) and `random` (0 up to 1, the jitter of
/// plans).
class WeatherStore final : public WeatherStateSource, public std::enable_shared_from_this<WeatherStore> {
public:
    /// The request bookkeeping of one place. A fresh entry is (none, 0, none, none, none).
    struct Tracking {
        /// When the place is next due; none: no automatic attempt until something sets it.
        std::optional<Date> nextRequest;
        /// Consecutive failed attempts; 0 after a success.
        int failures = 0;
        /// Last-Modified and ETag of the last successful response, sent with the next request.
        std::optional<CacheValidators> validators;
        /// The body of the last successful response, kept only for providers that take one place per
        /// request; it answers a 304.
        std::optional<std::vector<std::uint8_t>> lastBody;
        /// The error of the last failed attempt; none after a success.
        std::optional<WeatherError> lastError;

        friend bool operator==(const Tracking&, const Tracking&) = default;
    };

    /// Per place id, ordered by id.
    using States = WeatherStateSource::States;
    using TrackingTable = std::map<UUID, Tracking>;

    /// Why MET Norway is asked in place of the chosen Open-Meteo service, or none.
    using Fallback = std::optional<OpenMeteoFallback>;

    using Environment = WeatherStoreEnvironment;

    /// The longest wait `nextDeadline` gives: two days.
    static constexpr std::chrono::seconds maximumDeadlineWait{172800};
    /// No plan or retry lies more than 86400 s ahead; one more than this after now means the wall
    /// clock was set back, and the place counts as due (its plan as now).
    static constexpr std::chrono::seconds planHorizon{90000};
    /// The tolerance of a deadline without a refresh interval, and the largest one.
    static constexpr std::chrono::seconds toleranceWithoutInterval{60};
    static constexpr std::chrono::seconds largestTolerance{300};

    /// The largest cache file, in bytes, that is written or read.
    static constexpr std::size_t maximumCacheSize = 131072;
    /// The reports of a cache file beyond this many are never read.
    static constexpr std::size_t maximumCachedReports = 10;
    /// A cached report this old or older is not loaded.
    static constexpr std::chrono::seconds maximumCacheAge{86400};
    /// A loaded place is due at the latest this long after the load.
    static constexpr std::chrono::seconds longestCachedPlan{10800};

    /// The cache file of the application `bundleIdentifier` in the caches folder `caches`:
    /// `<caches>/<bundleIdentifier>/weather.json`; none without an identifier, with one that
    /// `isValidBundleIdentifier` refuses, or without a caches folder (an empty path is none).
    static std::optional<std::filesystem::path> cacheURL(const std::optional<std::string>& bundleIdentifier,
                                                         const std::optional<std::filesystem::path>& caches);
    /// Fewer than 256 bytes which, split at every ".", give at least two pieces, each non-empty and
    /// made only of ASCII letters, digits and "-".
    static bool isValidBundleIdentifier(std::string_view identifier);
    /// The application's cache file: `cacheURL` of its bundle identifier (AppBundle) in the user's
    /// caches folder, "~/.cache/com.ostrand.VarnelZuvuz/weather.json".
    static std::optional<std::filesystem::path> defaultCacheURL(
        const std::optional<std::string>& bundleIdentifier);

    /// The cache file's bytes for `reports` in that order: `{"reports":[`, each report's stored form
    /// (a report with a number that is not finite left out) that still fits with the tail under
    /// `limit` bytes, comma-separated, and the tail; none when no report fits.
    static std::optional<std::string> cacheText(std::span<const WeatherReport> reports, std::size_t limit,
                                                std::string_view language);
    /// `],"language":"<language>","version":<version>}`.
    static std::string cacheTail(int version, std::string_view language);
    /// 1 when a report has hourly forecasts none of which has a humidity, else 2.
    static int cacheVersion(std::span<const WeatherReport> reports);

    /// A normal store. Never fails: an unusable cache leaves it empty. Calls no callback.
    explicit WeatherStore(WeatherSettings settings, Environment environment = {});

    /// A store that shows `report` under `settings` and never sends a request: no server access, no
    /// cache, `NoNetworkTransport`, the real clocks. It never has a refresh interval, so nothing is
    /// ever due.
    static std::shared_ptr<WeatherStore> fixed(WeatherReport report, WeatherSettings settings);

    WeatherStore(const WeatherStore&) = delete;
    WeatherStore& operator=(const WeatherStore&) = delete;

    // Observed properties.

    const WeatherSettings& settings() const { return settings_.get(); }
    /// Assigns the settings; when they differ from the current ones, applies the change (places
    /// removed, added or edited, provider, interval, weather off or on) and calls `onScheduleChange`.
    void setSettings(WeatherSettings settings);

    /// One entry per place that has a forecast or has been requested.
    const States& states() const override { return states_.get(); }
    /// The cache file no longer matches what it should hold. Never true without a cache location.
    bool hasUnsavedCache() const { return hasUnsavedCache_.get(); }
    /// The number of provider requests the store has made.
    std::int64_t requestCount() const { return requestCount_.get(); }
    /// The provider actually asked (may differ from `settings().provider`).
    WeatherProviderID activeProvider() const { return activeProvider_.get(); }
    Fallback fallback() const { return fallback_.get(); }

    /// The forecast-server access given at construction. Not observed.
    const std::optional<WeatherServerAccess>& server() const noexcept { return server_; }

    // Callbacks.

    /// The next due time may have moved: read `nextDeadline` and `deadlineTolerance` again.
    std::function<void()> onScheduleChange;
    /// Told the new `hasUnsavedCache` each time it changes.
    std::function<void(bool)> onUnsavedCacheChange;
    /// Receives a newly accepted report whose current conditions are newer than those shown before
    /// (never for a 304); the application makes the disk history's observation of it.
    std::function<void(const WeatherReport&)> onObservation;
    /// Receives the upper-case identifier text of each place removed from the settings.
    std::function<void(const std::string&)> onLocationRemoved;
    /// Told the new `fallback` each time it changes.
    std::function<void(Fallback)> onFallbackChange;

    // Scheduling.

    /// Which places the menu bar item and the open dropdown show. A new demand drops the kept body
    /// and validators of the places no longer wanted, then calls `onScheduleChange`; an equal one
    /// does nothing.
    void setDemand(WeatherDemand demand);
    /// Away, low power and critical battery. Going away cancels the running request; a change of
    /// low power or critical battery plans every place with a report again. Calls
    /// `onScheduleChange` when something changed.
    void setConditions(WeatherConditions conditions);

    /// The earliest moment something is due (in the past: due now); none while a request runs,
    /// without a refresh interval, or with nothing wanted.
    std::optional<Date> nextDueDate() const;
    /// `nextDueDate` laid on the continuous clock: the wall-clock wait from now, taken once (0 to
    /// two days; a positive wait under a millisecond counts as one), in whole milliseconds after the
    /// continuous clock's now. Later changes of the wall clock do not move it.
    std::optional<ContinuousInstant> nextDeadline() const;
    /// How late the wake-up may come: a tenth of the refresh interval, at most 300 s; 60 s without
    /// an interval.
    Duration deadlineTolerance() const;

    /// The places to keep fresh, in the settings' order: those the demand names; every saved place
    /// when one of them is named and the active provider takes several places per request.
    std::vector<WeatherLocation> wantedLocations() const;
    /// The refresh interval in seconds; none for the fixed store, with weather off, without places,
    /// while the user is away or the battery is critical.
    std::optional<double> currentInterval() const;
    /// Whether the place with `locationID` is due at `now` by its tracking entry: no entry, or a
    /// plan not later than `now` (or implausibly far after it). An entry without a plan never is.
    bool isDue(const UUID& locationID, Date now) const;

    // Requests.

    /// Called when the deadline has come: starts one request task for the due places (every
    /// wanted place for a provider that takes several per request) and returns at once. Does
    /// nothing while a task runs or without an interval.
    void runDueWork();
    /// The Refresh button: asks for the place now unless the store is fixed, weather is off, the
    /// place is not saved (`unavailable`), a request runs (`inProgress`), the service asked to wait
    /// (`serviceAsksToWait`) or the active provider's forecast is still valid (`alreadyCurrent`).
    /// `started` only when a task now runs. MET Norway is not asked without a contact, nor again
    /// with the contact it refused: the place then carries `noServiceContact` or
    /// `identificationRefused` and the result is `unavailable`.
    ManualRefreshResult refresh(const UUID& locationID) override;
    /// The network path changed: places whose last failure may have been the network's are due
    /// now.
    void networkDidChange();
    /// The application holds another forecast-server token: the provider is resolved again.
    void tokenDidChange();

    // Cache.

    /// Brings the cache file up to date with the store: with weather off, or nothing of the active
    /// provider to keep, deletes it; otherwise writes the primary place's report first, then the
    /// other saved places' in order, each without its steps, into a new file beside it (made whole,
    /// mode 0600, its folder 0700) that replaces it in one rename. Clears `hasUnsavedCache` when the
    /// file matches the store; a failed write leaves the flag, the old file and no new file. Does
    /// nothing without a cache location.
    void persist();
    /// Why the last write of the cache file failed ("rename: Is a directory"); none after a
    /// success or before any write.
    const std::optional<std::string>& cacheFailure() const noexcept { return cacheFailure_; }

    // Internal state, readable for the owner's diagnostics and the tests.

    const WeatherDemand& demand() const noexcept { return demand_; }
    const WeatherConditions& conditions() const noexcept { return conditions_; }
    const TrackingTable& tracking() const noexcept { return tracking_; }
    std::optional<Date> serverRetryAt() const noexcept { return serverRetryAt_; }
    /// Whether a request task runs (it may be cancelled and not have ended yet).
    bool isInFlight() const noexcept { return static_cast<bool>(inFlight_); }
    bool isFixed() const noexcept { return isFixed_; }
    const std::optional<std::filesystem::path>& cacheURL() const noexcept { return cacheURL_; }

private:
    friend struct WeatherStoreTestAccess;

    /// A callback an operation reached, called once the operation's notifications are out.
    struct PendingCall {
        enum class Kind : std::uint8_t {
            locationRemoved,
            tokenRenewed,
            tokenRefused,
            observation,
            fallbackChange,
            unsavedCacheChange,
            scheduleChange
        };
        Kind kind;
        std::string text;
        Fallback fallback;
        bool flag = false;
        int status = 0;
        std::optional<WeatherReport> report;
    };

    /// One operation: a mutation batch; when the outermost operation ends, its notifications go out
    /// first and then the callbacks it reached, in order.
    class Operation {
    public:
        explicit Operation(WeatherStore& store);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        WeatherStore& store_;
        std::optional<MutationBatch> batch_;
    };

    /// The provider to ask and the notice that explains a fallback.
    struct Resolution {
        WeatherProviderID provider;
        Fallback notice;
    };

    /// What a request task works with, fixed when it starts.
    struct RequestJob {
        std::vector<std::vector<WeatherLocation>> batches;
        std::vector<WeatherLocation> places;
        WeatherProviderID provider;
        std::optional<std::string> token;
        std::shared_ptr<WeatherTransport> transport;
        bool automatic = false;
        Executor* mainExecutor = nullptr;
        std::shared_ptr<Executor> requestQueue;
        std::function<Date()> now;
        std::function<std::unique_ptr<WeatherProvider>(WeatherProviderID, std::optional<std::string>)>
            makeProvider;
    };

    Resolution resolveProvider() const;
    /// Applies a fresh resolution; a change of provider cancels the running task, empties the
    /// bookkeeping, marks the cache unsaved and calls `onScheduleChange`.
    void updateActiveProvider();
    /// Takes a failure of the forecast server (a pause) or a refusal of its token; false for any
    /// other failure, which the places then carry.
    bool handleServerFailure(const WeatherError& error, const std::optional<std::string>& token,
                             std::span<const WeatherLocation> places, std::optional<double> retryAfter);
    /// Why MET Norway may not be asked now: no contact to name, or the very contact it refused;
    /// none when it may.
    std::optional<WeatherError> identificationProblem() const;
    /// Starts the request task for `places`; false when none could start (and, when MET Norway may
    /// not be asked, the places carry the reason).
    bool startRequests(std::vector<WeatherLocation> places, bool automatic);
    static Task<void> runRequests(std::weak_ptr<WeatherStore> store, RequestJob job);
    static Task<WeatherOutcome> requestBatch(const RequestJob& job, WeatherBatchRequest batch,
                                             std::optional<std::string> baseURL);
    void apply(const WeatherOutcome& outcome, std::span<const WeatherLocation> places,
               WeatherProviderID provider, const std::optional<std::string>& token);
    void endRequests(std::span<const WeatherLocation> places);
    /// The refresh interval, or when there is none the settings' (at least the provider's minimum).
    double applyInterval(WeatherProviderID provider) const;
    /// Writes a resolution to `activeProvider` and `fallback` (each only when it differs); a
    /// changed fallback reaches `onFallbackChange` when `announce` is true.
    void applyResolution(bool announce);
    /// Fills `states` and `tracking` from the cache file: the last step of construction.
    void loadCache();
    /// Writes `bytes` to the cache file through a temporary file beside it; false on any failure,
    /// leaving no temporary file.
    bool writeCache(const std::string& bytes);
    void settingsDidChange(const WeatherSettings& previous);
    void reschedule();
    void cancelRequest() noexcept;

    void setHasUnsavedCache(bool value);
    void setFallback(Fallback value, bool announce);
    void call(PendingCall::Kind kind, std::string text = {}, Fallback fallback = std::nullopt,
              bool flag = false, int status = 0, std::optional<WeatherReport> report = std::nullopt);
    /// Records `error` as the failure of each place of `places` that is still saved.
    void fail(std::span<const WeatherLocation> places, const WeatherError& error, Date now, double interval);
    void callPending();

    std::optional<Date> nextDueDate(Date now) const;

    Observed<WeatherSettings> settings_;
    Observed<States> states_;
    Observed<bool> hasUnsavedCache_{false};
    Observed<std::int64_t> requestCount_{0};
    Observed<WeatherProviderID> activeProvider_{WeatherProviderID::metNorway};
    Observed<Fallback> fallback_;

    std::optional<WeatherServerAccess> server_;
    bool offersOpenMeteo_ = false;
    std::optional<std::string> refusedToken_;
    std::function<std::string()> serviceContact_;
    /// The contact whose requests MET Norway refused (a 403); none before any refusal.
    std::optional<std::string> refusedContact_;
    std::optional<Date> serverRetryAt_;
    WeatherDemand demand_;
    WeatherConditions conditions_;
    TrackingTable tracking_;
    TaskHandle inFlight_;
    std::shared_ptr<WeatherTransport> transport_;
    std::optional<std::filesystem::path> cacheURL_;
    std::function<Date()> now_;
    std::function<double()> random_;
    std::function<ContinuousInstant()> continuousNow_;
    bool isFixed_ = false;
    Executor* mainExecutor_ = nullptr;
    std::shared_ptr<Executor> requestQueue_;
    Diagnostics diagnostics_;
    std::function<std::unique_ptr<WeatherProvider>(WeatherProviderID, std::optional<std::string>)>
        makeProvider_;
    bool reportedNonAuthoritative_ = false;
    bool reportedNoContact_ = false;
    std::optional<std::string> cacheFailure_;

    std::vector<PendingCall> pendingCalls_;
    int operationDepth_ = 0;
};

}  // namespace varnel
