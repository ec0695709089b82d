#include "App/Sensors/SensorHistorySeries.h"

#include <memory>
#include <string>

#include "Core/Samples/HistorySeriesID.h"
#include "UI/Charts/SavedFill.h"
#include "UI/Values/MappedSeries.h"

namespace varnel {

SharedSeries historyTierSeries(const TieredHistory<double>& history, HistoryRange range) {
    // Named apart from the drawing's geometry `Point`, which shares a compilation batch with this file.
    using LivePoint = TieredHistory<double>::Point;
    using Span = TieredHistory<double>::Span;
    using Points = RingBuffer<LivePoint>;
    using Spans = RingBuffer<Span>;
    if (range == HistoryRange::live) {
        const Points& ring = history.live();
        // No band: a point's peak and low are its value, so the extremes of a live range count it.
        return std::make_shared<MappedSeries<Points>>(
            ring, static_cast<std::uint64_t>(ring.totalAppended()),
            [](const LivePoint& p) { return p.timestamp; }, [](const LivePoint& p) { return p.value; });
    }
    const Spans& ring = range == HistoryRange::hour ? history.hour() : history.day();
    return std::make_shared<MappedSeries<Spans>>(
        ring, static_cast<std::uint64_t>(ring.totalAppended()), [](const Span& s) { return s.timestamp; },
        [](const Span& s) -> std::optional<double> { return s.value; },
        [](const Span& s) -> std::optional<double> { return s.maximum; },
        [](const Span& s) -> std::optional<double> { return s.minimum; });
}

SharedSeries sensorHistorySeries(std::string_view rowID, HistoryRange range, const MetricsStore& store,
                                 const DiskHistoryViewModel::Saved& saved, Date now) {
    std::string key("sensors.");
    key += rowID;
    const auto& histories = store.extensionHistories();
    const auto found = histories.find(key);
    if (found == histories.end()) return nullptr;
    SharedSeries series = historyTierSeries(found->second, range);
    if (range == HistoryRange::live) return series;
    // The day files name series in lower case; a key they cannot name was never saved.
    const std::optional<HistorySeriesID> id = HistorySeriesID::fromRawValue(key);
    if (!id) return series;
    return SavedFill(saved, range, now).join(series, id->rawValue());
}

}  // namespace varnel
