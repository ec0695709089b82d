#pragma once

#include <optional>

#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCKeyInfo.h"

namespace varnel {

/// Turns raw SMC value bytes into numbers.
struct SMCDecoder {
    /// The number the first info.size bytes of `bytes` hold, by info.type:
    ///
    /// | type   | size | value                                              |
    /// |--------|------|----------------------------------------------------|
    /// | "flt " | 4    | binary32, little-endian; infinite or NaN → nullopt |
    /// | "ui8 " | 1    | unsigned byte                                      |
    /// | "flag" | 1    | unsigned byte (0…255, not reduced to 0 or 1)       |
    /// | "si8 " | 1    | signed byte                                        |
    /// | "ui16" | 2    | unsigned, big-endian                               |
    /// | "si16" | 2    | signed, big-endian                                 |
    /// | "sp78" | 2    | signed, big-endian, ÷ 256                          |
    /// | "fpe2" | 2    | unsigned, big-endian, ÷ 4                          |
    /// | "ui32" | 4    | unsigned, big-endian                               |
    ///
    /// nullopt for any other type, or when info.size is not the type's size.
    static std::optional<double> decode(const SMCBytes& bytes, SMCKeyInfo info) noexcept;
};

}  // namespace varnel
