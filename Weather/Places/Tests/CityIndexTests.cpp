/*
 * Tests CityIndex, which searches tab-separated city lines that are followed, after the last empty
 * line, by region lines. The tests cover the split between the two sections, loading compressed
 * streams from files, search ranked into three buckets, display and region names by language, rows
 * that are rejected, strict number reading, the nearest-city scan and time zones with their
 * nautical fallback. Helpers build city lines and a stream holding one raw block, and a temporary
 * file that is removed when it goes out of scope.
 */
#include "Weather/Places/CityIndex.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>
#include "Foundation/UUID.h"

namespace varnel {
namespace city_index_tests {

// One city line: names, keys, country, region code, latitude, longitude, then the rest as given.
std::string city(std::string names, std::string keys, std::string country, std::string region,
                 std::string latitude, std::string longitude, std::string rest = "1000\t\tEurope/Madrid") {
    // The default rest is population 1000, an empty elevation and zone Europe/Madrid, making nine
    // fields. Each line ends in a line feed, so calls can be concatenated into a table.
    return names + "\t" + keys + "\t" + country + "\t" + region + "\t" + latitude + "\t" + longitude + "\t" +
           rest + "\n";
}

// A one-line city whose only key is `key`.
std::string keyed(const std::string& key, const std::string& latitude = "1",
                  const std::string& longitude = "1") {
    // The name equals the key, so `names` of a search shows the keys that matched.
    return city(key, key, "XX", "", latitude, longitude);
}

// Keeps only each match's display name, in result order, so expectations can be written as plain
// string lists.
std::vector<std::string> names(const std::vector<CityMatch>& found) {
    std::vector<std::string> out;
    for (const CityMatch& match : found)
        out.push_back(match.name);
    return out;
}

// A stream of one raw block holding `text`: "bvx-", its length (32 bits, little-endian), the bytes,
// and the end-of-stream block.
std::vector<std::uint8_t> rawStream(const std::string& text) {
    // The length goes lowest byte first: a text of 10 bytes gives 0A 00 00 00.
    std::vector<std::uint8_t> out{'b', 'v', 'x', '-'};
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), text.begin(), text.end());
    for (const char c : std::string("bvx$"))
        out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

class TemporaryFile {
public:
    // A random UUID keeps parallel runs from sharing a file. The temporary stream is closed at the
    // end of the statement, so the bytes are on disk before `path()` is used.
    explicit TemporaryFile(const std::vector<std::uint8_t>& bytes)
        : path_(std::filesystem::temp_directory_path() /
                ("varnel-cities-" + UUID::random().text() + ".lzfse")) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Removing the file in the destructor cleans up even when an ASSERT leaves the test early.
    ~TemporaryFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Two cities, an empty line, then one region line with two names, which RegionNamesByLanguage
// shows are read as English then Spanish.
const std::string regionTable = city("Uno", "uno", "XX", "01", "1", "1") +
                                city("Dos", "dos", "XX", "02", "2", "2") + "\nXX.01\tAlpha\tBeta\n";

// `citiesEnd` is the offset of the second line feed of the last pair of line feeds. In
// "a\n\nXX.01\tA\n" the feeds sit at 1 and 2, so it is 2. Without a pair it is the whole length:
// "\n" gives 1, and "" gives 0.
TEST(CityIndex, SectionsEndAtTheLastEmptyLine) {
    struct Case {
        std::string text;
        std::size_t citiesEnd;
    };
    const Case cases[] = {
        {"a\tb\n", 4},                  // no empty line: all cities
        {"a\n\nXX.01\tA\n", 2},         // the second line feed of the pair
        {"a\n\nb\n\n\nXX.01\tA\n", 6},  // several: the last one
        {"\n", 1},
        {"", 0},
        {"\n\n", 1},
    };
    for (const Case& c : cases) {
        const CityIndex index(c.text, "en");
        EXPECT_EQ(index.citiesEnd(), c.citiesEnd) << c.text;
        // `byteCount` is the full text size whatever the split.
        EXPECT_EQ(index.byteCount(), c.text.size());
    }

    // Without an empty line there is no region section: every region shows as its code.
    const CityIndex noRegions(city("Uno", "uno", "XX", "01", "1", "1") + "XX.01\tAlpha\n", "en");
    EXPECT_EQ(noRegions.regionName("XX", "01"), "01");
    // Region lines after the last of several empty lines are found; lines before it are cities.
    const CityIndex several(
        city("Uno", "uno", "XX", "01", "1", "1") + "\n" + keyed("mid") + "\nXX.01\tAlpha\n", "en");
    EXPECT_EQ(several.regionName("XX", "01"), "Alpha");
    EXPECT_EQ(names(several.search("mid", 6)), std::vector<std::string>{"mid"});
}

TEST(CityIndex, LoadsOneStepTheGeneralRoadOrNothing) {
    const std::string text = regionTable;
    const TemporaryFile file(rawStream(text));

    // The known length, and lengths the one-step decoding misses (shorter, longer, none).
    for (const std::size_t expected : {text.size(), text.size() - 1, text.size() + 1, std::size_t{0}}) {
        const std::shared_ptr<const CityIndex> index = CityIndex::load(file.path(), "es", expected);
        ASSERT_NE(index, nullptr) << expected;
        EXPECT_EQ(index->byteCount(), text.size());
        // That is the position of the second line feed of the single pair in `regionTable`.
        EXPECT_EQ(index->citiesEnd(), text.find("\n\n") + 1);
        EXPECT_EQ(index->language(), "es");
        EXPECT_EQ(names(index->search("dos", 6)), std::vector<std::string>{"Dos"});
    }
    // `decompress` demands the exact size and gives none for one byte more; only `load` and
    // `fromCompressed` work without it.
    EXPECT_EQ(CityIndex::decompress(rawStream(text), text.size()), text);
    EXPECT_EQ(CityIndex::decompress(rawStream(text), text.size() + 1), std::nullopt);
    ASSERT_NE(CityIndex::fromCompressed(rawStream(text), "en"), nullptr);

    // Damaged data: cut short, an unknown block, no stream at all; a missing file.
    std::vector<std::uint8_t> cut = rawStream(text);
    // Removing 6 bytes loses the 4-byte end block and the last 2 bytes of text. Changing byte 3
    // alters the stream's leading marker.
    cut.resize(cut.size() - 6);
    std::vector<std::uint8_t> unknown = rawStream(text);
    unknown[3] = '?';
    for (const std::vector<std::uint8_t>& damaged : {cut, unknown, std::vector<std::uint8_t>{}}) {
        EXPECT_EQ(CityIndex::fromCompressed(damaged, "en"), nullptr);
        const TemporaryFile damagedFile(damaged);
        EXPECT_EQ(CityIndex::load(damagedFile.path(), "en", text.size()), nullptr);
    }
    EXPECT_EQ(CityIndex::load(file.path().string() + ".missing", "en", text.size()), nullptr);
    // The shipped table lies beside the executable; this test program has none beside it.
    const std::optional<std::filesystem::path> resource = CityIndex::resourcePath();
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->filename(), "cities.lzfse");
    EXPECT_EQ(resource->parent_path().filename(), "Weather.resources");
    if (!std::filesystem::exists(*resource)) {
        EXPECT_EQ(CityIndex::load("en"), nullptr);
    }
    // A directory in place of a file also gives no index.
    EXPECT_EQ(CityIndex::load(std::filesystem::temp_directory_path(), "en", text.size()), nullptr);
}

TEST(CityIndex, SearchRanksExactPrefixAndWordMatches) {
    // Table order is the reverse of rank order for "san", so the expected lists show that ranking,
    // not position, decides. The ranks are exact key, prefix of a key, and prefix of a word inside
    // a key. Words start after a space, hyphen or apostrophe, so "ville" finds "saint-ville" but
    // not "abbeville", and a query longer than a key ("madrid" against "madr") never matches.
    const CityIndex index(keyed("los santos") + keyed("santander") + keyed("madr") + keyed("new york") +
                              keyed("saint-ville") + keyed("abbeville") + keyed("san") + keyed("l'aquila"),
                          "en");
    struct Case {
        std::string query;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"san", {"san", "santander", "los santos"}},  // rank 0, 1, 2 whatever the table order
        {"madrid", {}},                               // a shorter key never matches
        {"madr", {"madr"}},
        {"york", {"new york"}},
        {"ork", {}},
        {"ville", {"saint-ville"}},  // after a hyphen, not inside a word
        {"aquila", {"l'aquila"}},    // after an apostrophe
        {"  SAN  ", {"san", "santander", "los santos"}},
        {"", {}},
        {" \t ", {}},
        {"s", {"santander", "saint-ville", "san", "los santos"}},  // table order within a rank
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(index.search(c.query, 6)), c.found) << c.query;
    // A limit of 0 or less gives nothing; a limit of 2 keeps the first two after ranking.
    EXPECT_TRUE(index.search("san", 0).empty());
    EXPECT_TRUE(index.search("san", -1).empty());
    EXPECT_EQ(names(index.search("san", 2)), (std::vector<std::string>{"san", "santander"}));

    // Bucket 0 holds exact matches, 1 prefix matches and 2 word matches; "york" fills only bucket
    // 2.
    const CityIndex::Buckets buckets = index.scanRows("york", 6);
    EXPECT_TRUE(buckets[0].empty());
    EXPECT_TRUE(buckets[1].empty());
    ASSERT_EQ(buckets[2].size(), 1u);
}

TEST(CityIndex, LineListedOnceAtItsBestRankWithItsFirstKeyOfThatRank) {
    // Keys: word match, prefix match, another prefix match; an empty key still takes a number.
    const CityIndex index(city("A|B|C|D", "x san|santa||sant", "XX", "", "1", "1") +
                              city("E|F", "santo|san", "XX", "", "2", "2"),
                          "en");
    const CityIndex::Buckets buckets = index.scanRows("san", 6);
    ASSERT_EQ(buckets[0].size(), 1u);
    EXPECT_EQ(buckets[0][0].key, 1u);  // "san" of the second line, exact
    ASSERT_EQ(buckets[1].size(), 1u);
    EXPECT_EQ(buckets[1][0].key, 1u);  // "santa", the first prefix key
    EXPECT_TRUE(buckets[2].empty());
    const std::vector<CityMatch> found = index.search("san", 6);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "E");
    EXPECT_EQ(found[0].matchedName, "F");
    EXPECT_EQ(found[1].name, "A");
    EXPECT_EQ(found[1].matchedName, "B");
}

TEST(CityIndex, FullBucketsAndTheEarlyStop) {
    // Limit 2: the prefix bucket fills first and ignores the third prefix line while exact lines are
    // still collected; the scan stops at the second exact line, so the third is never seen.
    const std::string table = keyed("paris a") + keyed("paris b") + keyed("paris c") + keyed("paris") +
                              keyed("x paris") + keyed("paris") + keyed("paris") + keyed("x paris");
    const CityIndex index(table, "en");
    const CityIndex::Buckets buckets = index.scanRows("paris", 2);
    ASSERT_EQ(buckets[0].size(), 2u);
    ASSERT_EQ(buckets[1].size(), 2u);
    ASSERT_EQ(buckets[2].size(), 1u);  // the last word match lies after the stop
    const auto lineAt = [&](const CityIndex::Row& row) {
        return table.substr(row.start, row.end - row.start);
    };
    // A row spans its line without the trailing line feed.
    EXPECT_EQ(lineAt(buckets[1][1]), keyed("paris b").substr(0, keyed("paris b").size() - 1));
    EXPECT_EQ(buckets[0][1].start, table.find(keyed("paris") + keyed("paris")));
    EXPECT_EQ(names(index.search("paris", 2)), (std::vector<std::string>{"paris", "paris"}));
    EXPECT_EQ(names(index.search("paris", 5)),
              (std::vector<std::string>{"paris", "paris", "paris", "paris a", "paris b"}));
}

TEST(CityIndex, LineOfAFullRankIsNotListedAtAWorseOne) {
    // Limit 1: the second line's best key is a prefix match, whose bucket is full: it is passed over,
    // not listed by its word match; the third line fills the word bucket.
    const std::string second = city("B|C", "paris b|x paris", "XX", "", "1", "1");
    const CityIndex index(keyed("paris a") + second + keyed("y paris") + keyed("z paris"), "en");
    const CityIndex::Buckets buckets = index.scanRows("paris", 1);
    ASSERT_EQ(buckets[1].size(), 1u);
    ASSERT_EQ(buckets[2].size(), 1u);
    EXPECT_EQ(names(index.matches(buckets, 2)), (std::vector<std::string>{"paris a", "y paris"}));
    EXPECT_EQ(names(index.search("paris", 1)), std::vector<std::string>{"paris a"});
}

TEST(CityIndex, DisplayNamesByLanguage) {
    // A tenth field picks which name other languages show: 1 gives "Cologne". A position past the
    // names (7), a negative one or one that overflows falls back to the first name, as does a line
    // with only nine fields. Spanish always shows the first name.
    const std::string table =
        city("K\u00f6ln|Cologne", "koln|cologne", "DE", "", "50.93", "6.95", "963395\t60\tEurope/Berlin\t1") +
        city("Nine|Neun", "nine|neun", "XX", "", "1", "1", "5\t\tUTC") +
        city("Seven|Sieben", "seven|sieben", "XX", "", "1", "1", "5\t\tUTC\t7") +
        city("Minus|Moins", "minus|moins", "XX", "", "1", "1", "5\t\tUTC\t-1") +
        city("Huge|Enorme", "huge|enorme", "XX", "", "1", "1", "5\t\tUTC\t99999999999999999999") +
        city("S\u00e3o Paulo|Sao Paulo", "saopaulo|sao paulo", "BR", "", "-23.5", "-46.6");
    struct Case {
        std::string language;
        std::string query;
        std::string name;
        std::optional<std::string> matchedName;
    };
    // The matched name appears only when it differs from the shown one: "koln" in German shows
    // Cologne with Köln matched. The São Paulo line expects none, although its key "sao paulo"
    // belongs to the unaccented second name.
    const Case cases[] = {
        {"es", "cologne", "K\u00f6ln", "Cologne"},
        {"es", "koln", "K\u00f6ln", std::nullopt},
        {"en", "koln", "Cologne", "K\u00f6ln"},
        {"en", "cologne", "Cologne", std::nullopt},
        {"de", "koln", "Cologne", "K\u00f6ln"},
        {"en", "neun", "Nine", "Neun"},          // 9 fields: the first name in every language
        {"en", "seven", "Seven", std::nullopt},  // position 7 of two names: the first
        {"en", "minus", "Minus", std::nullopt},
        {"en", "huge", "Huge", std::nullopt},
        {"es", "sao paulo", "S\u00e3o Paulo", std::nullopt},
        {"en", "sao paulo", "S\u00e3o Paulo", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<CityMatch> found = CityIndex(table, c.language).search(c.query, 6);
        ASSERT_EQ(found.size(), 1u) << c.language << " " << c.query;
        EXPECT_EQ(found[0].name, c.name) << c.language << " " << c.query;
        EXPECT_EQ(found[0].matchedName, c.matchedName) << c.language << " " << c.query;
    }
}

TEST(CityIndex, RegionNamesByLanguage) {
    const std::string cities =
        city("Uno", "uno", "XX", "01", "1", "1") + city("Tres", "tres", "XX", "03", "1", "1") +
        city("Cuatro", "cuatro", "XX", "04", "1", "1") + city("Dos", "dos", "XX", "02", "1", "1") +
        city("Cero", "cero", "XX", "", "1", "1") + city("Cinco", "cinco", "YY", "01", "1", "1");
    const std::string regions =
        "XX.01\tAlpha\tBeta\tmore\nXX.03\tGamma\t\nXX.04\tDelta\nXX.0\tShort\nXX.05\t\n";
    struct Case {
        std::string query;
        std::string es;
        std::string en;
    };
    const Case cases[] = {
        {"uno", "Beta", "Alpha"}, {"tres", "Gamma", "Gamma"}, {"cuatro", "Delta", "Delta"},
        {"dos", "02", "02"},      {"cero", "", ""},           {"cinco", "01", "01"},
    };
    for (const Case& c : cases) {
        for (const std::string language : {"es", "en"}) {
            const std::vector<CityMatch> found =
                CityIndex(cities + "\n" + regions, language).search(c.query, 1);
            ASSERT_EQ(found.size(), 1u) << c.query;
            EXPECT_EQ(found[0].region, language == "es" ? c.es : c.en) << c.query << " " << language;
        }
    }
    // A line that is only the key is no region line; invalid UTF-8 in a name is replaced.
    const CityIndex odd(city("Uno", "uno", "XX", "05", "1", "1") + "\nXX.05\t\nXX.05\tEp\xffsilon\n", "en");
    EXPECT_EQ(odd.regionName("XX", "05"), "Ep\ufffdsilon");
}

TEST(CityIndex, RowsThatCannotBeTakenApartAreLeftOut) {
    // Each bad row comes before a good row with the same key, and only "Good" is found, so a row
    // that cannot be read is skipped without ending the scan. Search rejects leading white space,
    // inf, nan, a doubled sign and an overflowing exponent, yet ParseRow shows it accepts "+40.5"
    // and "1e1".
    const std::string good = city("Good", "sample", "XX", "", "1", "1");
    const std::string rows[] = {
        city("Bad\xff", "sample", "XX", "", "1", "1"),     // invalid UTF-8
        "Eight\tsample\tXX\t\t1\t1\t5\t\n",                // 8 fields
        city("", "sample", "XX", "", "1", "1"),            // no names
        city("||", "sample", "XX", "", "1", "1"),          // only empty names
        city("Words", "sample", "XX", "", "north", "1"),   // unreadable latitude
        city("Blank", "sample", "XX", "", " 1", "1"),      // white space before it
        city("Infinite", "sample", "XX", "", "inf", "1"),  // no digits
        city("Nan", "sample", "XX", "", "1", "nan"),
        city("Twice", "sample", "XX", "", "+-1", "1"),
        city("Beyond", "sample", "XX", "", "1e400", "1"),
    };
    for (const std::string& row : rows) {
        const std::vector<CityMatch> found = CityIndex(row + good, "en").search("sample", 6);
        ASSERT_EQ(found.size(), 1u) << row;
        EXPECT_EQ(found[0].name, "Good") << row;
    }
}

TEST(CityIndex, ParseRowReadsEveryField) {
    const CityIndex index("", "en");
    struct Case {
        std::string line;
        double latitude;
        double longitude;
        std::optional<double> elevation;
        std::int64_t population;
    };
    const Case cases[] = {
        {"A\ta\tES\t29\t40.4165\t-3.70256\t3255944\t659\tEurope/Madrid", 40.4165, -3.70256, 659, 3255944},
        {"A\ta\tES\t29\t+40.5\t1e1\t\t\tEurope/Madrid", 40.5, 10, std::nullopt, 0},
        {"A\ta\tES\t29\t-.5\t5.\tmany\t12.5e1\tEurope/Madrid\textra\tmore", -0.5, 5, 125, 0},
        {"A\ta\tES\t29\t1\t2\t99999999999999999999\t-\tEurope/Madrid", 1, 2, std::nullopt, 0},
        {"A\ta\tES\t29\t1\t2\t-12\t+7\tEurope/Madrid", 1, 2, 7, -12},
    };
    for (const Case& c : cases) {
        const std::optional<CityMatch> match = index.parseRow(c.line, 0);
        ASSERT_TRUE(match) << c.line;
        EXPECT_EQ(match->name, "A");
        EXPECT_EQ(match->countryCode, "ES");
        EXPECT_EQ(match->region, "29");
        EXPECT_EQ(match->latitude, c.latitude) << c.line;
        EXPECT_EQ(match->longitude, c.longitude) << c.line;
        EXPECT_EQ(match->elevation, c.elevation) << c.line;
        EXPECT_EQ(match->population, c.population) << c.line;
        EXPECT_EQ(match->timeZoneID, "Europe/Madrid");
    }
}

// The plain form allows only an optional leading minus, digits with at most one dot, at least one
// digit and at most 15 digits. "0.000000000000001" counts 16, so it is refused.
TEST(CityIndex, ParseNumberReadsPlainDecimalsOnly) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"40.4165", 40.4165},
        {"-3.70256", -3.70256},
        {"5.", 5.0},
        {".5", 0.5},
        {"-0", -0.0},
        {"123456789012345", 123456789012345.0},
        {"1.23456789012345", 1.23456789012345},
        {"1234567890123456", std::nullopt},  // 16 digits
        {"0.000000000000001", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"-.", std::nullopt},
        {"+1", std::nullopt},
        {"1e5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1..2", std::nullopt},
        {"1.-2", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CityIndex::parseNumber(c.text), c.value) << c.text;
    // The digits read exactly and divided once agree with the standard reading.
    EXPECT_EQ(CityIndex::parseNumber("-33.86785"), -33.86785);
    EXPECT_EQ(CityIndex::parseNumber("0.1"), 0.1);
}

TEST(CityIndex, NearestScansPlainCoordinatesInTableOrder) {
    // "Plus" and "Exponent" lie at the query point but are not in the plain form. The
    // invalid-UTF-8 line and the five-field line are also skipped. "First" and "Third" both sit at
    // (1, 1), about 0.707° of arc, or 78.6 km, from (0.5, 0.5); the earlier one wins.
    const std::string table = city("Plus", "plus", "XX", "", "+0.5", "0.5") +
                              city("Exponent", "exponent", "XX", "", "5e-1", "0.5") +
                              city("Broken\xff", "broken", "XX", "", "0.2", "0.2") +
                              "Short\tshort\tXX\t\t0.3\n" + city("First", "first", "XX", "01", "1", "1") +
                              city("Second", "second", "XX", "", "-1", "-1") +
                              city("Third", "third", "XX", "", "1", "1") + "\nXX.01\tRegion One\n";
    const CityIndex index(table, "en");
    const std::optional<CityIndex::Nearest> found = index.nearest(0.5, 0.5);
    ASSERT_TRUE(found);
    // The "+" and exponent lines lie at distance 0 but are not in the plain form; the damaged and the
    // short line are passed over; of the two lines equally far the first wins.
    EXPECT_EQ(found->city.name, "First");
    EXPECT_EQ(found->city.region, "Region One");
    EXPECT_EQ(found->city.matchedName, std::nullopt);
    EXPECT_NEAR(found->kilometres, 78.6, 0.1);
    EXPECT_EQ(names(index.search("plus", 6)), std::vector<std::string>{"Plus"});
    EXPECT_EQ(names(index.search("exponent", 6)), std::vector<std::string>{"Exponent"});

    // A coordinate that is not finite, an empty table and a table with only regions all give no
    // nearest city.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(index.nearest(nan, 0));
    EXPECT_FALSE(index.nearest(0, infinity));
    EXPECT_FALSE(CityIndex("", "en").nearest(0, 0));
    EXPECT_FALSE(CityIndex("\nXX.01\tRegion\n", "en").nearest(0, 0));
    // Points at opposite poles make the haversine term 1, so the distance is 2·6371·asin(1), half
    // the circumference.
    EXPECT_EQ(CityIndex(city("Pole", "pole", "XX", "", "90", "0"), "en").nearest(-90, 0)->kilometres,
              12742 * std::asin(1.0));
}

TEST(CityIndex, TimeZoneWithin1000KilometresOrNautical) {
    // A city at (0, 9); the query longitudes put it exactly 1000 km away and 1 m farther.
    const double exactly = 0.0067839408126937825;
    const double farther = 9 - 1000.001 / 6371 / 0.017453292519943295;
    const CityIndex tokyo(city("Far", "far", "XX", "", "0", "9", "1\t\tAsia/Tokyo"), "en");
    ASSERT_EQ(tokyo.nearest(0, exactly)->kilometres, 1000.0);
    ASSERT_GT(tokyo.nearest(0, farther)->kilometres, 1000.0);
    EXPECT_EQ(tokyo.timeZoneID(0, exactly), "Asia/Tokyo");
    EXPECT_EQ(tokyo.timeZoneID(0, farther), "UTC");
    EXPECT_EQ(tokyo.timeZoneID(0, 8.9), "Asia/Tokyo");

    const CityIndex unknown(city("Odd", "odd", "XX", "", "0", "9", "1\t\tMars/Olympus"), "en");
    // A zone the database lacks falls back to the nautical zone: 9/15 = 0.6 rounds to 1, giving
    // Etc/GMT-1. With no city, -100/15 = -6.67 rounds to -7, giving Etc/GMT+7. A NaN latitude
    // finds no city, so longitude 9 decides.
    EXPECT_EQ(unknown.timeZoneID(0, 9), "Etc/GMT-1");
    EXPECT_EQ(CityIndex("", "en").timeZoneID(10, -100), "Etc/GMT+7");
    EXPECT_EQ(tokyo.timeZoneID(std::numeric_limits<double>::quiet_NaN(), 9), "Etc/GMT-1");
}

TEST(CityIndex, NauticalZonesHaveTheRightSign) {
    // The hours are longitude/15 rounded half away from zero and clamped to ±12, so 7.5 gives 1,
    // 7.4 gives 0 ("UTC"), 52.5 gives 4, 172.5 gives 12 and -172.4 gives -11. Etc names invert the
    // sign, so east is "GMT-". Each ID is checked against the database's raw offset in
    // milliseconds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double longitude;
        std::string id;
        int hours;
    };
    const Case cases[] = {
        {7.5, "Etc/GMT-1", 1},
        {-7.5, "Etc/GMT+1", -1},
        {7.4, "UTC", 0},
        {-7.4, "UTC", 0},
        {180, "Etc/GMT-12", 12},
        {500, "Etc/GMT-12", 12},
        {-180, "Etc/GMT+12", -12},
        {-500, "Etc/GMT+12", -12},
        {nan, "UTC", 0},
        {std::numeric_limits<double>::infinity(), "Etc/GMT-12", 12},
        {-std::numeric_limits<double>::infinity(), "Etc/GMT+12", -12},
        {172.5, "Etc/GMT-12", 12},
        {-172.4, "Etc/GMT+11", -11},
        {52.5, "Etc/GMT-4", 4},
    };
    for (const Case& c : cases) {
        const std::string id = CityIndex::nauticalTimeZoneID(c.longitude);
        EXPECT_EQ(id, c.id) << c.longitude;
        const auto zone = SystemTimeZones::shared().zone(id);
        ASSERT_NE(zone, nullptr) << id;
        EXPECT_EQ(zone->getRawOffset(), c.hours * 3600 * 1000) << id;
    }
    // A database without the fixed zones gives "UTC".
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-zones-" + UUID::random().text());
    std::filesystem::create_directory(folder);
    {
        const SystemTimeZones empty(folder, [](std::string_view) {});
        EXPECT_EQ(CityIndex::nauticalTimeZoneID(30, empty), "UTC");
    }
    std::filesystem::remove(folder);
}

}  // namespace city_index_tests
}  // namespace varnel
