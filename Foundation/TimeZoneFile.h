#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// A rule of the POSIX TZ form (POSIX.1-2017 §8.3, with the extensions of RFC 8536 §3.3.1: hours
/// of a transition time from −167 to 167), as a TZif file's footer gives it for the times after
/// its last transition: "CET-1CEST,M3.5.0,M10.5.0/3".
struct PosixTimeZoneRule {
    /// The day of a change of offset in a year.
    struct Day {
        enum class Kind : std::uint8_t {
            monthWeekDay,  // "Mm.w.d": day d (0 Sunday) of week w (1 to 4, 5 the last) of month m
            julian,        // "Jn": day n from 1 to 365, February 29 never counted
            zeroBased,     // "n": day n from 0 to 365, February 29 counted in leap years
        };
        Kind kind = Kind::monthWeekDay;
        int month = 0;
        int week = 0;
        int weekday = 0;
        int day = 0;
        /// Local time of the change, in the offset in force before it, seconds after midnight of
        /// the day (may be negative or beyond a day).
        std::int32_t time = 7200;

        friend bool operator==(const Day&, const Day&) = default;
    };

    struct Daylight {
        std::string abbreviation;
        /// Seconds east of UTC (the sign of the text is the opposite).
        std::int32_t utcOffset = 0;
        Day start;
        Day end;

        friend bool operator==(const Daylight&, const Daylight&) = default;
    };

    std::string standardAbbreviation;
    /// Seconds east of UTC.
    std::int32_t standardOffset = 0;
    std::optional<Daylight> daylight;

    friend bool operator==(const PosixTimeZoneRule&, const PosixTimeZoneRule&) = default;
};

/// The rule that the whole of `text` spells, or nullopt. A daylight part must come with its two
/// days: the file's footer always names them, and no default would be true everywhere.
std::optional<PosixTimeZoneRule> parsePosixTimeZoneRule(std::string_view text);

/// The contents of a time zone information file (TZif, RFC 8536) of version 2 or later: its 64-bit
/// transitions, local time types and footer rule.
struct TimeZoneFile {
    struct LocalTimeType {
        /// Seconds east of UTC.
        std::int32_t utcOffset = 0;
        bool isDaylight = false;
        std::string abbreviation;

        friend bool operator==(const LocalTimeType&, const LocalTimeType&) = default;
    };

    /// Seconds since the Unix epoch, strictly ascending.
    std::vector<std::int64_t> transitionTimes;
    /// For each transition, the index into `types` of the local time that starts there.
    std::vector<std::uint8_t> transitionTypes;
    /// At least one; the first is in force before the first transition.
    std::vector<LocalTimeType> types;
    /// The rule for the times after the last transition; none when the footer is empty.
    std::optional<PosixTimeZoneRule> footer;
};

/// The file that `bytes` hold, or nullopt when they are not a well-formed TZif file of version 2 or
/// later: a wrong magic or version, counts that overrun the data, transitions out of order, a type
/// or abbreviation index out of range, a footer that is not a POSIX rule. A file with leap-second
/// records is refused too: its times count leap seconds, so its offsets are not civil time.
std::optional<TimeZoneFile> parseTimeZoneFile(std::span<const unsigned char> bytes);

}  // namespace varnel
