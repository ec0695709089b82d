/*
 * Names the sensor back ends and converts each to and from its raw text.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// The sensor back ends.
enum class SensorSource : std::uint8_t { smc, ioReportCPU, ioReportGPU, hid };

// Listed in enum order, matching the name table below, so the lookup by raw text returns the
// matching case.
inline constexpr std::array<SensorSource, 4> allSensorSources{SensorSource::smc, SensorSource::ioReportCPU,
                                                              SensorSource::ioReportGPU, SensorSource::hid};

constexpr std::string_view toString(SensorSource source) noexcept {
    // Indexed by the enum's underlying value, e.g. `hid` (3) gives "hid".
    constexpr std::array<std::string_view, 4> names{"smc", "ioReportCPU", "ioReportGPU", "hid"};
    return names[static_cast<std::size_t>(source)];
}

constexpr std::optional<SensorSource> sensorSourceFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorSources);
}

}  // namespace varnel
