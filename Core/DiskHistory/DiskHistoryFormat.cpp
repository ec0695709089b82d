/*
 * Encodes and decodes the byte layout of day files, checksums it with zlib's CRC-32, and converts
 * between day numbers, civil dates, file names and quarter-hour minute keys. Writers call
 * encodeHeader once per part and then append encodeRecord output to it. decode walks a whole file
 * with a bounds-checked Cursor: any header fault rejects the file, while a single bad record is
 * only skipped. Every multi-byte integer is written and read low byte first by putU16, putU32,
 * readU32 and Cursor. fileName and parseFileName use the civil-date pair to map day numbers to the
 * eight date digits of a name.
 */
#include "Core/DiskHistory/DiskHistoryFormat.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace varnel {

std::uint32_t diskHistoryCRC32(std::span<const std::uint8_t> bytes) noexcept {
    // Starts from zlib's initial value for no input, so a zero-length span returns that value
    // unchanged.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as uInt; walk in chunks so any span size is safe.
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // 1u << 30 always fits in uInt, and the running crc carries across chunks, so the result
        // equals a single pass over the whole span.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - offset, 1u << 30);
        crc = crc32(crc, bytes.data() + offset, static_cast<uInt>(chunk));
        offset += chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

namespace DiskHistoryFormat {
namespace {

// The first four bytes of every header; decode compares them before reading anything else.
constexpr std::uint8_t magic[4] = {'V', 'N', 'H', 'L'};
// The bit pattern stored for each of the three values of an absent span; on reading, validatedSpan
// rejects the NaN, so the span comes back absent.
constexpr std::uint32_t quietNaNBits = 0x7FC00000u;

void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Narrows to float before taking the bits, so values are stored at single precision and can lose
// digits on the way back to double.
void putFloat(std::vector<std::uint8_t>& out, double value) {
    putU32(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

std::uint32_t readU32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

/// Reads forward through a byte array; every read past the end fails.
class Cursor {
public:
    // Holds a view, not a copy: the caller's buffer must outlive the cursor and every slice that
    // take returns.
    explicit Cursor(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::size_t offset() const noexcept { return offset_; }

    // Compares against the remaining length instead of adding to offset_, so a huge count cannot
    // overflow; on failure offset_ stays where it was.
    std::optional<std::span<const std::uint8_t>> take(std::size_t count) noexcept {
        if (count > bytes_.size() - offset_) return std::nullopt;
        const auto slice = bytes_.subspan(offset_, count);
        offset_ += count;
        return slice;
    }
    std::optional<std::uint8_t> u8() noexcept {
        const auto b = take(1);
        if (!b) return std::nullopt;
        return (*b)[0];
    }
    std::optional<std::uint16_t> u16() noexcept {
        const auto b = take(2);
        if (!b) return std::nullopt;
        // Low byte first, matching putU16.
        return static_cast<std::uint16_t>((*b)[0] | (*b)[1] << 8);
    }
    std::optional<std::uint32_t> u32() noexcept {
        const auto b = take(4);
        if (!b) return std::nullopt;
        return readU32(b->data());
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace

// Lays out magic, version, interval, day and column count, then per column a length byte, the id
// text and a unit byte, and ends with the CRC-32 of everything before it. With one column named
// cpu.user that is 14 + (1 + 8 + 1) + 4 = 28 bytes. The 18 in the reserve is the fixed fields plus
// the CRC.
std::vector<std::uint8_t> encodeHeader(std::int64_t day, std::span<const Column> columns) {
    std::vector<std::uint8_t> out;
    out.reserve(18 + columns.size() * (maximumColumnIDLength + 2));
    for (std::uint8_t byte : magic)
        out.push_back(byte);
    putU16(out, formatVersion);
    putU16(out, recordIntervalSeconds);
    // Out-of-range days are pinned to 0 or 4,294,967,295 rather than wrapped, so decode, which
    // compares the header day with the requested day, rejects such a file.
    const std::int64_t clamped = std::clamp<std::int64_t>(day, 0, std::numeric_limits<std::uint32_t>::max());
    putU32(out, static_cast<std::uint32_t>(clamped));
    putU16(out, static_cast<std::uint16_t>(columns.size()));
    for (const Column& column : columns) {
        const std::string_view id = column.id.rawValue();
        out.push_back(static_cast<std::uint8_t>(id.size()));
        out.insert(out.end(), id.begin(), id.end());
        out.push_back(rawValue(column.unit));
    }
    putU32(out, diskHistoryCRC32(out));
    return out;
}

void encodeRecord(std::uint32_t minute, std::span<const std::optional<Span>> spans,
                  std::vector<std::uint8_t>& into) {
    // Remembers where this record begins so the CRC covers only the bytes appended here, not what
    // `into` already held.
    const std::size_t start = into.size();
    // Four minute bytes, 12 per span and four CRC bytes: one column gives 20.
    into.reserve(start + recordSize(spans.size()));
    putU32(into, minute);
    for (const std::optional<Span>& span : spans) {
        if (span) {
            putFloat(into, span->mean);
            putFloat(into, span->maximum);
            putFloat(into, span->minimum);
        } else {
            for (int i = 0; i < 3; ++i)
                putU32(into, quietNaNBits);
        }
    }
    const std::uint32_t crc =
        diskHistoryCRC32(std::span<const std::uint8_t>(into.data() + start, into.size() - start));
    putU32(into, crc);
}

// Checks each value on its own; mean is not required to lie between minimum and maximum.
std::optional<Span> validatedSpan(std::optional<double> mean, std::optional<double> maximum,
                                  std::optional<double> minimum, HistoryUnit unit) noexcept {
    if (!mean || !maximum || !minimum) return std::nullopt;
    const HistoryValidRange range = validRange(unit);
    for (double v : {*mean, *maximum, *minimum}) {
        if (!std::isfinite(v) || !range.contains(v)) return std::nullopt;
    }
    return Span{*mean, *maximum, *minimum};
}

// Checks, in order, the total size, the magic, the version, the interval, a column count of 1 to
// 256 and a header day equal to `day`, then reads the column table and the header CRC. Any failure
// there returns nullopt. Records are then read in fixed strides from the end of the header.
std::optional<Decoded> decode(std::span<const std::uint8_t> bytes, std::int64_t day) {
    if (bytes.size() > largestFileBytes) return std::nullopt;
    Cursor cursor(bytes);
    const auto head = cursor.take(4);
    if (!head || std::memcmp(head->data(), magic, 4) != 0) return std::nullopt;
    // An absent u16 compares unequal to the constant, so a file that ends here is rejected as
    // well.
    if (cursor.u16() != formatVersion) return std::nullopt;
    if (cursor.u16() != recordIntervalSeconds) return std::nullopt;
    const auto headerDay = cursor.u32();
    const auto columnCount = cursor.u16();
    if (!headerDay || !columnCount) return std::nullopt;
    if (*columnCount < 1 || *columnCount > maximumColumns) return std::nullopt;
    if (static_cast<std::int64_t>(*headerDay) != day) return std::nullopt;

    Decoded result;
    result.day = day;
    result.columns.reserve(*columnCount);
    // A duplicate id in the column table makes the whole file invalid.
    std::unordered_set<HistorySeriesID> seen;
    for (std::size_t i = 0; i < *columnCount; ++i) {
        const auto length = cursor.u8();
        // A zero length is refused here; take(0) would succeed with an empty slice.
        if (!length || *length == 0) return std::nullopt;
        const auto idBytes = cursor.take(*length);
        if (!idBytes) return std::nullopt;
        const std::string_view text(reinterpret_cast<const char*>(idBytes->data()), idBytes->size());
        // isValid() refuses upper-case letters; fromRawValue() alone would fold them.
        if (!HistorySeriesID::isValid(text)) return std::nullopt;
        const auto unitByte = cursor.u8();
        if (!unitByte) return std::nullopt;
        const auto unit = historyUnitFromRawValue(*unitByte);
        if (!unit) return std::nullopt;
        const HistorySeriesID id = *HistorySeriesID::fromRawValue(text);
        if (!seen.insert(id).second) return std::nullopt;
        result.columns.push_back({id, *unit});
    }
    // The offset just before the CRC field is the exact length that encodeHeader checksummed.
    const std::size_t headerBodyLength = cursor.offset();
    const auto headerCRC = cursor.u32();
    if (!headerCRC || *headerCRC != diskHistoryCRC32(bytes.first(headerBodyLength))) return std::nullopt;

    const std::size_t columns = result.columns.size();
    const std::size_t size = recordSize(columns);
    const std::int64_t firstMinute = day * 1440;  // day ≤ 2^32 − 1, so no overflow
    const std::int64_t endMinute = firstMinute + 1440;
    std::unordered_map<std::uint32_t, std::size_t> indexOfMinute;
    // The loop stops once fewer than one record's bytes remain, which is how a torn tail is
    // ignored: a 28-byte header, three 20-byte records and five stray bytes read as three records.
    // The subtraction cannot underflow because offset never passes bytes.size().
    for (std::size_t offset = cursor.offset(); bytes.size() - offset >= size; offset += size) {
        const std::uint8_t* block = bytes.data() + offset;
        // A record whose CRC fails is skipped, but the scan keeps its stride, so later records
        // still line up.
        if (readU32(block + size - 4) != diskHistoryCRC32({block, size - 4})) continue;
        const std::uint32_t minute = readU32(block);
        // Only the 96 quarter-hour minutes of this day are kept: for day 20,000 that is 28,800,000
        // through 28,801,425 in steps of 15.
        if (minute < firstMinute || minute >= endMinute || minute % 15 != 0) continue;
        Record record{minute, {}};
        record.spans.reserve(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            // Each column takes 12 bytes after the four-byte minute: mean, maximum, minimum.
            const std::uint8_t* values = block + 4 + 12 * c;
            auto widened = [](const std::uint8_t* p) {
                // Widening float to double is exact; a stored NaN stays NaN, and validatedSpan
                // then turns the span into nullopt.
                return static_cast<double>(std::bit_cast<float>(readU32(p)));
            };
            record.spans.push_back(validatedSpan(widened(values), widened(values + 4), widened(values + 8),
                                                 result.columns[c].unit));
        }
        // Maps each minute to the index of its first record in result.records.
        const auto [found, inserted] = indexOfMinute.try_emplace(minute, result.records.size());
        if (inserted) {
            result.records.push_back(std::move(record));
            continue;
        }
        // For a repeated minute the first record wins column by column; a later copy only fills
        // columns that are still absent.
        Record& earlier = result.records[found->second];
        for (std::size_t c = 0; c < columns; ++c) {
            if (!earlier.spans[c]) earlier.spans[c] = record.spans[c];
        }
    }
    return result;
}

// Counts years from March so that the leap day ends each counted year, splits them into 400-year
// eras of 146,097 days, and shifts by 719,468 so the epoch day is 0. Year 1970, month 3, day 1
// gives era 4, yearOfEra 370, dayOfYear 0, dayOfEra 135,139, and 584,388 + 135,139 − 719,468 = 59.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned dayOfMonth) noexcept {
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years, so every era starts on a multiple of 400.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // The month is counted from March (March 0 to February 11), and (153 × m + 2) / 5 turns that
    // count into days, reproducing the run of 31- and 30-day months.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + dayOfMonth - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverts daysFromCivil with the same March-based eras. Day 59 gives back year 1970, month 3, day
// 1 through era 4, dayOfEra 135,139 and yearOfEra 370.
CivilDate civilFromDays(std::int64_t days) noexcept {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Removes the era's leap days before dividing by 365, which yields a year of era from 0 to
    // 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const auto dayOfMonth = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year in the March-based count, hence the +1.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, dayOfMonth};
}

std::string fileName(std::int64_t day, std::int64_t part) {
    const CivilDate date = civilFromDays(day);
    char buffer[64];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%04lld%02u%02u-%lld.vnh", static_cast<long long>(date.year),
                      date.month, date.dayOfMonth, static_cast<long long>(part));
    // An error from snprintf yields an empty string.
    return std::string(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

std::optional<FileName> parseFileName(std::string_view name) noexcept {
    // A length of 13 + p, for p from 1 to 3, fits eight date digits, a dash, p part digits and the
    // suffix, so parts run 1 to 999.
    if (name.size() < 14 || name.size() > 16 || !name.ends_with(".vnh")) return std::nullopt;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto number = [](std::string_view digits) {
        std::int64_t value = 0;
        for (char c : digits)
            value = value * 10 + (c - '0');
        return value;
    };
    for (std::size_t i = 0; i < 8; ++i) {
        if (!isDigit(name[i])) return std::nullopt;
    }
    if (name[8] != '-') return std::nullopt;
    // The part digits lie between the dash and the four-character suffix.
    const std::string_view partDigits = name.substr(9, name.size() - 13);
    // Refuses a leading zero, so each part has a single spelling, the one fileName writes.
    if (partDigits.empty() || partDigits.front() == '0') return std::nullopt;
    for (char c : partDigits) {
        if (!isDigit(c)) return std::nullopt;
    }
    const std::int64_t year = number(name.substr(0, 4));
    const auto month = static_cast<unsigned>(number(name.substr(4, 2)));
    const auto dayOfMonth = static_cast<unsigned>(number(name.substr(6, 2)));
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return std::nullopt;
    const std::int64_t day = daysFromCivil(year, month, dayOfMonth);
    const CivilDate roundTrip = civilFromDays(day);
    // Rejects dates that do not exist: month 2, day 30 of 1970 normalises to month 3, day 2 and
    // fails the month check.
    if (roundTrip.dayOfMonth != dayOfMonth || roundTrip.month != month) return std::nullopt;
    return FileName{day, number(partDigits)};
}

std::uint32_t bucketMinute(Date date) noexcept {
    // Minutes toward negative infinity, then the remainder with the sign of the dividend:
    // negative minutes land on bucket 0 after clamping anyway.
    const std::int64_t minute = std::chrono::floor<std::chrono::minutes>(date.time_since_epoch()).count();
    // Minute 28,800,007 gives 28,800,007 − 7 = 28,800,000.
    const std::int64_t key = minute - minute % 15;
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(key, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace DiskHistoryFormat
}  // namespace varnel
