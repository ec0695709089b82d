#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Values/ModuleKind.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

/// The sizing and choice rules of a dropdown's root, its fit-or-scroll container and its weather
/// entry, apart from any widget. Main thread.
namespace PopoverRootRules {

/// The height the switcher row takes: 12 points above it, its 2-point margins and 22-point buttons.
inline constexpr double switcherHeight = 38;
/// How far content may pass the fit-or-scroll limit before it scrolls, in points.
inline constexpr double scrollTolerance = 0.5;
/// The dropdown's width, at which its ideal height is measured.
inline constexpr double popoverWidth = 340;

/// Whether the switcher row is shown: only when asked for and there are modules to offer.
bool showsRow(const std::optional<std::vector<ModuleKind>>& switcher, bool showsSwitcherRow) noexcept;

/// The height limit of the module's dropdown under the root: `maxHeight` less the row when the row
/// is shown, never below 0.
double moduleMaxHeight(double maxHeight, bool rowShown) noexcept;

/// Whether fit-or-scroll content of ideal height `measured` scrolls under `maxHeight`: only when it
/// passes the limit by more than the tolerance.
bool scrolls(double measured, double maxHeight) noexcept;

/// The height an ideal-height layout reports: the larger of what its child takes in the offered
/// height and its ideal height, so a parent that limits the height still sees the full height.
double idealReportingHeight(double heightInOffer, double idealHeight) noexcept;

/// The place the weather dropdown shows: the place whose id is `selectedID`, else the primary
/// place (the one with the primary id, else the first), else none.
std::optional<WeatherLocation> shownWeatherLocation(const WeatherSettings& settings,
                                                    const std::optional<std::string>& selectedID);

/// The text of the weather dropdown without a place: asks for a place while weather is on, and
/// explains that weather is off otherwise.
std::string weatherEmptyText(bool weatherEnabled);
/// The title of the empty weather card's button.
std::string weatherSettingsButtonTitle();

}  // namespace PopoverRootRules

}  // namespace varnel
