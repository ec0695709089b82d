/*
 * Checks the day-file format used by disk history: a header (magic, version, interval, day,
 * columns each with a length-prefixed id and a unit byte, then a CRC-32) followed by fixed-size
 * records, each a minute key, three 32-bit floats per column and a CRC. Helpers build files with
 * F::encodeHeader and F::encodeRecord, and the tests feed them, intact or altered, to F::decode. A
 * bad header makes F::decode reject the whole file, but a bad record only drops that record.
 * Further tests cover value ranges per unit, file names, quarter-hour bucketing and random damage.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/DiskHistory/DiskHistoryFormat.h"

namespace varnel {
namespace disk_history_format_tests {

namespace F = DiskHistoryFormat;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t testDay = 20'000;  // 2024-10-04
// First minute of testDay in minutes since the epoch: 20,000 × 1440 = 28,800,000, which fits in a
// uint32.
constexpr std::uint32_t dayStart = testDay * 1440;

// Encodes to a 40-byte header: 14 fixed bytes, 1 + 8 + 1 for cpu.user, 1 + 10 + 1 for network.in,
// and the 4-byte CRC.
const std::vector<F::Column> twoColumns{{HistorySeriesID("cpu.user"), HistoryUnit::fraction},
                                        {HistorySeriesID("network.in"), HistoryUnit::bytesPerSecond}};

// Builds a whole file: the header for day and columns, then each record appended in the order
// given, so tests can place repeated or out-of-day minutes.
Bytes fileWith(const std::vector<F::Record>& records, std::int64_t day = testDay,
               const std::vector<F::Column>& columns = twoColumns) {
    Bytes bytes = F::encodeHeader(day, columns);
    for (const F::Record& record : records)
        F::encodeRecord(record.minute, record.spans, bytes);
    return bytes;
}

// Shorthand for a record over twoColumns; std::nullopt marks a column with no span in that quarter
// hour.
F::Record record(std::uint32_t minute, std::optional<F::Span> a, std::optional<F::Span> b) {
    return {minute, {a, b}};
}

// Writes v little-endian into bytes at..at+3; those four bytes must already exist.
void putU32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Rewrites the CRC at the end of a header that ends at `headerEnd`, so a test can reach the
// checks behind the CRC with a header it changed on purpose.
void resealHeader(Bytes& bytes, std::size_t headerEnd) {
    // The CRC covers every header byte before its own four, so it is computed over headerEnd - 4
    // bytes and stored in the last four.
    putU32(bytes, headerEnd - 4, diskHistoryCRC32(std::span(bytes).first(headerEnd - 4)));
}

TEST(DiskHistoryFormatTests, CRCIsTheStandardISOHDLCCheck) {
    const std::string check = "123456789";
    // The CRC-32 must give the well-known check value for the nine ASCII digits, and 0 for no
    // input at all.
    EXPECT_EQ(diskHistoryCRC32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0xCBF43926u);
    EXPECT_EQ(diskHistoryCRC32({}), 0u);
}

TEST(DiskHistoryFormatTests, HeaderAndRecordHaveTheDocumentedByteLayout) {
    const std::vector<F::Column> one{{HistorySeriesID("ab"), HistoryUnit::celsius}};
    Bytes bytes = F::encodeHeader(3, one);
    // Layout, as the cases further down confirm: 4 magic bytes, version at 4, interval at 6–7, day
    // at 8–11, column count at 12–13, then per column a length byte, the id bytes and a unit byte;
    // the 4-byte CRC follows.
    const Bytes expectedHeader{'V', 'N', 'H', 'L', 1, 0, 0x84, 0x03, 3, 0, 0, 0, 1, 0, 2, 'a', 'b', 3};
    ASSERT_EQ(bytes.size(), 18u + 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 18), expectedHeader);
    // The CRC is stored little-endian, like the other multi-byte fields.
    EXPECT_EQ(bytes[18] | bytes[19] << 8 | bytes[20] << 16 | static_cast<std::uint32_t>(bytes[21]) << 24,
              diskHistoryCRC32(expectedHeader));

    Bytes rec;
    // The minute is little-endian: 4335 = 0x10EF gives EF 10 00 00, and the mean float follows at
    // offset 4.
    F::encodeRecord(4335, std::vector<std::optional<F::Span>>{F::Span{1.5, 2, -1}}, rec);
    ASSERT_EQ(rec.size(), F::recordSize(1));
    EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 4), (Bytes{0xEF, 0x10, 0, 0}));
    float mean;
    std::memcpy(&mean, rec.data() + 4, 4);
    EXPECT_EQ(mean, 1.5f);

    Bytes absent;
    // An absent span still takes its 12 bytes, each of the three values written with the same
    // 4-byte pattern, so record size does not depend on which spans exist.
    F::encodeRecord(0, std::vector<std::optional<F::Span>>{std::nullopt}, absent);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bytes(absent.begin() + 4 + 4 * i, absent.begin() + 8 + 4 * i), (Bytes{0, 0, 0xC0, 0x7F}));
}

TEST(DiskHistoryFormatTests, NegativeDayIsWrittenAsZero) {
    // The day is clamped to 0 rather than wrapped, and the file still decodes when day 0 is
    // expected.
    const Bytes header = F::encodeHeader(-5, twoColumns);
    EXPECT_EQ(Bytes(header.begin() + 8, header.begin() + 12), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(F::decode(header, 0).has_value());
}

TEST(DiskHistoryFormatTests, RoundTripsColumnsAndRecordsWithAbsentSpans) {
    const std::vector<F::Record> records{record(dayStart, F::Span{0.5, 0.75, 0.25}, std::nullopt),
                                         record(dayStart + 15, std::nullopt, F::Span{1000, 2048, 0})};
    // Absent spans must come back as std::nullopt in the same column, not as zeros.
    const auto decoded = F::decode(fileWith(records), testDay);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->day, testDay);
    EXPECT_EQ(decoded->columns, twoColumns);
    EXPECT_EQ(decoded->records, records);

    // A header with no records is a valid, empty day.
    const auto headerOnly = F::decode(fileWith({}), testDay);
    ASSERT_TRUE(headerOnly);
    EXPECT_EQ(headerOnly->columns, twoColumns);
    EXPECT_TRUE(headerOnly->records.empty());
}

TEST(DiskHistoryFormatTests, DamagedRecordsAreSkippedAndTheRestKept) {
    const F::Span s{0.5, 0.5, 0.5};
    const std::vector<F::Record> three{record(dayStart, s, s), record(dayStart + 15, s, s),
                                       record(dayStart + 30, s, s)};
    const std::size_t headerSize = F::encodeHeader(testDay, twoColumns).size();
    // For two columns a record is 4 + 2 × 12 + 4 = 32 bytes. These are the same per-record sizes
    // that add up to largestFileBytes below.
    const std::size_t size = F::recordSize(2);

    Bytes torn = fileWith(three);
    // Dropping one byte leaves the third record 31 bytes long; it is discarded and the two whole
    // records are kept.
    torn.pop_back();
    EXPECT_EQ(F::decode(torn, testDay)->records, (std::vector{three[0], three[1]}));

    Bytes badMiddle = fileWith(three);
    // Offset headerSize + 32 + 6 lies inside the second record's first value, so only that
    // record's CRC fails.
    badMiddle[headerSize + size + 6] ^= 0x01;
    EXPECT_EQ(F::decode(badMiddle, testDay)->records, (std::vector{three[0], three[2]}));

    // Sound CRCs, minutes that do not belong: next day's first minute, off the quarter hour,
    // one before the day.
    const auto outside = F::decode(fileWith({record(dayStart + 1440, s, s), record(dayStart + 7, s, s),
                                             record(dayStart - 15, s, s), record(dayStart + 1425, s, s)}),
                                   testDay);
    ASSERT_TRUE(outside);
    // Only dayStart + 1425, the last quarter hour of the day (1440 − 15), passes, because keys
    // must be multiples of 15 within the day.
    EXPECT_EQ(outside->records, (std::vector{record(dayStart + 1425, s, s)}));
}

TEST(DiskHistoryFormatTests, RepeatedMinuteFillsOnlyTheAbsentSpansOfTheFirst) {
    const F::Span first{0.125, 0.25, 0.0};
    const F::Span second{0.875, 0.875, 0.875};
    const F::Span other{5, 6, 4};
    // The third record repeats dayStart. Its first span is ignored because the first record
    // already has one, its second span fills the gap, and no extra record is added.
    const auto decoded =
        F::decode(fileWith({record(dayStart, first, std::nullopt), record(dayStart + 15, first, first),
                            record(dayStart, second, other)}),
                  testDay);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->records.size(), 2u);
    EXPECT_EQ(decoded->records[0], record(dayStart, first, other));
}

TEST(DiskHistoryFormatTests, DefectiveHeadersRejectTheWholeFile) {
    const Bytes good = fileWith({record(dayStart, F::Span{0.5, 0.5, 0.5}, std::nullopt)});
    // 40 bytes for twoColumns; no case touches the record that follows.
    const std::size_t headerEnd = F::encodeHeader(testDay, twoColumns).size();
    // Offsets in `good`: column count at 12, first column's length byte at 14 ("cpu.user", 8
    // bytes), its unit at 23.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool reseal;
    };
    // Each case edits one header field. With reseal set, the CRC is rewritten so the field check
    // itself must reject the file. Column count 257 sets both count bytes to 1, giving 0x0101.
    const std::vector<Case> cases{
        {"bad magic", [](Bytes& b) { b[0] = 'X'; }, true},
        {"version 2", [](Bytes& b) { b[4] = 2; }, true},
        {"interval 60", [](Bytes& b) { b[6] = 60, b[7] = 0; }, true},
        {"another day", [](Bytes& b) { b[8] ^= 1; }, true},
        {"header CRC", [](Bytes&) {}, false},
        {"unit 13", [](Bytes& b) { b[23] = 13; }, true},
        {"upper-case id", [](Bytes& b) { b[15] = 'C'; }, true},
        {"byte outside the alphabet", [](Bytes& b) { b[15] = ' '; }, true},
        {"id length 0", [](Bytes& b) { b[14] = 0; }, true},
        {"column count 0", [](Bytes& b) { b[12] = 0; }, true},
        {"column count 257", [](Bytes& b) { b[12] = 1, b[13] = 1; }, true},
        {"column count beyond the file", [](Bytes& b) { b[12] = 0xFF, b[13] = 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.change(bytes);
        if (c.reseal)
            resealHeader(bytes, headerEnd);
        else
            bytes[headerEnd - 1] ^= 0x40;
        EXPECT_FALSE(F::decode(bytes, testDay).has_value());
    }

    const std::vector<F::Column> repeated{{HistorySeriesID("a"), HistoryUnit::none},
                                          {HistorySeriesID("a"), HistoryUnit::celsius}};
    // Two columns with the same id reject the file even though each would be valid alone.
    EXPECT_FALSE(F::decode(fileWith({}, testDay, repeated), testDay).has_value());
    // A sound file for one day is refused when another day is expected.
    EXPECT_FALSE(F::decode(good, testDay + 1).has_value());
    // 17 bytes cannot hold even a one-column header with its CRC.
    EXPECT_FALSE(F::decode(Bytes(good.begin(), good.begin() + 17), testDay).has_value());
    EXPECT_FALSE(F::decode({}, testDay).has_value());
}

TEST(DiskHistoryFormatTests, FilesAboveTheLargestSizeAreRejectedEvenWhenSound) {
    std::vector<F::Column> widest;
    // 256 columns of 64-character ids give the largest header: 14 + 256 × 66 + 4 = 16,914 bytes.
    for (int i = 0; i < 256; ++i) {
        char id[65];
        std::snprintf(id, sizeof id, "%064d", i);
        widest.push_back({*HistorySeriesID::fromRawValue(id), HistoryUnit::none});
    }
    Bytes bytes = F::encodeHeader(testDay, widest);
    EXPECT_EQ(bytes.size(), F::largestHeaderBytes);
    const std::vector<std::optional<F::Span>> spans(256, F::Span{1, 1, 1});
    for (std::uint32_t q = 0; q < 96; ++q)
        F::encodeRecord(dayStart + 15 * q, spans, bytes);
    ASSERT_EQ(bytes.size(), F::largestFileBytes);
    // 16,914 + 96 × 3,080 = 312,594.
    ASSERT_EQ(F::largestFileBytes, 312'594u);
    EXPECT_EQ(F::decode(bytes, testDay)->records.size(), 96u);
    // One extra byte makes the size alone reject the file, even though every record would still
    // check out.
    bytes.push_back(0);
    EXPECT_FALSE(F::decode(bytes, testDay).has_value());
}

TEST(DiskHistoryFormatTests, ValuesOutsideTheirUnitOrNotFiniteReadBackAbsent) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        F::Span written;
        HistoryUnit unit;
        bool kept;
    };
    // Each case writes one record into a one-column file, with the mean as the first value, and
    // says whether its span survives decoding for that unit. A non-finite or out-of-range value
    // blanks the span but keeps the record.
    const std::vector<Case> cases{
        {{1.0, 1.0, 0.0}, HistoryUnit::fraction, true},
        {{1.001, 1.001, 1.0}, HistoryUnit::fraction, false},  // 32-bit 1.001 is above 1.001
        {{0.5, nan, 0.5}, HistoryUnit::fraction, false},
        {{0.5, 0.5, -inf}, HistoryUnit::none, false},
        {{1e39, 1, 1}, HistoryUnit::none, false},  // beyond float: written as infinity
        {{-3e38, 3e38, 0}, HistoryUnit::none, true},
        {{1200, 1200, 300}, HistoryUnit::hectopascals, true},
        {{299, 1000, 1000}, HistoryUnit::hectopascals, false},
        {{-1, 0, 0}, HistoryUnit::bytesPerSecond, false},
        {{150, 150, 0}, HistoryUnit::metersPerSecond, true},
        {{20001, 0, 0}, HistoryUnit::rpm, false},
        {{0.0, 100.0, 100.0}, HistoryUnit::percent, true},
        {{0.0, 100.5, 100.0}, HistoryUnit::percent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "unit " << int(rawValue(c.unit)) << " mean " << c.written.mean);
        const std::vector<F::Column> one{{HistorySeriesID("x"), c.unit}};
        Bytes bytes = F::encodeHeader(testDay, one);
        F::encodeRecord(dayStart, std::vector<std::optional<F::Span>>{c.written}, bytes);
        const auto decoded = F::decode(bytes, testDay);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->records.size(), 1u);
        EXPECT_EQ(decoded->records[0].spans[0].has_value(), c.kept);
    }
    // validatedSpan refuses a span whose second value is missing, whatever the unit.
    EXPECT_FALSE(F::validatedSpan(0.5, std::nullopt, 0.5, HistoryUnit::none));
}

TEST(DiskHistoryFormatTests, FileNamesFollowTheUTCDateAndRefuseAnythingElse) {
    // Names are the eight-digit UTC date of the day number, a dash, the unpadded part number and
    // .vnh.
    EXPECT_EQ(F::fileName(0, 1), "19700101-1.vnh");
    EXPECT_EQ(F::fileName(testDay, 12), "20241004-12.vnh");
    EXPECT_EQ(F::fileName(11016, 999), "20000229-999.vnh");
    EXPECT_EQ(F::parseFileName("19700101-1.vnh"), (F::FileName{0, 1}));
    EXPECT_EQ(F::parseFileName("20241004-999.vnh"), (F::FileName{testDay, 999}));
    EXPECT_EQ(F::parseFileName("20000229-3.vnh"), (F::FileName{11016, 3}));
    // fileName and parseFileName must invert each other across a spread of day numbers.
    for (std::int64_t day : {0, 1, 59, 365, 11016, 20000, 2932896}) {
        EXPECT_EQ(F::parseFileName(F::fileName(day, 7)), (F::FileName{day, 7})) << day;
    }
    // Refused: part 0, a padded part, part 1000, an upper-case extension, dates that do not exist,
    // non-digits, a wrong separator, trailing characters, a missing part, and names with nothing
    // or extra text around them.
    for (const char* refused : {"20241004-0.vnh", "20241004-01.vnh", "20241004-1000.vnh", "20241004-1.VNH",
                                "20240230-1.vnh", "20241301-1.vnh", "20241000-1.vnh", "20241032-1.vnh",
                                "20230229-1.vnh", "2024100a-1.vnh", "20241004_1.vnh", "20241004-1a.vnh",
                                "20241004-.vnh", "20241004-1.vnhx", "x20241004-1.vnh", "", ".vnh"}) {
        EXPECT_FALSE(F::parseFileName(refused).has_value()) << refused;
    }
    // An embedded NUL is not skipped: the whole 15-character view is checked.
    EXPECT_FALSE(F::parseFileName(std::string_view("20241004-1\0.vnh", 15)).has_value());
}

TEST(DiskHistoryFormatTests, BucketMinuteRoundsDownToTheQuarterHourAndClamps) {
    using namespace std::chrono;
    struct Case {
        Date date;
        std::uint32_t minute;
    };
    // Dates before the epoch clamp to key 0. 610 minutes 59 seconds rounds down to 600, and 899
    // seconds is still in the first quarter hour.
    const std::vector<Case> cases{
        {Date{}, 0},
        {Date{std::chrono::seconds(899)}, 0},
        {Date{std::chrono::seconds(900)}, 15},
        {Date{std::chrono::seconds(60 * 610 + 59)}, 600},
        {Date{std::chrono::seconds(-1)}, 0},
        {Date{hours(-24 * 400)}, 0},
        // Nanosecond dates end in 2262, far below the largest key.
        {Date{minutes(153'722'867LL)}, 153'722'865u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F::bucketMinute(c.date), c.minute) << c.date.time_since_epoch().count();
}

// Hostile input: damaged copies of a sound file and plain random bytes never crash the
// decoder, never give records outside the day and never give more records than fit.
TEST(DiskHistoryFormatTests, RandomDamageNeverBreaksTheDecoder) {
    std::vector<F::Record> records;
    for (std::uint32_t q = 0; q < 20; ++q)
        records.push_back(record(dayStart + 15 * q, F::Span{0.25, 0.5, 0.0}, F::Span{10, 20, 0}));
    const Bytes sound = fileWith(records);
    // The seed is fixed, so a failing round replays exactly.
    std::mt19937_64 random(42);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = sound;
        // A third of the rounds use random bytes up to 399 long; half of those start with the
        // magic so decoding gets past the first check.
        if (round % 3 == 0) {
            bytes.resize(random() % 400);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            if (bytes.size() >= 4 && round % 2 == 0) std::memcpy(bytes.data(), "VNHL", 4);
        } else {
            // The other rounds flip 1 to 8 random bits of the sound file and then cut it to a
            // random length, possibly 0.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i)
                bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            bytes.resize(random() % (bytes.size() + 1));
        }
        const auto decoded = F::decode(bytes, testDay);
        if (!decoded) continue;
        // A day has 96 quarter hours and repeated minutes merge, so no decode may return more.
        EXPECT_LE(decoded->records.size(), 96u);
        for (const F::Record& r : decoded->records) {
            EXPECT_EQ(r.spans.size(), decoded->columns.size());
            EXPECT_GE(r.minute, dayStart);
            EXPECT_LT(r.minute, dayStart + 1440);
        }
    }
}

}  // namespace disk_history_format_tests
}  // namespace varnel
