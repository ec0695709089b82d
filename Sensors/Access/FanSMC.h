#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SMCKeyInfo.h"

namespace varnel {

/// What the controller says of a key for the fan helper: its value's size, its type and its
/// attribute byte.
struct FanSMCKeyInfo {
    std::uint32_t size = 0;
    SMCDataType type;
    std::uint8_t attributes = 0;

    constexpr SMCKeyInfo info() const noexcept { return {size, type}; }

    friend constexpr bool operator==(const FanSMCKeyInfo&, const FanSMCKeyInfo&) noexcept = default;
};

/// The outcome of one write: accepted, refused with the controller's result byte, or the call
/// itself failed (nothing reached the controller, or no answer came back).
class SMCWriteOutcome {
public:
    enum class Kind : std::uint8_t { accepted, refused, callFailed };

    static constexpr SMCWriteOutcome accepted() noexcept { return {Kind::accepted, 0}; }
    static constexpr SMCWriteOutcome refused(std::uint8_t result) noexcept { return {Kind::refused, result}; }
    static constexpr SMCWriteOutcome callFailed() noexcept { return {Kind::callFailed, 0}; }

    constexpr Kind kind() const noexcept { return kind_; }
    /// The result byte of `refused`; 0 otherwise.
    constexpr std::uint8_t result() const noexcept { return result_; }

    friend constexpr bool operator==(SMCWriteOutcome, SMCWriteOutcome) noexcept = default;

private:
    constexpr SMCWriteOutcome(Kind kind, std::uint8_t result) noexcept : kind_(kind), result_(result) {}

    Kind kind_;
    std::uint8_t result_;
};

/// A fan's mode as a file that a crash restore writes directly: the mode key it stands for, the
/// file, and the text that puts the fan back under automatic control.
struct FanModeFile {
    SMCKey modeKey;
    std::string path;
    std::string automaticText;

    friend bool operator==(const FanModeFile&, const FanModeFile&) = default;
};

/// The fan helper's way to the controller: key info, read and write. The helper's own SMC client
/// is one implementation; the Linux hwmon back end and the simulated device are others. Used with
/// the helper's controller lock held, so calls never overlap.
class FanSMC {
public:
    virtual ~FanSMC() = default;

    /// The key's size, type and attributes; nullopt when the key is unknown or the call failed.
    virtual std::optional<FanSMCKeyInfo> keyInfo(SMCKey key) = 0;
    /// The key's 32 value bytes (only the first info.size mean anything); nullopt when info.size
    /// is not 1…32, the call failed or the controller refused.
    virtual std::optional<SMCBytes> read(SMCKey key, SMCKeyInfo info) = 0;
    /// Writes the first `size` bytes of `bytes` to `key`; callFailed without any call when `size`
    /// is not 1…32.
    virtual SMCWriteOutcome write(SMCKey key, std::uint32_t size, const SMCBytes& bytes) = 0;

    /// The mode files a crash restore writes instead of calling the controller; none for a back
    /// end whose modes are not files.
    virtual std::vector<FanModeFile> modeFiles() const { return {}; }
};

}  // namespace varnel
