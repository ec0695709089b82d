#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Sensors/Access/SMCFourCharCode.h"

namespace varnel {

/// The data type of an SMC value: four ASCII characters packed like an SMCKey. The texts of
/// "flt ", "ui8 " and "si8 " end in a space that is part of the code.
struct SMCDataType {
    std::uint32_t code = 0;

    constexpr SMCDataType() noexcept = default;
    constexpr explicit SMCDataType(std::uint32_t typeCode) noexcept : code(typeCode) {}

    /// The type of a four-byte printable text (see smcFourCharCode), or nullopt.
    static constexpr std::optional<SMCDataType> fromText(std::string_view text) noexcept {
        const std::optional<std::uint32_t> packed = smcFourCharCode(text);
        if (!packed) return std::nullopt;
        return SMCDataType(*packed);
    }

    /// The four characters, '?' for a byte that is not printable.
    std::string description() const { return smcFourCharDescription(code); }

    static const SMCDataType float_;  // "flt ": IEEE-754 binary32, little-endian
    static const SMCDataType uint8;   // "ui8 "
    static const SMCDataType uint16;  // "ui16", big-endian
    static const SMCDataType uint32;  // "ui32", big-endian
    static const SMCDataType sint8;   // "si8 "
    static const SMCDataType sint16;  // "si16", big-endian
    static const SMCDataType sp78;    // "sp78": signed big-endian, 8 fraction bits
    static const SMCDataType fpe2;    // "fpe2": unsigned big-endian, 2 fraction bits
    static const SMCDataType flag;    // "flag": one byte, 0…255

    friend constexpr bool operator==(SMCDataType, SMCDataType) noexcept = default;
};

inline constexpr SMCDataType SMCDataType::float_{0x666C7420};
inline constexpr SMCDataType SMCDataType::uint8{0x75693820};
inline constexpr SMCDataType SMCDataType::uint16{0x75693136};
inline constexpr SMCDataType SMCDataType::uint32{0x75693332};
inline constexpr SMCDataType SMCDataType::sint8{0x73693820};
inline constexpr SMCDataType SMCDataType::sint16{0x73693136};
inline constexpr SMCDataType SMCDataType::sp78{0x73703738};
inline constexpr SMCDataType SMCDataType::fpe2{0x66706532};
inline constexpr SMCDataType SMCDataType::flag{0x666C6167};

}  // namespace varnel

template <>
struct std::hash<varnel::SMCDataType> {
    std::size_t operator()(varnel::SMCDataType type) const noexcept {
        return std::hash<std::uint32_t>{}(type.code);
    }
};
