#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/Access/SMCCallStructure.h"
#include "Sensors/Access/SMCTransport.h"

namespace varnel {

/// An SMC user client in memory: it decodes each 80-byte input structure as the controller does
/// and answers from a key table. Key info (9) answers size and type, or result 0x84 for a key
/// it does not have; read (5) answers all 32 value bytes; key at index (8) answers the key at
/// that position of the table. Every input is recorded for byte-level checks, and every open,
/// close and service hand-out is counted, so a test sees what was left open. Knobs make the
/// service absent, the open fail or give handle 0, the call fail or fill 79 bytes.
/// One thread at a time.
class SimulatedSMCDevice final : public SMCTransport {
public:
    /// A call that was made: its selector and the input exactly as sent.
    struct RecordedCall {
        std::uint32_t selector = 0;
        SMCCallStructure input;
    };

    explicit SimulatedSMCDevice(SimulatedSMCKeyTable table) : table_(std::move(table)) {}

    SimulatedSMCKeyTable& table() noexcept { return table_; }

    // Knobs.
    void setHasService(bool present) noexcept { hasService_ = present; }
    /// The return code of every later open (0: success).
    void setOpenReturnCode(std::int32_t code) noexcept { openReturnCode_ = code; }
    /// Later opens answer handle 0.
    void setOpensWithZeroHandle(bool zero) noexcept { zeroHandle_ = zero; }
    /// The return code of every later call (0: success).
    void setCallReturnCode(std::int32_t code) noexcept { callReturnCode_ = code; }
    /// The output size every later call reports (80 normally).
    void setOutputSize(std::size_t size) noexcept { outputSize_ = size; }

    // What happened.
    const std::vector<RecordedCall>& calls() const noexcept { return calls_; }
    void clearCalls() noexcept { calls_.clear(); }
    int openCount() const noexcept { return opens_; }
    int closeCount() const noexcept { return closes_; }
    /// Handles opened and not yet closed.
    const std::set<std::uint32_t>& openHandles() const noexcept { return openHandles_; }
    /// Services handed out and not yet released.
    int servicesHeld() const noexcept { return servicesHeld_; }

    std::optional<std::uint32_t> findService() override;
    void releaseService(std::uint32_t service) override;
    OpenResult open(std::uint32_t service) override;
    CallResult callStructure(std::uint32_t handle, std::uint32_t selector,
                             std::span<const std::uint8_t, SMCCallStructure::size> input,
                             std::span<std::uint8_t, SMCCallStructure::size> output) override;
    void close(std::uint32_t handle) override;

    /// The service object findService hands out.
    static constexpr std::uint32_t serviceObject = 0x5300;

private:
    SMCCallStructure answer(const SMCCallStructure& input) const;

    SimulatedSMCKeyTable table_;
    bool hasService_ = true;
    std::int32_t openReturnCode_ = 0;
    bool zeroHandle_ = false;
    std::int32_t callReturnCode_ = 0;
    std::size_t outputSize_ = SMCCallStructure::size;

    std::vector<RecordedCall> calls_;
    std::set<std::uint32_t> openHandles_;
    std::uint32_t nextHandle_ = 0x1000;
    int opens_ = 0;
    int closes_ = 0;
    int servicesHeld_ = 0;
};

}  // namespace varnel
