#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/Access/SMCCallStructure.h"
#include "Sensors/Access/SMCTransport.h"

namespace varnel {

class SimulatedSMCSharedFile;

/// An SMC user client in memory: it decodes each 80-byte input structure as the controller does
/// and answers from a key table. Key info (9) answers size and type, or result 0x84 for a key
/// it does not have; read (5) answers all 32 value bytes; write (6) stores the value when the key
/// exists and the size (and a non-zero type) fit, else answers 0x84 for an unknown key and 0x85 for
/// a size or type that does not fit; key at index (8) answers the key at that position of the
/// table. Every input is recorded for byte-level checks, every accepted write is logged with its
/// call number, and every open, close and service hand-out is counted, so a test sees what was
/// left open. Knobs make the service absent, the open fail or give handle 0, the call fail or fill
/// 79 bytes; faults per key refuse writes, drift or delay what a write reads back, or change the
/// key's info, and the whole device can vanish after N calls.
///
/// In daemon mode (shareThrough) the key values and the write log live in a file of fixed size
/// mapped shared, which the device writes without allocating or locking: another process
/// (SimulatedSMCSharedFile) reads what a killed or crashed daemon wrote, and sets values (a
/// temperature) while the daemon runs. Calls are then not recorded in memory. One thread at a time.
class SimulatedSMCDevice final : public SMCTransport {
public:
    /// A call that was made: its selector and the input exactly as sent.
    struct RecordedCall {
        std::uint32_t selector = 0;
        SMCCallStructure input;
    };

    /// An accepted write: the key, the size and value bytes as sent, and the number of the
    /// exchange (from 1, every exchange counted) that made it.
    struct WriteRecord {
        SMCKey key;
        std::uint32_t size = 0;
        SMCBytes bytes;
        std::uint64_t call = 0;

        friend bool operator==(const WriteRecord&, const WriteRecord&) = default;
    };

    /// Faults of one key.
    struct KeyFault {
        /// Every write is refused with this result byte.
        std::optional<std::uint8_t> refuseWrites{};
        /// A written "flt " value is stored (and reads back) off by this much.
        float readBackOffset = 0;
        /// After each accepted write, the next this many reads still give the value before it.
        int staleReads = 0;
        /// After this many accepted writes, the key reports `changedInfo` (another type or size).
        std::optional<int> changeInfoAfterWrites{};
        SMCKeyInfo changedInfo{};
    };

    /// The result byte of a write whose size or type does not fit the key.
    static constexpr std::uint8_t mismatchResult = 0x85;

    explicit SimulatedSMCDevice(SimulatedSMCKeyTable table);
    ~SimulatedSMCDevice() override;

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
    /// Sets (replaces) the faults of `key`.
    void setFault(SMCKey key, const KeyFault& fault);
    /// Every exchange after the first `calls` fails: the device vanished.
    void setVanishAfterCalls(std::uint64_t calls) noexcept { vanishAfter_ = calls; }

    /// Daemon mode: the key values (at most SimulatedSMCSharedFile::keyCapacity keys) and the
    /// write log go to the file `path`, created or truncated. The table's keys are fixed from then
    /// on (values change through writes and the shared file; no key is added or removed). False
    /// when it cannot be made; the device stays as it was.
    bool shareThrough(const std::string& path);
    /// Daemon mode over the file `path` an earlier device of the same table shared through: its
    /// values (a fan a killed daemon left manual) and its write log go on. False when the file is
    /// missing or was not made for this table (its keys in another order); the device stays as it
    /// was.
    bool resumeFrom(const std::string& path);

    // What happened.
    const std::vector<RecordedCall>& calls() const noexcept { return calls_; }
    /// The accepted writes in order (from the shared file in daemon mode).
    std::vector<WriteRecord> writes() const;
    /// Every exchange made so far.
    std::uint64_t exchangeCount() const noexcept;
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
    struct FaultState {
        KeyFault fault;
        int writes = 0;
        int staleLeft = 0;
        SMCBytes before;
    };

    SMCCallStructure answer(const SMCCallStructure& input, std::uint64_t call);
    SMCCallStructure write(const SMCCallStructure& input, std::uint64_t call);
    /// The value of the table's entry at `position` (the shared copy in daemon mode).
    SMCBytes value(std::size_t position) const noexcept;
    void store(std::size_t position, const SMCBytes& bytes) noexcept;

    SimulatedSMCKeyTable table_;
    std::unordered_map<SMCKey, FaultState> faults_;
    std::optional<std::uint64_t> vanishAfter_;
    std::uint64_t exchanges_ = 0;
    std::vector<WriteRecord> writes_;
    std::unique_ptr<SimulatedSMCSharedFile> shared_;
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

/// The file of a daemon-mode device, mapped shared: a fixed table of key values and a fixed write
/// log, both plain words updated without allocation or lock, so a process that maps the same file
/// sees what the daemon wrote even after it died. Values are read and written word by word
/// (atomically), so a value set while the daemon reads it is seen whole or not at all.
class SimulatedSMCSharedFile {
public:
    static constexpr std::size_t keyCapacity = 256;
    static constexpr std::size_t writeCapacity = 1024;

    /// Maps `path`: `create` makes (or truncates) it with room for the tables; otherwise it must
    /// exist with that size. nullptr when it cannot.
    static std::unique_ptr<SimulatedSMCSharedFile> map(const std::string& path, bool create);
    ~SimulatedSMCSharedFile();
    SimulatedSMCSharedFile(const SimulatedSMCSharedFile&) = delete;
    SimulatedSMCSharedFile& operator=(const SimulatedSMCSharedFile&) = delete;

    /// How many keys the key table holds.
    std::size_t keyCount() const noexcept;
    /// The position of `key` in the key table, or nullopt.
    std::optional<std::size_t> position(SMCKey key) const noexcept;
    /// Adds `key` at the next free position; false when full.
    bool add(SMCKey key, const SMCBytes& bytes) noexcept;
    SMCBytes value(std::size_t position) const noexcept;
    void setValue(std::size_t position, const SMCBytes& bytes) noexcept;
    /// Sets the value of `key` (which must be in the table) to `bytes`; false when it is not.
    bool setValue(SMCKey key, const SMCBytes& bytes) noexcept;

    void countExchange() noexcept;
    std::uint64_t exchanges() const noexcept;
    /// Appends to the write log; a write beyond its capacity is counted but not kept.
    void logWrite(const SimulatedSMCDevice::WriteRecord& record) noexcept;
    std::vector<SimulatedSMCDevice::WriteRecord> writes() const;

private:
    struct Layout;
    SimulatedSMCSharedFile(Layout* layout) noexcept : layout_(layout) {}

    Layout* layout_;
};

}  // namespace varnel
