#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include "Foundation/Clock.h"
#include "Weather/DailyForecast.h"
#include "Weather/WeatherUnits.h"

/// Every text the weather views show of forecast values and instants.
///
/// Zones are IANA names read through SystemTimeZones, GMT when the system has no zone of that name;
/// locales are POSIX or ICU names ("en_US", "de_DE.UTF-8") and set only how numbers and dates look:
/// words come from the text catalog in the current language. Dates use the Gregorian calendar.
/// "—" (U+2014) stands for every missing value and U+202F separates a number from its unit.
/// Formatters and calendars are built once and kept (see DateFormatters). Pure functions, callable
/// from any thread.
namespace varnel::WeatherFormat {

/// The word before a time in a phrase: "at 14:00", "until 14:00", "from 14:00".
enum class TimePreposition : std::uint8_t { at, until, from };

// Dates and times

/// "Today" or "Tomorrow" when `date` falls on the day of `now` or the next one in the place's zone,
/// else the wide weekday name ("Wednesday") with its first letter upper-cased in `locale`.
std::string dayName(Date date, Date now, std::string_view timeZoneID, std::string_view locale);

/// The day number and wide month name, as the locale orders them ("March 12", "12 March").
std::string longDate(Date date, std::string_view timeZoneID, std::string_view locale);

/// The locale's short time ("14:05", "2:05 PM").
std::string time(Date date, std::string_view timeZoneID, std::string_view locale);

/// The hour alone with its day period ("2 PM") where the locale's clock has twelve hours, else `time`.
std::string stripTime(Date date, std::string_view timeZoneID, std::string_view locale);

/// The range from `start` to `end` in the locale's short time form ("14:00–16:00", "2:00 – 4:00 PM").
std::string timeRange(Date start, Date end, std::string_view timeZoneID, std::string_view locale);

/// Whether `date` lies in the hour that a phrase says as "one o'clock": hour 1, and with a
/// twelve-hour clock also hour 13.
bool isOneOClock(Date date, std::string_view timeZoneID, std::string_view locale);

/// The time after its preposition ("at 14:05"), under the key "time.at %@" (…".until"…, …".from"…),
/// or "time.at.one %@" … at one o'clock.
std::string time(Date date, std::string_view timeZoneID, TimePreposition preposition,
                 std::string_view locale);

/// How much of the day the forecasts cover: none without `coveredFrom`, "rest of the day" when only
/// the day's last twelve hours are covered, else "from" and the time, in the current locale.
std::optional<std::string> coverage(const DailyForecast& day, std::string_view timeZoneID);

/// How old the data are, in the machine's own zone: "Data from today at 14:05", "Data from yesterday
/// at …", else "Data from Tuesday at …".
std::string dataTime(Date date, Date now, std::string_view locale);
/// The same in the zone `machineZoneID` (for a machine whose zone is known).
std::string dataTime(Date date, Date now, std::string_view locale, std::string_view machineZoneID);

/// `text` with its first character upper-cased by `locale`'s rules, the rest unchanged.
std::string capitalizedFirstLetter(std::string_view text, std::string_view locale);

// Values

/// A temperature in °C shown in `units`: whole degrees ("21°", "-3°") below 1 decimal, else that
/// many decimals in the current locale; never "-0".
std::string temperature(std::optional<double> celsius, const WeatherUnits& units, int decimals = 0);

/// A text as wide as the widest temperature: "-88°", or "-188°" in Fahrenheit.
std::string_view temperatureTemplate(const WeatherUnits& units) noexcept;

/// The width template of temperature texts shown side by side: as many 8s as the most decimal
/// digits of one, after a "-" when a text with that many begins with one, then "°"; "—" when no
/// text has a digit.
std::string barTemplate(std::span<const std::string> texts);
std::string barTemplate(std::initializer_list<std::string_view> texts);

/// The number of Unicode scalars of `text` whose numeric type is decimal.
std::size_t decimalDigitCount(std::string_view text);

/// The wind's speed in `units` and, from 0.5 m/s on, its compass point ("12 km/h SW").
std::string wind(std::optional<double> speed, std::optional<double> direction, const WeatherUnits& units);

/// A fraction as a whole percentage ("40 %").
std::string percent(std::optional<double> fraction);

/// A UV index as its rounded number and category ("3 · Low").
std::string uv(std::optional<double> index);

}  // namespace varnel::WeatherFormat
