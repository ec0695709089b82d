/*
 * Turns measured quantities into short UTF-8 texts, each number followed by its unit, in two
 * layers. The figure functions round a quantity to its shown precision and pick a unit index, and
 * text() renders any Figure. Localised numbers go through ICU. With no locale and 0…3 digits, they
 * use a process-wide table of eight formatters for the current LocaleSource generation. Each
 * thread keeps its own pointer to that table and a small memo of recent texts. Whole numbers skip
 * ICU and use to_chars, and every value that cannot be shown ends as `missing`.
 */
#include "UI/Values/VNFormat.h"

#include <unicode/numberformatter.h>

#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <mutex>
#include "Foundation/Hash.h"
#include "Foundation/LocaleSource.h"

namespace varnel::VNFormat {

namespace {

using icu::number::LocalizedNumberFormatter;
using icu::number::NumberFormatter;
using icu::number::Precision;

// Exact powers of ten for the cached digit counts (pow is not exact everywhere).
constexpr std::array<double, 4> powersOfTen{1, 10, 100, 1000};

// Below this magnitude every whole number is exact in a double and far from the int64 limits.
constexpr double wholeLimit = 1e15;

// Counts each ICU formatter that makeFormatter builds and is read only by formattersBuilt();
// relaxed ordering is enough because no other data is published through it.
std::atomic<std::uint64_t> formatterCount{0};

// nearest(x): halves away from zero.
double nearest(double x) { return std::round(x); }

// x rounded half to even to `digits` (0…3) decimals, in the default FE_TONEAREST mode.
double halfEven(double x, int digits) {
    // digits must be 0…3 or the index leaves the table. Example: halfEven(0.125, 2) scales to
    // 12.5, nearbyint ties to even gives 12, so the result is 0.12.
    const double scale = powersOfTen[static_cast<std::size_t>(digits)];
    return std::nearbyint(x * scale) / scale;
}

// x rounded halves away from zero to `digits` (0…3) decimals.
double awayFromZero(double x, int digits) {
    // Same scaling, but std::round sends ties away from zero: awayFromZero(0.125, 2) gives 13,
    // then 0.13.
    const double scale = powersOfTen[static_cast<std::size_t>(digits)];
    return std::round(x * scale) / scale;
}

// Rate decimals outside the 0…3 the settings offer (and the cached styles cover) count as none.
std::optional<int> boundedDecimals(std::optional<std::int64_t> decimals) {
    // Example: 2 gives 2, while 5 or -1 give none, so callers fall back to their own decimal
    // choice.
    if (decimals && *decimals >= 0 && *decimals <= 3) return static_cast<int>(*decimals);
    return std::nullopt;
}

// One decimal for a scaled value below 9.95 and from 10 up to below 99.95, else none.
int oneDecimalOrNone(double a) {
    // tenths is the value rounded to one decimal, times ten; one decimal is kept only if that
    // rounding does not carry into the next decade. Example: 9.94 gives 99, so one decimal; 9.96
    // gives 100, so none ("10"); 99.96 gives 1000, so none.
    if (a >= 100) return 0;
    const double tenths = nearest(a * 10);
    return (a < 10 ? tenths < 100 : tenths < 1000) ? 1 : 0;
}

// 24 chars hold any int64 (at most 19 digits plus a sign), so to_chars cannot run out of room; the
// digits are plain ASCII in every locale.
void appendWhole(std::string& out, std::int64_t whole) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole);
    out.append(buffer.data(), result.ptr);
}

std::string wholeText(std::int64_t whole) {
    std::string out;
    appendWhole(out, whole);
    return out;
}

// `whole`, U+202F, `unit`; missing when there is no whole number.
std::string wholeWithUnit(std::optional<std::int64_t> whole, std::string_view unit) {
    // Taking the optional straight from toWhole lets out-of-range or non-finite values fall
    // through to missing here.
    if (!whole) return std::string(missing);
    std::string out = wholeText(*whole);
    out += unitSpace;
    out += unit;
    return out;
}

// Half-even rounding in ICU matches halfEven(), so a figure's value, already rounded to its
// digits, formats to those same digits. UNUM_GROUPING_AUTO follows the locale's grouping rules;
// OFF never groups.
LocalizedNumberFormatter makeFormatter(const icu::Locale& locale, Precision precision, bool grouped) {
    formatterCount.fetch_add(1, std::memory_order_relaxed);
    return NumberFormatter::withLocale(locale)
        .precision(precision)
        .grouping(grouped ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF)
        .roundingMode(UNUM_ROUND_HALFEVEN);
}

// A passed locale name goes through LocaleSource::normalisedName before ICU sees it, so POSIX
// names such as "de_DE.UTF-8" can be used.
icu::Locale icuLocale(std::string_view name) {
    return icu::Locale(LocaleSource::normalisedName(name).c_str());
}

// The eight styles (0…3 digits, grouped or never) of one locale generation. Immutable once
// built; ICU formatters are safe to use from several threads.
struct CachedStyles {
    // The LocaleSource generation these formatters were built for; cachedStyles compares it to
    // decide whether the table is stale.
    std::uint64_t generation = 0;
    std::array<LocalizedNumberFormatter, 4> grouped;
    std::array<LocalizedNumberFormatter, 4> ungrouped;

    explicit CachedStyles(const LocaleSource::State& state) : generation(state.generation) {
        const icu::Locale locale(state.name.c_str());
        // Index is the fraction digit count, so callers index grouped/ungrouped directly with
        // digits 0…3.
        for (std::size_t digits = 0; digits < 4; ++digits) {
            const auto precision = Precision::fixedFraction(static_cast<int>(digits));
            grouped[digits] = makeFormatter(locale, precision, true);
            ungrouped[digits] = makeFormatter(locale, precision, false);
        }
    }
};

// The styles of the current locale generation. The warm path is one atomic load and one
// comparison with this thread's copy; a new generation is built once for the process, under a
// lock, and each thread picks it up on its next call.
std::shared_ptr<const CachedStyles> cachedStyles() {
    // Each thread keeps its own reference, so the warm path takes no lock and an old table stays
    // alive while any thread or NumberStyle still holds it.
    thread_local std::shared_ptr<const CachedStyles> local;
    LocaleSource& source = LocaleSource::current();
    if (local && local->generation == source.generation()) return local;

    static std::mutex mutex;
    static std::shared_ptr<const CachedStyles> shared;
    std::lock_guard lock(mutex);
    // State is read once under the lock so the name and generation used to build the table belong
    // together.
    const LocaleSource::State state = source.state();
    // Rechecked under the lock because another thread may already have built this generation while
    // this one waited.
    if (!shared || shared->generation != state.generation) {
        shared = std::make_shared<const CachedStyles>(state);
    }
    local = shared;
    return local;
}

// Returns none if ICU reports failure either when formatting or when fetching the text.
std::optional<std::string> formatWith(const LocalizedNumberFormatter& formatter, double value) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::FormattedNumber formatted = formatter.formatDouble(value, status);
    if (U_FAILURE(status)) return std::nullopt;
    // toTempString refers into `formatted`, so the UTF-8 copy must be made before `formatted` goes
    // out of scope.
    const icu::UnicodeString& text = formatted.toTempString(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The texts lately made from the cached styles on this thread, by locale generation, value,
// digits and grouping: a dropdown's figures mostly repeat from one pass to the next, and ICU takes
// microseconds for each.
class RecentTexts {
public:
    // The returned pointer refers into the slot and stays valid only until keep() next writes the
    // same slot on this thread. Values match by bit pattern, so 0.0 and -0.0 are separate keys.
    const std::string* find(std::uint64_t generation, double value, int digits, bool grouped) const {
        const Entry& entry = entries_[slot(value, digits, grouped)];
        if (!entry.used || entry.generation != generation ||
            entry.bits != std::bit_cast<std::uint64_t>(value) || entry.digits != digits ||
            entry.grouped != grouped)
            return nullptr;
        return &entry.text;
    }
    // Direct-mapped: a new text overwrites whatever shared its slot, with no check for collisions.
    void keep(std::uint64_t generation, double value, int digits, bool grouped, const std::string& text) {
        entries_[slot(value, digits, grouped)] =
            Entry{true, generation, std::bit_cast<std::uint64_t>(value), digits, grouped, text};
    }

private:
    struct Entry {
        bool used = false;
        std::uint64_t generation = 0;
        std::uint64_t bits = 0;
        int digits = 0;
        bool grouped = false;
        std::string text;
    };
    static constexpr std::size_t slots = 64;
    // digits is shifted one bit so it cannot cancel the grouped bit. The product's top six bits
    // pick one of the 64 slots.
    static std::size_t slot(double value, int digits, bool grouped) {
        const std::uint64_t key = std::bit_cast<std::uint64_t>(value) ^
                                  (static_cast<std::uint64_t>(digits) << 1) ^
                                  static_cast<std::uint64_t>(grouped);
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 58) % slots;
    }
    // Value-initialised entries have used == false, so find() misses on them.
    std::array<Entry, slots> entries_{};
};

// `value` with `digits` decimals in the current locale's grouped style, or none.
std::optional<std::string> localised(double value, int digits, bool grouped = true,
                                     std::optional<std::string_view> locale = std::nullopt) {
    // Only the no-locale, 0…3 digit case reaches the cache and memo; every other call builds a
    // style through numberStyle, where a negative count becomes 0.
    if (!locale && digits >= 0 && digits <= 3) {
        const std::shared_ptr<const CachedStyles> styles = cachedStyles();
        // One memo per thread, so find and keep need no locking.
        thread_local RecentTexts recent;
        if (const std::string* text = recent.find(styles->generation, value, digits, grouped)) return *text;
        const auto index = static_cast<std::size_t>(digits);
        std::optional<std::string> out =
            formatWith(grouped ? styles->grouped[index] : styles->ungrouped[index], value);
        // Failures are not remembered, so a failing value is retried on the next call.
        if (out) recent.keep(styles->generation, value, digits, grouped, *out);
        return out;
    }
    return numberStyle(digits, grouped, locale).format(value);
}

// The localised value, U+202F and the unit; missing when not finite, when its magnitude reaches
// the whole-number limit (a garbage hardware reading, not a figure worth a 300-digit text) or when
// ICU fails.
std::string localisedWithUnit(double value, int digits, std::string_view unit) {
    // Unlike number(), this rejects magnitudes from 1e15 up before ICU sees them.
    if (!std::isfinite(value) || std::fabs(value) >= wholeLimit) return std::string(missing);
    std::optional<std::string> out = localised(value, digits);
    if (!out) return std::string(missing);
    *out += unitSpace;
    *out += unit;
    return std::move(*out);
}

// An index outside the family's names, including a negative one turned into a huge size_t, gives
// an empty view, which text() treats as missing.
std::string_view unitName(FigureUnits units, int index) {
    static constexpr std::array<std::string_view, 5> sizes{"B", "KB", "MB", "GB", "TB"};
    static constexpr std::array<std::string_view, 4> bytes{"B", "KB", "MB", "GB"};
    static constexpr std::array<std::string_view, 4> bits{"bit", "kbit", "Mbit", "Gbit"};
    const auto i = static_cast<std::size_t>(index);
    switch (units) {
        case FigureUnits::size:
            return i < sizes.size() ? sizes[i] : std::string_view();
        case FigureUnits::bytesPerSecond:
            return i < bytes.size() ? bytes[i] : std::string_view();
        case FigureUnits::bitsPerSecond:
            return i < bits.size() ? bits[i] : std::string_view();
    }
    return {};
}

// Sizes: divide by `step` while the value reaches `threshold`, up to TB.
Figure sizeFigure(double bytes, double step, double threshold) {
    // Non-finite sizes are missing; negative sizes and zero both show as 0 B.
    if (!std::isfinite(bytes)) return Figure::Missing{};
    double a = bytes > 0 ? bytes : 0;
    int index = 0;
    // The thresholds are 0.95 of a step, so a value moves up a unit early. Example:
    // figureMemory(1000) gives 0.977 KB, one decimal, then "1.0 KB". The loop stops at index 4
    // (TB).
    while (a >= threshold && index < 4) {
        a /= step;
        ++index;
    }
    // Plain bytes are always whole; scaled units get at most one decimal.
    const int digits = index == 0 ? 0 : oneDecimalOrNone(a);
    return Figure::Scaled{halfEven(a, digits), digits, index, FigureUnits::size, true};
}

// h:mm
std::string clockText(std::int64_t minutes) {
    // Callers pass non-negative minutes: text() checks Clock figures, and duration derives them
    // from seconds >= 0. Example: 65 gives "1:05".
    std::string out = wholeText(minutes / 60);
    const std::int64_t rest = minutes % 60;
    out += rest < 10 ? ":0" : ":";
    appendWhole(out, rest);
    return out;
}

}  // namespace

std::optional<std::string> NumberStyle::format(double value) const { return formatWith(*formatter_, value); }

std::optional<std::int64_t> toWhole(double integral) noexcept {
    // The 1e15 bound keeps the cast far inside int64 and every whole double below it exact.
    if (!std::isfinite(integral) || std::fabs(integral) >= wholeLimit) return std::nullopt;
    return static_cast<std::int64_t>(integral);
}

NumberStyle numberStyle(int digits, bool grouped, std::optional<std::string_view> locale) {
    // A negative count is no fraction digits: the cached style of 0 digits serves it.
    digits = std::max(digits, 0);
    // Cached path: the returned style aliases one formatter but owns the whole table, so the table
    // outlives a locale change while the style is held.
    if (!locale && digits <= 3) {
        const std::shared_ptr<const CachedStyles> styles = cachedStyles();
        const auto index = static_cast<std::size_t>(digits);
        // Aliasing: shares ownership of the whole table, points at one style.
        return NumberStyle(std::shared_ptr<const LocalizedNumberFormatter>(
            styles, grouped ? &styles->grouped[index] : &styles->ungrouped[index]));
    }
    // Uncached path: builds and counts a new formatter on every call; the current locale's name is
    // used without normalising.
    const icu::Locale icu = locale ? icuLocale(*locale) : icu::Locale(LocaleSource::current().name().c_str());
    return NumberStyle(std::make_shared<const LocalizedNumberFormatter>(
        makeFormatter(icu, Precision::fixedFraction(digits), grouped)));
}

std::uint64_t formattersBuilt() noexcept { return formatterCount.load(std::memory_order_relaxed); }

// Figure layer

Figure figurePercent(double fraction) {
    // Example: 0.125 gives 12.5, rounded away from zero to 13.
    const std::optional<std::int64_t> p = toWhole(nearest(fraction * 100));
    if (!p || *p >= 1'000'000'000 || *p <= -1'000'000'000) return Figure::Missing{};
    return Figure::Percent{*p};
}

Figure figureMemory(double bytes) { return sizeFigure(bytes, 1024, 972.8); }

Figure figureStorage(double bytes) { return sizeFigure(bytes, 1000, 950); }

Figure figureRate(double bytesPerSecond, NetworkUnit unit, bool compact, RateScale scale,
                  std::optional<std::int64_t> decimals) {
    const std::optional<int> given = boundedDecimals(decimals);
    const bool bits = unit == NetworkUnit::bits;
    const FigureUnits units = bits ? FigureUnits::bitsPerSecond : FigureUnits::bytesPerSecond;
    // Checking for a finite value only after multiplying by 8 keeps an overflowing rate out of the
    // result.
    double v = bits ? bytesPerSecond * 8 : bytesPerSecond;
    // Checked after the conversion to bits: eight times a finite rate can overflow to infinity.
    if (!std::isfinite(v)) return Figure::Missing{};
    // Written as !(v > 0), so negative values and -0.0 become 0.
    if (!(v > 0)) v = 0;

    int index = 0;
    int digits = 0;
    bool grouped = true;
    if (scale == RateScale::automatic) {
        // Automatic scaling steps by 1000 from 950 up, stopping at index 3 (G). Example: 1,234,567
        // B/s becomes 1.23 MB; with no given decimals and not compact, one decimal gives "1.2
        // MB/s".
        while (v >= 950 && index < 3) {
            v /= 1000;
            ++index;
        }
        if (index == 0) {
            digits = 0;  // below 950 base units, never decimals
        } else if (given) {
            digits = *given;
        } else if (v >= 100 || (compact && v >= 10)) {
            digits = 0;
        } else {
            digits = oneDecimalOrNone(v);
        }
    } else {
        // A fixed scale starts at K or M, never groups, and only climbs when the shown number
        // would not fit the width that rateTemplate reserves.
        grouped = false;
        index = scale == RateScale::kilo ? 1 : 2;
        v /= scale == RateScale::kilo ? 1e3 : 1e6;
        // Recomputed on each pass because the default depends on the current v.
        const auto chosenDigits = [&] { return given ? *given : (v < 9.95 ? 1 : 0); };
        while (index < 3) {
            const double shown = awayFromZero(v, chosenDigits());
            // Example, kilo: 12,345,678 B/s is 12345.678 K, which shows as 12346 and is too wide,
            // so it becomes 12.3 M. That shows as 12 (below 1000), so the result is "12 MB/s".
            if ((index == 1 && shown < 10'000) || (index == 2 && shown < 1'000)) break;
            v /= 1000;
            ++index;
        }
        digits = chosenDigits();
    }
    return Figure::Scaled{halfEven(v, digits), digits, index, units, grouped};
}

Figure figureClock(double seconds) {
    // Written as !(seconds >= 0), so NaN is caught as well as negatives.
    if (!(seconds >= 0)) return Figure::Missing{};
    const std::optional<std::int64_t> minutes = toWhole(std::floor(seconds / 60));
    if (!minutes) return Figure::Missing{};
    return Figure::Clock{*minutes};
}

std::string text(const Figure& figure, std::optional<std::string_view> locale) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Figure::Percent>) {
                return wholeWithUnit(value.whole, "%");
            } else if constexpr (std::is_same_v<Case, Figure::Scaled>) {
                // The figure operations never make these; a figure built by hand can.
                const std::string_view unit = unitName(value.units, value.unitIndex);
                // An empty unit name covers an index outside the family's list.
                if (!std::isfinite(value.value) || unit.empty()) return std::string(missing);
                std::optional<std::string> out = localised(value.value, value.digits, value.grouped, locale);
                if (!out) return std::string(missing);
                *out += unitSpace;
                *out += unit;
                // Rate families get the per-second suffix; sizes do not.
                if (value.units != FigureUnits::size) *out += "/s";
                return std::move(*out);
            } else if constexpr (std::is_same_v<Case, Figure::Clock>) {
                // A negative span has no clock text, as figureClock says.
                return value.minutes < 0 ? std::string(missing) : clockText(value.minutes);
            } else {
                return std::string(missing);
            }
        },
        figure.value());
}

// Text layer

std::string percent(double fraction, bool /*compact*/) { return text(figurePercent(fraction)); }

std::optional<std::string> percentFigure(double fraction) {
    const Figure figure = figurePercent(fraction);
    // Only the whole digits, without unit, so callers can lay out the "%" themselves.
    if (const auto* p = std::get_if<Figure::Percent>(&figure.value())) return wholeText(p->whole);
    return std::nullopt;
}

std::string corePercent(double fraction) {
    const double p = fraction * 100;
    // The bound keeps the whole-percent branch's toWhole conversion well within range.
    if (!std::isfinite(p) || std::fabs(p) >= 1'000'000'000) return std::string(missing);
    // Example: 9.94 % gives tenths 99, so it shows with one decimal, "9.9 %". 9.96 % gives 100, so
    // it shows as a whole "10 %".
    if (nearest(p * 10) < 100) return localisedWithUnit(p, 1, "%");
    return wholeWithUnit(toWhole(nearest(p)), "%");
}

std::string percentPoints(double points, int digits) { return localisedWithUnit(points, digits, "%"); }

std::string percentPointsSignificant(double points, int significant, std::optional<std::string_view> locale) {
    if (!std::isfinite(points)) return std::string(missing);
    const icu::Locale icu = locale ? icuLocale(*locale) : icu::Locale(LocaleSource::current().name().c_str());
    // Builds a new formatter on every call, counted by formattersBuilt(); significant digits are
    // not among the cached styles.
    const LocalizedNumberFormatter formatter =
        makeFormatter(icu, Precision::maxSignificantDigits(significant), true);
    std::optional<std::string> out = formatWith(formatter, points);
    if (!out) return std::string(missing);
    *out += unitSpace;
    *out += "%";
    return std::move(*out);
}

std::string memory(double bytes) { return text(figureMemory(bytes)); }

std::string storage(double bytes) { return text(figureStorage(bytes)); }

std::string rate(double bytesPerSecond, NetworkUnit unit, bool compact, RateScale scale,
                 std::optional<std::int64_t> decimals) {
    return text(figureRate(bytesPerSecond, unit, compact, scale, decimals));
}

std::string rateTemplate(NetworkUnit unit, RateScale scale, std::optional<std::int64_t> decimals) {
    const bool kilo = scale == RateScale::kilo;
    // Four eights for kilo and three otherwise mirror figureRate's fixed-scale limits of below
    // 10,000 K and below 1,000 M.
    std::string out = kilo ? "8888" : "888";
    const std::optional<int> given = boundedDecimals(decimals);
    // The comma is written literally whatever the locale; a layout placeholder needs only the
    // width.
    if (given && *given > 0) {
        out += ',';
        out.append(static_cast<std::size_t>(*given), '8');
    }
    out += unitSpace;
    if (unit == NetworkUnit::bits) {
        out += kilo ? "kbit" : "Mbit";
    } else {
        out += kilo ? "KB" : "MB";
    }
    out += "/s";
    return out;
}

std::string frequency(double hertz, bool compact) {
    if (!(std::isfinite(hertz) && hertz > 0)) return std::string(missing);
    // The switch to GHz is decided on rounded megahertz. Example: 999.6 MHz rounds to 1000, so it
    // shows as "1.00 GHz", not "1000 MHz".
    const double megahertz = nearest(hertz / 1e6);
    if (megahertz < 1000) return wholeWithUnit(toWhole(megahertz), "MHz");
    return localisedWithUnit(hertz / 1e9, compact ? 1 : 2, "GHz");
}

std::string watts(double watts, bool compact) {
    if (!std::isfinite(watts)) return std::string(missing);
    if (compact) return wholeWithUnit(toWhole(nearest(watts)), "W");
    return localisedWithUnit(watts, 1, "W");
}

std::string milliwatts(double milliwatts) {
    if (!std::isfinite(milliwatts)) return std::string(missing);
    const double whole = nearest(milliwatts);
    // Same rule as frequency: 999.6 mW rounds to 1000 and is shown in watts.
    if (whole < 1000) return wholeWithUnit(toWhole(whole), "mW");
    return localisedWithUnit(milliwatts / 1000, 1, "W");
}

std::string volts(double volts) { return localisedWithUnit(volts, 1, "V"); }

std::string amperes(double amperes) { return localisedWithUnit(amperes, 2, "A"); }

std::string milliseconds(double milliseconds, int digits) {
    return localisedWithUnit(milliseconds, digits, "ms");
}

std::string value(double number, int digits, std::string_view unit) {
    return localisedWithUnit(number, digits, unit);
}

std::string number(double number, int digits) {
    if (!std::isfinite(number)) return std::string(missing);
    // Unlike localisedWithUnit, there is no 1e15 bound here; ICU formats any finite value.
    return localised(number, digits).value_or(std::string(missing));
}

std::string measure(std::string_view numberText, std::string_view unit) {
    std::string out(numberText);
    out += unitSpace;
    out += unit;
    return out;
}

std::string temperature(double celsius, TemperatureUnit unit, bool compact) {
    if (!std::isfinite(celsius)) return std::string(missing);
    // Fahrenheit is converted before rounding, so the whole degree is taken on the shown scale.
    const double shown = unit == TemperatureUnit::celsius ? celsius : celsius * 9 / 5 + 32;
    const std::optional<std::int64_t> whole = toWhole(nearest(shown));
    if (!whole) return std::string(missing);
    // The compact form puts the degree sign right after the digits, with no unitSpace.
    if (compact) return wholeText(*whole) + "°";
    return wholeWithUnit(whole, unit == TemperatureUnit::celsius ? "°C" : "°F");
}

std::string rpm(double rpm, bool compact) {
    // toWhole also turns NaN and infinities into missing.
    const std::optional<std::int64_t> whole = toWhole(nearest(rpm));
    if (!whole) return std::string(missing);
    return compact ? wholeText(*whole) : wholeWithUnit(whole, "rpm");
}

std::string duration(double seconds, bool compact, bool shortForm) {
    if (!(seconds >= 0)) return std::string(missing);
    const std::optional<std::int64_t> minutes = toWhole(std::floor(seconds / 60));
    if (!minutes) return std::string(missing);
    const std::int64_t hours = *minutes / 60;
    const std::int64_t rest = *minutes % 60;
    // Two parts: the first ends with its unit, then one plain space.
    const auto twoParts = [](std::int64_t first, std::string_view firstUnit, std::int64_t second,
                             std::string_view secondUnit) {
        return wholeWithUnit(first, firstUnit) + " " + wholeWithUnit(second, secondUnit);
    };
    if (shortForm) {
        // Under a minute the seconds are truncated, never rounded up to "60 s".
        if (seconds < 60) return wholeWithUnit(toWhole(std::trunc(seconds)), "s");
        if (*minutes < 60) return wholeWithUnit(*minutes, "min");
        // A whole number of hours drops the "0 min" part.
        if (rest == 0) return wholeWithUnit(hours, "h");
        return twoParts(hours, "h", rest, "min");
    }
    // Without shortForm, the compact flag wins over the long forms.
    if (compact) return clockText(*minutes);
    // From 1440 minutes (one day) on, minutes are dropped. Example: 1565 minutes is 26 hours,
    // shown as "1 d 2 h".
    if (*minutes >= 1440) return twoParts(hours / 24, "d", hours % 24, "h");
    if (*minutes < 60) return wholeWithUnit(*minutes, "min");
    return twoParts(hours, "h", rest, "min");
}

std::string pressure(double hectopascals, WeatherUnits::Pressure unit) {
    if (!std::isfinite(hectopascals)) return std::string(missing);
    switch (unit) {
        case WeatherUnits::Pressure::hectopascals:
            // Each unit converts from hectopascals before rounding; only inches of mercury keep
            // two decimals.
            return wholeWithUnit(toWhole(nearest(hectopascals)), "hPa");
        case WeatherUnits::Pressure::millimetresOfMercury:
            return wholeWithUnit(toWhole(nearest(hectopascals * 0.750062)), "mmHg");
        case WeatherUnits::Pressure::inchesOfMercury:
            return localisedWithUnit(hectopascals * 0.02953, 2, "inHg");
    }
    return std::string(missing);
}

std::string distance(double metres, WeatherUnits::Distance unit) {
    if (!std::isfinite(metres)) return std::string(missing);
    if (unit == WeatherUnits::Distance::miles) {
        const double miles = metres / 1609.344;
        if (miles < 10) return localisedWithUnit(miles, 1, "mi");
        return wholeWithUnit(toWhole(nearest(miles)), "mi");
    }
    // Below 1000 m the distance is rounded to the nearest hundred metres. Example: 449 m gives
    // 4.49, then 4, then "400 m".
    if (metres < 1000) return wholeWithUnit(toWhole(nearest(metres / 100) * 100), "m");
    // From 1 km to below 10 km, one decimal; from 10 km up, whole kilometres.
    if (metres < 10'000) return localisedWithUnit(metres / 1000, 1, "km");
    return wholeWithUnit(toWhole(nearest(metres / 1000)), "km");
}

std::string speed(double metresPerSecond, WeatherUnits::Speed unit) {
    // There is no finiteness check here; toWhole turns non-finite results into missing.
    switch (unit) {
        case WeatherUnits::Speed::kilometresPerHour:
            return wholeWithUnit(toWhole(nearest(metresPerSecond * 3.6)), "km/h");
        case WeatherUnits::Speed::metresPerSecond:
            return wholeWithUnit(toWhole(nearest(metresPerSecond)), "m/s");
        case WeatherUnits::Speed::milesPerHour:
            return wholeWithUnit(toWhole(nearest(metresPerSecond * 2.236936)), "mph");
        case WeatherUnits::Speed::knots:
            return wholeWithUnit(toWhole(nearest(metresPerSecond * 1.943844)), "kn");
    }
    return std::string(missing);
}

}  // namespace varnel::VNFormat

std::size_t std::hash<varnel::VNFormat::Figure>::operator()(
    const varnel::VNFormat::Figure& figure) const noexcept {
    using varnel::VNFormat::Figure;
    // The variant index is hashed with the values, so cases that hold equal numbers still hash
    // apart.
    const std::size_t index = figure.value().index();
    return std::visit(
        [&](const auto& value) -> std::size_t {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Figure::Percent>) {
                return varnel::hashValues(index, value.whole);
            } else if constexpr (std::is_same_v<Case, Figure::Scaled>) {
                // 0.0 and -0.0 are equal, so they hash alike.
                const double number = value.value == 0 ? 0.0 : value.value;
                return varnel::hashValues(index, number, value.digits, value.unitIndex,
                                          static_cast<int>(value.units), value.grouped);
            } else if constexpr (std::is_same_v<Case, Figure::Clock>) {
                return varnel::hashValues(index, value.minutes);
            } else {
                return varnel::hashValues(index);
            }
        },
        figure.value());
}
