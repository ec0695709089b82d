/*
 * Builds a snapshot of a long-range history chart from a `DiskHistoryViewModel`. `make` reads the
 * chart's selected range, the series entry for each id in order, and whether any of them is being
 * read. The other members derive the empty text, the gap state and the footer from that snapshot
 * alone. `firstSavedInRange` decides whether the footer starts from a date or from the range's
 * length. `rangeBinding` wraps the view model's range lookup and `select` call for a picker,
 * capturing the raw view-model pointer.
 */
#include "UI/Charts/LongChart.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include "Foundation/LocaleSource.h"
#include "Foundation/TextCatalog.h"
#include "UI/Charts/HistoryReadout.h"
#include "UI/Values/SampleHistory.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

namespace {

// An entry counts only when it is present, has a series pointer, and that series is not empty.
bool holdsSample(const std::optional<DiskHistoryViewModel::LongSeries>& entry) {
    return entry && entry->series && !entry->series->isEmpty();
}

}  // namespace

std::optional<LongChart> LongChart::make(const DiskHistoryViewModel* disk, std::string_view chart,
                                         std::span<const std::string> seriesIDs, Date now) {
    if (disk == nullptr) return std::nullopt;
    const std::optional<LongHistoryRange> range = disk->range(chart);
    if (!range) return std::nullopt;
    // The fields are filled in declaration order: range, series (filled below), isReading, now.
    LongChart result{*range, {}, false, now};
    result.series.reserve(seriesIDs.size());
    for (const std::string& id : seriesIDs)
        result.series.push_back(disk->series(id, *range));
    const DiskHistoryViewModel::SeriesKeySet& reading = disk->reading();
    // The chart counts as reading when any (id, range) key is in the view model's reading set. An
    // empty id list gives false.
    result.isReading = std::any_of(seriesIDs.begin(), seriesIDs.end(), [&](const std::string& id) {
        return reading.contains(DiskHistoryViewModel::SeriesKey{id, *range});
    });
    return result;
}

SharedSeries LongChart::seriesAt(std::size_t index) const {
    // A present entry without a series pointer falls back to the shared empty series, just like an
    // index out of range.
    if (index < series.size() && series[index] && series[index]->series) return series[index]->series;
    return emptySeries();
}

// `none_of` over an empty list is true, so a chart with no ids counts as empty.
bool LongChart::isEmpty() const { return std::none_of(series.begin(), series.end(), holdsSample); }

bool LongChart::hasGaps() const {
    return std::any_of(series.begin(), series.end(),
                       [](const auto& entry) { return entry && entry->series && entry->series->hasGaps(); });
}

std::optional<std::string> LongChart::emptyText() const {
    // Reading is checked first, so a card still being read says so rather than reporting that
    // nothing is saved.
    if (isReading) return tr("Reading…", "Reading…", "Long-range history chart: saved history is being read");
    if (isEmpty())
        return tr("No history saved yet", "No history saved yet",
                  "Long-range history chart: nothing saved for this range");
    return std::nullopt;
}

std::optional<Date> LongChart::firstSavedInRange() const {
    std::optional<Date> earliest;
    for (const auto& entry : series) {
        if (!entry || !entry->firstSaved) continue;
        // Keeps the earliest `firstSaved` among the entries that have one.
        if (!earliest || *entry->firstSaved < *earliest) earliest = entry->firstSaved;
    }
    if (!earliest) return std::nullopt;
    // With the seven-day range, the start is `now` minus 7 days. A first save 3 days ago is
    // returned, while one 10 days ago, or exactly at the start, yields none.
    const Date start = now - std::chrono::seconds(window(range));
    if (*earliest > start) return earliest;
    return std::nullopt;
}

std::string LongChart::footer() const { return footer(LocaleSource::current().name(), {}); }

std::string LongChart::footer(std::string_view locale, std::string_view timeZone) const {
    if (const std::optional<Date> first = firstSavedInRange()) {
        // The first saved date is shown as day and month through the `daySkeleton`, in `locale`
        // and `timeZone`.
        return substituted(tr("%@ → now", "%@ → now",
                              "History card footer, long range: since the first day saved, «3 nov → now»."),
                           "%@",
                           HistoryReadout::formatted(*first, HistoryReadout::daySkeleton, timeZone, locale));
    }
    // When nothing was first saved inside the window, the range's title stands for its whole
    // length.
    return substituted(tr("%@ ago → now", "%@ ago → now",
                          "History card footer, long range: the whole range, «7 d ago → now»."),
                       "%@", title(range));
}

std::optional<LongChart::RangeBinding> LongChart::rangeBinding(DiskHistoryViewModel* disk, std::string chart,
                                                               std::vector<std::string> seriesIDs) {
    if (disk == nullptr || !disk->showsLongRanges()) return std::nullopt;
    RangeBinding binding;
    // The getter and setter copy `chart` and the ids, but only the `disk` pointer itself is
    // captured.
    binding.get = [disk, chart] { return disk->range(chart); };
    binding.set = [disk, chart, seriesIDs = std::move(seriesIDs)](std::optional<LongHistoryRange> chosen) {
        disk->select(chosen, chart, seriesIDs);
    };
    return binding;
}

}  // namespace varnel
