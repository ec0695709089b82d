/*
 * Builds the texts of a history chart's hover read-out. `entries` lines every layer up with the
 * reference layer at the hit's index and formats its value, plus its maximum where one differs.
 * `time` picks the date to show. `timeText` and `clockText` turn that date into text through ICU
 * skeletons, all passing through `formatted`, which hands the work to `DateFormatters`. The
 * overloads without a locale look up the current locale's name on every call.
 */
#include "UI/Charts/HistoryReadout.h"

#include <cmath>
#include "Foundation/LocaleSource.h"
#include "UI/Values/DateFormatters.h"

namespace varnel::HistoryReadout {

namespace {

std::string currentLocale() { return LocaleSource::current().name(); }

Date offsetBy(Date date, double secondsOffset) {
    // The offset in seconds may be fractional; it is rounded to the nearest tick of `Date`'s
    // duration before being added.
    return date + std::chrono::round<Date::duration>(std::chrono::duration<double>(secondsOffset));
}

}  // namespace

std::vector<Entry> entries(const std::vector<HistoryLayer>& layers, const HistoryHit& hit,
                           const Format& value) {
    std::vector<Entry> rows;
    const HistoryLayer* reference = referenceLayer(layers);
    // A gap hit, or a layer list with no reference, yields no rows.
    if (hit.isGap || !reference) return rows;
    const auto referenceCount = static_cast<long>(reference->values.size());
    for (const HistoryLayer& layer : layers) {
        // Layers are right-aligned, so their last values share a slot. With a reference of 10
        // values and hit index 8, a 7-value layer reads index 5 and a 12-value layer reads index
        // 10.
        const long index = hit.index + (static_cast<long>(layer.values.size()) - referenceCount);
        if (index < 0 || index >= static_cast<long>(layer.values.size())) continue;
        const auto i = static_cast<std::size_t>(index);
        const double v = layer.values[i];
        if (!std::isfinite(v)) continue;
        Entry entry{layer.color, value(v), std::nullopt};
        // A peak needs a finite maximum at the same index that lies strictly above the mean.
        if (i < layer.maxima.size() && std::isfinite(layer.maxima[i]) && v < layer.maxima[i]) {
            std::string peak = value(layer.maxima[i]);
            // A maximum that formats the same as the mean (say 1.02 and 1.04 both shown as "1.0")
            // adds no peak.
            if (peak != entry.mean) entry.peak = std::move(peak);
        }
        rows.push_back(std::move(entry));
    }
    return rows;
}

std::optional<Date> time(const std::vector<HistoryLayer>& layers, const HistoryHit& hit) {
    const HistoryLayer* reference = referenceLayer(layers);
    // Even a gap hit yields no time when there is no reference layer.
    if (!reference) return std::nullopt;
    if (hit.isGap) return hit.time;
    if (hit.index >= 0 && static_cast<std::size_t>(hit.index) < reference->times.size()) {
        return reference->times[static_cast<std::size_t>(hit.index)];
    }
    return std::nullopt;
}

bool showsSeconds(const HistoryLayer& layer) noexcept {
    if (layer.times.size() < 2) return false;
    // The average spacing is the first-to-last span over count − 1 intervals. For example, 61
    // times across 1800 s are 30 s apart, which is under 60, so seconds are shown.
    const double spacing =
        seconds(layer.times.back() - layer.times.front()) / static_cast<double>(layer.times.size() - 1);
    return spacing < 60;
}

std::string formatted(Date date, std::string_view skeleton, std::string_view timeZone,
                      std::string_view locale) {
    return DateFormatters::format(date, skeleton, timeZone, locale);
}

std::string timeText(Date date, const HistoryLayer& layer, std::string_view timeZone) {
    return timeText(date, layer, timeZone, currentLocale());
}

std::string timeText(Date date, const HistoryLayer& layer, std::string_view timeZone,
                     std::string_view locale) {
    // The grid must span more than 172800 s (two days), and `count > 0` guards the division. A
    // 604800 s grid of 168 slots gives d = 3600, which is under 14400, so the weekday form is
    // used. A 2592000 s grid of 180 slots gives d = 14400, so the start–end form is used, its end
    // being `date` + 14400 s.
    if (layer.grid && layer.grid->seconds > 172800 && layer.grid->count > 0) {
        const double d = layer.grid->seconds / static_cast<double>(layer.grid->count);
        if (d < 14400) {
            return formatted(date, weekdaySkeleton, timeZone, locale) + ", " +
                   formatted(date, timeOfDaySkeleton, timeZone, locale);
        }
        return formatted(date, daySkeleton, timeZone, locale) + ", " +
               formatted(date, timeOfDaySkeleton, timeZone, locale) + "\u2013" +
               formatted(offsetBy(date, d), timeOfDaySkeleton, timeZone, locale);
    }
    // Any other layer gets the clock text, with seconds when its samples average under a minute
    // apart.
    return clockText(date, showsSeconds(layer), timeZone, locale);
}

std::string clockText(Date date, bool withSeconds, std::string_view timeZone) {
    return clockText(date, withSeconds, timeZone, currentLocale());
}

std::string clockText(Date date, bool withSeconds, std::string_view timeZone, std::string_view locale) {
    return formatted(date, withSeconds ? clockSecondsSkeleton : clockSkeleton, timeZone, locale);
}

}  // namespace varnel::HistoryReadout
