/*
 * Exercises the SMC value types through their public calls: four-character key and data-type texts
 * become 32-bit codes and back, keys order and hash by that code, SMCBytes holds a fixed 32-byte
 * buffer, and SMCDecoder turns bytes plus a size and type into an optional double. The last tests
 * check that SMCKeyLookup compares by case and carried info, and that the keyInfo provided by
 * SMCBackend depends only on what an overriding lookUp answers. Most tests walk a table of cases,
 * so a new case is one more row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Sensors/Access/SMCBackend.h"
#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCDataType.h"
#include "Sensors/Access/SMCDecoder.h"
#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SMCKeyLookup.h"

namespace varnel {
namespace smc_value_types_tests {

// Codes pack the four bytes big-endian with the first character highest: "Tp0C" is 0x54 0x70 0x30
// 0x43, giving 0x54703043. A text must be exactly four bytes, each within 0x20…0x7E. The rejected
// rows cover three bytes, five bytes, empty text, a two-byte UTF-8 character, and a last byte just
// below the range, just above it or zero.
TEST(SMCKeyTests, TextToCodeAcceptsFourPrintableBytesOnly) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> code;
    };
    const Case cases[] = {
        {"#KEY", 0x234B4559},
        {"Tp0C", 0x54703043},
        {"ui8 ", 0x75693820},  // the trailing space is part of the code
        {"    ", 0x20202020},
        {"~~~~", 0x7E7E7E7E},
        {"TB0", std::nullopt},
        {"TB0TX", std::nullopt},
        {"", std::nullopt},
        {"T\xC3\xA9T", std::nullopt},  // "TéT": four bytes, two of them outside 0x20…0x7E
        {std::string("Tp0\x1F"), std::nullopt},
        {std::string("Tp0\x7F"), std::nullopt},
        {std::string("Tp0\0", 4), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<SMCKey> key = SMCKey::fromText(c.text);
        const std::optional<SMCDataType> type = SMCDataType::fromText(c.text);
        ASSERT_EQ(key.has_value(), c.code.has_value()) << c.text;
        ASSERT_EQ(type.has_value(), c.code.has_value()) << c.text;
        if (c.code) {
            EXPECT_EQ(key->code, *c.code) << c.text;
            EXPECT_EQ(type->code, *c.code) << c.text;
            EXPECT_EQ(key->description(), c.text);
        }
    }
}

// Each byte of the code maps back to one character in order, and any byte outside the printable
// range (0x00, 0x7F, 0xFF here) becomes '?'.
TEST(SMCKeyTests, DescriptionReplacesUnprintableBytes) {
    EXPECT_EQ(SMCKey(0x54703043).description(), "Tp0C");
    EXPECT_EQ(SMCKey(0x00703043).description(), "?p0C");
    EXPECT_EQ(SMCKey(0x547F30FF).description(), "T?0?");
    EXPECT_EQ(SMCDataType(0x00703043).description(), "?p0C");
}

// "TB0T" sorts before "Tp0C" because the second bytes compare 0x42 < 0x70. Read as a signed int,
// 0x80000000 would be negative and sort first. The set ends up with two members because the
// repeated "TB0T" hashes and compares equal.
TEST(SMCKeyTests, KeysOrderAndHashByUnsignedCode) {
    EXPECT_LT(smcKey("TB0T"), smcKey("Tp0C"));
    EXPECT_LT(SMCKey(0x7FFFFFFF), SMCKey(0x80000000));  // unsigned, not signed
    EXPECT_EQ(smcKey("#KEY"), SMCKey(0x234B4559));
    const std::unordered_set<SMCKey> keys{smcKey("TB0T"), smcKey("TB0T"), smcKey("TB1T")};
    EXPECT_EQ(keys.size(), 2U);
}

// Each named constant must parse from its text and print back as that text, including the padding
// space in "flt ", "ui8 " and "si8 ".
TEST(SMCDataTypeTests, NamedConstantsAreTheirTexts) {
    const std::pair<SMCDataType, const char*> constants[] = {
        {SMCDataType::float_, "flt "}, {SMCDataType::uint8, "ui8 "}, {SMCDataType::uint16, "ui16"},
        {SMCDataType::uint32, "ui32"}, {SMCDataType::sint8, "si8 "}, {SMCDataType::sint16, "si16"},
        {SMCDataType::sp78, "sp78"},   {SMCDataType::fpe2, "fpe2"},  {SMCDataType::flag, "flag"},
    };
    for (const auto& [type, text] : constants) {
        EXPECT_EQ(SMCDataType::fromText(text), type) << text;
        EXPECT_EQ(type.description(), text);
    }
}

// A default SMCBytes is 32 zero bytes. Longer input keeps only its first 32 bytes, and shorter
// input is zero-padded, so {7, 8, 9} and {7, 8, 9, 1} differ only in the fourth byte.
TEST(SMCBytesTests, ConstructionCopiesAtMostThirtyTwoBytes) {
    EXPECT_EQ(SMCBytes(), SMCBytes(std::vector<std::uint8_t>(32, 0)));

    std::vector<std::uint8_t> forty(40);
    for (std::size_t i = 0; i < forty.size(); ++i)
        forty[i] = static_cast<std::uint8_t>(i + 1);
    const SMCBytes first32(forty);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(first32[i], i + 1);

    const SMCBytes three{7, 8, 9};
    EXPECT_EQ(three[0], 7);
    EXPECT_EQ(three[2], 9);
    for (std::size_t i = 3; i < 32; ++i)
        EXPECT_EQ(three[i], 0) << i;
    EXPECT_NE(three, (SMCBytes{7, 8, 9, 1}));
}

// Indexing at 32 or at the largest size_t must end the process. The empty pattern accepts any
// death message.
TEST(SMCBytesDeathTests, PositionOutsideTheBufferStops) {
    const SMCBytes bytes{1};
    EXPECT_DEATH((void)bytes[32], "");
    EXPECT_DEATH((void)bytes[static_cast<std::size_t>(-1)], "");
}

// The expected values fix the layouts. sp78 reads two big-endian bytes as signed and divides by
// 256: 0x1E80 is 7808 and 7808/256 = 30.5, while 0xFF80 is −128, giving −0.5. fpe2 reads them
// unsigned and divides by 4: 0x1F40 = 8000 gives 2000. Integer types are big-endian. float_ reads
// its bytes little-endian, so 00 00 C8 41 is 0x41C80000, which is 25.0.
TEST(SMCDecoderTests, DecodesEachTypeAndRefusesWrongSizesAndTypes) {
    const auto type = [](const char* text) { return *SMCDataType::fromText(text); };
    struct Case {
        SMCBytes bytes;
        std::uint32_t size;
        SMCDataType type;
        std::optional<double> value;
    };
    // Decode gives nullopt when the size differs from the type's width, when the type is
    // unhandled, or when a float is not finite. Read little-endian, the three float rows are
    // +infinity (0x7F800000), −infinity (0xFF800000) and a NaN (0x7FC00000).
    const Case cases[] = {
        {{0x1E, 0x80}, 2, SMCDataType::sp78, 30.5},
        {{0xFF, 0x80}, 2, SMCDataType::sp78, -0.5},
        {{0x1F, 0x40}, 2, SMCDataType::fpe2, 2000},
        {{0x00, 0x00, 0xC8, 0x41}, 4, SMCDataType::float_, 25.0},
        {{0x00, 0x00, 0x27, 0x10}, 4, SMCDataType::uint32, 10000},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, SMCDataType::uint32, 4294967295.0},
        {{0xFF}, 1, SMCDataType::sint8, -1},
        {{0xFF}, 1, SMCDataType::uint8, 255},
        {{0x07}, 1, SMCDataType::flag, 7},  // not reduced to 0 or 1
        {{0x80, 0x01}, 2, SMCDataType::uint16, 32769},
        {{0x80, 0x01}, 2, SMCDataType::sint16, -32767},
        {{0xFF, 0xFF}, 2, SMCDataType::fpe2, 16383.75},
        // Only the first size bytes count.
        {{0x1E, 0x80, 0xAA, 0xBB}, 2, SMCDataType::sp78, 30.5},
        // Infinite and NaN floats.
        {{0x00, 0x00, 0x80, 0x7F}, 4, SMCDataType::float_, std::nullopt},
        {{0x00, 0x00, 0x80, 0xFF}, 4, SMCDataType::float_, std::nullopt},
        {{0x00, 0x00, 0xC0, 0x7F}, 4, SMCDataType::float_, std::nullopt},
        // Sizes that do not match the type.
        {{0x00, 0x00, 0xC8, 0x41}, 2, SMCDataType::float_, std::nullopt},
        {{0x1E, 0x80}, 4, SMCDataType::sp78, std::nullopt},
        {{0x01}, 2, SMCDataType::uint8, std::nullopt},
        {{0x00, 0x00, 0x27, 0x10}, 2, SMCDataType::uint32, std::nullopt},
        {{0x01}, 0, SMCDataType::flag, std::nullopt},
        // Types the decoder does not know.
        {{0x01, 0x02}, 2, type("fp88"), std::nullopt},
        {{0x01}, 1, type("ch8*"), std::nullopt},
        {{0x01}, 1, SMCDataType(0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SMCDecoder::decode(c.bytes, {c.size, c.type}), c.value)
            << c.type.description() << " size " << c.size;
    }
}

// Two found results are equal only when their infos are equal, notFound differs from failed, and
// info() is empty for notFound.
TEST(SMCKeyLookupTests, EqualityComparesCaseAndFoundInfo) {
    const SMCKeyInfo twoBytes{2, SMCDataType::sp78};
    EXPECT_EQ(SMCKeyLookup::found(twoBytes), SMCKeyLookup::found(twoBytes));
    EXPECT_NE(SMCKeyLookup::found(twoBytes), SMCKeyLookup::found({2, SMCDataType::fpe2}));
    EXPECT_NE(SMCKeyLookup::notFound(), SMCKeyLookup::failed());
    EXPECT_EQ(SMCKeyLookup::failed(), SMCKeyLookup::failed());
    EXPECT_EQ(SMCKeyLookup::found(twoBytes).info(), twoBytes);
    EXPECT_EQ(SMCKeyLookup::notFound().info(), std::nullopt);
}

// A back end answering one lookup, to check the provided keyInfo.
class OneAnswerBackend final : public SMCBackend {
public:
    // Every lookUp returns the stored answer whatever the key, so keyInfo's result depends on that
    // answer alone. read and key are never called by these tests.
    explicit OneAnswerBackend(SMCKeyLookup answer) : answer_(answer) {}
    SMCKeyLookup lookUp(SMCKey) override { return answer_; }
    std::optional<SMCBytes> read(SMCKey, SMCKeyInfo) override { return std::nullopt; }
    std::optional<SMCKey> key(std::uint32_t) override { return std::nullopt; }

private:
    SMCKeyLookup answer_;
};

// Both notFound and failed give nullopt, so a keyInfo caller cannot tell them apart.
TEST(SMCBackendTests, KeyInfoIsTheInfoOfFoundOnly) {
    const SMCKeyInfo info{4, SMCDataType::float_};
    EXPECT_EQ(OneAnswerBackend(SMCKeyLookup::found(info)).keyInfo(smcKey("PSTR")), info);
    EXPECT_EQ(OneAnswerBackend(SMCKeyLookup::notFound()).keyInfo(smcKey("PSTR")), std::nullopt);
    EXPECT_EQ(OneAnswerBackend(SMCKeyLookup::failed()).keyInfo(smcKey("PSTR")), std::nullopt);
}

}  // namespace smc_value_types_tests
}  // namespace varnel
