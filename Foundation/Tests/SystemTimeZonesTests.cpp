/*
 * Checks that SystemTimeZones turns names under a zoneinfo root into shared ICU zones. It refuses
 * anything that is not a plain relative zone file, and it prefers the system data to ICU's own.
 * Its offsets must match Python's zoneinfo for every zone the script lists, and concurrent callers
 * must get one object per name. Without the root, it serves ICU's built-in zones and reports this
 * in one line. Every test but the last skips when the root directory is absent.
 */
#include "Foundation/SystemTimeZones.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <charconv>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>
#include "Foundation/Tests/Support/ZonePython.h"

namespace varnel {
namespace system_time_zones_tests {

using namespace std::chrono;

constexpr const char* systemRoot = "/usr/share/zoneinfo";

// Seconds east of UTC of `zone` at `unixSeconds`.
int offsetAt(const icu::TimeZone& zone, std::int64_t unixSeconds) {
    // UDate counts milliseconds, so the seconds are scaled by 1000 and `false` makes getOffset
    // read the instant as UTC, not local time; raw plus daylight comes back in milliseconds, e.g.
    // Madrid in January is 3600000 + 0, returned as 3600.
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(unixSeconds) * 1000.0, false, raw, daylight, status);
    // A failed lookup records a test failure but still returns whatever offsets were left, 0 if
    // untouched.
    EXPECT_TRUE(U_SUCCESS(status));
    return (raw + daylight) / 1000;
}

std::int64_t unixSeconds(sys_seconds t) { return t.time_since_epoch().count(); }

// Only the directory's existence is checked, not that it holds zone files.
bool haveSystemZones() { return std::filesystem::is_directory(systemRoot); }

TEST(SystemTimeZones, KnowsZoneNamesWhoseFilesReadAsZones) {
    if (!haveSystemZones()) GTEST_SKIP() << "no tzdata";
    SystemTimeZones zones(systemRoot);
    struct Case {
        const char* id;
        bool known;
    };
    // Each name must get the same answer from knows() and from zone(), so the two lookups cannot
    // disagree.
    const std::vector<Case> cases{
        {"UTC", true},
        {"Europe/Madrid", true},
        {"America/Ciudad_Juarez", true},  // not in ICU 72's own data
        {"Etc/GMT-1", true},
        {"America/Argentina/Buenos_Aires", true},
        {"", false},
        {"Europe/Atlantis", false},
        {"Europe", false},                             // a folder
        {"zone.tab", false},                           // "." is no character of a name
        {"leapseconds", false},                        // not a zone file
        {"right/Europe/Madrid", false},                // counts leap seconds
        {"../zoneinfo/Europe/Madrid", false},          // no way out of the root
        {"/usr/share/zoneinfo/Europe/Madrid", false},  // relative names only
        {"Europe//Madrid", false},
        {"Europe/Madrid/", false},
        {"europe/madrid", false},
        {"Europe/Madrid ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zones.knows(c.id), c.known) << c.id;
        EXPECT_EQ(zones.zone(c.id) != nullptr, c.known) << c.id;
    }
    // Unknown names fall back to the single shared UTC zone; the comparison is of pointers, so
    // "UTC" must resolve to that very object.
    EXPECT_EQ(zones.zoneOrUTC("Europe/Atlantis"), SystemTimeZones::utc());
    EXPECT_EQ(zones.zone("UTC"), SystemTimeZones::utc());
}

TEST(SystemTimeZones, GivesTheSystemDataWhereIcuOwnDataIsOld) {
    if (!haveSystemZones()) GTEST_SKIP() << "no tzdata";
    SystemTimeZones zones(systemRoot);
    // Noon UTC on 21 July 2024 as Unix seconds; each zone below must give its listed hours at that
    // instant, e.g. -6 for Mexico City is -21600 s.
    const std::int64_t july21 = unixSeconds(sys_days{2024y / July / 21} + 12h);
    struct Case {
        const char* id;
        int hours;
    };
    for (const Case& c : {Case{"America/Mexico_City", -6}, Case{"Africa/Cairo", 3}, Case{"Asia/Almaty", 5},
                          Case{"America/Ciudad_Juarez", -6}}) {
        const auto zone = zones.zone(c.id);
        ASSERT_NE(zone, nullptr) << c.id;
        EXPECT_EQ(offsetAt(*zone, july21), c.hours * 3600) << c.id;
    }
}

TEST(SystemTimeZones, OffsetsEqualPythonZoneinfoForEveryZone) {
    if (!haveSystemZones()) GTEST_SKIP() << "no tzdata";
    std::string why;
    // The script prints a "Z <name>" line that opens each zone, then "<unix seconds> <offset
    // seconds>" lines for it; a failed script gives empty output, so the count checks at the end
    // fail.
    const auto output = testing::runZonePython({"offsets", systemRoot}, why);
    if (!output) GTEST_SKIP() << why;
    SystemTimeZones zones(systemRoot);
    std::istringstream lines(*output);
    std::string line;
    std::shared_ptr<const icu::TimeZone> zone;
    std::string name;
    int zoneCount = 0;
    int compared = 0;
    int mismatches = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("Z ")) {
            name = line.substr(2);
            zone = zones.zone(name);
            ++zoneCount;
            EXPECT_NE(zone, nullptr) << name;
            continue;
        }
        // Lines for a zone the catalog refused are skipped; the refusal was already reported
        // above.
        if (zone == nullptr) continue;
        const auto space = line.find(' ');
        std::int64_t t = 0;
        int expected = 0;
        // The time is parsed up to the first space and the offset from just after it to the end of
        // the line.
        std::from_chars(line.data(), line.data() + space, t);
        std::from_chars(line.data() + space + 1, line.data() + line.size(), expected);
        ++compared;
        const int actual = offsetAt(*zone, t);
        // Every mismatch is counted but only the first 20 are reported, to keep the log readable.
        if (actual != expected && ++mismatches <= 20)
            ADD_FAILURE() << name << " at " << t << ": " << actual << " s, zoneinfo " << expected << " s";
    }
    EXPECT_EQ(mismatches, 0);
    // Floors that fail a run whose output was cut short or nearly empty.
    EXPECT_GT(zoneCount, 300);
    EXPECT_GT(compared, 100000);
}

TEST(SystemTimeZones, OneZonePerNameSharedBetweenThreads) {
    if (!haveSystemZones()) GTEST_SKIP() << "no tzdata";
    SystemTimeZones zones(systemRoot);
    // 1 January 2024 falls in Sydney's daylight saving time, so every thread expects +11 h, 39600
    // s.
    const std::int64_t t = unixSeconds(sys_days{2024y / January / 1});
    std::vector<std::shared_ptr<const icu::TimeZone>> seen(8);
    std::vector<int> offsets(8);
    {
        // The jthreads join when this block ends, so every slot is written before the checks
        // below.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] {
                seen[i] = zones.zone("Australia/Sydney");
                offsets[i] = seen[i] ? offsetAt(*seen[i], t) : 0;
            });
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Equal shared_ptrs mean all eight threads got the same zone object, not eight copies.
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(offsets[i], 11 * 3600);
    }
}

TEST(SystemTimeZones, WithoutTheRootIcuOwnZonesServeAndOneLineSaysSo) {
    std::vector<std::string> lines;
    // The second argument receives each diagnostic line, here collected so the test can count
    // them.
    SystemTimeZones zones("/nonexistent/zoneinfo", [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("/nonexistent/zoneinfo"), std::string::npos);
    EXPECT_FALSE(zones.readsSystemData());
    const auto madrid = zones.zone("Europe/Madrid");
    ASSERT_NE(madrid, nullptr);
    EXPECT_EQ(offsetAt(*madrid, unixSeconds(sys_days{2024y / January / 15})), 3600);
    EXPECT_FALSE(zones.knows("Europe/Atlantis"));
    EXPECT_FALSE(zones.knows("../Europe/Madrid"));
    EXPECT_TRUE(zones.knows("UTC"));
    // Lookups after construction, including refused names, add no further lines.
    EXPECT_EQ(lines.size(), 1U);
}

}  // namespace system_time_zones_tests
}  // namespace varnel
