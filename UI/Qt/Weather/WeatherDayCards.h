#pragma once

#include <string>
#include <vector>
#include "UI/Weather/WeatherDayPanelModel.h"
#include "Weather/WeatherUnits.h"

class QWidget;

namespace varnel {

class Card;

/// The cards of the day panel, each built from the panel's values for one build. Main thread.
namespace WeatherDayCards {

/// "Hourly" with the note of a day without hours, wrapping as it needs; one element for assistive
/// technology.
Card* noHours(const std::string& note);

/// "Sun & Moon": rise, solar noon and set; moonrise, the phase with the lit share, and moonset; the
/// daylight line.
Card* sunMoon(const WeatherDayPanelModel& model);

/// "Twilight": dawn and dusk of civil, nautical and astronomical twilight in a grid, "—" for each time
/// that is missing.
Card* twilight(const WeatherDayPanelModel& model);

/// "Blue and golden hours": four rows, each on one line when it fits the card, else its title over
/// its "when"; the note under them.
Card* goldenHours(const WeatherDayPanelModel& model);

/// The service's attribution in the sky text colour: a link to its address, or plain text in a still
/// rendering.
QWidget* attribution(const WeatherProviderInfo& provider, bool staticRendering);

}  // namespace WeatherDayCards

}  // namespace varnel
