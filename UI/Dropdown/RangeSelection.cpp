/*
 * Builds the range selector's segments from the short-range binding, the live window and the
 * optional long-range binding, and sends a tap back through those bindings. While a long range is
 * selected, no short segment is highlighted.
 */
#include "UI/Dropdown/RangeSelection.h"

#include <cmath>

namespace varnel {

bool RangeSelection::offersLive(double liveWindow) noexcept {
    // A NaN compares false, so it offers no live segment either.
    return liveWindow < 3600;
}

std::vector<RangeSegment> RangeSelection::segments() const {
    // A binding without a getter reads as the hour range.
    const HistoryRange selected = selection.get ? selection.get() : HistoryRange::hour;
    const std::optional<LongHistoryRange> selectedLong =
        longRange && longRange->get ? longRange->get() : std::nullopt;
    std::vector<RangeSegment> result;
    result.reserve(5);
    for (const HistoryRange range : allHistoryRanges) {
        if (range == HistoryRange::live && !offersLive(liveWindow)) continue;
        result.push_back({range, title(range, liveWindow), !selectedLong && range == selected});
    }
    if (longRange) {
        for (const LongHistoryRange range : allLongHistoryRanges)
            result.push_back({range, std::string(title(range)), selectedLong == range});
    }
    return result;
}

void RangeSelection::tap(const std::variant<HistoryRange, LongHistoryRange>& range) const {
    if (const auto* shortRange = std::get_if<HistoryRange>(&range)) {
        // Clearing the long range first makes the short selection the highlighted one on the next
        // build of segments.
        if (longRange && longRange->set) longRange->set(std::nullopt);
        if (selection.set) selection.set(*shortRange);
        return;
    }
    // The short selection stays as it was, so clearing the long range later brings back the
    // earlier short highlight.
    if (longRange && longRange->set) longRange->set(std::get<LongHistoryRange>(range));
}

}  // namespace varnel
