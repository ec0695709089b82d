/*
 * Turns the metrics store's closed quarter-hour spans and weather observations into pending
 * buckets keyed by quarter-hour minute, then by series. collect walks each built-in ring and each
 * extension ring. spansToTake compares a ring's totalAppended with the total remembered in
 * lastSeen_ to find how many of the newest spans are new. Built-in rings feed several series each
 * through SourceColumn figure functions, and put stores the unit and overwrites the bucket's span.
 * record instead keeps a running average per span, with pendingCounts_ counting the observations,
 * and forgetLocation removes a place's series from both maps.
 */
#include <array>
#include <cmath>

#include "Core/DiskHistory/DiskHistory.h"
#include "Core/Samples/MetricsStore.h"

namespace varnel {
namespace {

// Lets figures of plain double fields share the optional-returning signature of
// SourceColumn::figure.
std::optional<double> some(double v) { return v; }

}  // namespace

// Built once, on the first call, in the order of builtInHistorySeries.
const std::vector<DiskHistoryFormat::Column>& DiskHistory::builtInColumns() {
    static const std::vector<DiskHistoryFormat::Column> columns = [] {
        std::vector<DiskHistoryFormat::Column> all;
        for (const BuiltInHistorySeries& series : builtInHistorySeries)
            all.push_back({series.id, series.unit});
        return all;
    }();
    return columns;
}

// Answers 0 for an unknown bucket or series; only record writes counts, so spans from collect read
// as 0.
int DiskHistory::pendingCount(std::uint32_t bucket, const HistorySeriesID& id) const {
    const auto b = pendingCounts_.find(bucket);
    if (b == pendingCounts_.end()) return 0;
    const auto c = b->second.find(id);
    return c == b->second.end() ? 0 : c->second;
}

// Overwrites rather than averages: a span collected again for the same bucket replaces the earlier
// one, and the last unit given for an id wins.
void DiskHistory::put(std::uint32_t bucket, const HistorySeriesID& id, HistoryUnit unit,
                      DiskHistoryFormat::Span span) {
    units_[id] = unit;
    pending_[bucket][id] = span;
}

// lastSeen_ is updated before answering, so the same spans are never taken twice. A key seen for
// the first time takes the whole ring. The answer is capped at the ring's count: with a remembered
// 90, a total of 200 and 96 held, it is min(110, 96) = 96.
template <typename Value>
std::int64_t DiskHistory::spansToTake(std::string_view key, const RingBuffer<HistorySpan<Value>>& day) {
    const std::int64_t total = day.totalAppended();
    auto seen = lastSeen_.find(key);
    if (seen != lastSeen_.end() && seen->second == total) return 0;
    const bool known = seen != lastSeen_.end();
    const std::int64_t before = known ? seen->second : 0;
    if (known) {
        seen->second = total;
    } else {
        lastSeen_.emplace(std::string(key), total);
    }
    if (day.count() > 0) {
        // Records the bucket of the ring's newest span and the continuous time of this look; an
        // unchanged total returned earlier, leaving this untouched.
        const Closed closed{DiskHistoryFormat::bucketMinute(day[day.count() - 1].timestamp), now_()};
        if (auto c = lastClosed_.find(key); c != lastClosed_.end()) {
            c->second = closed;
        } else {
            lastClosed_.emplace(std::string(key), closed);
        }
    }
    // A ring emptied since the last look (total went down) gives a negative count: nothing.
    const std::int64_t n = known ? total - before : day.count();
    return std::min(n, day.count());
}

template <typename Value, std::size_t N>
void DiskHistory::collectHistory(std::string_view key, const RingBuffer<HistorySpan<Value>>& day,
                                 const std::array<SourceColumn<Value>, N>& columns) {
    const std::int64_t n = spansToTake(key, day);
    // A negative n is clamped to 0, so the loop starts at count and takes nothing.
    for (std::int64_t i = day.count() - std::max<std::int64_t>(n, 0); i < day.count(); ++i) {
        const HistorySpan<Value>& span = day[i];
        if (!span.value || !span.maximum || !span.minimum) continue;
        const std::uint32_t bucket = DiskHistoryFormat::bucketMinute(span.timestamp);
        for (const SourceColumn<Value>& column : columns) {
            const auto mean = column.figure(*span.value);
            const auto maximum = column.figure(*span.maximum);
            const auto minimum = column.figure(*span.minimum);
            // A figure that answers nullopt skips only that column, not the span.
            if (!mean || !maximum || !minimum) continue;
            put(bucket, column.id, column.unit, {*mean, *maximum, *minimum});
        }
    }
}

void DiskHistory::collectExtension(const std::string& key, const RingBuffer<HistorySpan<double>>& day) {
    const auto id = HistorySeriesID::fromRawValue(key);
    if (!id) return;  // an id that cannot be stored leaves no trace
    // The id is checked before spansToTake, so a key that cannot be stored never enters lastSeen_
    // or lastClosed_.
    const std::int64_t n = spansToTake(key, day);
    // Also covers the negative count of a ring emptied since the last look.
    if (n <= 0) return;
    constexpr std::string_view sensorsPrefix = "sensors.";
    // For example, the key "sensors.fan" asks sensorUnit about "fan"; any key without the prefix
    // has no unit.
    const HistoryUnit unit = std::string_view(key).starts_with(sensorsPrefix)
                                 ? sensorUnit(std::string_view(key).substr(sensorsPrefix.size()))
                                 : HistoryUnit::none;
    for (std::int64_t i = day.count() - n; i < day.count(); ++i) {
        const HistorySpan<double>& span = day[i];
        if (!span.value || !span.maximum || !span.minimum) continue;
        put(DiskHistoryFormat::bucketMinute(span.timestamp), *id, unit,
            {*span.value, *span.maximum, *span.minimum});
    }
}

void DiskHistory::collect(const MetricsStore& store) {
    using U = HistoryUnit;
    static constexpr std::array<SourceColumn<sampling::CPUUsage>, 2> cpu{{
        {HistorySeriesID("cpu.user"), U::fraction, [](const sampling::CPUUsage& v) { return some(v.user); }},
        {HistorySeriesID("cpu.system"), U::fraction,
         [](const sampling::CPUUsage& v) { return some(v.system); }},
    }};
    static constexpr std::array<SourceColumn<sampling::GPUHistoryValue>, 3> gpu{{
        {HistorySeriesID("gpu.device"), U::fraction,
         [](const sampling::GPUHistoryValue& v) { return some(v.device); }},
        {HistorySeriesID("gpu.renderer"), U::fraction,
         [](const sampling::GPUHistoryValue& v) { return some(v.renderer); }},
        {HistorySeriesID("gpu.tiler"), U::fraction,
         [](const sampling::GPUHistoryValue& v) { return some(v.tiler); }},
    }};
    static constexpr std::array<SourceColumn<sampling::MemoryHistoryValue>, 2> memory{{
        {HistorySeriesID("memory.used"), U::fraction,
         [](const sampling::MemoryHistoryValue& v) { return some(v.usedFraction); }},
        {HistorySeriesID("memory.pressure"), U::fraction,
         [](const sampling::MemoryHistoryValue& v) { return some(v.pressureFraction); }},
    }};
    static constexpr std::array<SourceColumn<sampling::TransferRates>, 2> network{{
        {HistorySeriesID("network.in"), U::bytesPerSecond,
         [](const sampling::TransferRates& v) { return some(v.inBytesPerSecond); }},
        {HistorySeriesID("network.out"), U::bytesPerSecond,
         [](const sampling::TransferRates& v) { return some(v.outBytesPerSecond); }},
    }};
    static constexpr std::array<SourceColumn<sampling::DiskIORates>, 2> disks{{
        {HistorySeriesID("disks.read"), U::bytesPerSecond,
         [](const sampling::DiskIORates& v) { return some(v.readBytesPerSecond); }},
        {HistorySeriesID("disks.write"), U::bytesPerSecond,
         [](const sampling::DiskIORates& v) { return some(v.writeBytesPerSecond); }},
    }};
    static constexpr std::array<SourceColumn<sampling::BatteryHistoryValue>, 2> battery{{
        {HistorySeriesID("battery.charge"), U::fraction,
         [](const sampling::BatteryHistoryValue& v) { return some(v.charge); }},
        {HistorySeriesID("battery.power"), U::watts,
         [](const sampling::BatteryHistoryValue& v) { return v.power; }},
    }};
    collectHistory("cpu", store.cpuHistory().day(), cpu);
    collectHistory("gpu", store.gpuHistory().day(), gpu);
    collectHistory("memory", store.memoryHistory().day(), memory);
    collectHistory("network", store.networkHistory().day(), network);
    collectHistory("disks", store.diskHistory().day(), disks);
    collectHistory("battery", store.batteryHistory().day(), battery);
    // Extension keys are passed whole as series ids.
    for (const auto& [key, history] : store.extensionHistories())
        collectExtension(key, history.day());
}

void DiskHistory::record(const WeatherObservation& observation) {
    const std::uint32_t bucket = DiskHistoryFormat::bucketMinute(observation.time);
    for (const auto& [variable, number] : observation.values) {
        // Non-finite values are skipped, so they never enter a mean, maximum or minimum.
        if (!std::isfinite(number)) continue;
        const auto id = HistorySeriesID::weather(observation.locationID, variable);
        if (!id) continue;
        units_[*id] = unit(variable);
        int& count = pendingCounts_[bucket][*id];
        auto& bucketSpans = pending_[bucket];
        const auto existing = bucketSpans.find(*id);
        // Running mean over the observations counted so far: a mean of 10 over 2 observations plus
        // a new 16 gives (16 + 20) / 3 = 12. A span present without a count is replaced, not
        // averaged.
        if (existing != bucketSpans.end() && count >= 1) {
            DiskHistoryFormat::Span& span = existing->second;
            span.mean = (number + span.mean * count) / (count + 1);
            span.maximum = std::max(span.maximum, number);
            span.minimum = std::min(span.minimum, number);
        } else {
            bucketSpans[*id] = {number, number, number};
        }
        ++count;
    }
    // An observation with nothing recordable must not leave an empty bucket behind.
    if (auto b = pending_.find(bucket); b != pending_.end() && b->second.empty()) pending_.erase(b);
    if (auto c = pendingCounts_.find(bucket); c != pendingCounts_.end() && c->second.empty())
        pendingCounts_.erase(c);
}

void DiskHistory::forgetLocation(std::string_view locationID) {
    // The trailing dot in prefix keeps one place from matching another whose id merely begins with
    // it: "weather.ab." does not match "weather.abc.temp".
    const auto place = HistorySeriesID::fromRawValue(std::string("weather.") + std::string(locationID));
    if (!place) return;
    const std::string prefix = std::string(place->rawValue()) + ".";
    for (auto b = pending_.begin(); b != pending_.end();) {
        auto counts = pendingCounts_.find(b->first);
        // Counts are removed in the same pass, so the two maps keep the same series per bucket.
        std::erase_if(b->second, [&](const auto& entry) {
            if (!entry.first.rawValue().starts_with(prefix)) return false;
            if (counts != pendingCounts_.end()) counts->second.erase(entry.first);
            return true;
        });
        if (counts != pendingCounts_.end() && counts->second.empty()) pendingCounts_.erase(counts);
        // A bucket left empty is erased; erase gives the next iterator, so the walk continues
        // without skipping.
        b = b->second.empty() ? pending_.erase(b) : std::next(b);
    }
}

}  // namespace varnel
