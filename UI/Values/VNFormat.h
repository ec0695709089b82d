#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include "UI/Values/NetworkUnit.h"
#include "UI/Values/RateScale.h"
#include "UI/Values/TemperatureUnit.h"
#include "Weather/WeatherUnits.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
namespace number {
class LocalizedNumberFormatter;
}
U_NAMESPACE_END

/// The one place where the interface turns measured quantities into short texts.
///
/// Two layers: figures (`Figure`) are values already rounded to what is shown, with their
/// decimals and unit, compared to decide whether a shown text changes; the text operations turn
/// a figure, or a quantity directly, into a UTF-8 string. Every value that cannot be shown gives
/// `missing`; a unit follows its number after `unitSpace` (U+202F), except the compact
/// temperature's "°". Localised numbers go through ICU in the locale of LocaleSource::current()
/// unless a locale is passed; whole numbers are plain ASCII digits with a leading "-" when
/// negative, never grouped or localised. Every operation is pure, reentrant and callable from
/// any thread.
///
/// A locale argument is a POSIX or ICU locale name ("de_DE.UTF-8", "fr_FR"); none means the
/// current locale.
namespace varnel::VNFormat {

/// The text of every value that cannot be shown: U+2014 EM DASH alone.
inline constexpr std::string_view missing = "\u2014";
/// U+202F NARROW NO-BREAK SPACE, between a number and its unit.
inline constexpr std::string_view unitSpace = "\u202F";
/// The widest percentage text, for reserving width.
inline constexpr std::string_view percentTemplate = "100\u202F%";

/// A figure's unit family. Unit names by index: size "B" "KB" "MB" "GB" "TB"; bytesPerSecond
/// "B" … "GB" and bitsPerSecond "bit" "kbit" "Mbit" "Gbit", both followed by "/s".
enum class FigureUnits : std::uint8_t { size, bytesPerSecond, bitsPerSecond };

/// A value already rounded to its shown precision, with its unit. Equality: the same case and
/// equal associated values, doubles compared by numeric value.
class Figure {
public:
    /// A percentage rounded to a whole number.
    struct Percent {
        std::int64_t whole = 0;
        friend bool operator==(const Percent&, const Percent&) = default;
    };
    /// A size or rate: `value` is already rounded half to even to `digits` decimals;
    /// `unitIndex` indexes the unit names of `units`; `grouped` uses the locale's grouping.
    struct Scaled {
        double value = 0;
        int digits = 0;
        int unitIndex = 0;
        FigureUnits units = FigureUnits::size;
        bool grouped = true;
        friend bool operator==(const Scaled&, const Scaled&) = default;
    };
    /// A time span in whole minutes, shown as hours and minutes.
    struct Clock {
        std::int64_t minutes = 0;
        friend bool operator==(const Clock&, const Clock&) = default;
    };
    /// No value.
    struct Missing {
        friend bool operator==(const Missing&, const Missing&) = default;
    };
    using Case = std::variant<Percent, Scaled, Clock, Missing>;

    /// The missing figure.
    Figure() : case_(Missing{}) {}
    Figure(Percent value) : case_(value) {}
    Figure(Scaled value) : case_(value) {}
    Figure(Clock value) : case_(value) {}
    Figure(Missing value) : case_(value) {}

    const Case& value() const noexcept { return case_; }
    bool isMissing() const noexcept { return std::holds_alternative<Missing>(case_); }

    friend bool operator==(const Figure&, const Figure&) = default;

private:
    Case case_;
};

/// A number style: a locale, an exact number of fraction digits and a grouping choice. Cheap to
/// copy; the cached styles are shared, not rebuilt.
class NumberStyle {
public:
    explicit NumberStyle(std::shared_ptr<const icu::number::LocalizedNumberFormatter> formatter)
        : formatter_(std::move(formatter)) {}

    /// The value's text, or none when ICU cannot format it (a fraction digit count beyond ICU's
    /// limit of 999).
    std::optional<std::string> format(double value) const;

private:
    std::shared_ptr<const icu::number::LocalizedNumberFormatter> formatter_;
};

// Whole numbers

/// The one checked conversion of every whole-number text: `integral` (already rounded, floored
/// or truncated by the caller) as a 64-bit integer, or none when it is not finite or its
/// magnitude is 1e15 or more. Hardware readings can be any finite double; beyond that bound no
/// whole-number text is meaningful and the conversion itself would be undefined past 2^63.
std::optional<std::int64_t> toWhole(double integral) noexcept;

// Number styles

/// The style with max(digits, 0) fraction digits. With no locale and at most 3 digits (a negative
/// count among them) it is one of the eight cached styles of the current locale, rebuilt once per
/// LocaleSource generation; otherwise a new style is built.
NumberStyle numberStyle(int digits, bool grouped, std::optional<std::string_view> locale = std::nullopt);

/// How many ICU formatters the formatting has built since the process started (cached styles
/// and the styles built for a given locale or an uncached digit count). Diagnostics for tests and
/// benchmarks: the warm path of the common styles builds none.
std::uint64_t formattersBuilt() noexcept;

// Figure layer

/// The fraction (1.0 is 100 %) rounded to a whole percent, halves away from zero; missing when
/// not finite or 1,000,000,000 % or more in magnitude.
Figure figurePercent(double fraction);
/// A size in steps of 1024 from B to TB; negative sizes count as 0.
Figure figureMemory(double bytes);
/// A size in steps of 1000 from B to TB; negative sizes count as 0.
Figure figureStorage(double bytes);
/// A transfer rate in bytes or bits per second. `decimals` outside 0…3 count as none.
Figure figureRate(double bytesPerSecond, NetworkUnit unit, bool compact, RateScale scale,
                  std::optional<std::int64_t> decimals);
/// Whole minutes of a time span; missing when negative, not finite or too large.
Figure figureClock(double seconds);

/// The figure's text; a scaled figure's number is formatted in `locale`, or the current locale.
std::string text(const Figure& figure, std::optional<std::string_view> locale = std::nullopt);

// Text layer

std::string percent(double fraction, bool compact = false);
/// The digits of the whole percentage without unit, or none where the figure is missing.
std::optional<std::string> percentFigure(double fraction);
/// One decimal below 9.95 %, whole percent from there.
std::string corePercent(double fraction);
/// Percentage points with `digits` decimals, unit "%".
std::string percentPoints(double points, int digits);
/// Percentage points with at most `significant` significant digits (so 0.01 stays "0.01"), the
/// locale's grouping, unit "%".
std::string percentPointsSignificant(double points, int significant,
                                     std::optional<std::string_view> locale = std::nullopt);
std::string memory(double bytes);
std::string storage(double bytes);
std::string rate(double bytesPerSecond, NetworkUnit unit, bool compact, RateScale scale,
                 std::optional<std::int64_t> decimals);
/// The widest rate text for a fixed-width layout; the decimal comma is literal. `decimals`
/// outside 0…3 count as none.
std::string rateTemplate(NetworkUnit unit, RateScale scale, std::optional<std::int64_t> decimals);
/// Whole megahertz below 1000 MHz, else gigahertz with 2 decimals (1 when compact).
std::string frequency(double hertz, bool compact);
std::string watts(double watts, bool compact);
std::string milliwatts(double milliwatts);
std::string volts(double volts);
std::string amperes(double amperes);
std::string milliseconds(double milliseconds, int digits);
/// The number with `digits` decimals, U+202F, then `unit`.
std::string value(double number, int digits, std::string_view unit);
std::string number(double number, int digits);
/// `numberText`, U+202F, `unit`, without checks.
std::string measure(std::string_view numberText, std::string_view unit);
std::string temperature(double celsius, TemperatureUnit unit, bool compact);
std::string rpm(double rpm, bool compact);
/// A duration in seconds: the short form ("59 s", "2 min", "1 h", "2 h 5 min") wins over the
/// compact clock form ("1:05"); otherwise the long form ("0 min", "1 h 0 min", "2 d 3 h").
std::string duration(double seconds, bool compact, bool shortForm);
std::string pressure(double hectopascals, WeatherUnits::Pressure unit);
std::string distance(double metres, WeatherUnits::Distance unit);
std::string speed(double metresPerSecond, WeatherUnits::Speed unit);

}  // namespace varnel::VNFormat

template <>
struct std::hash<varnel::VNFormat::Figure> {
    std::size_t operator()(const varnel::VNFormat::Figure& figure) const noexcept;
};
