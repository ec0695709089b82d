#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/LZFSE.h"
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

#else

TEST(CityTable, DecodesInOneStepToTheTextTheBuildWrote) {
    GTEST_SKIP() << "no city table was built (scripts/setup installs its sources)";
}

#endif

}  // namespace
}  // namespace varnel
