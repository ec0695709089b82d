#pragma once

#include <string>
#include <vector>

#include "Sensors/Access/SensorsAvailability.h"
#include "Sensors/Access/SensorsSample.h"
#include "UI/Sensors/SensorFanRow.h"
#include "UI/Sensors/SensorTemperatureRow.h"
#include "UI/Sensors/SensorsBarValues.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/Values/CPUPerformance.h"
#include "UI/Values/GPUPerformance.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

class SensorsViewModel;

/// The conversions from a sensors sample to what the interface shows, used by the sensors
/// controller's pass on the main thread. Enumerations of the reading side become those of the
/// interface by case name; a name without a counterpart is dropped (a fan position becomes
/// absent). Nothing fails: missing parts become absent values or empty lists.
namespace SensorsViewValues {

/// One row per temperature group of the sample, in its order.
std::vector<SensorTemperatureRow> temperatureRows(const SensorsSample& sample);
/// One row per fan of the sample, in its order; `isManual` absent when the fan reports no mode.
std::vector<SensorFanRow> fanRows(const SensorsSample& sample);

/// Writes a visible read into `model` in one observation batch: `hasData` true, then the
/// temperatures, fans, power, GPU and CPU frequencies, unidentified sensors and notices, each only
/// when it differs from what the model holds. The notices follow the model's GPU reader
/// (`offersGPU`).
void updateModel(const SensorsSample& sample, SensorsViewModel& model,
                 EnergyCounterAccess counters = EnergyCounterAccess::readable);

/// The notices of the unavailable sources, in source order: "unavailable" for a source missing or
/// answering unexpectedly, "not responding" for one given up after repeated failures; nothing for
/// a source turned off, unused or available. The CPU and GPU sources' notices say what `counters`
/// says of the energy counters; the GPU source's says instead that there is no graphics processor
/// where there is none (`graphicsProcessor` false).
std::vector<std::string> sourceNotices(const SensorsAvailability& availability,
                                       EnergyCounterAccess counters = EnergyCounterAccess::readable,
                                       bool graphicsProcessor = true);

/// The status item's figures from the model (as updateModel left it): the maximum per temperature
/// kind, the highest fan speed and CPU cluster frequency, the fan fraction and the power figures.
SensorsBarValues barValues(const SensorsViewModel& model);

struct PerformanceFigures {
    CPUPerformance cpu{};
    GPUPerformance gpu{};
};
/// The CPU and GPU performance of the sample. CPU levels are ordered by level index (a missing
/// index last), ties by their place in the sample; the GPU maximum temperature is the maximum of
/// the `gpu` group, shown in `unit`.
PerformanceFigures performanceFigures(const SensorsSample& sample, TemperatureUnit unit);

}  // namespace SensorsViewValues
}  // namespace varnel
