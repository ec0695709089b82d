/*
 * Parses the caching headers of a weather response: Cache-Control max-age or Expires into an
 * expiry date, Retry-After into a wait, and the validators for conditional requests. Dates go
 * through httpDate, a strict parser built from small cursor helpers that consume from the front of
 * a string_view only on success. Both expiry and retryAfter check against maximumDelay, so no
 * header can push either more than a day out. The functions hold no state and can be called in any
 * order.
 */
#include "Weather/Service/HTTPCaching.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace varnel::HTTPCaching {

namespace {

constexpr std::string_view whiteSpace = " \t\r\n";

// Text made only of white space gives an empty view.
std::string_view trimmed(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(whiteSpace);
    return text.substr(first, last - first + 1);
}

// The whole of `text` as a decimal number, or none.
std::optional<double> decimalNumber(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    double value = 0;
    // from_chars takes no leading '+' or white space but does read "inf" and "nan", which is why
    // callers also test isfinite.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Any trailing character fails the whole number, so "60s" gives none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Date plusSeconds(Date date, double seconds) {
    // The double seconds become Date ticks by truncation. Callers pass at most one day here, which
    // is well within range.
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; every other byte must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The index of `name` in `names` ignoring case, or -1.
template <std::size_t N>
int indexOf(std::string_view name, const std::array<std::string_view, N>& names) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        if (equalsIgnoringCase(name, names[i])) return static_cast<int>(i);
    }
    return -1;
}

// Reads `digits` (one count or a range) decimal digits at the front of `text`.
std::optional<int> digitsAt(std::string_view& text, std::size_t fewest, std::size_t most) noexcept {
    std::size_t count = 0;
    int value = 0;
    // With at most four digits read, the value stays far inside int range.
    while (count < text.size() && count < most && text[count] >= '0' && text[count] <= '9') {
        value = value * 10 + (text[count] - '0');
        ++count;
    }
    // When too few digits are found, text is left unconsumed, and each caller then rejects the
    // date.
    if (count < fewest) return std::nullopt;
    text.remove_prefix(count);
    return value;
}

bool literalAt(std::string_view& text, std::string_view literal) noexcept {
    if (!text.starts_with(literal)) return false;
    text.remove_prefix(literal.size());
    return true;
}

bool isLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) noexcept {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12; httpDate calls this only after a month name has matched.
    return month == 2 && isLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::optional<Date> httpDate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> weekdays{"Sun", "Mon", "Tue", "Wed",
                                                              "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string_view rest = trimmed(text);
    // Only the first three characters are compared, so "Sunday, …" fails at the ", " check that
    // follows.
    if (rest.size() < 3 || indexOf(rest.substr(0, 3), weekdays) < 0) return std::nullopt;
    rest.remove_prefix(3);
    if (!literalAt(rest, ", ")) return std::nullopt;
    const std::optional<int> day = digitsAt(rest, 1, 2);
    if (!day || !literalAt(rest, " ") || rest.size() < 3) return std::nullopt;
    const int month = indexOf(rest.substr(0, 3), months) + 1;
    if (month == 0) return std::nullopt;
    rest.remove_prefix(3);
    if (!literalAt(rest, " ")) return std::nullopt;
    const std::size_t yearStart = rest.size();
    std::optional<int> year = digitsAt(rest, 2, 4);
    // Three digits would give a year such as 994, which is rejected. A fifth digit stays in rest
    // and fails the space check below.
    if (!year || yearStart - rest.size() == 3) return std::nullopt;
    // "05" becomes 2005, "69" becomes 2069 and "70" becomes 1970.
    if (yearStart - rest.size() == 2) *year += *year < 70 ? 2000 : 1900;
    if (!literalAt(rest, " ")) return std::nullopt;
    const std::optional<int> hour = digitsAt(rest, 2, 2);
    if (!hour || !literalAt(rest, ":")) return std::nullopt;
    const std::optional<int> minute = digitsAt(rest, 2, 2);
    if (!minute || !literalAt(rest, ":")) return std::nullopt;
    const std::optional<int> second = digitsAt(rest, 2, 2);
    // Trimming has already removed trailing white space, so " GMT" must end the text exactly, and
    // "UTC" or "+0000" fail.
    if (!second || rest != " GMT") return std::nullopt;
    // Day limits follow the month and leap year: 29 Feb 1900 fails, while 29 Feb 2000 passes.
    if (*day < 1 || *day > daysInMonth(*year, month) || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    std::tm fields{};
    fields.tm_year = *year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = *day;
    fields.tm_hour = *hour;
    fields.tm_min = *minute;
    fields.tm_sec = *second;
    // timegm reads the fields as UTC, unlike mktime, so the process time zone plays no part.
    const std::time_t seconds = timegm(&fields);
    // Well inside what a Date holds (nanoseconds in 64 bits), so that differences of two such dates
    // cannot overflow either: about the years 1843 to 2096.
    constexpr std::time_t limit = 4'000'000'000;
    if (seconds < -limit || seconds > limit) return std::nullopt;
    return Date(std::chrono::seconds(seconds));
}

std::optional<Date> expiry(const WeatherHTTPResponse& response, Date now) {
    if (const std::optional<std::string> control = response.header("Cache-Control")) {
        std::string_view rest = *control;
        // Only the first "max-age=" directive counts. An unusable one ends the search and falls
        // through to Expires, even if a later one would be valid.
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view piece = trimmed(rest.substr(0, comma));
            if (piece.starts_with("max-age=")) {
                const std::optional<double> age = decimalNumber(piece.substr(8));
                if (age && std::isfinite(*age) && *age >= 0 && *age <= maximumDelay)
                    return plusSeconds(now, *age);
                break;
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    const std::optional<std::string> expires = response.header("Expires");
    if (!expires) return std::nullopt;
    const std::optional<Date> date = httpDate(*expires);
    if (!date) return std::nullopt;
    // An Expires date more than a day ahead is ignored entirely rather than capped.
    if (seconds(*date - now) > maximumDelay) return std::nullopt;
    // A past Expires date yields now, which makes the data stale at once.
    return std::max(now, *date);
}

std::optional<double> retryAfter(const WeatherHTTPResponse& response, Date now) {
    const std::optional<std::string> header = response.header("Retry-After");
    if (!header) return std::nullopt;
    const std::string_view value = trimmed(*header);
    // A value that reads as a number is never tried as a date, so "-5" gives none instead of
    // falling through.
    if (const std::optional<double> number = decimalNumber(value)) {
        if (std::isfinite(*number) && *number >= 0 && *number <= maximumDelay) return *number;
        return std::nullopt;
    }
    const std::optional<Date> date = httpDate(value);
    if (!date) return std::nullopt;
    // A date in the past means no wait at all.
    const double wait = std::max(0.0, seconds(*date - now));
    if (!std::isfinite(wait) || wait > maximumDelay) return std::nullopt;
    return wait;
}

CacheValidators validators(const WeatherHTTPResponse& response) {
    CacheValidators result;
    result.lastModified = response.header("Last-Modified");
    result.etag = response.header("ETag");
    // Values are dropped here, so an unsafe header from a response is not carried into the next
    // request's conditional headers.
    if (result.lastModified && !isSafeHeaderValue(*result.lastModified)) result.lastModified.reset();
    if (result.etag && !isSafeHeaderValue(*result.etag)) result.etag.reset();
    return result;
}

}  // namespace varnel::HTTPCaching
