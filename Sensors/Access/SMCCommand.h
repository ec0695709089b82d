#pragma once

#include <cstdint>

namespace varnel {

/// The SMC commands, sent as the command byte of the call structure. The sensors only read; the
/// fan helper alone writes.
enum class SMCCommand : std::uint8_t {
    read = 5,
    writeBytes = 6,
    keyAtIndex = 8,
    keyInfo = 9,
};

/// The structure-call selector of every SMC command.
inline constexpr std::uint32_t smcStructureSelector = 2;

}  // namespace varnel
