#pragma once

#include <cstdint>

#include "Sensors/Access/SMCKeyInfo.h"

namespace varnel {

/// What a caller expects of a key; a key whose info does not match is not read.
enum class SMCValueKind : std::uint8_t {
    temperature,  // ("sp78", 2) or ("flt ", 4)
    fanSpeed,     // ("fpe2", 2) or ("flt ", 4)
    integer,      // ("ui16", 2), ("ui32", 4) or ("ui8 ", 1)
    float_,       // ("flt ", 4) only: power, voltage, current, power rail
};

/// Whether a key of `info` may be read as `kind`.
constexpr bool accepts(SMCValueKind kind, SMCKeyInfo info) noexcept {
    const auto is = [&](SMCDataType type, std::uint32_t size) {
        return info.type == type && info.size == size;
    };
    switch (kind) {
        case SMCValueKind::temperature:
            return is(SMCDataType::sp78, 2) || is(SMCDataType::float_, 4);
        case SMCValueKind::fanSpeed:
            return is(SMCDataType::fpe2, 2) || is(SMCDataType::float_, 4);
        case SMCValueKind::integer:
            return is(SMCDataType::uint16, 2) || is(SMCDataType::uint32, 4) || is(SMCDataType::uint8, 1);
        case SMCValueKind::float_:
            return is(SMCDataType::float_, 4);
    }
    return false;
}

}  // namespace varnel
