#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Sensors/Access/SMCBytes.h"
#include "Sensors/Access/SMCCommand.h"
#include "Sensors/Access/SMCKey.h"

namespace varnel {

/// The 80-byte record passed in and out of an SMC structure call, held as the bytes themselves.
/// Multi-byte fields are little-endian (the controller's native order); a key or type code is
/// stored as that 32-bit number, so "#KEY" is the byte sequence 59 45 4B 23 at offset 0.
///
/// | offset | width | field             |
/// |--------|-------|-------------------|
/// | 0      | 4     | key               |
/// | 4      | 8     | reserved1         |
/// | 12     | 16    | reserved2         |
/// | 28     | 4     | keyInfoSize       |
/// | 32     | 4     | keyInfoType       |
/// | 36     | 1     | keyInfoAttributes |
/// | 37     | 3     | padding           |
/// | 40     | 1     | result            |
/// | 41     | 1     | status            |
/// | 42     | 1     | command           |
/// | 43     | 1     | padding           |
/// | 44     | 4     | index             |
/// | 48     | 32    | bytes             |
///
/// The privileged fan helper uses the same record for its own calls.
class SMCCallStructure {
public:
    static constexpr std::size_t size = 80;

    static constexpr std::size_t keyOffset = 0;
    static constexpr std::size_t keyInfoSizeOffset = 28;
    static constexpr std::size_t keyInfoTypeOffset = 32;
    static constexpr std::size_t keyInfoAttributesOffset = 36;
    static constexpr std::size_t resultOffset = 40;
    static constexpr std::size_t statusOffset = 41;
    static constexpr std::size_t commandOffset = 42;
    static constexpr std::size_t indexOffset = 44;
    static constexpr std::size_t bytesOffset = 48;

    /// The result byte of a key the SMC does not have.
    static constexpr std::uint8_t keyNotFoundResult = 0x84;

    using Bytes = std::array<std::uint8_t, size>;

    /// All 80 bytes zero.
    constexpr SMCCallStructure() noexcept = default;
    constexpr explicit SMCCallStructure(const Bytes& raw) noexcept : bytes_(raw) {}

    constexpr const Bytes& raw() const noexcept { return bytes_; }
    constexpr Bytes& raw() noexcept { return bytes_; }

    constexpr SMCKey key() const noexcept { return SMCKey(word(keyOffset)); }
    constexpr void setKey(SMCKey key) noexcept { setWord(keyOffset, key.code); }
    constexpr std::uint32_t keyInfoSize() const noexcept { return word(keyInfoSizeOffset); }
    constexpr void setKeyInfoSize(std::uint32_t value) noexcept { setWord(keyInfoSizeOffset, value); }
    constexpr std::uint32_t keyInfoType() const noexcept { return word(keyInfoTypeOffset); }
    constexpr void setKeyInfoType(std::uint32_t value) noexcept { setWord(keyInfoTypeOffset, value); }
    constexpr std::uint8_t keyInfoAttributes() const noexcept { return bytes_[keyInfoAttributesOffset]; }
    constexpr std::uint8_t result() const noexcept { return bytes_[resultOffset]; }
    constexpr void setResult(std::uint8_t value) noexcept { bytes_[resultOffset] = value; }
    constexpr std::uint8_t status() const noexcept { return bytes_[statusOffset]; }
    constexpr std::uint8_t command() const noexcept { return bytes_[commandOffset]; }
    constexpr void setCommand(std::uint8_t value) noexcept { bytes_[commandOffset] = value; }
    constexpr void setCommand(SMCCommand value) noexcept { setCommand(static_cast<std::uint8_t>(value)); }
    constexpr std::uint32_t index() const noexcept { return word(indexOffset); }
    constexpr void setIndex(std::uint32_t value) noexcept { setWord(indexOffset, value); }

    /// The 32 value bytes at offset 48.
    constexpr SMCBytes valueBytes() const noexcept {
        return SMCBytes(std::span<const std::uint8_t>(bytes_.data() + bytesOffset, SMCBytes::capacity));
    }
    constexpr void setValueBytes(const SMCBytes& value) noexcept {
        for (std::size_t i = 0; i < SMCBytes::capacity; ++i)
            bytes_[bytesOffset + i] = value.storage[i];
    }

    friend constexpr bool operator==(const SMCCallStructure&, const SMCCallStructure&) noexcept = default;

private:
    constexpr std::uint32_t word(std::size_t offset) const noexcept {
        return static_cast<std::uint32_t>(bytes_[offset]) |
               static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }
    constexpr void setWord(std::size_t offset, std::uint32_t value) noexcept {
        for (std::size_t i = 0; i < 4; ++i)
            bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    Bytes bytes_{};
};

}  // namespace varnel
