#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/Clock.h"
#include "Weather/Store/ManualRefreshResult.h"
#include "Weather/Store/WeatherState.h"

namespace varnel {

/// The texts of the weather dropdown's footer and of the placeholder card that stands in for the
/// forecast. Times are told in the machine's zone (`machineZoneID`) and `locale`; words in the
/// current language. Pure functions.
namespace WeatherFooterNotes {

/// The separator of the notes line: a space, a middle dot, a space.
inline constexpr std::string_view separator = " \u00B7 ";

/// What the footer says of the state: from 3 hours of age the data's time (with the last error, if
/// any); below it the last error, unless it is a cancellation; none without a report.
std::optional<std::string> statusNote(const WeatherState* state, Date now, std::string_view locale,
                                      std::string_view machineZoneID);

/// What a press of Refresh tells: when there is nothing new before a time, or the service asks to
/// wait until one; none for the other answers.
std::optional<std::string> refreshNoteText(const ManualRefreshResult& result, std::string_view locale,
                                           std::string_view machineZoneID);

/// Whether Refresh can ask the service for the place: not while the program names no contact, or
/// the one the service refused (the status note then says what to do instead).
bool refreshCanAsk(const WeatherState* state);

/// The notes present, status first, joined by `separator`; none when neither is.
std::optional<std::string> notesLine(const std::optional<std::string>& status,
                                     const std::optional<std::string>& refresh);

/// "Updated at 14:05": when the report was fetched; none without a report.
std::optional<std::string> updateLine(const WeatherState* state, std::string_view locale,
                                      std::string_view machineZoneID);

}  // namespace WeatherFooterNotes

/// The symbol and text of the placeholder card shown while a place has no usable forecast.
struct WeatherPlaceholderContent {
    /// Waiting: the secondary colour; an error: the primary colour, centred lines; old data: the
    /// secondary colour, centred lines.
    enum class Style : std::uint8_t { waiting, error, old };

    std::string symbol;
    std::string text;
    Style style = Style::waiting;

    friend bool operator==(const WeatherPlaceholderContent&, const WeatherPlaceholderContent&) = default;

    /// The content for the state at `now`; whether a request is under way changes nothing.
    static WeatherPlaceholderContent of(const WeatherState* state, Date now);
};

}  // namespace varnel
