/*
 * Tests UUID parsing, printing and random generation. fromString takes only the 36-character
 * hyphenated form, in any mix of cases, and text always prints upper case. random must give
 * version 4 identifiers that round-trip through text and stay distinct in both a std::set and a
 * std::unordered_set.
 */
#include "Foundation/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace varnel {
namespace uuid_tests {

TEST(UUID, ReadsTheHyphenatedFormInEitherCaseAndNothingElse) {
    // These are the bytes every accepted spelling below must yield.
    const UUID::Bytes sample{0x6E, 0x1C, 0x5B, 0x2A, 0x00, 0x00, 0x40, 0x00,
                             0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA};
    for (const char* text : {"6E1C5B2A-0000-4000-8000-0000000000AA", "6e1c5b2a-0000-4000-8000-0000000000aa",
                             "6e1C5b2A-0000-4000-8000-0000000000Aa"}) {
        const auto id = UUID::fromString(text);
        ASSERT_TRUE(id.has_value()) << text;
        EXPECT_EQ(id->bytes(), sample) << text;
        EXPECT_EQ(id->text(), "6E1C5B2A-0000-4000-8000-0000000000AA");
    }
    // Refused inputs: wrong length, missing or misplaced hyphens, braces, a URN prefix, a non-hex
    // digit, a leading space, a plus in place of a hyphen and a non-ASCII byte.
    for (const char* text :
         {"", "6E1C5B2A00004000800000000000000A", "6E1C5B2A0000-4000-8000-0000000000AA-",
          "{6E1C5B2A-0000-4000-8000-0000000000AA}", "6E1C5B2A-0000-4000-8000-0000000000A",
          "6E1C5B2A-0000-4000-8000-0000000000AAA", "6E1C5B2A-0000-4000-8000-0000000000AG",
          " 6E1C5B2A-0000-4000-8000-0000000000A", "6E1C5B2A-00004-000-8000-0000000000AA",
          "6E1C5B2A+0000-4000-8000-0000000000AA", "urn:uuid:6E1C5B2A-0000-4000-8000-00000000",
          "6E1C5B2A-0000-4000-8000-0000000000\xC3\xA9"}) {
        EXPECT_FALSE(UUID::fromString(text).has_value()) << text;
    }
    EXPECT_EQ(UUID().text(), "00000000-0000-0000-0000-000000000000");
}

TEST(UUID, RandomIdentifiersAreVersionFourDistinctAndRoundTrip) {
    std::set<UUID> seen;
    std::unordered_set<UUID> hashed;
    for (int i = 0; i < 1000; ++i) {
        const UUID id = UUID::random();
        // The high nibble of byte 6 holds the version, and the top two bits of byte 8 hold the
        // variant, 10 in binary.
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
        EXPECT_EQ(UUID::fromString(id.text()), id);
        seen.insert(id);
        hashed.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000U);
    EXPECT_EQ(hashed.size(), 1000U);
}

}  // namespace uuid_tests
}  // namespace varnel
