#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/UUID.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

/// Two-way access to the stored weather settings: each edit reads them, changes them and writes them
/// back at once.
struct WeatherSettingsBinding {
    std::function<WeatherSettings()> get;
    std::function<void(WeatherSettings)> set;
};

/// The edits of the saved places' list and its main place. Each reads the settings through the
/// binding, changes them and writes them back; adding and removing write twice when the main place
/// changes too (first the list with the old main id, then the new main id). Ids are taken by value, so
/// one read from the saved list stays valid across the writes. Main thread.
namespace LocationListEdits {

/// Whether the list holds `WeatherSettings::maximumLocations` places or more.
bool isFull(const WeatherSettings& settings) noexcept;

/// Appends `location`; when no main id is set it becomes the main place, in a second write. A main
/// id naming no saved place stays. Nothing happens (false) while the list is full.
bool add(const WeatherSettingsBinding& binding, WeatherLocation location);

/// The main id becomes `id`.
void makePrimary(const WeatherSettingsBinding& binding, UUID id);

/// The place `id` gets `labelFor(text, its name)`; nothing happens when no place has the id.
void rename(const WeatherSettingsBinding& binding, UUID id, std::string_view text);

/// Swaps the place `id` with the one `offset` places away, when that place exists.
void move(const WeatherSettingsBinding& binding, UUID id, int offset);

/// Takes every place with `id` out; when it was the main place the first remaining one becomes main
/// (none when the list is empty), in a second write.
void remove(const WeatherSettingsBinding& binding, UUID id);

/// The label stored for a typed text: `WeatherLocation::userLabel` of it, else the label derived
/// from the place's name.
std::string labelFor(std::string_view typed, std::string_view name);

}  // namespace LocationListEdits

/// Coordinates typed by the user: every "," read as "." and a U+2212 minus as "-", spaces and tabs
/// trimmed at both ends, then the whole text a decimal number of the C locale (optional sign, digits
/// with an optional fraction, optional exponent). No hexadecimal, infinity or not-a-number, nothing
/// left over. None for any other text.
std::optional<double> parseCoordinate(std::string_view text);

/// Both coordinates when each parses, |latitude| ≤ 90 and |longitude| ≤ 180; else none.
std::optional<std::pair<double, double>> parseCoordinates(std::string_view latitude,
                                                          std::string_view longitude);

/// `text` without spaces and tabs at either end.
std::string_view trimmingBlanks(std::string_view text) noexcept;

}  // namespace varnel
