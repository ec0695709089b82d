#pragma once

// The inputs of the weather dropdown the widget tests build: the fixed sample forecast of Madrid at a
// fixed moment, with a second saved place.

#include <functional>
#include <string>
#include <vector>
#include "UI/Qt/Dropdown/ModulePopover.h"

namespace varnel::samples {

/// 10:30 in Madrid on 10 June 2026.
Date sampleNow();

/// Madrid's sample forecast at `now`, its settings with a second place (Bergen) after it, and
/// actions that do nothing.
WeatherPopoverInputs weatherInputs(Date now = sampleNow());

/// The inputs without a state for the place, as before the first answer.
WeatherPopoverInputs withoutForecast(WeatherPopoverInputs inputs, std::optional<WeatherState> state);

}  // namespace varnel::samples
