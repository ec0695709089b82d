#include "UI/Charts/HistoryReadout.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include "Foundation/LocaleSource.h"

namespace varnel::HistoryReadout {

namespace {

// ICU formatters per locale, zone and skeleton, built once: building a pattern generator loads the
// locale's data and costs far more than a text.
class FormatterCache {
public:
    static FormatterCache& shared() {
        static FormatterCache cache;
        return cache;
    }

    std::string format(Date date, std::string_view skeleton, std::string_view zone, std::string_view locale) {
        const std::lock_guard lock(mutex_);
        icu::SimpleDateFormat* formatter = formatterFor(skeleton, zone, locale);
        if (!formatter) return {};
        const double millis = static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
        icu::UnicodeString text;
        formatter->format(millis, text);
        std::string out;
        text.toUTF8String(out);
        return out;
    }

private:
    icu::SimpleDateFormat* formatterFor(std::string_view skeleton, std::string_view zone,
                                        std::string_view locale) {
        auto key = std::make_tuple(std::string(locale), std::string(zone), std::string(skeleton));
        if (auto found = formatters_.find(key); found != formatters_.end()) return found->second.get();

        const std::string localeName(locale);
        const icu::Locale icuLocale(localeName.c_str());
        auto& generator = generators_[localeName];
        UErrorCode status = U_ZERO_ERROR;
        if (!generator) {
            generator.reset(icu::DateTimePatternGenerator::createInstance(icuLocale, status));
            if (U_FAILURE(status)) {
                generator.reset();
                return nullptr;
            }
        }
        status = U_ZERO_ERROR;
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                          skeleton.data(), static_cast<int32_t>(skeleton.size()))),
                                      status);
        if (U_FAILURE(status)) return nullptr;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status)) return nullptr;
        if (!zone.empty()) {
            formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                icu::StringPiece(zone.data(), static_cast<int32_t>(zone.size())))));
        }
        return formatters_.emplace(std::move(key), std::move(formatter)).first->second.get();
    }

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators_;
    std::map<std::tuple<std::string, std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>>
        formatters_;
};

std::string currentLocale() { return LocaleSource::current().name(); }

Date offsetBy(Date date, double secondsOffset) {
    return date + std::chrono::round<Date::duration>(std::chrono::duration<double>(secondsOffset));
}

}  // namespace

std::vector<Entry> entries(const std::vector<HistoryLayer>& layers, const HistoryHit& hit,
                           const Format& value) {
    std::vector<Entry> rows;
    const HistoryLayer* reference = referenceLayer(layers);
    if (hit.isGap || !reference) return rows;
    const auto referenceCount = static_cast<long>(reference->values.size());
    for (const HistoryLayer& layer : layers) {
        const long index = hit.index + (static_cast<long>(layer.values.size()) - referenceCount);
        if (index < 0 || index >= static_cast<long>(layer.values.size())) continue;
        const auto i = static_cast<std::size_t>(index);
        const double v = layer.values[i];
        if (!std::isfinite(v)) continue;
        Entry entry{layer.color, value(v), std::nullopt};
        if (i < layer.maxima.size() && std::isfinite(layer.maxima[i]) && v < layer.maxima[i]) {
            std::string peak = value(layer.maxima[i]);
            if (peak != entry.mean) entry.peak = std::move(peak);
        }
        rows.push_back(std::move(entry));
    }
    return rows;
}

std::optional<Date> time(const std::vector<HistoryLayer>& layers, const HistoryHit& hit) {
    const HistoryLayer* reference = referenceLayer(layers);
    if (!reference) return std::nullopt;
    if (hit.isGap) return hit.time;
    if (hit.index >= 0 && static_cast<std::size_t>(hit.index) < reference->times.size()) {
        return reference->times[static_cast<std::size_t>(hit.index)];
    }
    return std::nullopt;
}

bool showsSeconds(const HistoryLayer& layer) noexcept {
    if (layer.times.size() < 2) return false;
    const double spacing =
        seconds(layer.times.back() - layer.times.front()) / static_cast<double>(layer.times.size() - 1);
    return spacing < 60;
}

std::string formatted(Date date, std::string_view skeleton, std::string_view timeZone,
                      std::string_view locale) {
    return FormatterCache::shared().format(date, skeleton, timeZone, locale);
}

std::string timeText(Date date, const HistoryLayer& layer, std::string_view timeZone) {
    return timeText(date, layer, timeZone, currentLocale());
}

std::string timeText(Date date, const HistoryLayer& layer, std::string_view timeZone,
                     std::string_view locale) {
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
    return clockText(date, showsSeconds(layer), timeZone, locale);
}

std::string clockText(Date date, bool withSeconds, std::string_view timeZone) {
    return clockText(date, withSeconds, timeZone, currentLocale());
}

std::string clockText(Date date, bool withSeconds, std::string_view timeZone, std::string_view locale) {
    return formatted(date, withSeconds ? clockSecondsSkeleton : clockSkeleton, timeZone, locale);
}

}  // namespace varnel::HistoryReadout
