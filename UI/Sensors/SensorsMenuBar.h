#pragma once

#include <string>
#include <vector>
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/MenuBarStabilizer.h"
#include "UI/Sensors/SensorsBarConfiguration.h"
#include "UI/Sensors/SensorsBarReadings.h"
#include "UI/Sensors/SensorsBarValues.h"
#include "UI/Sensors/SensorsPreferences.h"

/// The picture, spoken label and sampling needs of the single-row sensors status item. Pure
/// functions of their arguments (the stabilizer is the caller's, updated in place); main thread.
namespace varnel::SensorsMenuBar {

/// The name of the symbol before the figures in the thermometer style.
inline constexpr std::string_view thermometerSymbol = "thermometer.medium";

/// The parts of the item for `configuration` (validated first) and `values`. Each item's figure is
/// steadied under its own key, `StabilizerKey::bar("sensors." + raw value)`: temperatures and
/// watts by whole units, rpm by 50, frequency by 0.1 GHz, fan percent by the 2-point rule
/// without smoothing. Missing or non-finite figures show "—".
std::vector<BarPart> parts(const SensorsBarConfiguration& configuration, const SensorsBarValues& values,
                           MenuBarStabilizer& stabilizer);

/// The spoken label: the localised "Sensors", then per validated item its name and unsteadied
/// figure, joined with ", ". A stalled CPU or GPU counter reads "not available"; an estimated CPU
/// power is named approximateCPUPower(). On a machine without energy counters, a CPU power or
/// frequency among the items is followed by the sentence that says why neither can be shown; on one
/// without a graphics processor, a GPU power by the one that says why it can't.
std::string accessibilityLabel(const SensorsBarConfiguration& configuration, const SensorsBarValues& values);
/// The sentences the spoken label ends with: why a kept CPU power or frequency, or GPU temperature
/// or power, can't be shown on this machine; empty when every item can be.
std::string unavailableNote(const SensorsBarConfiguration& configuration, const SensorsBarValues& values);

/// What the sampling must read for the item under `preferences`: from the bar items for the single
/// layout (an empty list reads nothing), from the four grid items for the grid layout.
SensorsBarReadings readings(const SensorsPreferences& preferences);

/// The localised "approximate CPU power" (lower case: it is said inside a list).
std::string approximateCPUPower();

}  // namespace varnel::SensorsMenuBar
