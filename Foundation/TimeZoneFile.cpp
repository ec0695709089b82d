/*
 * Reads a TZif file of version 2 or later and the POSIX TZ rule in its footer. parseTimeZoneFile
 * moves a big-endian byte cursor through the file in order: the first header, the skipped 32-bit
 * data block, the second header with checks on its counts, then the 64-bit transition times, their
 * type indexes, the local time types, the abbreviation characters, the skipped indicator bytes,
 * and the footer line. The footer goes to parsePosixTimeZoneRule, which uses a character cursor to
 * read an abbreviation, signed durations and day specifications in turn. Both parsers return
 * nullopt at the first mismatch. Rule offsets count west as positive and are negated to seconds
 * east.
 */
#include "Foundation/TimeZoneFile.h"

#include <cstddef>

namespace varnel {

namespace {

// A cursor over the footer's text.
class RuleText {
public:
    explicit RuleText(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    // At the end, peek gives '\0', so a test against any expected character fails without a
    // separate end check.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }

    // An abbreviation: three or more letters, or "<" three or more letters, digits, "+" or "-" ">".
    std::optional<std::string> abbreviation() {
        // In the quoted form, "<+0330>" gives the name "+0330". Without the '<', only ASCII
        // letters are taken.
        const bool quoted = take('<');
        const std::size_t start = at_;
        while (!atEnd() && allowed(text_[at_], quoted))
            ++at_;
        std::string name(text_.substr(start, at_ - start));
        if (quoted && !take('>')) return std::nullopt;
        // This also refuses an empty name, for example when the text starts with a digit.
        if (name.size() < 3) return std::nullopt;
        return name;
    }

    // A number of decimal digits from `low` to `high`.
    std::optional<int> number(int low, int high) {
        int value = 0;
        std::size_t digits = 0;
        // The loop reads at most four digits, so value stays at or below 9999. A fifth digit is
        // left in the text for the next step, which then fails to match. number(1, 12) on "13"
        // reads 13 and fails the range check.
        while (!atEnd() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 4) {
            value = value * 10 + (text_[at_] - '0');
            ++at_;
            ++digits;
        }
        if (digits == 0 || value < low || value > high) return std::nullopt;
        return value;
    }

    // "[+-]hh[:mm[:ss]]" as signed seconds, the hours at most `maximumHours`.
    std::optional<std::int32_t> duration(int maximumHours) {
        int sign = 1;
        if (take('-'))
            sign = -1;
        else
            take('+');
        const auto hours = number(0, maximumHours);
        if (!hours) return std::nullopt;
        int minutes = 0;
        int seconds = 0;
        if (take(':')) {
            const auto m = number(0, 59);
            if (!m) return std::nullopt;
            minutes = *m;
            if (take(':')) {
                const auto s = number(0, 59);
                if (!s) return std::nullopt;
                seconds = *s;
            }
        }
        // "5:30" gives 19800 and "-1" gives -3600. The largest value, 167 hours 59 minutes 59
        // seconds, is 604799, which fits in 32 bits.
        return sign * (*hours * 3600 + minutes * 60 + seconds);
    }

    // ",Mm.w.d[/time]", ",Jn[/time]" or ",n[/time]" after the comma.
    std::optional<PosixTimeZoneRule::Day> day() {
        PosixTimeZoneRule::Day day;
        if (take('M')) {
            const auto month = number(1, 12);
            if (!month || !take('.')) return std::nullopt;
            const auto week = number(1, 5);
            if (!week || !take('.')) return std::nullopt;
            const auto weekday = number(0, 6);
            if (!weekday) return std::nullopt;
            day.kind = PosixTimeZoneRule::Day::Kind::monthWeekDay;
            day.month = *month;
            day.week = *week;
            day.weekday = *weekday;
        } else if (take('J')) {
            // "J" days run from 1 to 365, while the bare form below also allows 0.
            const auto n = number(1, 365);
            if (!n) return std::nullopt;
            day.kind = PosixTimeZoneRule::Day::Kind::julian;
            day.day = *n;
        } else {
            const auto n = number(0, 365);
            if (!n) return std::nullopt;
            day.kind = PosixTimeZoneRule::Day::Kind::zeroBased;
            day.day = *n;
        }
        if (take('/')) {
            // A transition time may reach 167 hours, so it can fall days after the named day.
            const auto time = duration(167);
            if (!time) return std::nullopt;
            day.time = *time;
        }
        return day;
    }

private:
    static bool allowed(char c, bool quoted) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!quoted) return letter;
        return letter || (c >= '0' && c <= '9') || c == '+' || c == '-';
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Big-endian reader over the file's bytes; every read checks the bounds.
class FileBytes {
public:
    explicit FileBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - at_; }
    bool has(std::size_t count) const { return count <= remaining(); }

    // take does not check the bounds itself. Callers first check has() for the whole span they go
    // on to read.
    std::span<const unsigned char> take(std::size_t count) {
        const auto part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }
    std::uint32_t u32() {
        const auto b = take(4);
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    }
    std::int64_t i64() {
        const std::uint64_t high = u32();
        const std::uint64_t low = u32();
        // The 64 bits are read as two's complement: eight 0xFF bytes give -1.
        return static_cast<std::int64_t>((high << 32) | low);
    }
    std::uint8_t u8() { return take(1)[0]; }

private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

struct Header {
    char version = 0;
    std::uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;

    // The bytes of the data block that follows, with `timeSize`-byte times. Each count is below
    // 2^32, so the sum cannot overflow a 64-bit size.
    std::size_t dataSize(std::size_t timeSize) const {
        // For version 1, with timecnt 2, typecnt 1 and charcnt 4, the block is 2*4 + 2 + 1*6 + 4 =
        // 20 bytes. Each leap record is one time plus a 4-byte count.
        return std::size_t{timecnt} * timeSize + timecnt + std::size_t{typecnt} * 6 + charcnt +
               std::size_t{leapcnt} * (timeSize + 4) + isstdcnt + isutcnt;
    }
};

std::optional<Header> readHeader(FileBytes& file) {
    // 44 bytes hold the 4-byte magic, the version byte, 15 reserved bytes and six 4-byte counts.
    // This one check covers every read below.
    if (!file.has(44)) return std::nullopt;
    const auto magic = file.take(4);
    if (magic[0] != 'T' || magic[1] != 'Z' || magic[2] != 'i' || magic[3] != 'f') return std::nullopt;
    Header header;
    // A version 1 file has byte 0 here, and later versions have '2', '3' and so on. That is why
    // callers compare the version against '2'.
    header.version = static_cast<char>(file.u8());
    file.take(15);
    header.isutcnt = file.u32();
    header.isstdcnt = file.u32();
    header.leapcnt = file.u32();
    header.timecnt = file.u32();
    header.typecnt = file.u32();
    header.charcnt = file.u32();
    return header;
}

}  // namespace

std::optional<PosixTimeZoneRule> parsePosixTimeZoneRule(std::string_view text) {
    RuleText rule(text);
    PosixTimeZoneRule result;
    const auto standardName = rule.abbreviation();
    if (!standardName) return std::nullopt;
    const auto standardOffset = rule.duration(24);
    if (!standardOffset) return std::nullopt;
    result.standardAbbreviation = *standardName;
    // "CET-1" reads -3600, which is stored as 3600 seconds east.
    result.standardOffset = -*standardOffset;
    // A rule with standard time only, such as "UTC0", ends here.
    if (rule.atEnd()) return result;

    PosixTimeZoneRule::Daylight daylight;
    const auto daylightName = rule.abbreviation();
    if (!daylightName) return std::nullopt;
    daylight.abbreviation = *daylightName;
    // With no daylight offset given, daylight time is one hour ahead of standard time: "CET-1CEST"
    // gives 7200.
    daylight.utcOffset = result.standardOffset + 3600;
    if (rule.peek() != ',') {
        const auto offset = rule.duration(24);
        if (!offset) return std::nullopt;
        daylight.utcOffset = -*offset;
    }
    // The comma is required, so a daylight name without its two days is refused.
    if (!rule.take(',')) return std::nullopt;
    const auto start = rule.day();
    if (!start || !rule.take(',')) return std::nullopt;
    const auto end = rule.day();
    // Any text left after the end day makes the whole rule fail.
    if (!end || !rule.atEnd()) return std::nullopt;
    daylight.start = *start;
    daylight.end = *end;
    result.daylight = std::move(daylight);
    return result;
}

std::optional<TimeZoneFile> parseTimeZoneFile(std::span<const unsigned char> bytes) {
    FileBytes file(bytes);
    const auto first = readHeader(file);
    if (!first || first->version < '2') return std::nullopt;
    // Skip the version 1 block of 32-bit times.
    const std::size_t firstSize = first->dataSize(4);
    if (!file.has(firstSize)) return std::nullopt;
    file.take(firstSize);

    const auto header = readHeader(file);
    if (!header || header->version < '2') return std::nullopt;
    // Transition type indexes are single bytes, so there can be at most 256 types. At least one
    // type and one abbreviation byte are required.
    if (header->typecnt == 0 || header->typecnt > 256 || header->charcnt == 0) return std::nullopt;
    if (header->leapcnt != 0) return std::nullopt;
    // Each indicator count must be either zero or one per type.
    if ((header->isstdcnt != 0 && header->isstdcnt != header->typecnt) ||
        (header->isutcnt != 0 && header->isutcnt != header->typecnt))
        return std::nullopt;
    // This one check makes every read of this block in bounds, up to the indicator bytes. The
    // footer has its own checks below.
    if (!file.has(header->dataSize(8))) return std::nullopt;

    TimeZoneFile zone;
    zone.transitionTimes.reserve(header->timecnt);
    for (std::uint32_t i = 0; i < header->timecnt; ++i) {
        const std::int64_t time = file.i64();
        // Equal times are refused as well, which keeps the times strictly ascending.
        if (!zone.transitionTimes.empty() && time <= zone.transitionTimes.back()) return std::nullopt;
        zone.transitionTimes.push_back(time);
    }
    zone.transitionTypes.reserve(header->timecnt);
    for (std::uint32_t i = 0; i < header->timecnt; ++i) {
        const std::uint8_t type = file.u8();
        // An index below typecnt always names an entry of `types`.
        if (type >= header->typecnt) return std::nullopt;
        zone.transitionTypes.push_back(type);
    }
    struct RawType {
        std::int32_t utcOffset;
        bool isDaylight;
        std::uint8_t abbreviationIndex;
    };
    std::vector<RawType> rawTypes;
    rawTypes.reserve(header->typecnt);
    for (std::uint32_t i = 0; i < header->typecnt; ++i) {
        // The 32-bit value is read as signed, so bytes FF FF 8F 80 give -28800.
        const auto offset = static_cast<std::int32_t>(file.u32());
        const std::uint8_t isDaylight = file.u8();
        const std::uint8_t index = file.u8();
        // RFC 8536 §3.2: −2^31 is not a valid offset, and the flag is 0 or 1.
        if (offset == INT32_MIN || isDaylight > 1 || index >= header->charcnt) return std::nullopt;
        rawTypes.push_back({offset, isDaylight == 1, index});
    }
    const auto characters = file.take(header->charcnt);
    for (const RawType& raw : rawTypes) {
        std::string abbreviation;
        // Characters are read up to a NUL or the end of the block, so an abbreviation with no
        // terminator runs to the end of the characters.
        for (std::size_t i = raw.abbreviationIndex; i < characters.size() && characters[i] != 0; ++i)
            abbreviation += static_cast<char>(characters[i]);
        zone.types.push_back({raw.utcOffset, raw.isDaylight, std::move(abbreviation)});
    }
    // The indicator bytes do not feed the result. They are only skipped.
    file.take(std::size_t{header->isstdcnt} + header->isutcnt);

    // The footer: a newline, the rule (possibly empty), a newline.
    if (!file.has(1) || file.u8() != '\n') return std::nullopt;
    const auto rest = file.take(file.remaining());
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '\n')
        ++end;
    // A footer line with no closing newline makes the file fail.
    if (end == rest.size()) return std::nullopt;
    // The footer excludes the newline. Any bytes after that newline are ignored.
    const std::string_view footer(reinterpret_cast<const char*>(rest.data()), end);
    // An empty footer leaves `footer` as nullopt.
    if (!footer.empty()) {
        zone.footer = parsePosixTimeZoneRule(footer);
        if (!zone.footer) return std::nullopt;
    }
    return zone;
}

}  // namespace varnel
