#include "Foundation/LZFSE.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace varnel {

std::string_view toString(LZFSEError error) {
    switch (error) {
        case LZFSEError::truncated:
            return "truncated";
        case LZFSEError::unknownBlock:
            return "unknown block";
        case LZFSEError::corrupt:
            return "corrupt";
        case LZFSEError::outputFull:
            return "output full";
        case LZFSEError::longerThanExpected:
            return "longer than expected";
        case LZFSEError::shorterThanExpected:
            return "shorter than expected";
        case LZFSEError::exceedsCap:
            return "exceeds cap";
    }
    return "unknown";
}

namespace {

using Bytes = const std::uint8_t*;

constexpr std::uint32_t endOfStreamMagic = 0x24787662;   // "bvx$"
constexpr std::uint32_t rawMagic = 0x2d787662;           // "bvx-"
constexpr std::uint32_t plainTablesMagic = 0x31787662;   // "bvx1"
constexpr std::uint32_t packedTablesMagic = 0x32787662;  // "bvx2"
constexpr std::uint32_t lzvnMagic = 0x6e787662;          // "bvxn"

// Sizes of the fixed block headers in the stream. The plain-tables header is the reference codec's C
// structure as laid out in memory, two bytes of tail padding included.
constexpr std::size_t rawHeaderSize = 8;
constexpr std::size_t lzvnHeaderSize = 12;
constexpr std::size_t plainTablesHeaderSize = 772;
constexpr std::size_t packedTablesFixedSize = 32;

// The alphabets and state counts of the four entropy-coded streams: literal lengths (L), match
// lengths (M), match distances (D) and literal bytes.
constexpr int lSymbols = 20, mSymbols = 20, dSymbols = 64, literalSymbols = 256;
constexpr int lStates = 64, mStates = 64, dStates = 256, literalStates = 1024;
constexpr std::uint32_t maxMatchesPerBlock = 10000;
constexpr std::uint32_t maxLiteralsPerBlock = 4 * maxMatchesPerBlock;
// Room for wide copies past the last literal and past a copy's end.
constexpr std::size_t copySlack = 32;

// Each L, M and D symbol stands for a base value plus that many raw bits read after its state bits.
constexpr std::array<std::uint8_t, lSymbols> lExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<std::int32_t, lSymbols> lBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                      10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, mSymbols> mExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<std::int32_t, mSymbols> mBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                      10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
constexpr std::array<std::uint8_t, dSymbols> dExtraBits = {
    0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
constexpr std::array<std::int32_t, dSymbols> dBase = {
    0,     1,     2,     3,     4,     6,     8,     10,     12,     16,     20,     24,    28,
    36,    44,    52,    60,    76,    92,    108,   124,    156,    188,    220,    252,   316,
    380,   444,   508,   636,   764,   892,   1020,  1276,   1532,   1788,   2044,   2556,  3068,
    3580,  4092,  5116,  6140,  7164,  8188,  10236, 12284,  14332,  16380,  20476,  24572, 28668,
    32764, 40956, 49148, 57340, 65532, 81916, 98300, 114684, 131068, 163836, 196604, 229372};

std::uint16_t load16(Bytes p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t load32(Bytes p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::uint64_t load64(Bytes p) { return load32(p) | std::uint64_t{load32(p + 4)} << 32; }

std::uint32_t field(std::uint64_t word, int offset, int width) {
    return static_cast<std::uint32_t>((word >> offset) & ((std::uint64_t{1} << width) - 1));
}

// One decoded state of the literal table: the symbol it emits, how many bits to read, and the base
// the bits are added to for the next state.
struct LiteralEntry {
    std::uint8_t bits = 0;
    std::uint8_t symbol = 0;
    std::uint16_t base = 0;
};

// One decoded state of an L, M or D table: its symbol's value base and raw bit count folded in.
struct ValueEntry {
    std::uint8_t totalBits = 0;  // state bits + raw value bits
    std::uint8_t valueBits = 0;
    std::uint16_t base = 0;
    std::int32_t valueBase = 0;
};

// Lays out the states of a normalised frequency table: symbol after symbol, each taking as many
// consecutive states as its frequency. Frequencies adding up to more than the state count are
// refused; states left over by a smaller sum decode as symbol 0 reading no bits, which keeps every
// next state inside the table (a valid stream never reaches them).
template <class Entry, class Fill>
bool buildTable(const std::uint16_t* frequencies, int symbolCount, std::span<Entry> table, Fill fill) {
    const int stateCount = static_cast<int>(table.size());
    int sum = 0;
    for (int symbol = 0; symbol < symbolCount; ++symbol)
        sum += frequencies[symbol];
    if (sum > stateCount) return false;
    const int stateZeros = std::countl_zero(static_cast<std::uint32_t>(stateCount));
    int state = 0;
    for (int symbol = 0; symbol < symbolCount; ++symbol) {
        const int frequency = frequencies[symbol];
        if (frequency == 0) continue;
        // Shift that brings the frequency into [stateCount, 2 × stateCount).
        const int shift = std::countl_zero(static_cast<std::uint32_t>(frequency)) - stateZeros;
        const int wide = ((2 * stateCount) >> shift) - frequency;
        for (int j = 0; j < frequency; ++j, ++state) {
            if (j < wide) {
                fill(table[state], symbol, shift, ((frequency + j) << shift) - stateCount);
            } else {
                fill(table[state], symbol, shift - 1, (j - wide) << (shift - 1));
            }
        }
    }
    std::fill(table.begin() + state, table.end(), Entry{});
    return true;
}

bool buildLiteralTable(const std::uint16_t* frequencies, std::span<LiteralEntry> table) {
    return buildTable(frequencies, literalSymbols, table,
                      [](LiteralEntry& entry, int symbol, int bits, int base) {
                          entry = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(symbol),
                                   static_cast<std::uint16_t>(base)};
                      });
}

template <std::size_t symbolCount>
bool buildValueTable(const std::uint16_t* frequencies, const std::array<std::uint8_t, symbolCount>& extraBits,
                     const std::array<std::int32_t, symbolCount>& valueBases, std::span<ValueEntry> table) {
    return buildTable(frequencies, symbolCount, table,
                      [&](ValueEntry& entry, int symbol, int bits, int base) {
                          entry = {static_cast<std::uint8_t>(bits + extraBits[symbol]), extraBits[symbol],
                                   static_cast<std::uint16_t>(base), valueBases[symbol]};
                      });
}

// A bit stream read backwards: the encoder wrote it forwards and the decoder takes the last written
// bits first, from the top of a 64-bit accumulator kept between 56 and 63 bits full.
class BackwardBits {
public:
    /// Starts on the stream that ends just before `end` and whose last byte has `-extraBits` unused
    /// top bits (`extraBits` in -8…0); no byte before `lowest` is ever read.
    bool start(Bytes lowest, Bytes end, int extraBits) {
        lowest_ = lowest;
        const std::size_t size = extraBits != 0 ? 8 : 7;
        if (extraBits < -8 || extraBits > 0 || static_cast<std::size_t>(end - lowest) < size) return false;
        next_ = end - size;
        if (size == 8) {
            accumulator_ = load64(next_);
        } else {
            accumulator_ =
                load32(next_) | std::uint64_t{load16(next_ + 4)} << 32 | std::uint64_t{next_[6]} << 48;
        }
        count_ = static_cast<int>(size) * 8 + extraBits;
        // The unused top bits must be zero.
        return count_ >= 56 && count_ < 64 && (accumulator_ >> count_) == 0;
    }

    /// Tops the accumulator up to 56…63 bits; false when that would read before `lowest`.
    bool refill() {
        const int bits = (63 - count_) & ~7;
        const std::size_t bytes = static_cast<std::size_t>(bits) >> 3;
        if (bytes == 0) return true;
        if (static_cast<std::size_t>(next_ - lowest_) < bytes) return false;
        next_ -= bytes;
        // The eight bytes from next_ lie inside the stream: the previous refill left next_ at most seven
        // bytes before its end, and this one moved it back by at least one.
        accumulator_ = (accumulator_ << bits) | (load64(next_) & ((std::uint64_t{1} << bits) - 1));
        count_ += bits;
        return true;
    }

    /// The next `n` bits (n ≤ 56 since the last refill, which the table sizes guarantee).
    std::uint64_t take(int n) {
        count_ -= n;
        const std::uint64_t value = accumulator_ >> count_;
        accumulator_ &= (std::uint64_t{1} << count_) - 1;
        return value;
    }

private:
    Bytes lowest_ = nullptr;
    Bytes next_ = nullptr;
    std::uint64_t accumulator_ = 0;
    int count_ = 0;
};

std::int32_t decodeValue(std::uint16_t& state, const ValueEntry* table, std::uint16_t stateMask,
                         BackwardBits& bits) {
    const ValueEntry entry = table[state];
    const std::uint64_t read = bits.take(entry.totalBits);
    state = static_cast<std::uint16_t>((entry.base + (read >> entry.valueBits)) & stateMask);
    return entry.valueBase + static_cast<std::int32_t>(read & ((std::uint64_t{1} << entry.valueBits) - 1));
}

// The fields of an entropy-coded block header, whichever form it was stored in.
struct TablesHeader {
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    std::int32_t literalBits = 0;
    std::array<std::uint16_t, 4> literalStates{};
    std::int32_t lmdBits = 0;
    std::uint16_t lState = 0, mState = 0, dState = 0;
    // The four frequency tables one after another: L, M, D, literals.
    std::array<std::uint16_t, lSymbols + mSymbols + dSymbols + literalSymbols> frequencies{};
    std::size_t headerSize = 0;
};

// Reads the frequency tables of a packed header: each value is a variable-length code whose low
// five bits select its length (2, 3, 5, 8 or 14 bits), read from the low end of a little-endian
// bit accumulator. The codes must end exactly with the header.
bool readPackedFrequencies(Bytes from, Bytes end, std::span<std::uint16_t> out) {
    static constexpr std::array<std::int8_t, 32> lengths = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                            2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    static constexpr std::array<std::int8_t, 32> values = {0, 2, 1, 4, 0, 3, 1, 0, 0, 2, 1, 5, 0, 3, 1, 0,
                                                           0, 2, 1, 6, 0, 3, 1, 0, 0, 2, 1, 7, 0, 3, 1, 0};
    if (from == end) {
        std::fill(out.begin(), out.end(), std::uint16_t{0});  // tables omitted: no symbols at all
        return true;
    }
    std::uint32_t accumulator = 0;
    int count = 0;
    for (std::uint16_t& value : out) {
        while (from < end && count + 8 <= 32) {
            accumulator |= std::uint32_t{*from++} << count;
            count += 8;
        }
        const std::uint32_t low = accumulator & 31;
        const int length = lengths[low];
        if (length > count) return false;
        if (length == 8) {
            value = static_cast<std::uint16_t>(8 + ((accumulator >> 4) & 0xf));
        } else if (length == 14) {
            value = static_cast<std::uint16_t>(24 + ((accumulator >> 4) & 0x3ff));
        } else {
            value = static_cast<std::uint16_t>(values[low]);
        }
        accumulator >>= length;
        count -= length;
    }
    return count < 8 && from == end;
}

enum class LZVNOp : std::uint8_t {
    smallDistance,   // LLMMMDDD DDDDDDDD
    mediumDistance,  // 101LLMMM DDDDDDMM DDDDDDDD
    largeDistance,   // LLMMM111 DDDDDDDD DDDDDDDD
    sameDistance,    // LLMMM110
    smallMatch,      // 1111MMMM
    largeMatch,      // 11110000 MMMMMMMM
    smallLiteral,    // 1110LLLL
    largeLiteral,    // 11100000 LLLLLLLL
    nothing,         // 00001110, 00010110
    endOfStream,     // 00000110 and seven more bytes
    undefined,
};

constexpr std::array<LZVNOp, 256> makeLZVNOps() {
    std::array<LZVNOp, 256> ops{};
    for (int op = 0; op < 256; ++op) {
        const int low = op & 7;
        LZVNOp kind = LZVNOp::undefined;
        if (op >= 0xf0) {
            kind = op == 0xf0 ? LZVNOp::largeMatch : LZVNOp::smallMatch;
        } else if (op >= 0xe0) {
            kind = op == 0xe0 ? LZVNOp::largeLiteral : LZVNOp::smallLiteral;
        } else if (op >= 0xa0 && op < 0xc0) {
            kind = LZVNOp::mediumDistance;
        } else if ((op >= 0x70 && op < 0x80) || op >= 0xd0) {
            kind = LZVNOp::undefined;
        } else if (low == 7) {
            kind = LZVNOp::largeDistance;
        } else if (low < 6) {
            kind = LZVNOp::smallDistance;
        } else if (op == 0x06) {
            kind = LZVNOp::endOfStream;
        } else if (op == 0x0e || op == 0x16) {
            kind = LZVNOp::nothing;
        } else if (op >= 0x40) {
            kind = LZVNOp::sameDistance;
        }
        ops[static_cast<std::size_t>(op)] = kind;
    }
    return ops;
}

constexpr std::array<LZVNOp, 256> lzvnOps = makeLZVNOps();

// Copies in 16-byte pieces; may read and write up to 15 bytes past `length`, and copies a first
// piece even when `length` is 0.
inline void wideCopy(std::uint8_t* to, Bytes from, std::size_t length) {
    std::uint8_t* const end = to + length;
    do {
        std::memcpy(to, from, 16);
        to += 16;
        from += 16;
    } while (to < end);
}

// Copies a match of `length` bytes from `distance` bytes back, repeating the last `distance` bytes
// when the match overlaps itself. With `wide`, may write up to 15 bytes past `length`.
inline void copyMatch(std::uint8_t* to, std::size_t distance, std::size_t length, bool wide) {
    if (wide && distance >= 16) {
        wideCopy(to, to - distance, length);
    } else if (wide && distance >= 8) {
        for (std::size_t i = 0; i < length; i += 8)
            std::memcpy(to + i, to + i - distance, 8);
    } else {
        const std::uint8_t* const from = to - distance;
        for (std::size_t i = 0; i < length; ++i)
            to[i] = from[i];
    }
}

using Outcome = std::expected<void, LZFSEError>;

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> input, std::span<std::uint8_t> output)
        : in_(input.data()),
          inEnd_(input.data() + input.size()),
          outBegin_(output.data()),
          out_(output.data()),
          outEnd_(output.data() + output.size()) {}

    std::expected<std::size_t, LZFSEError> run() {
        // An empty input holds no end-of-stream block, so it is truncated.
        do {
            if (const Outcome done = stream(); !done) return std::unexpected(done.error());
        } while (in_ != inEnd_);
        return static_cast<std::size_t>(out_ - outBegin_);
    }

private:
    std::size_t inputLeft() const { return static_cast<std::size_t>(inEnd_ - in_); }
    std::size_t outputLeft() const { return static_cast<std::size_t>(outEnd_ - out_); }

    // One stream: blocks up to and including its end-of-stream block.
    Outcome stream() {
        for (;;) {
            if (inputLeft() < 4) return std::unexpected(LZFSEError::truncated);
            Outcome block;
            switch (load32(in_)) {
                case endOfStreamMagic:
                    in_ += 4;
                    return {};
                case rawMagic:
                    block = rawBlock();
                    break;
                case lzvnMagic:
                    block = lzvnBlock();
                    break;
                case plainTablesMagic:
                case packedTablesMagic:
                    block = tablesBlock();
                    break;
                default:
                    return std::unexpected(LZFSEError::unknownBlock);
            }
            if (!block) return block;
        }
    }

    // Whether a block of `rawBytes` fits what is left of the output.
    Outcome reserve(std::uint32_t rawBytes) const {
        if (rawBytes > outputLeft()) return std::unexpected(LZFSEError::outputFull);
        return {};
    }

    Outcome rawBlock() {
        if (inputLeft() < rawHeaderSize) return std::unexpected(LZFSEError::truncated);
        const std::uint32_t rawBytes = load32(in_ + 4);
        if (inputLeft() - rawHeaderSize < rawBytes) return std::unexpected(LZFSEError::truncated);
        if (const Outcome room = reserve(rawBytes); !room) return room;
        if (rawBytes != 0) std::memcpy(out_, in_ + rawHeaderSize, rawBytes);
        in_ += rawHeaderSize + rawBytes;
        out_ += rawBytes;
        return {};
    }

    Outcome lzvnBlock() {
        if (inputLeft() < lzvnHeaderSize) return std::unexpected(LZFSEError::truncated);
        const std::uint32_t rawBytes = load32(in_ + 4);
        const std::uint32_t payloadBytes = load32(in_ + 8);
        if (inputLeft() - lzvnHeaderSize < payloadBytes) return std::unexpected(LZFSEError::truncated);
        if (const Outcome room = reserve(rawBytes); !room) return room;
        Bytes const payload = in_ + lzvnHeaderSize;
        if (const Outcome done = lzvn(payload, payload + payloadBytes, out_ + rawBytes); !done) return done;
        in_ = payload + payloadBytes;
        return {};
    }

    // Decodes LZVN instructions from [src, srcEnd) into the output up to `limit`, which they must
    // reach exactly, ending with the end-of-stream instruction as the last bytes.
    Outcome lzvn(Bytes src, Bytes const srcEnd, std::uint8_t* const limit) {
        std::uint8_t* out = out_;
        std::size_t distance = 0;
        const auto corrupt = std::unexpected(LZFSEError::corrupt);
        for (;;) {
            if (src == srcEnd) return corrupt;
            const std::uint8_t op = *src;
            const std::size_t left = static_cast<std::size_t>(srcEnd - src);
            std::size_t opSize = 1, literal = 0, match = 0;
            switch (lzvnOps[op]) {
                case LZVNOp::smallDistance:
                    if (left < 2) return corrupt;
                    opSize = 2;
                    literal = op >> 6;
                    match = ((op >> 3) & 7) + 3;
                    distance = static_cast<std::size_t>((op & 7) << 8 | src[1]);
                    break;
                case LZVNOp::mediumDistance: {
                    if (left < 3) return corrupt;
                    opSize = 3;
                    const std::uint16_t rest = load16(src + 1);
                    literal = (op >> 3) & 3;
                    match = static_cast<std::size_t>(((op & 7) << 2 | (rest & 3)) + 3);
                    distance = rest >> 2;
                    break;
                }
                case LZVNOp::largeDistance:
                    if (left < 3) return corrupt;
                    opSize = 3;
                    literal = op >> 6;
                    match = ((op >> 3) & 7) + 3;
                    distance = load16(src + 1);
                    break;
                case LZVNOp::sameDistance:
                    literal = op >> 6;
                    match = ((op >> 3) & 7) + 3;
                    break;
                case LZVNOp::smallMatch:
                    match = op & 15;
                    break;
                case LZVNOp::largeMatch:
                    if (left < 2) return corrupt;
                    opSize = 2;
                    match = std::size_t{src[1]} + 16;
                    break;
                case LZVNOp::smallLiteral:
                    literal = op & 15;
                    break;
                case LZVNOp::largeLiteral:
                    if (left < 2) return corrupt;
                    opSize = 2;
                    literal = std::size_t{src[1]} + 16;
                    break;
                case LZVNOp::nothing:
                    ++src;
                    continue;
                case LZVNOp::endOfStream:
                    if (left != 8 || out != limit) return corrupt;
                    out_ = out;
                    return {};
                case LZVNOp::undefined:
                    return corrupt;
            }
            src += opSize;
            if (literal > static_cast<std::size_t>(srcEnd - src)) return corrupt;
            if (literal + match > static_cast<std::size_t>(limit - out)) return corrupt;
            if (match != 0 &&
                (distance == 0 || distance > static_cast<std::size_t>(out - outBegin_) + literal)) {
                return corrupt;
            }
            const bool wide = static_cast<std::size_t>(outEnd_ - out) >= literal + match + copySlack;
            if (wide && static_cast<std::size_t>(inEnd_ - src) >= literal + copySlack) {
                wideCopy(out, src, literal);
            } else if (literal != 0) {
                std::memcpy(out, src, literal);
            }
            src += literal;
            out += literal;
            copyMatch(out, distance, match, wide);
            out += match;
        }
    }

    Outcome tablesBlock() {
        TablesHeader header;
        if (const Outcome read =
                load32(in_) == packedTablesMagic ? readPackedHeader(header) : readPlainHeader(header);
            !read) {
            return read;
        }
        if (inputLeft() - header.headerSize <
            std::size_t{header.literalPayloadBytes} + header.lmdPayloadBytes) {
            return std::unexpected(LZFSEError::truncated);
        }
        if (const Outcome room = reserve(header.rawBytes); !room) return room;
        if (header.literalCount > maxLiteralsPerBlock || header.matchCount > maxMatchesPerBlock ||
            header.lState >= lStates || header.mState >= mStates || header.dState >= dStates ||
            std::ranges::any_of(header.literalStates, [](std::uint16_t s) { return s >= literalStates; })) {
            return std::unexpected(LZFSEError::corrupt);
        }
        const std::uint16_t* const frequencies = header.frequencies.data();
        if (!buildValueTable(frequencies, lExtraBits, lBase, std::span(tables_.l)) ||
            !buildValueTable(frequencies + lSymbols, mExtraBits, mBase, std::span(tables_.m)) ||
            !buildValueTable(frequencies + lSymbols + mSymbols, dExtraBits, dBase, std::span(tables_.d)) ||
            !buildLiteralTable(frequencies + lSymbols + mSymbols + dSymbols, std::span(tables_.literal))) {
            return std::unexpected(LZFSEError::corrupt);
        }
        Bytes const blockStart = in_;
        Bytes const literalPayload = in_ + header.headerSize;
        Bytes const lmdPayload = literalPayload + header.literalPayloadBytes;
        // The literal stream may look back into the header for its first bits; the L, M, D stream has
        // its own padding and must not look before its payload.
        if (!decodeLiterals(header, blockStart, lmdPayload)) return std::unexpected(LZFSEError::corrupt);
        std::uint8_t* const blockEnd = out_ + header.rawBytes;
        if (const Outcome done = decodeMatches(header, lmdPayload, blockEnd); !done) return done;
        in_ = lmdPayload + header.lmdPayloadBytes;
        return {};
    }

    Outcome readPlainHeader(TablesHeader& header) const {
        if (inputLeft() < plainTablesHeaderSize) return std::unexpected(LZFSEError::truncated);
        header.rawBytes = load32(in_ + 4);
        // At 8: the payload size, implied by the two that follow.
        header.literalCount = load32(in_ + 12);
        header.matchCount = load32(in_ + 16);
        header.literalPayloadBytes = load32(in_ + 20);
        header.lmdPayloadBytes = load32(in_ + 24);
        header.literalBits = static_cast<std::int32_t>(load32(in_ + 28));
        for (std::size_t i = 0; i < 4; ++i)
            header.literalStates[i] = load16(in_ + 32 + 2 * i);
        header.lmdBits = static_cast<std::int32_t>(load32(in_ + 40));
        header.lState = load16(in_ + 44);
        header.mState = load16(in_ + 46);
        header.dState = load16(in_ + 48);
        for (std::size_t i = 0; i < header.frequencies.size(); ++i) {
            header.frequencies[i] = load16(in_ + 50 + 2 * i);
        }
        header.headerSize = plainTablesHeaderSize;
        return {};
    }

    // The packed header: three 64-bit words of bit fields after the magic and the raw size, then the
    // frequency tables, up to the header size stored in the third word.
    Outcome readPackedHeader(TablesHeader& header) const {
        if (inputLeft() < packedTablesFixedSize) return std::unexpected(LZFSEError::truncated);
        header.rawBytes = load32(in_ + 4);
        const std::uint64_t w0 = load64(in_ + 8), w1 = load64(in_ + 16), w2 = load64(in_ + 24);
        header.literalCount = field(w0, 0, 20);
        header.literalPayloadBytes = field(w0, 20, 20);
        header.matchCount = field(w0, 40, 20);
        header.literalBits = static_cast<std::int32_t>(field(w0, 60, 3)) - 7;
        for (std::size_t i = 0; i < 4; ++i) {
            header.literalStates[i] = static_cast<std::uint16_t>(field(w1, static_cast<int>(10 * i), 10));
        }
        header.lmdPayloadBytes = field(w1, 40, 20);
        header.lmdBits = static_cast<std::int32_t>(field(w1, 60, 3)) - 7;
        header.headerSize = field(w2, 0, 32);
        header.lState = static_cast<std::uint16_t>(field(w2, 32, 10));
        header.mState = static_cast<std::uint16_t>(field(w2, 42, 10));
        header.dState = static_cast<std::uint16_t>(field(w2, 52, 10));
        if (header.headerSize < packedTablesFixedSize) return std::unexpected(LZFSEError::corrupt);
        if (header.headerSize > inputLeft()) return std::unexpected(LZFSEError::truncated);
        if (!readPackedFrequencies(in_ + packedTablesFixedSize, in_ + header.headerSize,
                                   header.frequencies)) {
            return std::unexpected(LZFSEError::corrupt);
        }
        return {};
    }

    // Four interleaved streams of literal bytes, one state each, four bytes per refill.
    bool decodeLiterals(const TablesHeader& header, Bytes lowest, Bytes end) {
        BackwardBits bits;
        if (!bits.start(lowest, end, header.literalBits)) return false;
        std::array<std::uint16_t, 4> states = header.literalStates;
        constexpr std::uint16_t mask = literalStates - 1;
        literalsEnd_ = (header.literalCount + 3) & ~std::uint32_t{3};
        for (std::uint32_t i = 0; i < literalsEnd_; i += 4) {
            if (!bits.refill()) return false;
            for (std::size_t k = 0; k < 4; ++k) {
                const LiteralEntry entry = tables_.literal[states[k]];
                literals_[i + k] = entry.symbol;
                states[k] = static_cast<std::uint16_t>((entry.base + bits.take(entry.bits)) & mask);
            }
        }
        return true;
    }

    // The L, M, D triples: L literals, then M bytes from D back (D 0 repeats the previous distance).
    Outcome decodeMatches(const TablesHeader& header, Bytes payload, std::uint8_t* const blockEnd) {
        const auto corrupt = std::unexpected(LZFSEError::corrupt);
        BackwardBits bits;
        if (!bits.start(payload, payload + header.lmdPayloadBytes, header.lmdBits)) return corrupt;
        std::uint16_t l = header.lState, m = header.mState, d = header.dState;
        const std::uint8_t* literal = literals_.data();
        const std::uint8_t* const literalEnd = literals_.data() + literalsEnd_;
        std::uint8_t* out = out_;
        std::int64_t distance = -1;  // none yet in this block
        for (std::uint32_t n = 0; n < header.matchCount; ++n) {
            if (!bits.refill()) return corrupt;
            const auto literalLength =
                static_cast<std::size_t>(decodeValue(l, tables_.l.data(), lStates - 1, bits));
            const auto matchLength =
                static_cast<std::size_t>(decodeValue(m, tables_.m.data(), mStates - 1, bits));
            const std::int32_t newDistance = decodeValue(d, tables_.d.data(), dStates - 1, bits);
            if (newDistance != 0) distance = newDistance;
            if (literalLength > static_cast<std::size_t>(literalEnd - literal)) return corrupt;
            if (literalLength + matchLength > static_cast<std::size_t>(blockEnd - out)) return corrupt;
            if (distance < 1 || distance > (out - outBegin_) + static_cast<std::int64_t>(literalLength)) {
                return corrupt;
            }
            const bool wide =
                static_cast<std::size_t>(outEnd_ - out) >= literalLength + matchLength + copySlack;
            if (wide) {
                wideCopy(out, literal, literalLength);
            } else if (literalLength != 0) {
                std::memcpy(out, literal, literalLength);
            }
            literal += literalLength;
            out += literalLength;
            copyMatch(out, static_cast<std::size_t>(distance), matchLength, wide);
            out += matchLength;
        }
        if (out != blockEnd) return corrupt;
        out_ = out;
        return {};
    }

    struct Tables {
        std::array<ValueEntry, lStates> l;
        std::array<ValueEntry, mStates> m;
        std::array<ValueEntry, dStates> d;
        std::array<LiteralEntry, literalStates> literal;
    };

    Bytes in_;
    Bytes const inEnd_;
    std::uint8_t* const outBegin_;
    std::uint8_t* out_;
    std::uint8_t* const outEnd_;
    Tables tables_;
    std::uint32_t literalsEnd_ = 0;
    std::array<std::uint8_t, maxLiteralsPerBlock + copySlack> literals_;
};

}  // namespace

namespace lzfse {

std::expected<std::size_t, LZFSEError> decode(std::span<const std::uint8_t> input,
                                              std::span<std::uint8_t> output) {
    Decoder decoder(input, output);
    return decoder.run();
}

std::expected<std::string, LZFSEError> decodeKnownLength(std::span<const std::uint8_t> input,
                                                         std::size_t expectedLength) {
    std::string text(expectedLength + 1, '\0');
    const auto written = decode(input, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (!written) {
        if (written.error() == LZFSEError::outputFull) return std::unexpected(LZFSEError::longerThanExpected);
        return std::unexpected(written.error());
    }
    if (*written > expectedLength) return std::unexpected(LZFSEError::longerThanExpected);
    if (*written < expectedLength) return std::unexpected(LZFSEError::shorterThanExpected);
    text.resize(expectedLength);
    return text;
}

std::expected<std::string, LZFSEError> decodeGrowing(std::span<const std::uint8_t> input, std::size_t cap) {
    constexpr std::size_t smallest = std::size_t{64} << 10;
    std::size_t size = std::min(cap, std::max(smallest, input.size() <= cap / 4 ? input.size() * 4 : cap));
    for (;;) {
        std::string text(size, '\0');
        const auto written =
            decode(input, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
        if (written) {
            text.resize(*written);
            text.shrink_to_fit();
            return text;
        }
        if (written.error() != LZFSEError::outputFull) return std::unexpected(written.error());
        if (size == cap) return std::unexpected(LZFSEError::exceedsCap);
        size = size <= cap / 2 ? size * 2 : cap;
    }
}

}  // namespace lzfse
}  // namespace varnel
