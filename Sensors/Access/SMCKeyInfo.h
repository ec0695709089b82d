#pragma once

#include <cstdint>
#include <functional>

#include "Sensors/Access/SMCDataType.h"

namespace varnel {

/// What the SMC says of a key: the value's length in bytes and its data type.
struct SMCKeyInfo {
    std::uint32_t size = 0;
    SMCDataType type;

    friend constexpr bool operator==(const SMCKeyInfo&, const SMCKeyInfo&) noexcept = default;
};

/// The two kinds of key the fan and sensor code reads and writes: a float and a single byte.
inline constexpr SMCKeyInfo smcFloatInfo{4, SMCDataType::float_};
inline constexpr SMCKeyInfo smcByteInfo{1, SMCDataType::uint8};

}  // namespace varnel

template <>
struct std::hash<varnel::SMCKeyInfo> {
    std::size_t operator()(const varnel::SMCKeyInfo& info) const noexcept {
        return (static_cast<std::size_t>(info.size) * 0x9E3779B97F4A7C15ULL) ^ info.type.code;
    }
};
