#pragma once

#include <cstdint>
#include <optional>

#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCDataType.h"

namespace varnel {

/// The value size of an SMC data type the decoder knows (1, 2 or 4 bytes); nullopt for others.
std::optional<std::uint32_t> smcNaturalSize(SMCDataType type) noexcept;

/// The bytes an SMC holds for `value` of `type`, as SMCDecoder reads them back: "flt " as a
/// little-endian binary32; the integer and fixed-point types big-endian, rounded to the nearest
/// step ("sp78" 1/256, "fpe2" 1/4). nullopt for an unknown type or a value the type cannot hold.
std::optional<SMCBytes> encodeSMCValue(SMCDataType type, double value) noexcept;

}  // namespace varnel
