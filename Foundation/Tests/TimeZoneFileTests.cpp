/*
 * Tests the reading of TZif zone files and of the POSIX TZ rule in their footer.
 * parsePosixTimeZoneRule is checked against quoted names, explicit daylight offsets, transition
 * times outside one day, Julian days and malformed rules. FileWriter builds a version 2 file byte
 * by byte, so each refusal case spoils one field of the valid madridLike file and expects
 * parseTimeZoneFile to give nothing. Every truncation of that valid file must be refused as well.
 */
#include "Foundation/TimeZoneFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {
namespace time_zone_file_tests {

using Day = PosixTimeZoneRule::Day;
using Kind = PosixTimeZoneRule::Day::Kind;

// A rule day of the M form. The default time 7200 is two in the morning, the time a POSIX rule
// implies when it gives none, as in the first case below.
Day monthDay(int month, int week, int weekday, std::int32_t time = 7200) {
    return Day{Kind::monthWeekDay, month, week, weekday, 0, time};
}

TEST(PosixTimeZoneRule, ReadsTheFootersOfTheZoneFiles) {
    struct Case {
        const char* text;
        PosixTimeZoneRule rule;
    };
    using Daylight = PosixTimeZoneRule::Daylight;
    // Offsets are stored east of UTC, with the sign reversed from the rule's, so CET-1 gives 3600.
    // Without an explicit daylight offset, daylight is one hour ahead: CEST gets 7200 and <-01>
    // gets -3600.
    const std::vector<Case> cases{
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         {"CET", 3600, Daylight{"CEST", 7200, monthDay(3, 5, 0), monthDay(10, 5, 0, 3 * 3600)}}},
        {"<+0545>-5:45", {"+0545", 5 * 3600 + 45 * 60, std::nullopt}},
        {"<-03>3", {"-03", -3 * 3600, std::nullopt}},
        // A daylight offset given explicitly, thirty minutes ahead.
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
         {"+1030", 37800, Daylight{"+11", 39600, monthDay(10, 1, 0), monthDay(4, 1, 0)}}},
        // Transition times beyond a day and before midnight.
        {"EET-2EEST,M3.4.4/50,M10.4.4/50",
         {"EET", 7200, Daylight{"EEST", 10800, monthDay(3, 4, 4, 50 * 3600), monthDay(10, 4, 4, 50 * 3600)}}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
         {"-02", -7200, Daylight{"-01", -3600, monthDay(3, 5, 0, -3600), monthDay(10, 5, 0, 0)}}},
        // A daylight time behind standard time.
        {"IST-1GMT0,M10.5.0,M3.5.0/1",
         {"IST", 3600, Daylight{"GMT", 0, monthDay(10, 5, 0), monthDay(3, 5, 0, 3600)}}},
        {"EST5EDT,J60/2:30:15,300",
         {"EST", -5 * 3600,
          Daylight{"EDT", -4 * 3600, Day{Kind::julian, 0, 0, 0, 60, 9015},
                   Day{Kind::zeroBased, 0, 0, 0, 300, 7200}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePosixTimeZoneRule(c.text), c.rule) << c.text;

    // Refused inputs: an empty rule, a name under three characters (also inside angle brackets),
    // no offset, an offset of 25 hours, daylight without both transition rules, a month above 12,
    // a week above 5, a weekday above 6, a time of 168 hours, Julian day 0, trailing text, an
    // unclosed bracket and 60 minutes.
    for (const char* bad :
         {"", "CE-1", "CET", "CET-25", "CET-1CEST", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
          "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,M3.5.0/168,M10.5.0",
          "CET-1CEST,J0,M10.5.0", "CET-1 ", "<+05-5", "<+5>-5", "CET-1:60"}) {
        EXPECT_FALSE(parsePosixTimeZoneRule(bad).has_value()) << bad;
    }
}

// A TZif file of version 2 with the given 64-bit data; the version 1 block is empty.
struct FileWriter {
    // Written into both headers; '2' announces the 64-bit block that the tests fill.
    char version = '2';
    std::vector<std::int64_t> times;
    std::vector<std::uint8_t> indices;
    struct Type {
        std::int32_t offset;
        std::uint8_t isDaylight;
        std::uint8_t abbreviation;
    };
    // Defaults to one standard type with offset 3600, naming the abbreviation at position 0 of
    // characters.
    std::vector<Type> types{{3600, 0, 0}};
    // Abbreviations are packed NUL-terminated. The explicit length keeps the embedded NULs, so the
    // string holds 9 bytes and CEST starts at position 4.
    std::string characters = std::string("CET\0CEST\0", 9);
    std::uint32_t leapCount = 0;
    // The footer sits between two newlines after the data; an empty rule between them means the
    // file has no footer.
    std::string footer = "\nCET-1CEST,M3.5.0,M10.5.0/3\n";

    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> out;
        // Writes a 32-bit value big-endian, most significant byte first.
        auto u32 = [&](std::uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back(static_cast<unsigned char>(v >> shift));
        };
        auto header = [&](std::uint32_t timecnt, std::uint32_t typecnt, std::uint32_t charcnt,
                          std::uint32_t leapcnt) {
            for (char c : {'T', 'Z', 'i', 'f'})
                out.push_back(static_cast<unsigned char>(c));
            out.push_back(static_cast<unsigned char>(version));
            // Fifteen reserved zero bytes follow the version byte, then come the six counts in the
            // order the format fixes.
            out.insert(out.end(), 15, 0);
            u32(0);  // isutcnt
            u32(0);  // isstdcnt
            u32(leapcnt);
            u32(timecnt);
            u32(typecnt);
            u32(charcnt);
        };
        // The version 1 block has every count at zero, so it carries no data and the 64-bit header
        // follows it directly.
        header(0, 0, 0, 0);
        header(static_cast<std::uint32_t>(times.size()), static_cast<std::uint32_t>(types.size()),
               static_cast<std::uint32_t>(characters.size()), leapCount);
        for (std::int64_t t : times) {
            // Each transition time goes out as two 32-bit halves, high half first, forming one
            // big-endian 64-bit value; the cast through uint64 keeps the bits of negative times.
            u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) >> 32));
            u32(static_cast<std::uint32_t>(t));
        }
        out.insert(out.end(), indices.begin(), indices.end());
        for (const Type& type : types) {
            u32(static_cast<std::uint32_t>(type.offset));
            out.push_back(type.isDaylight);
            out.push_back(type.abbreviation);
        }
        out.insert(out.end(), characters.begin(), characters.end());
        // Each leap-second record takes 12 bytes in the 64-bit block; zeros fill them.
        out.insert(out.end(), std::size_t{leapCount} * 12, 0);
        out.insert(out.end(), footer.begin(), footer.end());
        return out;
    }
};

FileWriter madridLike() {
    FileWriter file;
    file.times = {1711846800, 1729990800};  // 2024-03-31T01:00Z, 2024-10-27T01:00Z
    // The first transition enters type 1, which is daylight with offset 7200 and its abbreviation
    // at position 4 (CEST); the second returns to type 0 (CET).
    file.indices = {1, 0};
    file.types = {{3600, 0, 0}, {7200, 1, 4}};
    return file;
}

TEST(TimeZoneFile, ReadsTransitionsTypesAndFooter) {
    const auto file = parseTimeZoneFile(madridLike().bytes());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->transitionTimes, (std::vector<std::int64_t>{1711846800, 1729990800}));
    EXPECT_EQ(file->transitionTypes, (std::vector<std::uint8_t>{1, 0}));
    ASSERT_EQ(file->types.size(), 2U);
    EXPECT_EQ(file->types[1], (TimeZoneFile::LocalTimeType{7200, true, "CEST"}));
    ASSERT_TRUE(file->footer.has_value());
    EXPECT_EQ(file->footer->standardAbbreviation, "CET");

    FileWriter noFooter = madridLike();
    // An empty rule between the newlines parses as a file without a footer, not as a failure.
    noFooter.footer = "\n\n";
    const auto withoutFooter = parseTimeZoneFile(noFooter.bytes());
    ASSERT_TRUE(withoutFooter.has_value());
    EXPECT_FALSE(withoutFooter->footer.has_value());
}

TEST(TimeZoneFile, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        void (*spoil)(FileWriter&);
    };
    // Each case spoils one field of a valid file. Index 2 and abbreviation position 9 each lie one
    // past the two types and the nine characters. Equal times are refused just like reversed ones.
    // Any leap second, a zero version byte, or a footer not enclosed in newlines fails the whole
    // file.
    const std::vector<Case> cases{
        {"version 1", [](FileWriter& f) { f.version = '\0'; }},
        {"transitions out of order",
         [](FileWriter& f) {
             f.times = {1729990800, 1711846800};
         }},
        {"equal transitions",
         [](FileWriter& f) {
             f.times = {1711846800, 1711846800};
         }},
        {"type index out of range",
         [](FileWriter& f) {
             f.indices = {2, 0};
         }},
        {"abbreviation out of range", [](FileWriter& f) { f.types[1].abbreviation = 9; }},
        {"daylight flag not 0 or 1", [](FileWriter& f) { f.types[1].isDaylight = 2; }},
        {"no types",
         [](FileWriter& f) {
             f.types.clear();
             f.times.clear();
             f.indices.clear();
         }},
        {"leap seconds", [](FileWriter& f) { f.leapCount = 1; }},
        {"footer without newlines", [](FileWriter& f) { f.footer = "CET-1"; }},
        {"footer not a rule", [](FileWriter& f) { f.footer = "\nCET-1CEST\n"; }},
        {"footer unterminated", [](FileWriter& f) { f.footer = "\nCET-1"; }},
    };
    for (const Case& c : cases) {
        FileWriter file = madridLike();
        c.spoil(file);
        EXPECT_FALSE(parseTimeZoneFile(file.bytes()).has_value()) << c.what;
    }

    const std::vector<unsigned char> whole = madridLike().bytes();
    // Every proper prefix must be refused, from zero bytes up to all but the final byte. Dropping
    // only the footer's closing newline fails too, as the unterminated-footer case also shows.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::span<const unsigned char> cut(whole.data(), length);
        EXPECT_FALSE(parseTimeZoneFile(cut).has_value()) << "cut at " << length;
    }
    std::vector<unsigned char> wrongMagic = whole;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(parseTimeZoneFile(wrongMagic).has_value());
}

}  // namespace time_zone_file_tests
}  // namespace varnel
