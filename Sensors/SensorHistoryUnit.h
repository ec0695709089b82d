#pragma once

#include <string_view>

#include "Core/Samples/HistoryUnit.h"

namespace varnel {

/// The history unit of a sensor series key (`SensorSeriesID`), from the text before its first dot:
/// "temperature" celsius, "fan" rpm, "power" watts, "voltage" volts, "current" amperes, "frequency"
/// hertz (exact case); `none` for any other text, for a key without a dot, or with nothing after
/// it. Kept beside the provider, not with the keys, since the unit belongs to the sampling side.
HistoryUnit sensorHistoryUnit(std::string_view key) noexcept;

}  // namespace varnel
