#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// A sensor source the user can switch off. Stored as its raw value, the case name; `id` is the raw
/// value.
enum class SensorsSourceSetting : std::uint8_t { smc, ioReportCPU, ioReportGPU, hid };

inline constexpr std::array<SensorsSourceSetting, 4> allSensorsSourceSettings{
    SensorsSourceSetting::smc, SensorsSourceSetting::ioReportCPU, SensorsSourceSetting::ioReportGPU,
    SensorsSourceSetting::hid};

/// The raw value: the case name.
constexpr std::string_view toString(SensorsSourceSetting source) noexcept {
    constexpr std::array<std::string_view, allSensorsSourceSettings.size()> names{"smc", "ioReportCPU",
                                                                                  "ioReportGPU", "hid"};
    return names[static_cast<std::size_t>(source)];
}

/// The source whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<SensorsSourceSetting> sensorsSourceSettingFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allSensorsSourceSettings);
}

/// Why a source shows a notice: `unavailable` (it does not exist or does not answer as expected
/// on this system) or `notResponding` (it failed repeatedly and is tried again after the next
/// wake).
enum class SensorsSourceProblem : std::uint8_t { unavailable, notResponding };

/// What this machine and this run give of the energy counters the CPU and GPU sources read: none at
/// all (no powercap energy zone), counters only an administrator may read (a user's run without the
/// energy helper), or counters this run may read (root, or the helper's snapshot).
enum class EnergyCounterAccess : std::uint8_t { absent, administratorOnly, readable };

/// The localised title the settings list the source by.
std::string title(SensorsSourceSetting source);
/// The localised line under the title: what the source reads, or what a reading costs.
std::string detailText(SensorsSourceSetting source);
/// The localised notice the sensors dropdown shows for a source with `problem`: the source's title
/// followed by ": not responding; …", or, for an unavailable source, by what its Linux back end
/// lacks (": no hwmon temperatures or fans" for the hardware monitors, the energy counters for the
/// CPU and GPU sources as `counters` says, battery and drive temperatures for the HID stand-in).
/// An unavailable GPU source on a machine without `graphicsProcessor` says only that the system
/// reports none (`gpuUnavailableText`).
std::string notice(SensorsSourceSetting source, SensorsSourceProblem problem,
                   EnergyCounterAccess counters = EnergyCounterAccess::readable,
                   bool graphicsProcessor = true);

}  // namespace varnel
