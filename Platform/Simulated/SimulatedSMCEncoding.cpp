/*
 * Turns a number into the bytes an SMC key holds for a given data type, and gives the byte count
 * of each known type. Integer and fixed-point types pass through one shared rounding and range
 * check and are then written most significant byte first. The float type is written as its
 * binary32 bits, lowest byte first, with no range check.
 */
#include "Platform/Simulated/SimulatedSMCEncoding.h"

#include <bit>
#include <cmath>

namespace varnel {

namespace {

// Rounds with nearbyint, which rounds halves to even in the default rounding mode, and rejects
// NaN, infinities and any rounded value outside [lowest, highest]. For example, 255.4 rounds to
// 255 and is kept for uint8, while 255.6 rounds to 256 and is refused.
std::optional<std::int64_t> integral(double value, double lowest, double highest) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);
    if (rounded < lowest || rounded > highest) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// Writes the low `size` bytes of value, most significant first: 0x1234 with size 2 gives storage
// 0x12, 0x34; unused storage stays as SMCBytes default-constructs it.
SMCBytes bigEndian(std::uint32_t value, int size) noexcept {
    SMCBytes bytes;
    for (int i = 0; i < size; ++i)
        bytes.storage[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    return bytes;
}

}  // namespace

std::optional<std::uint32_t> smcNaturalSize(SMCDataType type) noexcept {
    if (type == SMCDataType::uint8 || type == SMCDataType::sint8 || type == SMCDataType::flag) return 1;
    if (type == SMCDataType::uint16 || type == SMCDataType::sint16 || type == SMCDataType::sp78 ||
        type == SMCDataType::fpe2)
        return 2;
    if (type == SMCDataType::uint32 || type == SMCDataType::float_) return 4;
    return std::nullopt;
}

// Fixed-point types are scaled before rounding. For sp78, 40.5 × 256 = 10368 gives 0x28 0x80. For
// fpe2, 1500 × 4 = 6000 gives 0x17 0x70.
std::optional<SMCBytes> encodeSMCValue(SMCDataType type, double value) noexcept {
    std::optional<std::int64_t> n;
    if (type == SMCDataType::float_) {
        // Unlike the integer branches, no range check is made before narrowing to float.
        const auto single = static_cast<float>(value);
        const auto bits = std::bit_cast<std::uint32_t>(single);
        SMCBytes bytes;
        for (std::size_t i = 0; i < 4; ++i)
            bytes.storage[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        return bytes;
    }
    if (type == SMCDataType::uint8 || type == SMCDataType::flag) {
        if (!(n = integral(value, 0, 255))) return std::nullopt;
        return bigEndian(static_cast<std::uint32_t>(*n), 1);
    }
    if (type == SMCDataType::sint8) {
        if (!(n = integral(value, -128, 127))) return std::nullopt;
        // The mask keeps the two's-complement low byte, so -1 becomes 0xFF.
        return bigEndian(static_cast<std::uint32_t>(*n) & 0xFF, 1);
    }
    if (type == SMCDataType::uint16) {
        if (!(n = integral(value, 0, 65535))) return std::nullopt;
        return bigEndian(static_cast<std::uint32_t>(*n), 2);
    }
    if (type == SMCDataType::sint16) {
        if (!(n = integral(value, -32768, 32767))) return std::nullopt;
        return bigEndian(static_cast<std::uint32_t>(*n) & 0xFFFF, 2);
    }
    if (type == SMCDataType::sp78) {
        // The range is checked after scaling, so sp78 holds about -128.0 to 127.996; -1.0 gives
        // -256, which is stored as 0xFF 0x00.
        if (!(n = integral(value * 256, -32768, 32767))) return std::nullopt;
        return bigEndian(static_cast<std::uint32_t>(*n) & 0xFFFF, 2);
    }
    if (type == SMCDataType::fpe2) {
        if (!(n = integral(value * 4, 0, 65535))) return std::nullopt;
        return bigEndian(static_cast<std::uint32_t>(*n), 2);
    }
    if (type == SMCDataType::uint32) {
        if (!(n = integral(value, 0, 4294967295.0))) return std::nullopt;
        return bigEndian(static_cast<std::uint32_t>(*n), 4);
    }
    return std::nullopt;
}

}  // namespace varnel
