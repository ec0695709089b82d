#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "Core/Readers/ASCIIText.h"
#include "Core/Samples/HistoryUnit.h"
#include "Core/Samples/WeatherObservationVariable.h"

namespace varnel {

/// The name of a recorded history series: "cpu.user", "weather.<place>.<variable>",
/// "sensors.<series>". Always 1 to 64 bytes, each one of 0-9, a-z, '-', '.' and '_' (the column
/// names of the disk history's day files: one length byte, then the bytes). Every way of making
/// one checks that, so every instance is valid. Held inline (no allocation); cheap to copy.
///
/// Stored form: the plain text rawValue(); decode with fromRawValue(), whose nullopt fails the
/// decoding.
class HistorySeriesID {
public:
    static constexpr std::size_t maximumLength = 64;

    /// True when `text` is 1 to 64 bytes, each one of 0-9, a-z, '-', '.', '_'. Does not fold
    /// case: a text with an upper-case letter is not valid.
    static constexpr bool isValid(std::string_view text) noexcept {
        if (text.empty() || text.size() > maximumLength) return false;
        for (char c : text) {
            if (!isAllowed(c)) return false;
        }
        return true;
    }

    /// `text` with A-Z folded to lower case (every other byte unchanged), when that is valid.
    static constexpr std::optional<HistorySeriesID> fromRawValue(std::string_view text) noexcept {
        return folded({text});
    }

    /// An id written in the program's own code, folded like fromRawValue(). A literal that is
    /// not valid does not compile.
    consteval explicit HistorySeriesID(std::string_view literal) {
        const std::optional<HistorySeriesID> id = fromRawValue(literal);
        if (!id) invalidLiteral();
        *this = *id;
    }

    /// "weather." + location + "." + the variable's raw text, folded; nullopt when that is not
    /// valid (a byte outside the alphabet after folding, or more than 64 bytes).
    static constexpr std::optional<HistorySeriesID> weather(std::string_view location,
                                                            WeatherObservationVariable variable) noexcept {
        return folded({"weather.", location, ".", toString(variable)});
    }

    /// "sensors." + the sensor's series name, folded; nullopt when that is not valid.
    static constexpr std::optional<HistorySeriesID> sensors(std::string_view seriesName) noexcept {
        return folded({"sensors.", seriesName});
    }

    constexpr std::string_view rawValue() const noexcept { return {bytes_.data(), length_}; }
    /// The text form: rawValue().
    constexpr std::string_view description() const noexcept { return rawValue(); }

    friend constexpr bool operator==(const HistorySeriesID& a, const HistorySeriesID& b) noexcept {
        return a.rawValue() == b.rawValue();
    }

private:
    constexpr HistorySeriesID() noexcept = default;

    static constexpr bool isAllowed(char c) noexcept {
        return isASCIIDigit(c) || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_';
    }
    // Not constexpr: reaching it while evaluating a literal id is a compile-time error.
    static void invalidLiteral() noexcept {}

    // The concatenation of `parts`, folded, when valid.
    static constexpr std::optional<HistorySeriesID> folded(
        std::initializer_list<std::string_view> parts) noexcept {
        std::size_t total = 0;
        for (std::string_view part : parts) {
            if (part.size() > maximumLength) return std::nullopt;
            total += part.size();
        }
        if (total == 0 || total > maximumLength) return std::nullopt;
        HistorySeriesID id;
        std::size_t length = 0;
        for (std::string_view part : parts) {
            for (char c : part) {
                const char lower = asciiLowercase(c);
                if (!isAllowed(lower)) return std::nullopt;
                id.bytes_[length++] = lower;
            }
        }
        id.length_ = static_cast<std::uint8_t>(length);
        return id;
    }

    std::array<char, maximumLength> bytes_{};
    std::uint8_t length_ = 0;
};

/// A series that the disk history records as one of its built-in columns.
struct BuiltInHistorySeries {
    HistorySeriesID id;
    HistoryUnit unit;

    friend constexpr bool operator==(const BuiltInHistorySeries&, const BuiltInHistorySeries&) = default;
};

/// The fixed series of the built-in modules, in the order of the disk history's columns.
inline constexpr std::array<BuiltInHistorySeries, 13> builtInHistorySeries{{
    {HistorySeriesID("cpu.user"), HistoryUnit::fraction},
    {HistorySeriesID("cpu.system"), HistoryUnit::fraction},
    {HistorySeriesID("gpu.device"), HistoryUnit::fraction},
    {HistorySeriesID("gpu.renderer"), HistoryUnit::fraction},
    {HistorySeriesID("gpu.tiler"), HistoryUnit::fraction},
    {HistorySeriesID("memory.used"), HistoryUnit::fraction},
    {HistorySeriesID("memory.pressure"), HistoryUnit::fraction},
    {HistorySeriesID("network.in"), HistoryUnit::bytesPerSecond},
    {HistorySeriesID("network.out"), HistoryUnit::bytesPerSecond},
    {HistorySeriesID("disks.read"), HistoryUnit::bytesPerSecond},
    {HistorySeriesID("disks.write"), HistoryUnit::bytesPerSecond},
    {HistorySeriesID("battery.charge"), HistoryUnit::fraction},
    {HistorySeriesID("battery.power"), HistoryUnit::watts},
}};

}  // namespace varnel

template <>
struct std::hash<varnel::HistorySeriesID> {
    std::size_t operator()(const varnel::HistorySeriesID& id) const noexcept {
        return std::hash<std::string_view>{}(id.rawValue());
    }
};
