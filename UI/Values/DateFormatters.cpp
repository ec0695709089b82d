/*
 * Formats dates and date intervals and answers clock and day questions through ICU, keeping every
 * pattern generator, formatter, interval formatter, day calendar and hour-cycle answer in one
 * process-wide cache. Each public function runs under the cache's mutex through withCache, which
 * first compares the current locale generation and drops everything built for an older one.
 * Formatters and interval formatters are keyed by skeleton, zone and normalised locale. An empty
 * zone ID means the machine's zone, and an unknown one falls back to the UTC zone from
 * SystemTimeZones. built() reports how many objects were constructed, which shows whether the
 * cache is being reused.
 */
#include "UI/Values/DateFormatters.h"

#include <unicode/calendar.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include "Foundation/DayCalendar.h"
#include "Foundation/LocaleSource.h"
#include "Foundation/SystemTimeZones.h"

namespace varnel::DateFormatters {

namespace {

// Counts the generators, formatters, interval formatters and calendars built. It is bumped before
// a generator build is tried, so failed generator builds count too; relaxed order is enough
// because only the total is read.
std::atomic<std::uint64_t> builtCount{0};

UDate udate(Date date) {
    // ICU's UDate holds milliseconds as a double; floor rounds toward the past, so -1.5 ms gives
    // -2, not -1.
    return static_cast<UDate>(std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

icu::UnicodeString unicode(std::string_view text) {
    // ICU takes the length as int32_t.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Everything built for one locale generation. Used under its lock only.
class Cache {
public:
    static Cache& shared() {
        // Built once, on first use, and kept for the life of the process.
        static Cache cache;
        return cache;
    }

    // Held by withCache around every use; no other member is touched without it.
    std::mutex mutex;

    // Drops everything when the current locale changed since the last use. Called under the lock.
    void checkGeneration() {
        const std::uint64_t generation = LocaleSource::current().generation();
        if (generation == generation_) return;
        generation_ = generation;
        generators_.clear();
        formatters_.clear();
        intervals_.clear();
        calendars_.clear();
        twelveHour_.clear();
        // The machine zone is detected again on its next use after a locale change.
        machineZone_.reset();
    }

    const std::string& machineZone() {
        if (!machineZone_) {
            std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
            icu::UnicodeString id;
            if (host) host->getID(id);
            // With no host zone or an empty ID the machine zone is "UTC".
            machineZone_ = id.isEmpty() ? std::string("UTC") : utf8(id);
        }
        return *machineZone_;
    }

    // The zone of `id` (the machine's when empty), GMT when the system has none of that name.
    std::shared_ptr<const icu::TimeZone> zone(std::string_view id) {
        // The view into machineZone_ stays valid because nothing resets that member while the lock
        // is held.
        const std::string_view name = id.empty() ? std::string_view(machineZone()) : id;
        if (auto found = SystemTimeZones::shared().zone(name)) return found;
        return SystemTimeZones::utc();
    }

    icu::DateTimePatternGenerator* generator(const std::string& locale) {
        // operator[] inserts a null entry on first sight; a failed build leaves it null, so each
        // later call tries again.
        auto& generator = generators_[locale];
        if (!generator) {
            UErrorCode status = U_ZERO_ERROR;
            builtCount.fetch_add(1, std::memory_order_relaxed);
            generator.reset(
                icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.c_str()), status));
            if (U_FAILURE(status)) generator.reset();
        }
        return generator.get();
    }

    // A formatter with a calendar of its own to format through: DateFormat::format(UDate) clones the
    // formatter's calendar, and with it the zone, on every call, which costs far more than the text.
    struct Formatter {
        std::unique_ptr<icu::DateFormat> format;
        std::unique_ptr<icu::Calendar> calendar;
    };

    Formatter* formatter(std::string_view skeleton, std::string_view zoneID, std::string_view locale) {
        // The key uses the same normalised name that ICU is given.
        const std::string localeName = LocaleSource::normalisedName(locale);
        std::string key = keyOf(skeleton, zoneID, localeName);
        if (auto found = formatters_.find(key); found != formatters_.end()) return &found->second;

        const icu::Locale icuLocale(localeName.c_str());
        std::unique_ptr<icu::DateFormat> made;
        UErrorCode status = U_ZERO_ERROR;
        // The shortTime skeleton takes the locale's own short time style instead of a generated
        // pattern.
        if (skeleton == shortTime) {
            made.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
        } else if (icu::DateTimePatternGenerator* patterns = generator(localeName)) {
            const icu::UnicodeString pattern = patterns->getBestPattern(unicode(skeleton), status);
            if (U_SUCCESS(status)) made = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        }
        // A failed build caches nothing, so the next call retries and the caller returns an empty
        // string.
        if (U_FAILURE(status) || !made) return nullptr;
        builtCount.fetch_add(1, std::memory_order_relaxed);
        // The zone is set before the calendar is cloned, so the clone carries the zone; swapping
        // these two steps would format in the wrong zone.
        made->setTimeZone(*zone(zoneID));
        std::unique_ptr<icu::Calendar> calendar(made->getCalendar()->clone());
        if (!calendar) return nullptr;
        // std::map nodes never move, so this pointer stays valid until checkGeneration clears the
        // map, which happens only under the lock.
        return &formatters_.emplace(std::move(key), Formatter{std::move(made), std::move(calendar)})
                    .first->second;
    }

    icu::DateIntervalFormat* interval(std::string_view skeleton, std::string_view zoneID,
                                      std::string_view locale) {
        const std::string localeName = LocaleSource::normalisedName(locale);
        std::string key = keyOf(skeleton, zoneID, localeName);
        if (auto found = intervals_.find(key); found != intervals_.end()) return found->second.get();

        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateIntervalFormat> made(icu::DateIntervalFormat::createInstance(
            unicode(skeleton), icu::Locale(localeName.c_str()), status));
        if (U_FAILURE(status) || !made) return nullptr;
        builtCount.fetch_add(1, std::memory_order_relaxed);
        // The zone is applied once, when the formatter is built, never per call.
        made->setTimeZone(*zone(zoneID));
        return intervals_.emplace(std::move(key), std::move(made)).first->second.get();
    }

    DayCalendar& calendar(std::string_view zoneID) {
        // The transparent comparator lets a string_view look up entries without building a string.
        auto found = calendars_.find(zoneID);
        if (found == calendars_.end()) {
            builtCount.fetch_add(1, std::memory_order_relaxed);
            // Calendars are keyed by the zone ID exactly as given, so an empty ID and the machine
            // zone's own ID hold separate entries.
            found = calendars_.emplace(std::string(zoneID), DayCalendar(*zone(zoneID))).first;
        }
        return found->second;
    }

    bool twelveHour(std::string_view locale) {
        const std::string localeName = LocaleSource::normalisedName(locale);
        if (auto found = twelveHour_.find(localeName); found != twelveHour_.end()) return found->second;
        bool twelve = false;
        if (icu::DateTimePatternGenerator* patterns = generator(localeName)) {
            UErrorCode status = U_ZERO_ERROR;
            const UDateFormatHourCycle cycle = patterns->getDefaultHourCycle(status);
            // Hour cycles h11 (0–11) and h12 (1–12) are twelve-hour; an ICU error or a missing
            // generator answers false.
            twelve = U_SUCCESS(status) && (cycle == UDAT_HOUR_CYCLE_11 || cycle == UDAT_HOUR_CYCLE_12);
        }
        // Every answer is cached, a false that came from a failure included, until the next locale
        // change.
        twelveHour_.emplace(localeName, twelve);
        return twelve;
    }

private:
    static std::string keyOf(std::string_view skeleton, std::string_view zoneID, std::string_view locale) {
        std::string key;
        key.reserve(skeleton.size() + zoneID.size() + locale.size() + 2);
        // The 0x1F separator keeps the parts apart, so skeleton "ab" with zone "c" gives a
        // different key from skeleton "a" with zone "bc".
        key.append(skeleton).append(1, '\x1f').append(zoneID).append(1, '\x1f').append(locale);
        return key;
    }

    std::uint64_t generation_ = 0;
    // std::less<> makes these maps take string_view keys for lookup.
    std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>, std::less<>> generators_;
    std::map<std::string, Formatter, std::less<>> formatters_;
    std::map<std::string, std::unique_ptr<icu::DateIntervalFormat>, std::less<>> intervals_;
    std::map<std::string, DayCalendar, std::less<>> calendars_;
    std::map<std::string, bool, std::less<>> twelveHour_;
    std::optional<std::string> machineZone_;
};

// Runs `work` on the shared cache under its lock, after dropping what an older locale left.
template <class Work>
auto withCache(Work&& work) {
    Cache& cache = Cache::shared();
    const std::lock_guard lock(cache.mutex);
    // Checking the generation after locking and before the work means no call ever uses an object
    // built for an older locale.
    cache.checkGeneration();
    return work(cache);
}

}  // namespace

std::string format(Date date, std::string_view skeleton, std::string_view zoneID, std::string_view locale) {
    return withCache([&](Cache& cache) {
        Cache::Formatter* formatter = cache.formatter(skeleton, zoneID, locale);
        // With no formatter the result is an empty string.
        if (!formatter) return std::string();
        UErrorCode status = U_ZERO_ERROR;
        // The time is set on the formatter's own calendar, and that calendar is formatted. Because
        // the calendar is shared, this must stay under the lock.
        formatter->calendar->setTime(udate(date), status);
        if (U_FAILURE(status)) return std::string();
        icu::UnicodeString text;
        icu::FieldPosition position;
        formatter->format->format(*formatter->calendar, text, position);
        return utf8(text);
    });
}

std::string formatInterval(Date start, Date end, std::string_view skeleton, std::string_view zoneID,
                           std::string_view locale) {
    return withCache([&](Cache& cache) {
        icu::DateIntervalFormat* formatter = cache.interval(skeleton, zoneID, locale);
        if (!formatter) return std::string();
        // An interval whose end precedes its start is not one ICU takes.
        const icu::DateInterval range(udate(start), std::max(udate(start), udate(end)));
        icu::UnicodeString text;
        icu::FieldPosition position;
        UErrorCode status = U_ZERO_ERROR;
        formatter->format(&range, text, position, status);
        // Any ICU error gives an empty string.
        return U_FAILURE(status) ? std::string() : utf8(text);
    });
}

bool usesTwelveHourClock(std::string_view locale) {
    // The answer comes from the per-locale cache, computed once for each locale generation.
    return withCache([&](Cache& cache) { return cache.twelveHour(locale); });
}

int hour(Date date, std::string_view zoneID) {
    // The hour is read in the zone given, or in the machine's zone when the ID is empty.
    return withCache([&](Cache& cache) { return cache.calendar(zoneID).hour(date); });
}

bool isSameDay(Date a, Date b, std::string_view zoneID) {
    // Both dates are judged in the same zone's calendar, so a pair of instants can be the same day
    // in one zone and not in another.
    return withCache([&](Cache& cache) { return cache.calendar(zoneID).isSameDay(a, b); });
}

std::optional<Date> startOfDay(Date date, int days, std::string_view zoneID) {
    // The day arithmetic is left to DayCalendar, and its optional result, none included, is passed
    // on unchanged.
    return withCache([&](Cache& cache) { return cache.calendar(zoneID).startOfDay(date, days); });
}

std::string machineZoneID() {
    // The lambda's deduced return type copies the zone ID while the lock is held; a reference
    // could change at the next generation reset.
    return withCache([](Cache& cache) { return cache.machineZone(); });
}

// Needs no lock because the counter is atomic; it counts since launch, across every locale
// generation.
std::uint64_t built() noexcept { return builtCount.load(std::memory_order_relaxed); }

}  // namespace varnel::DateFormatters
