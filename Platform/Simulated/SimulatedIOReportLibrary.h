#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/IOReportClock.h"
#include "Sensors/Access/PropertyList.h"
#include "Sensors/Access/SymbolLibrary.h"

namespace varnel {

/// The IOReport library in memory: the eleven entry points `IOReportLibrary` binds, over a model of
/// channels whose counters, stamps and residencies follow a scriptable timeline on an injected
/// absolute-time clock. Loaded from JSON:
///
///     {"timebase": [125, 3],
///      "channels": [
///        {"group": "CPU Stats", "subgroup": "CPU Complex Performance States", "name": "ECPU",
///         "format": 2, "states": ["IDLE", "V0P1"], "residencyPerSample": [900, 100]},
///        {"group": "Energy Model", "name": "CPU Energy", "format": 1, "unit": "mJ",
///         "unitsPerSecond": 4000, "publishEvery": 1, "frozenFromSample": 5, "rawElementsSize": 64,
///         "script": [[1000, 24000000], [1000, 24000000]]},
///        {"group": "Energy Model", "element": 0}]}
///
/// A simple channel (format 1) publishes, at every `publishEvery`-th sample (from sample 0) and
/// before `frozenFromSample`, the counter round(unitsPerSecond × seconds of now) stamped with now
/// in ticks; between publications a sample repeats the last published pair. A "script" of
/// [counter, ticks] pairs replaces that: the n-th sample (from 0) takes entry n, the last one after.
/// A state channel (format 2) has residency i = (samples taken) × residencyPerSample[i]. "name" and
/// the state names may be any JSON scalar (or null, for no name); "element" makes a list entry that
/// is not a dictionary. The stamp sits at byte 24 of "RawElements" (native order).
///
/// Knobs remove symbols, fail groups, subscriptions, samples and deltas. One thread at a time.
class SimulatedIOReportLibrary final : public SymbolLibrary {
public:
    struct StampedCounter {
        std::int64_t counter = 0;
        std::uint64_t ticks = 0;
    };

    struct Channel {
        std::string group;
        std::optional<std::string> subgroup;
        std::optional<PropertyValue> name;
        std::int64_t format = 1;
        std::optional<PropertyValue> unit;
        double unitsPerSecond = 0;
        std::uint64_t publishEvery = 1;
        std::optional<std::uint64_t> frozenFromSample;
        std::vector<StampedCounter> script;
        std::size_t rawElementsSize = 64;
        std::vector<std::optional<PropertyValue>> stateNames;
        std::vector<std::int64_t> residencyPerSample;
        /// The list entry is this value instead of a channel dictionary.
        std::optional<PropertyValue> element;
    };

    explicit SimulatedIOReportLibrary(std::vector<Channel> model = {}, AbsoluteTimebase timebase = {});

    static std::expected<SimulatedIOReportLibrary, std::string> fromJSON(std::string_view text);
    /// The fixture `name` of Platform/Simulated/Fixtures (<name>.json).
    static std::expected<SimulatedIOReportLibrary, std::string> fixture(std::string_view name);

    /// The model's channels; changes apply to later samples.
    std::vector<Channel>& channels() noexcept { return state_->channels; }

    // The clock.
    void setAbsoluteTime(std::uint64_t ticks) noexcept { state_->now = ticks; }
    /// Moves the clock on by `seconds` (converted to ticks with the timebase).
    void advance(double seconds) noexcept;
    std::uint64_t absoluteTime() const noexcept { return state_->now; }
    void setTimebase(AbsoluteTimebase timebase) noexcept { state_->timebase = timebase; }
    /// The clock a reader of this library uses.
    IOReportClock clock() const;
    std::uint64_t timebaseQueries() const noexcept { return state_->timebaseQueries; }

    // Knobs.
    void removeSymbol(std::string_view name);
    void failGroup(std::string_view group) { state_->failedGroups.emplace(group); }
    void giveNonArrayChannelList(std::string_view group) { state_->nonArrayGroups.emplace(group); }
    void setSubscriptionFails(bool fails) noexcept { state_->subscriptionFails = fails; }
    /// createSamples call `call` (from 0, counting every call) gives null.
    void failSamplesAtCall(std::uint64_t call) { state_->failedSampleCalls.insert(call); }
    void setDeltaFails(bool fails) noexcept { state_->deltaFails = fails; }
    void setDeltaWithoutChannelList(bool without) noexcept { state_->deltaWithoutList = without; }
    /// Deltas carry one more list entry that is not a dictionary.
    void setDeltaWithJunkEntry(bool junk) noexcept { state_->deltaJunk = junk; }

    // What happened.
    const std::vector<std::string>& lookups() const noexcept { return lookups_; }
    std::uint64_t sampleCalls() const noexcept { return state_->sampleCalls; }
    /// Subscriptions made and still referenced by someone.
    long liveSubscriptions() const noexcept { return state_->liveSubscriptions; }
    /// The names of the channels of the last subscription, in order.
    std::vector<std::string> subscribedNames() const { return state_->subscribedNames; }

    const std::any* symbol(std::string_view name) const override;

    /// The model and its knobs, shared with the entry points (which may outlive this object).
    struct State {
        std::vector<Channel> channels;
        std::vector<StampedCounter> published;
        AbsoluteTimebase timebase;
        std::uint64_t now = 0;
        std::uint64_t timebaseQueries = 0;
        std::set<std::string, std::less<>> failedGroups;
        std::set<std::string, std::less<>> nonArrayGroups;
        bool subscriptionFails = false;
        std::set<std::uint64_t> failedSampleCalls;
        bool deltaFails = false;
        bool deltaWithoutList = false;
        bool deltaJunk = false;
        std::uint64_t sampleCalls = 0;
        std::uint64_t samplesTaken = 0;
        long liveSubscriptions = 0;
        std::vector<std::string> subscribedNames;
    };

private:
    std::shared_ptr<State> state_;
    std::map<std::string, std::any, std::less<>> symbols_;
    mutable std::vector<std::string> lookups_;
};

}  // namespace varnel
