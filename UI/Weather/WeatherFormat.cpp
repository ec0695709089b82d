/*
 * Turns forecast values and instants into the texts the weather views show. Dates and times go
 * through DateFormatters, using fixed ICU skeletons and the caller's zone and locale. The words
 * come from the weather text catalog, and a timed phrase picks a separate key when the hour is one
 * o'clock. Numbers go through VNFormat, and an absent, non-finite or out-of-range value becomes
 * VNFormat::missing. The functions keep no state of their own; coverage reads the current locale
 * from LocaleSource on each call.
 */
#include "UI/Weather/WeatherFormat.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include "Foundation/LocaleSource.h"
#include "Foundation/SystemTimeZones.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Values/DateFormatters.h"
#include "UI/Values/VNFormat.h"
#include "Weather/Astronomy/CompassPoint.h"
#include "Weather/Astronomy/Meteorology.h"
#include "Weather/WeatherNumber.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel::WeatherFormat {

namespace {

// ICU skeletons, so the locale sets order and punctuation: "EEEE" is the wide weekday, "dMMMM" the
// day number with the wide month, "ha" the hour with its day period, and "jmm" the locale's
// preferred hour cycle with minutes.
constexpr std::string_view weekdaySkeleton = "EEEE";
constexpr std::string_view longDateSkeleton = "dMMMM";
constexpr std::string_view hourSkeleton = "ha";
constexpr std::string_view intervalSkeleton = "jmm";

// Catalog lookups for one preposition: the usual key, the key used when the time is one o'clock,
// and the English text passed with either key to weatherKeyedText.
struct PrepositionKeys {
    std::string_view key;
    std::string_view oneOClockKey;
    std::string_view english;
};

// Indexed by TimePreposition's value, so the rows must stay in the enum's order (at, until, from),
// and every enumerator needs a row here.
constexpr std::array<PrepositionKeys, 3> prepositionKeys{{
    {"time.at %@", "time.at.one %@", "at %@"},
    {"time.until %@", "time.until.one %@", "until %@"},
    {"time.from %@", "time.from.one %@", "from %@"},
}};

// Read anew on each call, so a change of the current locale shows at once.
std::string currentLocale() { return LocaleSource::current().name(); }

// The phrase of `preposition` around `timeText`, its key chosen by whether the time is one o'clock.
std::string phrase(TimePreposition preposition, bool oneOClock, std::string_view timeText) {
    // For example, TimePreposition::from casts to 2 and picks the third row, giving "time.from
    // %@", or "time.from.one %@" at one o'clock.
    const PrepositionKeys& keys = prepositionKeys[static_cast<std::size_t>(preposition)];
    // The catalog text's placeholder receives the already formatted time, so the locale's time
    // format is kept inside the translated phrase.
    return fillingPlaceholders(weatherKeyedText(oneOClock ? keys.oneOClockKey : keys.key, keys.english),
                               {timeText});
}

// The figure's whole number, U+202F and "%".
std::string percentText(std::int64_t whole) { return VNFormat::text(VNFormat::Figure::Percent{whole}); }

// The bar template of any range of texts.
template <class Texts>
std::string widestTemplate(const Texts& texts) {
    // Keeps the largest digit count seen, and whether a text with exactly that count starts with
    // "-". A longer text resets the sign flag. For {"-3°", "21°", "-12°"} the counts are 1, 2 and
    // 2, and "-12°" sets the sign, giving "-88°".
    std::size_t digits = 0;
    bool minus = false;
    for (const auto& text : texts) {
        const std::size_t count = decimalDigitCount(text);
        const bool negative = std::string_view(text).starts_with('-');
        if (count > digits) {
            digits = count;
            minus = negative;
        } else if (count == digits) {
            minus = minus || negative;
        }
    }
    // No text holds a decimal digit, for example when every one is missing.
    if (digits == 0) return std::string(VNFormat::missing);
    std::string text = minus ? "-" : "";
    // Each digit of the widest text becomes an 8.
    text.append(digits, '8');
    text += "°";
    return text;
}

}  // namespace

// Today is tested before tomorrow. If startOfDay cannot give the next day, the date falls through
// to its weekday name.
std::string dayName(Date date, Date now, std::string_view timeZoneID, std::string_view locale) {
    if (DateFormatters::isSameDay(date, now, timeZoneID)) return weatherText("Today");
    const std::optional<Date> tomorrow = DateFormatters::startOfDay(now, 1, timeZoneID);
    if (tomorrow && DateFormatters::isSameDay(date, *tomorrow, timeZoneID)) return weatherText("Tomorrow");
    // Some locales write weekday names in lower case (French "mercredi"), so the first letter is
    // raised for a text that starts a line.
    return capitalizedFirstLetter(DateFormatters::format(date, weekdaySkeleton, timeZoneID, locale), locale);
}

std::string longDate(Date date, std::string_view timeZoneID, std::string_view locale) {
    return DateFormatters::format(date, longDateSkeleton, timeZoneID, locale);
}

std::string time(Date date, std::string_view timeZoneID, std::string_view locale) {
    return DateFormatters::format(date, DateFormatters::shortTime, timeZoneID, locale);
}

// With a 24-hour clock an hour alone would be ambiguous, so the full short time is kept.
std::string stripTime(Date date, std::string_view timeZoneID, std::string_view locale) {
    if (!DateFormatters::usesTwelveHourClock(locale)) return time(date, timeZoneID, locale);
    return DateFormatters::format(date, hourSkeleton, timeZoneID, locale);
}

std::string timeRange(Date start, Date end, std::string_view timeZoneID, std::string_view locale) {
    return DateFormatters::formatInterval(start, end, intervalSkeleton, timeZoneID, locale);
}

// The hour is 0–23 in the zone. 13 counts only where the clock reads it as "1 PM": 13:00 is one
// o'clock for en_US but not for de_DE.
bool isOneOClock(Date date, std::string_view timeZoneID, std::string_view locale) {
    const int hour = DateFormatters::hour(date, timeZoneID);
    return hour == 1 || (hour == 13 && DateFormatters::usesTwelveHourClock(locale));
}

std::string time(Date date, std::string_view timeZoneID, TimePreposition preposition,
                 std::string_view locale) {
    return phrase(preposition, isOneOClock(date, timeZoneID, locale), time(date, timeZoneID, locale));
}

// The zone for isRestOfDay falls back to UTC when the name is unknown. The "from" phrase uses the
// current locale, because this function takes no locale.
std::optional<std::string> coverage(const DailyForecast& day, std::string_view timeZoneID) {
    if (!day.coveredFrom) return std::nullopt;
    std::shared_ptr<const icu::TimeZone> zone = SystemTimeZones::shared().zone(timeZoneID);
    if (!zone) zone = SystemTimeZones::utc();
    if (isRestOfDay(day, *zone)) return weatherText("rest of the day");
    return time(*day.coveredFrom, timeZoneID, TimePreposition::from, currentLocale());
}

// Uses the machine's zone from DateFormatters, so "today" and "yesterday" follow the machine's
// calendar, not the place's.
std::string dataTime(Date date, Date now, std::string_view locale) {
    return dataTime(date, now, locale, DateFormatters::machineZoneID());
}

// The time phrase is built once and reused by all three forms. Any date other than today or
// yesterday, including a later one, gets its weekday name, which is not passed through
// capitalizedFirstLetter.
std::string dataTime(Date date, Date now, std::string_view locale, std::string_view machineZoneID) {
    const std::string at = time(date, machineZoneID, TimePreposition::at, locale);
    if (DateFormatters::isSameDay(date, now, machineZoneID)) return weatherFormat("Data from today %@", {at});
    const std::optional<Date> yesterday = DateFormatters::startOfDay(now, -1, machineZoneID);
    if (yesterday && DateFormatters::isSameDay(date, *yesterday, machineZoneID)) {
        return weatherFormat("Data from yesterday %@", {at});
    }
    const std::string weekday = DateFormatters::format(date, weekdaySkeleton, machineZoneID, locale);
    return weatherFormat("Data from %@ %@", {weekday, at});
}

// Decodes only the first UTF-8 scalar and upper-cases it with the locale's rules (Turkish "i"
// becomes "İ"). It is converted apart from the rest because upper-casing can lengthen it ("ß"
// becomes "SS"). The remaining bytes are appended unchanged, so "mercredi" gives "Mercredi".
std::string capitalizedFirstLetter(std::string_view text, std::string_view locale) {
    if (text.empty()) return {};
    const auto length = static_cast<int32_t>(text.size());
    int32_t end = 0;
    UChar32 first = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), end, length, first);
    if (first < 0) return std::string(text);  // not UTF-8 at its start: left as it is
    icu::UnicodeString head = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), end));
    // The locale name is normalised before ICU builds a Locale from it, since callers pass
    // POSIX-style names.
    head.toUpper(icu::Locale(LocaleSource::normalisedName(locale).c_str()));
    std::string out;
    head.toUTF8String(out);
    out.append(text.substr(static_cast<std::size_t>(end)));
    return out;
}

// For Fahrenheit, 21.4 °C with 1 decimal gives 21.4 × 9/5 + 32 = 70.52, then round(705.2) / 10 =
// 70.5, formatted as "70.5°" in the locale. Below 1 decimal, WeatherNumber::integer does the
// rounding and may refuse the value.
std::string temperature(std::optional<double> celsius, const WeatherUnits& units, int decimals) {
    if (!celsius || !std::isfinite(*celsius)) return std::string(VNFormat::missing);
    double value = *celsius;
    if (units.temperature == WeatherUnits::Temperature::fahrenheit) value = value * 9 / 5 + 32;
    if (decimals < 1) {
        const std::optional<std::int64_t> whole = WeatherNumber::integer(value);
        if (!whole) return std::string(VNFormat::missing);
        return std::to_string(*whole) + "°";
    }
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0) rounded = 0;  // no "-0.0"
    if (!std::isfinite(rounded)) return std::string(VNFormat::missing);
    const std::optional<std::string> number = VNFormat::numberStyle(decimals, true).format(rounded);
    if (!number) return std::string(VNFormat::missing);
    return *number + "°";
}

// Fixed widest cases; Fahrenheit needs a third digit.
std::string_view temperatureTemplate(const WeatherUnits& units) noexcept {
    return units.temperature == WeatherUnits::Temperature::fahrenheit ? "-188°" : "-88°";
}

// Counts every Unicode decimal digit, so Arabic-Indic digits count like ASCII ones. Ill-formed
// bytes decode to a negative scalar and are skipped. "-12°" counts 2.
std::size_t decimalDigitCount(std::string_view text) {
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, at, length, scalar);
        if (scalar >= 0 && u_charType(scalar) == U_DECIMAL_DIGIT_NUMBER) ++count;
    }
    return count;
}

// Both overloads share widestTemplate, so a list of literals and a span of built strings give the
// same template.
std::string barTemplate(std::initializer_list<std::string_view> texts) { return widestTemplate(texts); }

std::string barTemplate(std::span<const std::string> texts) { return widestTemplate(texts); }

std::string wind(std::optional<double> speed, std::optional<double> direction, const WeatherUnits& units) {
    if (!speed) return std::string(VNFormat::missing);
    std::string text = VNFormat::speed(*speed, units.speed);
    if (*speed >= 0.5 && direction && std::isfinite(*direction)) {
        text += ' ';
        text += abbreviation(Meteorology::compassPoint(*direction));
    }
    return text;
}

// 0.523 gives round(52.3) = 52, shown through percentText. The 1e9 bound keeps the cast to int64
// in range.
std::string percent(std::optional<double> fraction) {
    if (!fraction) return std::string(VNFormat::missing);
    // The rounded percentage is the figure itself: it is not a fraction to be multiplied again.
    const double x = std::round(*fraction * 100);
    if (!std::isfinite(x) || std::fabs(x) >= 1e9) return std::string(VNFormat::missing);
    return percentText(static_cast<std::int64_t>(x));
}

// The number is the rounded index; the category is looked up from the unrounded one.
std::string uv(std::optional<double> index) {
    const std::optional<std::int64_t> rounded = WeatherNumber::integer(index);
    if (!rounded) return std::string(VNFormat::missing);
    return std::to_string(*rounded) + " \u00B7 " + title(Meteorology::uvCategory(*index));
}

}  // namespace varnel::WeatherFormat
