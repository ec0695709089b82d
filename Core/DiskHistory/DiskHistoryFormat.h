#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Samples/HistorySeriesID.h"
#include "Core/Samples/HistoryUnit.h"
#include "Foundation/Clock.h"

namespace varnel {

/// CRC-32 of ISO-HDLC (zlib, PNG): reflected polynomial 0xEDB88320, preset and final XOR
/// 0xFFFFFFFF. The CRC of no bytes is 0. Thread-safe.
std::uint32_t diskHistoryCRC32(std::span<const std::uint8_t> bytes) noexcept;

/// The binary format of the disk history's day files: one or more parts per UTC day, each a
/// header (magic "VNHL", version, interval, day, column table, CRC-32) followed by fixed-size
/// records of one quarter hour each. Every integer is unsigned little-endian; values are
/// little-endian IEEE 754 single-precision floats. Pure functions; any thread.
namespace DiskHistoryFormat {

inline constexpr std::uint16_t formatVersion = 1;
inline constexpr std::uint16_t recordIntervalSeconds = 900;
inline constexpr std::size_t maximumColumns = 256;
inline constexpr std::size_t maximumColumnIDLength = 64;
/// 18 + 256 × (64 + 2).
inline constexpr std::size_t largestHeaderBytes = 16'914;
/// 8 + 12 × 256.
inline constexpr std::size_t largestRecordBytes = 3'080;
/// The largest header plus one largest record per quarter hour of a day. Longer files are
/// rejected by readers and never extended by writers.
inline constexpr std::size_t largestFileBytes = largestHeaderBytes + 96 * largestRecordBytes;

/// Bytes of one record of a part with `columnCount` columns.
constexpr std::size_t recordSize(std::size_t columnCount) noexcept { return 8 + 12 * columnCount; }

struct Column {
    HistorySeriesID id;
    HistoryUnit unit;

    friend bool operator==(const Column&, const Column&) = default;
};

/// The aggregate of one series over one quarter hour; 32-bit floats on disk.
struct Span {
    double mean = 0;
    double maximum = 0;
    double minimum = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

/// One quarter hour of a part: `minute` is minutes since the epoch (a multiple of 15), `spans`
/// one per column in column-table order (nullopt: no value).
struct Record {
    std::uint32_t minute = 0;
    std::vector<std::optional<Span>> spans;

    friend bool operator==(const Record&, const Record&) = default;
};

struct Decoded {
    std::int64_t day = 0;
    std::vector<Column> columns;
    /// In the order in which their minutes first occur in the file.
    std::vector<Record> records;

    friend bool operator==(const Decoded&, const Decoded&) = default;
};

/// The header of a part of `day` (clamped to 0…4,294,967,295). Preconditions: 1 to 256 columns.
std::vector<std::uint8_t> encodeHeader(std::int64_t day, std::span<const Column> columns);

/// Appends one record to `into`: the minute, the three values of each span narrowed to 32-bit
/// floats (three quiet NaNs for an absent span) and the CRC-32 of the bytes appended. One span
/// per column of the part it goes to; the caller guarantees that.
void encodeRecord(std::uint32_t minute, std::span<const std::optional<Span>> spans,
                  std::vector<std::uint8_t>& into);

/// The contents of one file whose name gives `day`, or nullopt when its header is damaged or
/// does not match. Damaged records are skipped, bad values made absent and a torn tail ignored.
std::optional<Decoded> decode(std::span<const std::uint8_t> bytes, std::int64_t day);

/// A span when all three values are present, finite and inside validRange(unit).
std::optional<Span> validatedSpan(std::optional<double> mean, std::optional<double> maximum,
                                  std::optional<double> minimum, HistoryUnit unit) noexcept;

/// "%04d%02d%02d-%d.vnh" of the UTC date of `day` and the part number.
std::string fileName(std::int64_t day, std::int64_t part);

struct FileName {
    std::int64_t day = 0;
    std::int64_t part = 0;

    friend bool operator==(const FileName&, const FileName&) = default;
};

/// The day and part of a day file's name (parts 1 to 999); nullopt for any other name.
std::optional<FileName> parseFileName(std::string_view name) noexcept;

/// The minute of the quarter hour holding `date`: floor(seconds / 60) rounded down to a
/// multiple of 15, clamped to 0…4,294,967,295 (every date before 1970 gives 0).
std::uint32_t bucketMinute(Date date) noexcept;

/// Whole days since 1970-01-01 of a proleptic Gregorian date, and back (any 64-bit day).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned dayOfMonth) noexcept;
struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned dayOfMonth = 1;
};
CivilDate civilFromDays(std::int64_t days) noexcept;

}  // namespace DiskHistoryFormat

}  // namespace varnel
