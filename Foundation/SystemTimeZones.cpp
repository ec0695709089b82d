#include "Foundation/SystemTimeZones.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/rbtz.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/ucal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace varnel {

namespace {

// Transitions before 1800 are dropped: every zone's local mean time lasts past it, and ICU's
// calendar arithmetic is not meant for the "big bang" times (−2^59 s) that some files start with.
constexpr std::int64_t earliestTransition = -5'364'662'400;  // 1800-01-01T00:00:00Z
// No zone file comes near this; anything larger is not one.
constexpr off_t largestFile = 1 << 20;
constexpr std::int32_t millisecondsPerSecond = 1000;

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

void writeStandardError(std::string_view message) {
    std::string line = "Varnel: ";
    line.append(message);
    line += '\n';
    // One write, so the line is not interleaved with other writers'; nothing to do if it fails.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The bytes of the regular file at `path`, or nullopt when it cannot be read whole.
std::optional<std::vector<unsigned char>> readFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<unsigned char>> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= largestFile) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size));
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled == bytes.size()) result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

// ICU's rule for a footer's day of change, or nullopt for the zero-based day form, which no
// rule of ICU expresses (and no zone file uses).
std::optional<icu::DateTimeRule> dateTimeRule(const PosixTimeZoneRule::Day& day) {
    const int32_t milliseconds = day.time * millisecondsPerSecond;
    switch (day.kind) {
        case PosixTimeZoneRule::Day::Kind::monthWeekDay:
            // Week 5 is the last week of the month, ICU's week −1; weekday 0 is Sunday, UCAL_SUNDAY 1.
            return icu::DateTimeRule(day.month - 1, day.week == 5 ? -1 : day.week, day.weekday + UCAL_SUNDAY,
                                     milliseconds, icu::DateTimeRule::WALL_TIME);
        case PosixTimeZoneRule::Day::Kind::julian: {
            // Days 1 to 365 of a year without February 29.
            constexpr std::array<int, 12> monthLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            int remaining = day.day;
            int month = 0;
            while (remaining > monthLengths[static_cast<std::size_t>(month)]) {
                remaining -= monthLengths[static_cast<std::size_t>(month)];
                ++month;
            }
            return icu::DateTimeRule(month, remaining, milliseconds, icu::DateTimeRule::WALL_TIME);
        }
        case PosixTimeZoneRule::Day::Kind::zeroBased:
            return std::nullopt;
    }
    return std::nullopt;
}

// The UTC year that contains `seconds` since the epoch.
int32_t yearOf(std::int64_t seconds) {
    const std::chrono::sys_days day{std::chrono::floor<std::chrono::days>(std::chrono::seconds(seconds))};
    return static_cast<int32_t>(std::chrono::year_month_day(day).year());
}

}  // namespace

std::shared_ptr<const icu::TimeZone> makeTimeZone(const TimeZoneFile& file, std::string_view id) {
    // The periods of the file from 1800 on: the type in force then, and each later transition.
    std::size_t first = 0;
    while (first < file.transitionTimes.size() && file.transitionTimes[first] < earliestTransition)
        ++first;
    std::vector<std::int64_t> starts;
    std::vector<const TimeZoneFile::LocalTimeType*> types;
    types.push_back(&file.types[first == 0 ? 0 : file.transitionTypes[first - 1]]);
    starts.push_back(earliestTransition);
    for (std::size_t i = first; i < file.transitionTimes.size(); ++i) {
        starts.push_back(file.transitionTimes[i]);
        types.push_back(&file.types[file.transitionTypes[i]]);
    }

    // ICU splits an offset into a standard part and a daylight saving. A file gives only the total
    // and a flag: a daylight period's standard offset is that of the nearest standard period before
    // it, else after it, else an hour less.
    const std::size_t count = types.size();
    std::vector<std::optional<std::int32_t>> standardBefore(count);
    std::vector<std::optional<std::int32_t>> standardAfter(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!types[i]->isDaylight)
            standardBefore[i] = types[i]->utcOffset;
        else if (i > 0)
            standardBefore[i] = standardBefore[i - 1];
    }
    for (std::size_t i = count; i-- > 0;) {
        if (!types[i]->isDaylight)
            standardAfter[i] = types[i]->utcOffset;
        else if (i + 1 < count)
            standardAfter[i] = standardAfter[i + 1];
    }

    UErrorCode status = U_ZERO_ERROR;
    using Key = std::tuple<std::string, std::int32_t, std::int32_t>;
    std::map<Key, std::vector<UDate>> rules;
    std::optional<Key> initial;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t total = types[i]->utcOffset;
        const std::int32_t standard =
            types[i]->isDaylight ? standardBefore[i].value_or(standardAfter[i].value_or(total - 3600))
                                 : total;
        Key key{types[i]->abbreviation, standard * millisecondsPerSecond,
                (total - standard) * millisecondsPerSecond};
        if (i == 0)
            initial = std::move(key);
        else
            rules[key].push_back(static_cast<UDate>(starts[i]) * millisecondsPerSecond);
    }

    auto zone = std::make_shared<icu::RuleBasedTimeZone>(
        unicode(id), new icu::InitialTimeZoneRule(unicode(std::get<0>(*initial)), std::get<1>(*initial),
                                                  std::get<2>(*initial)));
    for (const auto& [key, times] : rules) {
        zone->addTransitionRule(
            new icu::TimeArrayTimeZoneRule(unicode(std::get<0>(key)), std::get<1>(key), std::get<2>(key),
                                           times.data(), static_cast<int32_t>(times.size()),
                                           icu::DateTimeRule::UTC_TIME),
            status);
    }
    if (file.footer && file.footer->daylight) {
        const PosixTimeZoneRule& footer = *file.footer;
        const auto start = dateTimeRule(footer.daylight->start);
        const auto end = dateTimeRule(footer.daylight->end);
        if (!start || !end) return nullptr;
        // The rule takes over after the last transition: starting it the year before loses nothing.
        const int32_t firstYear = count > 1 ? yearOf(starts.back()) - 1 : yearOf(earliestTransition);
        const int32_t standard = footer.standardOffset * millisecondsPerSecond;
        const int32_t saving = (footer.daylight->utcOffset - footer.standardOffset) * millisecondsPerSecond;
        zone->addTransitionRule(
            new icu::AnnualTimeZoneRule(unicode(footer.daylight->abbreviation), standard, saving, *start,
                                        firstYear, icu::AnnualTimeZoneRule::MAX_YEAR),
            status);
        zone->addTransitionRule(
            new icu::AnnualTimeZoneRule(unicode(footer.standardAbbreviation), standard, 0, *end, firstYear,
                                        icu::AnnualTimeZoneRule::MAX_YEAR),
            status);
    }
    zone->complete(status);
    if (U_FAILURE(status)) return nullptr;
    return zone;
}

SystemTimeZones::SystemTimeZones(std::filesystem::path root, Diagnostics diagnostics)
    : root_(std::move(root)) {
    std::error_code error;
    if (!std::filesystem::is_directory(root_, error)) {
        readsSystemData_ = false;
        const std::string message = "no time zone data in " + root_.string() + "; using ICU's own zones";
        if (diagnostics)
            diagnostics(message);
        else
            writeStandardError(message);
    }
}

SystemTimeZones::~SystemTimeZones() = default;

SystemTimeZones& SystemTimeZones::shared() {
    static SystemTimeZones zones;
    return zones;
}

bool SystemTimeZones::isZoneName(std::string_view id) noexcept {
    if (id.empty()) return false;
    bool segmentStart = true;
    for (const char c : id) {
        if (c == '/') {
            if (segmentStart) return false;
            segmentStart = true;
            continue;
        }
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '+' || c == '-';
        if (!allowed) return false;
        segmentStart = false;
    }
    return !segmentStart;
}

std::shared_ptr<const icu::TimeZone> SystemTimeZones::utc() {
    static const std::shared_ptr<const icu::TimeZone> zone =
        std::make_shared<icu::SimpleTimeZone>(0, icu::UnicodeString(u"UTC"));
    return zone;
}

bool SystemTimeZones::knows(std::string_view id) const { return zone(id) != nullptr; }

std::shared_ptr<const icu::TimeZone> SystemTimeZones::zoneOrUTC(std::string_view id) const {
    auto found = zone(id);
    return found ? found : utc();
}

std::shared_ptr<const icu::TimeZone> SystemTimeZones::zone(std::string_view id) const {
    if (id == "UTC") return utc();
    if (!isZoneName(id)) return nullptr;
    {
        const std::shared_lock lock(mutex_);
        const auto found = zones_.find(id);
        if (found != zones_.end()) return found->second;
    }
    auto loaded = load(id);
    if (!loaded) return nullptr;
    const std::unique_lock lock(mutex_);
    // Another thread may have loaded the same zone meanwhile: keep the first, so one id gives one zone.
    return zones_.try_emplace(std::string(id), std::move(loaded)).first->second;
}

std::shared_ptr<const icu::TimeZone> SystemTimeZones::load(std::string_view id) const {
    if (!readsSystemData_) {
        std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(id)));
        if (zone == nullptr || *zone == icu::TimeZone::getUnknown()) return nullptr;
        return zone;
    }
    const auto bytes = readFile(root_ / id);
    if (!bytes) return nullptr;
    const auto file = parseTimeZoneFile(*bytes);
    if (!file) return nullptr;
    return makeTimeZone(*file, id);
}

}  // namespace varnel
