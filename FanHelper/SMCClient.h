#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "Sensors/Access/FanSMC.h"
#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCCallStructure.h"
#include "Sensors/Access/SMCCommand.h"
#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SMCKeyInfo.h"
#include "Sensors/Access/SMCTransport.h"

namespace varnel {

/// The fan helper's own connection to the controller's user client: one per process, opened at
/// start and kept for the life of the process; released, it closes its connection. Each operation
/// is one or two synchronous exchanges of the 80-byte call structure with selector 2. Used with
/// the controller lock held, so exchanges never overlap.
class SMCClient final : public FanSMC {
public:
    /// Finds the controller's service, opens a client on it (connection type 0) and gives the
    /// service back in every case; nullptr when there is no service, the open fails or it gives
    /// connection 0.
    static std::unique_ptr<SMCClient> open(std::shared_ptr<SMCTransport> transport);

    ~SMCClient() override;
    SMCClient(const SMCClient&) = delete;
    SMCClient& operator=(const SMCClient&) = delete;

    /// The open connection; never 0.
    std::uint32_t connection() const noexcept { return connection_; }
    /// The transport the connection runs over (the crash restore calls it directly).
    SMCTransport& transport() const noexcept { return *transport_; }

    /// One exchange: `request` with its command byte set to `command`. The answer only when the
    /// call returned success and filled all 80 bytes.
    std::optional<SMCCallStructure> call(const SMCCallStructure& request, SMCCommand command);

    /// Key info: the answer's size, type and attributes when the exchange succeeded with result 0.
    std::optional<FanSMCKeyInfo> keyInfo(SMCKey key) override;
    /// A read with the key, the size and the type; nothing without any exchange when the size is
    /// not 1…32.
    std::optional<SMCBytes> read(SMCKey key, SMCKeyInfo info) override;
    /// A write with the key, the size, data type 0 and the 32 value bytes.
    SMCWriteOutcome write(SMCKey key, std::uint32_t size, const SMCBytes& bytes) override;

    /// The highest valid temperature (°C) of `keys`: each must have key info (4, "flt ") and read
    /// with data type 0; a reading is valid when finite, not 0 and within −20…150. nullopt when no
    /// key gives a valid reading.
    std::optional<float> maximumTemperature(std::span<const SMCKey> keys);

private:
    SMCClient(std::shared_ptr<SMCTransport> transport, std::uint32_t connection) noexcept;

    std::shared_ptr<SMCTransport> transport_;
    std::uint32_t connection_;
};

/// The 32-bit float of a "flt " value of size 4 (bytes 0…3, little-endian); nullopt for any other
/// size or type, and for infinity or not-a-number.
std::optional<float> floatValue(const SMCBytes& bytes, SMCKeyInfo info) noexcept;

/// The "flt " value bytes of `value` (bytes 0…3 little-endian, the rest 0).
SMCBytes floatBytes(float value) noexcept;

/// The key of fan `index` (0…9) with a two-byte `suffix`: "F", the index and the suffix (fan 0,
/// "md" → F0md); nullopt for another index, a suffix of another length, or a byte outside 32…126.
std::optional<SMCKey> fanKey(int index, std::string_view suffix) noexcept;

/// A temperature the helper trusts: finite, not 0, and within −20…150 °C (both included).
bool isValidTemperature(float celsius) noexcept;

}  // namespace varnel
