#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SMCKeyInfo.h"

namespace varnel {

/// One key of a simulated SMC.
struct SimulatedSMCKey {
    SMCKey key;
    SMCKeyInfo info;
    SMCBytes bytes;
    /// The result byte of every key-info and read call of this key instead of 0 (0x84 makes it
    /// unknown, 0x85 or 0x01 an error).
    std::optional<std::uint8_t> result;
    /// The result byte of read calls only.
    std::optional<std::uint8_t> readResult;

    friend bool operator==(const SimulatedSMCKey&, const SimulatedSMCKey&) = default;
};

/// The keys of a simulated SMC in the controller's own order (the order of the key-at-index
/// command, not sorted), with the machine's brand text and model identifier. Loaded from a JSON
/// machine profile:
///
///     {"brand": "Apple M5 Max", "model": "Mac17,6",
///      "keys": [{"key": "#KEY", "type": "ui32", "value": 1000},
///               {"key": "PSTR", "type": "ui16", "size": 2, "value": 18},
///               {"key": "TX00", "type": "flt ", "bytes": "0000807f"},
///               {"key": "TB1T", "type": "sp78", "value": 30.5, "result": 133},
///               {"key": "TB2T", "type": "sp78", "value": 30.5, "readResult": 1}]}
///
/// "value" is encoded as the type says (encodeSMCValue); "bytes" (hex) gives the raw bytes
/// instead; "size" defaults to the type's size, or to the length of "bytes".
class SimulatedSMCKeyTable {
public:
    std::string brand;
    std::string model;

    SimulatedSMCKeyTable() = default;

    /// The table of a profile text; the error names the key or field that is wrong.
    static std::expected<SimulatedSMCKeyTable, std::string> fromJSON(std::string_view text);
    static std::expected<SimulatedSMCKeyTable, std::string> fromFile(const std::filesystem::path& path);
    /// The profile `name` of the project's fixtures (Platform/Simulated/Fixtures/<name>.json).
    static std::expected<SimulatedSMCKeyTable, std::string> profile(std::string_view name);

    const std::vector<SimulatedSMCKey>& keys() const noexcept { return keys_; }
    /// The entry of `key`, or nullptr.
    const SimulatedSMCKey* find(SMCKey key) const noexcept;
    SimulatedSMCKey* find(SMCKey key) noexcept;
    /// Replaces the entry of the same key, or appends a new one.
    void set(const SimulatedSMCKey& entry);
    /// Sets `key` to `value` encoded as `type` (its natural size); false when it cannot be encoded.
    bool setValue(SMCKey key, SMCDataType type, double value);
    /// Removes the entry of `key`; false when there was none.
    bool remove(SMCKey key);

private:
    std::vector<SimulatedSMCKey> keys_;
};

}  // namespace varnel
