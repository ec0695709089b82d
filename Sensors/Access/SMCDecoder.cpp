/*
 * Decodes raw SMC value bytes into doubles by data type, and only when the declared size matches
 * that type's width. "flt " is read little-endian, while the integer and fixed-point types are
 * read big-endian from the first bytes.
 */
#include "Sensors/Access/SMCDecoder.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace varnel {

namespace {

// Bytes 0x12 0x34 give 0x1234.
std::uint16_t bigEndian16(const SMCBytes& bytes) noexcept {
    return static_cast<std::uint16_t>(bytes.storage[0] << 8 | bytes.storage[1]);
}

std::uint32_t bigEndian32(const SMCBytes& bytes) noexcept {
    return static_cast<std::uint32_t>(bytes.storage[0]) << 24 |
           static_cast<std::uint32_t>(bytes.storage[1]) << 16 |
           static_cast<std::uint32_t>(bytes.storage[2]) << 8 | static_cast<std::uint32_t>(bytes.storage[3]);
}

// Used only for "flt ": bytes 00 00 7a 44 give 0x447A0000, which is 1000.0 as binary32.
std::uint32_t littleEndian32(const SMCBytes& bytes) noexcept {
    return static_cast<std::uint32_t>(bytes.storage[3]) << 24 |
           static_cast<std::uint32_t>(bytes.storage[2]) << 16 |
           static_cast<std::uint32_t>(bytes.storage[1]) << 8 | static_cast<std::uint32_t>(bytes.storage[0]);
}

}  // namespace

std::optional<double> SMCDecoder::decode(const SMCBytes& bytes, SMCKeyInfo info) noexcept {
    const SMCDataType type = info.type;
    if (type == SMCDataType::float_) {
        if (info.size != 4) return std::nullopt;
        // bit_cast reinterprets the word as binary32 without conversion; infinities and NaN are
        // then rejected.
        const auto value = static_cast<double>(std::bit_cast<float>(littleEndian32(bytes)));
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (type == SMCDataType::uint8 || type == SMCDataType::flag) {
        if (info.size != 1) return std::nullopt;
        return static_cast<double>(bytes.storage[0]);
    }
    if (type == SMCDataType::sint8) {
        if (info.size != 1) return std::nullopt;
        // The byte is reinterpreted as signed, so 0xFF gives -1.
        return static_cast<double>(static_cast<std::int8_t>(bytes.storage[0]));
    }
    if (type == SMCDataType::uint16) {
        if (info.size != 2) return std::nullopt;
        return static_cast<double>(bigEndian16(bytes));
    }
    if (type == SMCDataType::sint16) {
        if (info.size != 2) return std::nullopt;
        return static_cast<double>(static_cast<std::int16_t>(bigEndian16(bytes)));
    }
    if (type == SMCDataType::sp78) {
        if (info.size != 2) return std::nullopt;
        // The signed value is scaled by 1/256: bytes 0x1A 0x80 give 6784 / 256 = 26.5, and 0xFF
        // 0x00 give -1.
        return static_cast<double>(static_cast<std::int16_t>(bigEndian16(bytes))) / 256.0;
    }
    if (type == SMCDataType::fpe2) {
        if (info.size != 2) return std::nullopt;
        // The unsigned value is scaled by 1/4: bytes 0x17 0x70 give 6000 / 4 = 1500.
        return static_cast<double>(bigEndian16(bytes)) / 4.0;
    }
    if (type == SMCDataType::uint32) {
        if (info.size != 4) return std::nullopt;
        return static_cast<double>(bigEndian32(bytes));
    }
    // Any other type is not decoded.
    return std::nullopt;
}

}  // namespace varnel
