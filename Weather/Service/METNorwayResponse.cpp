/*
 * Reads MET Norway's forecast answer as a stream of nlohmann SAX events into a list of entries,
 * without building a document tree. Reader keeps a stack of Frame values for the objects it is
 * inside. Each key event sets field_ to the Field that key names in the top frame. The next value
 * event then stores into entries.back(), opens a new frame, or is passed over. Values under keys
 * that are not read are skipped by counting their nesting depth instead of pushing frames. Any
 * handler that returns false stops sax_parse, so one misplaced type fails the whole read.
 */
#include "Weather/Service/METNorwayResponse.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace varnel::METNorwayResponse {
namespace {

// The keys read, by the record they belong to.
enum class Field : std::uint8_t {
    // skip is also the state between a value and the next key: push and end_object reset field_ to
    // it, so a value that follows no read key is passed over.
    skip,
    properties,
    timeseries,
    time,
    data,
    instant,
    // nextHour and nextSixHours both lead to a Period; Reader::periodIsNextHour_ records which one
    // the later summary and details values go to.
    nextHour,
    nextSixHours,
    instantDetails,
    // instantValue and periodValue stand for every key of their list; fieldFor stores the key's
    // position in valueIndex_.
    instantValue,
    summary,
    periodDetails,
    symbolCode,
    periodValue,
};

// The containers being read; `skip` is any value under a key that is not read.
enum class Frame : std::uint8_t {
    // root is what top() reports on an empty stack, before the answer's opening brace; push is
    // never called with it.
    root,
    response,
    properties,
    timeseries,
    entry,
    data,
    instant,
    instantDetails,
    // period serves both "next_1_hours" and "next_6_hours".
    period,
    summary,
    periodDetails,
    // No frame is ever pushed as skip: skipped containers are only counted in skipDepth_.
    skip,
};

// A key's position here is the InstantValue it is stored under, so this order must stay the enum's
// order; "air_temperature", at position 1, lands in values[1], which is
// InstantValue::airTemperature.
constexpr std::array<std::string_view, instantValueCount> instantKeys{
    "air_pressure_at_sea_level",   "air_temperature",       "apparent_air_temperature",
    "cloud_area_fraction",         "dew_point_temperature", "relative_humidity",
    "ultraviolet_index_clear_sky", "wind_from_direction",   "wind_speed",
    "wind_speed_of_gust"};
// Same rule as instantKeys, against PeriodValue.
constexpr std::array<std::string_view, periodValueCount> periodKeys{
    "air_temperature_max", "air_temperature_min", "precipitation_amount", "probability_of_precipitation"};

template <std::size_t N>
std::optional<std::size_t> indexOf(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (std::size_t index = 0; index < N; ++index)
        if (keys[index] == key) return index;
    return std::nullopt;
}

constexpr int minimumYear = 1900;
constexpr int maximumYear = 2200;

// The value of the `count` decimal digits of `text` from `from`, or -1 when any is not a digit;
// digits("12:05", 3, 2) gives 5. Nothing here checks the length, so callers do, and four digits at
// most cannot overflow.
int digits(std::string_view text, std::size_t from, std::size_t count) noexcept {
    int value = 0;
    for (std::size_t index = from; index < from + count; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

/// The reader of nlohmann's SAX interface: a stack of the containers being read and the field the
/// last key named. Any event that does not fit the form ends the reading with failure.
class Reader {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    // One element per object of the time series; a repeated "timeseries" key appends its entries
    // after the earlier ones.
    std::vector<Entry> entries;
    bool sawProperties = false;
    bool sawTimeseries = false;

    bool null() {
        if (passesOver()) return true;
        // Null is "absent" for every optional key, and wrong for the required ones.
        switch (field_) {
            case Field::instantDetails:
            case Field::nextHour:
            case Field::nextSixHours:
            case Field::summary:
            case Field::periodDetails:
            case Field::symbolCode:
            case Field::instantValue:
            case Field::periodValue:
                return true;
            default:
                return false;
        }
    }
    bool boolean(bool) { return passesOver(); }
    bool number_integer(number_integer_t value) { return number(static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) { return number(static_cast<double>(value)); }
    bool number_float(number_float_t value, const string_t&) { return number(value); }
    bool binary(binary_t&) { return false; }

    bool string(string_t& value) {
        if (passesOver()) return true;
        if (field_ == Field::time) {
            // A "time" that instant refuses ends the whole reading, not just this entry.
            const auto parsed = instant(value);
            if (!parsed) return false;
            // entries.back() exists: Field::time is only named inside an entry frame, which
            // start_object opened with emplace_back.
            entries.back().time = *parsed;
            hasTime_ = true;
            return true;
        }
        if (field_ == Field::symbolCode) {
            // period() picks nextHour or nextSixHours by the flag set when the period opened;
            // summary lies inside that period, so the flag still holds.
            period().symbolCode = std::move(value);
            return true;
        }
        return false;
    }

    bool start_object(std::size_t) {
        if (skipping()) return enterSkip();
        if (top() == Frame::root) return push(Frame::response);
        // Each object of the time series starts a new entry and clears the per-entry flags that
        // end_object checks.
        if (top() == Frame::timeseries) {
            entries.emplace_back();
            hasTime_ = hasData_ = hasInstant_ = false;
            return push(Frame::entry);
        }
        switch (field_) {
            case Field::skip:
                return enterSkip();
            case Field::properties:
                sawProperties = true;
                return push(Frame::properties);
            case Field::data:
                hasData_ = true;
                return push(Frame::data);
            case Field::instant:
                hasInstant_ = true;
                return push(Frame::instant);
            case Field::instantDetails:
                // emplace replaces any earlier details of this entry, so a repeated "details" key
                // keeps only the last object's numbers.
                entries.back().details.emplace();
                return push(Frame::instantDetails);
            case Field::nextHour:
                entries.back().nextHour.emplace();
                periodIsNextHour_ = true;
                return push(Frame::period);
            case Field::nextSixHours:
                entries.back().nextSixHours.emplace();
                periodIsNextHour_ = false;
                return push(Frame::period);
            case Field::summary:
                return push(Frame::summary);
            case Field::periodDetails:
                period().details.emplace();
                return push(Frame::periodDetails);
            default:
                // An object where a string, a number or the time series array is expected fails.
                return false;
        }
    }

    bool key(string_t& name) {
        // While skipping, field_ stays skip, since the key that began the skipped value set it so.
        if (skipping()) return true;
        field_ = fieldFor(name);
        return true;
    }

    bool end_object() {
        if (skipping()) return leaveSkip();
        const Frame frame = top();
        frames_.pop_back();
        field_ = Field::skip;
        // An entry lacking "time" or "data" fails the whole reading rather than being dropped.
        if (frame == Frame::entry) return hasTime_ && hasData_;
        if (frame == Frame::data) return hasInstant_;
        // sawTimeseries is never reset, so this only checks that some "timeseries" array has been
        // read by now.
        if (frame == Frame::properties) return sawTimeseries;
        if (frame == Frame::response) return sawProperties;
        return true;
    }

    bool start_array(std::size_t) {
        if (skipping()) return enterSkip();
        // The answer and each element of the time series must be objects, so an array in either
        // place fails.
        if (top() == Frame::root || top() == Frame::timeseries) return false;
        if (field_ == Field::timeseries) {
            sawTimeseries = true;
            return push(Frame::timeseries);
        }
        // An array under any other read key, such as "time", fails; under a key not read, it is
        // skipped whole.
        return field_ == Field::skip && enterSkip();
    }

    bool end_array() {
        if (skipping()) return leaveSkip();
        frames_.pop_back();  // the time series, the only array read
        field_ = Field::skip;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    Frame top() const noexcept { return frames_.empty() ? Frame::root : frames_.back(); }
    bool skipping() const noexcept { return skipDepth_ > 0; }
    /// A scalar that is not read: inside a skipped value or under a key not read. The answer
    /// itself and the elements of the time series must be objects.
    bool passesOver() const noexcept {
        return skipping() || (field_ == Field::skip && top() != Frame::root && top() != Frame::timeseries);
    }
    bool push(Frame frame) {
        frames_.push_back(frame);
        field_ = Field::skip;
        return true;
    }
    bool enterSkip() {
        ++skipDepth_;
        return true;
    }
    bool leaveSkip() {
        --skipDepth_;
        return true;
    }
    Period& period() {
        Entry& entry = entries.back();
        return periodIsNextHour_ ? *entry.nextHour : *entry.nextSixHours;
    }

    bool number(double value) {
        if (passesOver()) return true;
        if (field_ == Field::instantValue) {
            // details is engaged: instantValue is only named inside the instantDetails frame,
            // which start_object opened with emplace. Integers arrive here already converted to
            // double.
            entries.back().details->values[valueIndex_] = value;
            return true;
        }
        if (field_ == Field::periodValue) {
            (*period().details)[valueIndex_] = value;
            return true;
        }
        // A number under any other read key, such as "time" or "symbol_code", fails.
        return false;
    }

    // Keys are matched only against the top frame, so "details" means the instant's details under
    // "instant" and a period's details under a period; any key not listed for the frame becomes
    // skip.
    Field fieldFor(std::string_view name) {
        switch (top()) {
            case Frame::response:
                return name == "properties" ? Field::properties : Field::skip;
            case Frame::properties:
                return name == "timeseries" ? Field::timeseries : Field::skip;
            case Frame::entry:
                if (name == "time") return Field::time;
                return name == "data" ? Field::data : Field::skip;
            case Frame::data:
                if (name == "instant") return Field::instant;
                if (name == "next_1_hours") return Field::nextHour;
                return name == "next_6_hours" ? Field::nextSixHours : Field::skip;
            case Frame::instant:
                return name == "details" ? Field::instantDetails : Field::skip;
            case Frame::instantDetails:
                if (const auto index = indexOf(instantKeys, name)) {
                    valueIndex_ = *index;
                    return Field::instantValue;
                }
                return Field::skip;
            case Frame::period:
                if (name == "summary") return Field::summary;
                return name == "details" ? Field::periodDetails : Field::skip;
            case Frame::summary:
                return name == "symbol_code" ? Field::symbolCode : Field::skip;
            case Frame::periodDetails:
                if (const auto index = indexOf(periodKeys, name)) {
                    valueIndex_ = *index;
                    return Field::periodValue;
                }
                return Field::skip;
            default:
                return Field::skip;
        }
    }

    std::vector<Frame> frames_;
    Field field_ = Field::skip;
    std::size_t valueIndex_ = 0;
    std::size_t skipDepth_ = 0;
    bool periodIsNextHour_ = false;
    bool hasTime_ = false;
    bool hasData_ = false;
    bool hasInstant_ = false;
};

}  // namespace

// Checks the fixed layout by position, then the ranges, then the calendar date, and subtracts the
// offset to get UTC: a time of 14:00:00 with "+02:00" gives offsetMinutes 120 and 12:00:00 UTC,
// while "-03:30" gives -210 and moves the time 3 h 30 min later.
std::optional<Date> instant(std::string_view text) noexcept {
    using namespace std::chrono;
    // 2024-06-21T12:00:00Z or 2024-06-21T14:00:00+02:00
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    // Separators are checked before the fields, so digits never reads them.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
    // Date counts nanoseconds in 64 bits (years 1678 to 2262): keep well inside, so no year read
    // can overflow it.
    if (year < minimumYear || year > maximumYear) return std::nullopt;
    // Rejects hour 24 and second 60.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // ok() rejects month 0 or 13 and a day past its month's end, such as day 31 of month 4 or day
    // 29 of month 2 in a common year.
    if (!date.ok()) return std::nullopt;
    int offsetMinutes = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') return std::nullopt;
    } else {
        const char sign = text[19];
        const int offsetHours = digits(text, 20, 2), offsetMinute = digits(text, 23, 2);
        if ((sign != '+' && sign != '-') || text[22] != ':' || offsetHours < 0 || offsetMinute < 0 ||
            offsetHours > 23 || offsetMinute > 59)
            return std::nullopt;
        offsetMinutes = (offsetHours * 60 + offsetMinute) * (sign == '-' ? -1 : 1);
    }
    const sys_seconds local = sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                              std::chrono::seconds(second) - std::chrono::minutes(offsetMinutes);
    return Date(local);
}

std::optional<std::vector<Entry>> read(std::span<const std::uint8_t> body) {
    Reader reader;
    // strict is true, so text after the answer's closing brace fails too; sax_parse also returns
    // false as soon as any handler returns false.
    const bool complete = nlohmann::json::sax_parse(body.begin(), body.end(), &reader,
                                                    nlohmann::json::input_format_t::json, true);
    if (!complete || !reader.sawProperties) return std::nullopt;
    return std::move(reader.entries);
}

}  // namespace varnel::METNorwayResponse
