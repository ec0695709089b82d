#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SMCKeyInfo.h"
#include "Sensors/Access/SMCKeyLookup.h"

namespace varnel {

/// How the sensors code reaches the SMC: the real connection, or a substitute. Used by one thread
/// at a time (the sampling thread); implementations need no lock. Nothing here writes.
class SMCBackend {
public:
    virtual ~SMCBackend() = default;

    /// The key's size and type; notFound when the SMC has no such key, failed for any other error.
    virtual SMCKeyLookup lookUp(SMCKey key) = 0;
    /// The key's raw value (all 32 bytes; only the first info.size mean anything), or nullopt.
    virtual std::optional<SMCBytes> read(SMCKey key, SMCKeyInfo info) = 0;
    /// The key at a 0-based position of the SMC's key list, or nullopt.
    virtual std::optional<SMCKey> key(std::uint32_t index) = 0;
    /// What the hardware calls the sensor behind `key` ("nvme Composite", "acpitz temp1"), for
    /// people; nullopt where the back end knows no such name (its key is then all there is).
    virtual std::optional<std::string> hardwareName(SMCKey) { return std::nullopt; }

    /// The info of a found key; nullopt when lookUp answers notFound or failed.
    std::optional<SMCKeyInfo> keyInfo(SMCKey key) { return lookUp(key).info(); }
};

}  // namespace varnel
