#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/LZFSE.h"
#include "Weather/Places/CityIndex.h"
#include "Weather/Places/CityTableLength.h"

#ifdef VARNEL_CITY_TABLE
#include "Foundation/Tests/Support/ReferenceLZFSE.h"
#endif

namespace varnel {
namespace {

#ifdef VARNEL_CITY_TABLE

std::vector<std::uint8_t> fileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The shipped table decodes in one step, with the generated length, to the text the build wrote,
// byte for byte as the reference decoder gives it.
TEST(CityTable, DecodesInOneStepToTheTextTheBuildWrote) {
    const std::vector<std::uint8_t> stream = fileBytes(VARNEL_CITY_TABLE);
    const std::vector<std::uint8_t> bytes = fileBytes(VARNEL_CITY_TABLE_TEXT);
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(text.size(), cityTableDecodedLength);
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "bvx2");

    const auto decoded = lzfse::decodeKnownLength(stream, cityTableDecodedLength);
    ASSERT_TRUE(decoded.has_value()) << toString(decoded.error());
    EXPECT_TRUE(*decoded == text);

    std::vector<std::uint8_t> reference(text.size() + 1);
    reference.resize(
        varnel_reference_decode(reference.data(), reference.size(), stream.data(), stream.size()));
    EXPECT_TRUE(reference == bytes);

    EXPECT_EQ(lzfse::decodeKnownLength(stream, cityTableDecodedLength - 1).error(),
              LZFSEError::longerThanExpected);
    const auto general = lzfse::decodeGrowing(stream);
    ASSERT_TRUE(general.has_value());
    EXPECT_TRUE(*general == text);
}

// The index on the shipped table: the city everyone looks for first, a name found by its folded
// key with its region's name, and the nearest city of a point in Madrid.
TEST(CityTable, IndexFindsCitiesByNameAndByPoint) {
    const std::shared_ptr<const CityIndex> index = CityIndex::load(VARNEL_CITY_TABLE, "en");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->byteCount(), cityTableDecodedLength);
    EXPECT_LT(index->citiesEnd(), index->byteCount());

    const std::vector<CityMatch> madrid = index->search("madrid", 6);
    ASSERT_FALSE(madrid.empty());
    EXPECT_EQ(madrid[0].name, "Madrid");
    EXPECT_EQ(madrid[0].countryCode, "ES");
    EXPECT_EQ(madrid[0].region, "Madrid");
    EXPECT_EQ(madrid[0].timeZoneID, "Europe/Madrid");
    EXPECT_EQ(madrid.size(), 6u);

    const std::vector<CityMatch> koln = index->search("K\u00d6LN", 6);
    ASSERT_FALSE(koln.empty());
    EXPECT_EQ(koln[0].name, "K\u00f6ln");
    EXPECT_EQ(koln[0].countryCode, "DE");
    EXPECT_EQ(koln[0].region, "North Rhine-Westphalia");

    const std::optional<CityIndex::Nearest> nearest = index->nearest(40.4165, -3.7026);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->city.name, "Madrid");
    EXPECT_EQ(nearest->city.countryCode, "ES");
    EXPECT_LT(nearest->kilometres, 0.1);
    EXPECT_EQ(index->timeZoneID(40.4165, -3.7026), "Europe/Madrid");
    // The middle of the Pacific is more than 1000 km from any city: the nautical zone.
    EXPECT_EQ(index->timeZoneID(-40, -130), "Etc/GMT+9");
}

#else

TEST(CityTable, DecodesInOneStepToTheTextTheBuildWrote) {
    GTEST_SKIP() << "no city table was built (scripts/setup installs its sources)";
}

#endif

}  // namespace
}  // namespace varnel
