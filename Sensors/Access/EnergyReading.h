/*
 * Names the four energy figures, converts them to and from text, and keeps any subset of them in
 * one byte where the bit at position n stands for the figure whose enumerator value is n. The name
 * table in toString and allEnergyReadings both follow the enum's declared order, so adding a
 * figure means extending the enum, both arrays and their size 4 together.
 */
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// The four energy figures of PowerReadings.
enum class EnergyReading : std::uint8_t { cpu, gpu, neuralEngine, memory };

inline constexpr std::array<EnergyReading, 4> allEnergyReadings{
    EnergyReading::cpu, EnergyReading::gpu, EnergyReading::neuralEngine, EnergyReading::memory};

constexpr std::string_view toString(EnergyReading reading) noexcept {
    constexpr std::array<std::string_view, 4> names{"cpu", "gpu", "neuralEngine", "memory"};
    // The enumerator value is used directly as the index into names, so the array's order must
    // match the enum's.
    return names[static_cast<std::size_t>(reading)];
}

constexpr std::optional<EnergyReading> energyReadingFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allEnergyReadings);
}

/// A set of energy figures, one bit each; compares as a set.
class EnergyReadingSet {
public:
    constexpr EnergyReadingSet() noexcept = default;
    constexpr EnergyReadingSet(std::initializer_list<EnergyReading> readings) noexcept {
        for (EnergyReading reading : readings)
            insert(reading);
    }

    // Shifting right by the enumerator value brings its bit to position 0; e.g. memory (3) in bits
    // 0b1010 gives 0b1, so it is contained.
    constexpr bool contains(EnergyReading reading) const noexcept { return (bits_ >> bit(reading)) & 1U; }
    constexpr void insert(EnergyReading reading) noexcept {
        bits_ |= static_cast<std::uint8_t>(1U << bit(reading));
    }
    constexpr void remove(EnergyReading reading) noexcept {
        bits_ &= static_cast<std::uint8_t>(~(1U << bit(reading)));
    }
    constexpr bool isEmpty() const noexcept { return bits_ == 0; }

    friend constexpr bool operator==(EnergyReadingSet, EnergyReadingSet) noexcept = default;

private:
    // The enumerator value is the bit position, so the four figures use bits 0…3 of the byte.
    static constexpr unsigned bit(EnergyReading reading) noexcept { return static_cast<unsigned>(reading); }
    std::uint8_t bits_ = 0;
};

}  // namespace varnel
