/*
 * Tests the LZFSE decoder in three forms. lzfse::decode writes into a buffer the caller sizes,
 * decodeKnownLength expects an exact size, and decodeGrowing retries with larger buffers up to a
 * cap. Hand-built streams of raw ("bvx-"), LZVN ("bvxn") and end ("bvx$") blocks pin down the
 * format and each error kind. When VARNEL_LZFSE_REFERENCE is defined, a reference codec's encoder
 * produces streams that include packed-table "bvx2" blocks. Those streams must round-trip, decode
 * the same after their headers are converted to plain-table "bvx1", join when concatenated, and
 * fail on truncation or damage. Header words are 32-bit little-endian, as append32 and read32
 * write and read them.
 */
#include "Foundation/LZFSE.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifdef VARNEL_LZFSE_REFERENCE
#include "Foundation/Tests/Support/ReferenceLZFSE.h"
#endif

namespace varnel {
namespace lzfse_tests {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Little-endian: the low byte is pushed first.
void append32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendText(Bytes& out, std::string_view text) {
    for (const char c : text)
        out.push_back(static_cast<std::uint8_t>(c));
}

// The caller must make sure at + 4 is within bytes.
std::uint32_t read32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// Decodes into a buffer of exactly capacity bytes and shrinks it to the count written. Errors are
// passed on as they are.
std::expected<Bytes, LZFSEError> decodeInto(const Bytes& input, std::size_t capacity) {
    Bytes output(capacity);
    const auto written = lzfse::decode(input, output);
    if (!written) return std::unexpected(written.error());
    output.resize(*written);
    return output;
}

TEST(LZFSE, HandMadeStreamsDecodeAsTheFormatSays) {
    // Raw bytes, then an LZVN block: the literal "abc", a match of 3 at distance 3, the end
    // instruction (0x06 and seven bytes), then the end of the stream.
    Bytes stream;
    appendText(stream, "bvx-");
    // A raw block is its magic, a 32-bit length, then that many bytes taken as they are.
    append32(stream, 2);
    appendText(stream, "xy");
    appendText(stream, "bvxn");
    // An LZVN header is the magic, the decoded size (6 = 3 literal + 3 matched bytes), then the
    // payload size (14 = 4 literal bytes + 2 match bytes + the 8-byte end instruction).
    append32(stream, 6);
    append32(stream, 14);
    stream.insert(stream.end(), {0xe3, 'a', 'b', 'c', 0x00, 0x03, 0x06, 0, 0, 0, 0, 0, 0, 0});
    appendText(stream, "bvx$");
    // "xy" from the raw block, then "abc" and its copy from the LZVN block.
    EXPECT_EQ(decodeInto(stream, 64), bytesOf("xyabcabc"));
    // A match longer than its distance repeats it; a second stream may follow the first.
    Bytes repeat;
    appendText(repeat, "bvxn");
    // The decoded size is 7: one literal 'z' plus a match supplying the other six bytes from one
    // byte back. The payload is 2 + 2 + 8 = 12 bytes.
    append32(repeat, 7);
    append32(repeat, 12);
    repeat.insert(repeat.end(), {0xe1, 'z', 0x18, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0});
    appendText(repeat, "bvx$");
    EXPECT_EQ(decodeInto(repeat, 64), bytesOf("zzzzzzz"));
    Bytes both = stream;
    both.insert(both.end(), repeat.begin(), repeat.end());
    // Decoding carries on past the first end block into the next stream.
    EXPECT_EQ(decodeInto(both, 64), bytesOf("xyabcabczzzzzzz"));
    // A lone end block decodes to nothing, even into a buffer of size 0.
    EXPECT_EQ(decodeInto(bytesOf("bvx$"), 0), Bytes{});
}

TEST(LZFSE, DamagedOrIncompleteStreamsAreRefusedWithTheirReason) {
    // raw is the decoded size the header declares. With ended false, the final "bvx$" is left off.
    const auto lzvn = [](std::initializer_list<std::uint8_t> ops, std::uint32_t raw, bool ended = true) {
        Bytes stream;
        appendText(stream, "bvxn");
        append32(stream, raw);
        append32(stream, static_cast<std::uint32_t>(ops.size()));
        stream.insert(stream.end(), ops);
        if (ended) appendText(stream, "bvx$");
        return stream;
    };
    // A packed-table header declaring `headerSize` bytes, followed by `length` bytes in all.
    const auto packedHeader = [](std::uint32_t headerSize, std::size_t length) {
        // Magic, a raw size of 0 and 16 zero bytes put the header-size word at offset 24, the same
        // offset blockKinds reads. resize then pads or cuts the block to length bytes.
        Bytes stream;
        appendText(stream, "bvx2");
        append32(stream, 0);
        stream.resize(stream.size() + 16, 0);
        append32(stream, headerSize);
        append32(stream, 0);
        stream.resize(length, 0);
        return stream;
    };
    Bytes garbageAfterEnd = bytesOf("bvx$");
    appendText(garbageAfterEnd, "junk");
    Bytes rawTooLong;
    appendText(rawTooLong, "bvx-");
    append32(rawTooLong, 100);
    appendText(rawTooLong, "short");
    struct Row {
        const char* what;
        Bytes stream;
        LZFSEError error;
    };
    // truncated means the input ran out: empty input, no end block, or a block longer than what
    // remains. Problems inside a block's declared payload, such as bad distances, wrong output
    // counts or missing instructions, are corrupt. An unreadable magic, even after a valid end, is
    // unknownBlock.
    const std::vector<Row> rows = {
        {"empty input", {}, LZFSEError::truncated},
        {"no end-of-stream block", lzvn({0xe1, 'a', 0x06, 0, 0, 0, 0, 0, 0, 0}, 1, false),
         LZFSEError::truncated},
        {"unknown magic", bytesOf("bvx9    "), LZFSEError::unknownBlock},
        {"bytes after the end that are no block", garbageAfterEnd, LZFSEError::unknownBlock},
        {"raw block longer than the input", rawTooLong, LZFSEError::truncated},
        {"match before the start of the output", lzvn({0xe1, 'a', 0x00, 0x02, 0x06, 0, 0, 0, 0, 0, 0, 0}, 4),
         LZFSEError::corrupt},
        {"previous distance when there is none", lzvn({0xe1, 'a', 0xf3, 0x06, 0, 0, 0, 0, 0, 0, 0}, 4),
         LZFSEError::corrupt},
        {"more output than the block declares", lzvn({0xe3, 'a', 'b', 'c', 0x06, 0, 0, 0, 0, 0, 0, 0}, 2),
         LZFSEError::corrupt},
        {"less output than the block declares", lzvn({0xe1, 'a', 0x06, 0, 0, 0, 0, 0, 0, 0}, 2),
         LZFSEError::corrupt},
        {"no end instruction", lzvn({0xe1, 'a'}, 1), LZFSEError::corrupt},
        {"undefined instruction", lzvn({0x70, 0x06, 0, 0, 0, 0, 0, 0, 0}, 0), LZFSEError::corrupt},
        {"literal past the payload", lzvn({0xe5, 'a', 'b'}, 5), LZFSEError::corrupt},
        {"packed header shorter than its fixed part", packedHeader(31, 64), LZFSEError::corrupt},
        {"packed header longer than the input", packedHeader(40, 36), LZFSEError::truncated},
    };
    for (const Row& row : rows) {
        const auto decoded = decodeInto(row.stream, 64);
        ASSERT_FALSE(decoded.has_value()) << row.what;
        EXPECT_EQ(decoded.error(), row.error) << row.what << ": " << toString(decoded.error());
    }
}

TEST(LZFSE, OutputLimitsAreReported) {
    Bytes stream;
    appendText(stream, "bvx-");
    append32(stream, 5);
    appendText(stream, "hello");
    appendText(stream, "bvx$");
    // Five decoded bytes do not fit in 4, which gives outputFull rather than a cut-short result.
    EXPECT_EQ(decodeInto(stream, 4).error(), LZFSEError::outputFull);
    EXPECT_EQ(decodeInto(stream, 5), bytesOf("hello"));

    // decodeKnownLength gives a string. An expected size smaller than the text is
    // longerThanExpected, a larger one is shorterThanExpected, and block errors pass through
    // unchanged.
    EXPECT_EQ(lzfse::decodeKnownLength(stream, 5), "hello");
    EXPECT_EQ(lzfse::decodeKnownLength(stream, 4).error(), LZFSEError::longerThanExpected);
    EXPECT_EQ(lzfse::decodeKnownLength(stream, 3).error(), LZFSEError::longerThanExpected);
    EXPECT_EQ(lzfse::decodeKnownLength(stream, 6).error(), LZFSEError::shorterThanExpected);
    EXPECT_EQ(lzfse::decodeKnownLength(bytesOf("bvx9"), 5).error(), LZFSEError::unknownBlock);

    // Without a cap it succeeds. A cap equal to the decoded size is enough, and one byte less
    // gives exceedsCap.
    EXPECT_EQ(lzfse::decodeGrowing(stream), "hello");
    EXPECT_EQ(lzfse::decodeGrowing(stream, 4).error(), LZFSEError::exceedsCap);
    EXPECT_EQ(lzfse::decodeGrowing(stream, 5), "hello");
}

TEST(LZFSE, GrowingRoadDoublesUntilTheTextFitsOrTheCap) {
    // 300 KB of raw blocks: more than the first try (64 KiB) and its first doubling.
    Bytes stream;
    std::string expected;
    for (int block = 0; block < 3; ++block) {
        // Three raw blocks of 100,000 bytes each make 300,000. Starting from 64 KiB (65,536), the
        // doublings to 131,072 and 262,144 are still short of that.
        const std::string text(100'000, static_cast<char>('a' + block));
        appendText(stream, "bvx-");
        append32(stream, static_cast<std::uint32_t>(text.size()));
        appendText(stream, text);
        expected += text;
    }
    appendText(stream, "bvx$");
    EXPECT_EQ(lzfse::decodeGrowing(stream), expected);
    EXPECT_EQ(lzfse::decodeGrowing(stream, 300'000), expected);
    // As with "hello", the cap is inclusive: 300,000 passes and 299,999 is refused.
    EXPECT_EQ(lzfse::decodeGrowing(stream, 299'999).error(), LZFSEError::exceedsCap);
}

#ifdef VARNEL_LZFSE_REFERENCE

Bytes encodeWithReference(const Bytes& input) {
    // Room for the input plus half again plus 4096, then shrunk to the size the encoder returns.
    Bytes output(input.size() + input.size() / 2 + 4096);
    const std::size_t size =
        varnel_reference_encode(output.data(), output.size(), input.data(), input.size());
    output.resize(size);
    return output;
}

Bytes decodeWithReference(const Bytes& stream, std::size_t size) {
    // One byte more than expected, so extra output from the reference decoder shows up as a longer
    // result.
    Bytes output(size + 1);
    const std::size_t written =
        varnel_reference_decode(output.data(), output.size(), stream.data(), stream.size());
    output.resize(written);
    return output;
}

// The magics of the blocks of one stream, in order, walking the headers' sizes.
std::vector<std::string> blockKinds(const Bytes& stream) {
    std::vector<std::string> kinds;
    std::size_t at = 0;
    // Stops when fewer than 4 bytes remain or after the first "bvx$", so only the first stream of
    // a concatenation is walked.
    while (at + 4 <= stream.size()) {
        const std::string kind(stream.begin() + static_cast<std::ptrdiff_t>(at),
                               stream.begin() + static_cast<std::ptrdiff_t>(at + 4));
        kinds.push_back(kind);
        if (kind == "bvx$") break;
        if (kind == "bvx-") {
            // Raw: an 8-byte header plus the length at offset 4.
            at += 8 + read32(stream, at + 4);
        } else if (kind == "bvxn") {
            // LZVN: a 12-byte header plus the payload size at offset 8.
            at += 12 + read32(stream, at + 8);
        } else if (kind == "bvx2") {
            // The packed header's two payload sizes are 20-bit fields of the 64-bit words at
            // offsets 8 and 16. These are the literal and LMD byte counts that withPlainTables
            // also adds after the header size at offset 24.
            const std::uint64_t w0 = read32(stream, at + 8) | std::uint64_t{read32(stream, at + 12)} << 32;
            const std::uint64_t w1 = read32(stream, at + 16) | std::uint64_t{read32(stream, at + 20)} << 32;
            at += read32(stream, at + 24) + ((w0 >> 20) & 0xfffff) + ((w1 >> 40) & 0xfffff);
        } else {
            // An unknown magic fails the test and stops, because its size cannot be known.
            ADD_FAILURE() << "unexpected block " << kind;
            break;
        }
    }
    return kinds;
}

Bytes randomBytes(std::size_t size, std::uint32_t seed) {
    // A fixed seed makes the same bytes each run.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

Bytes englishText() {
    // If the file is missing, the result is empty, and the round-trip test's size assertion
    // catches that.
    std::ifstream file("/usr/share/common-licenses/GPL-3", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Words in a skewed distribution with numbers and punctuation: long matches, short matches and
// many literals, about `size` bytes.
Bytes madeUpText(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"the",    "weather", "in",         "Köln",        "is",
                                        "cloudy", "São",     "Paulo",      "temperature", "°C",
                                        "wind",   "from",    "north-west", "at",          "km/h"};
    std::mt19937 random(seed);
    // p = 0.25 strongly favors the first words, which gives long repeats. Roughly one gap in seven
    // is a number and a line break, which adds literals.
    std::geometric_distribution<int> pick(0.25);
    std::string text;
    while (text.size() < size) {
        // The geometric draw has no upper bound, so the modulo keeps the index inside words.
        text += words[pick(random) % std::size(words)];
        text += random() % 7 == 0 ? std::to_string(random() % 100000) + ".\n" : " ";
    }
    return Bytes(text.begin(), text.end());
}

TEST(LZFSE, RoundTripsThroughTheReferenceEncoderGiveTheReferenceDecodersBytes) {
    struct Row {
        std::string what;
        Bytes input;
    };
    const Bytes english = englishText();
    ASSERT_GT(english.size(), 10'000u) << "/usr/share/common-licenses/GPL-3 (base-files) is needed";
    // The made-up texts are generated past 5,000 bytes and trimmed below to exactly 4,095, 4,096
    // and 4,097.
    std::vector<Row> rows = {
        {"empty", {}},
        {"1 byte", {'x'}},
        {"4,095 bytes", madeUpText(5000, 1)},
        {"4,096 bytes", madeUpText(5000, 2)},
        {"4,097 bytes", madeUpText(5000, 3)},
        {"1 MiB of zeros", Bytes(1 << 20, 0)},
        {"1 MiB random", randomBytes(1 << 20, 4)},
        {"English text", english},
        {"3 MB of made-up text", madeUpText(3'000'000, 5)},
    };
    rows[2].input.resize(4095);
    rows[3].input.resize(4096);
    rows[4].input.resize(4097);
    std::set<std::string> kindsSeen;
    for (const Row& row : rows) {
        const Bytes stream = encodeWithReference(row.input);
        ASSERT_FALSE(stream.empty()) << row.what;
        for (const std::string& kind : blockKinds(stream))
            kindsSeen.insert(kind);
        // All four decode paths get a buffer or expected size exactly equal to the input, and all
        // must give back the input.
        EXPECT_EQ(decodeInto(stream, row.input.size()), row.input) << row.what;
        EXPECT_EQ(decodeWithReference(stream, row.input.size()), row.input) << row.what;
        EXPECT_EQ(lzfse::decodeKnownLength(stream, row.input.size()),
                  std::string(row.input.begin(), row.input.end()))
            << row.what;
        EXPECT_EQ(lzfse::decodeGrowing(stream), std::string(row.input.begin(), row.input.end())) << row.what;
    }
    // The encoder chooses the block kinds, so this checks that the inputs together exercise all
    // four.
    EXPECT_THAT(kindsSeen, ::testing::IsSupersetOf({"bvx-", "bvxn", "bvx2", "bvx$"}));
}

// The same stream with each packed-table block rewritten with the reference decoder's own header
// conversion into the plain-table form.
Bytes withPlainTables(const Bytes& stream) {
    // Each "bvx2" header is swapped for the reference plain header, and the literal and LMD
    // payload bytes are copied right after it. Other blocks are copied byte for byte.
    Bytes out;
    std::size_t at = 0;
    std::size_t converted = 0;
    for (const std::string& kind : blockKinds(stream)) {
        std::size_t size = 4;
        if (kind == "bvx-") size = 8 + read32(stream, at + 4);
        if (kind == "bvxn") size = 12 + read32(stream, at + 8);
        if (kind == "bvx2") {
            const std::size_t headerSize = varnel_reference_packed_header_size(&stream[at]);
            Bytes plain(varnel_reference_plain_header_size());
            // The reference conversion returns 0 on success.
            EXPECT_EQ(varnel_reference_plain_header(&stream[at], plain.data()), 0);
            // In the plain header, the literal and LMD payload sizes sit at offsets 20 and 24.
            const std::uint32_t literalBytes = read32(plain, 20), lmdBytes = read32(plain, 24);
            out.insert(out.end(), plain.begin(), plain.end());
            out.insert(
                out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at + headerSize),
                stream.begin() + static_cast<std::ptrdiff_t>(at + headerSize + literalBytes + lmdBytes));
            at += headerSize + literalBytes + lmdBytes;
            ++converted;
            continue;
        }
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    // At least one packed block must have been converted, or the test would not exercise "bvx1".
    EXPECT_GT(converted, 0u);
    return out;
}

TEST(LZFSE, PlainTableBlocksDecodeLikeThePackedOnes) {
    // The plain-table header has a fixed size of 772 bytes.
    EXPECT_EQ(varnel_reference_plain_header_size(), 772u);
    for (const Bytes& input : {englishText(), madeUpText(500'000, 6)}) {
        const Bytes plain = withPlainTables(encodeWithReference(input));
        // For these inputs the encoder's first block is packed, so after conversion the stream
        // starts with "bvx1".
        EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "bvx1");
        EXPECT_EQ(decodeWithReference(plain, input.size()), input);
        EXPECT_EQ(decodeInto(plain, input.size()), input);
    }
}

TEST(LZFSE, ConcatenatedStreamsDecodeToTheirJoinedTexts) {
    const Bytes first = madeUpText(50'000, 7), second = randomBytes(3000, 8), third = {'!'};
    Bytes streams, joined;
    for (const Bytes* part : {&first, &second, &third}) {
        const Bytes stream = encodeWithReference(*part);
        streams.insert(streams.end(), stream.begin(), stream.end());
        joined.insert(joined.end(), part->begin(), part->end());
    }
    // Three independent streams, each with its own end block, must decode to the three inputs
    // joined.
    EXPECT_EQ(decodeInto(streams, joined.size()), joined);
}

// About 100 KB of stream with every kind of block: text, random bytes and small pieces.
Bytes damageSubject() {
    // One large text stream followed by streams of random bytes, a small text and two bytes, so
    // damage can fall in any block kind.
    Bytes stream = encodeWithReference(madeUpText(200'000, 9));
    for (const Bytes& part : {randomBytes(50'000, 10), madeUpText(3000, 11), Bytes{'x', 'y'}}) {
        const Bytes more = encodeWithReference(part);
        stream.insert(stream.end(), more.begin(), more.end());
    }
    return stream;
}

TEST(LZFSE, EveryTruncationIsAnError) {
    // One stream of about 100 KB at 1 KiB steps and in its last bytes; the small raw and LZVN
    // streams at every byte. (A cut between two concatenated streams is a shorter valid input.)
    Bytes text = madeUpText(200'000, 9);
    const Bytes noise = randomBytes(50'000, 10);
    text.insert(text.end(), noise.begin(), noise.end());
    const Bytes large = encodeWithReference(text);
    // This is one stream, so every strict prefix lacks the end block or cuts a block short.
    ASSERT_GT(large.size(), 100'000u);
    std::vector<std::size_t> cuts;
    for (std::size_t size = 0; size < large.size(); size += 1024)
        cuts.push_back(size);
    // The last 16 cut points include cuts inside the final "bvx$".
    for (std::size_t size = large.size() - 16; size < large.size(); ++size)
        cuts.push_back(size);
    for (const std::size_t size : cuts) {
        EXPECT_FALSE(
            decodeInto(Bytes(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(size)), text.size()))
            << size;
    }
    for (const Bytes& input : {madeUpText(3000, 11), Bytes{'x', 'y'}}) {
        const Bytes small = encodeWithReference(input);
        // Every prefix length from 0 up, with a capacity of 4,000 bytes, enough for the 3,000-byte
        // input.
        for (std::size_t size = 0; size < small.size(); ++size) {
            EXPECT_FALSE(
                decodeInto(Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(size)), 4000))
                << size;
        }
    }
}

TEST(LZFSE, FlippedBitsGiveAnErrorOrABoundedOutput) {
    const Bytes stream = damageSubject();
    std::mt19937 random(12);
    std::size_t errors = 0;
    Bytes damaged = stream;
    // 250,000 bytes holds the about 253,000 decoded bytes only with damage that shrinks the
    // output. A success must never report more than the buffer holds.
    Bytes output(250'000);
    for (int trial = 0; trial < 1000; ++trial) {
        const std::size_t bit = random() % (damaged.size() * 8);
        // Flips one bit, and the next line restores the byte, so each trial sees exactly one
        // flipped bit in an otherwise intact stream.
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        const auto written = lzfse::decode(damaged, output);
        damaged[bit / 8] = stream[bit / 8];
        if (written) {
            EXPECT_LE(*written, output.size());
        } else {
            ++errors;
        }
    }
    // Flips in entropy-coded payload mostly break a check; flips in literals and raw bytes do not.
    EXPECT_GT(errors, 100u) << errors;
}

#else

TEST(LZFSE, ReferenceComparisons) {
    // Reports the reference comparisons as skipped instead of leaving them out silently.
    GTEST_SKIP() << "the reference LZFSE codec is not unpacked (scripts/setup)";
}

#endif

}  // namespace lzfse_tests
}  // namespace varnel
