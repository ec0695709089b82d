/*
 * Works out the footer and placeholder texts of the weather popover from the current state.
 * statusNote and refreshNoteText give the two notes, and notesLine joins them with the separator.
 * updateLine gives the fetch time, and refreshCanAsk tells whether a manual refresh may ask the
 * service. WeatherPlaceholderContent::of picks the placeholder's symbol, text and style.
 */
#include "UI/Weather/WeatherFooterNotes.h"

#include <array>
#include "Foundation/WeatherTexts.h"
#include "UI/Weather/WeatherFormat.h"
#include "UI/Weather/WeatherPopoverRules.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel {

namespace WeatherFooterNotes {

std::optional<std::string> statusNote(const WeatherState* state, Date now, std::string_view locale,
                                      std::string_view machineZoneID) {
    if (state == nullptr || !state->report) return std::nullopt;
    // Once the report's age reaches hourAge, the note leads with when the data is from and appends
    // any error. Before that, only an error that is not a cancellation is shown.
    if (WeatherPopoverRules::age(*state->report, now) >= WeatherPopoverRules::hourAge) {
        std::string note = WeatherFormat::dataTime(state->report->fetchedAt, now, locale, machineZoneID);
        if (state->error) note += std::string(separator) + state->error->message();
        return note;
    }
    if (state->error && state->error->kind != WeatherError::Kind::cancelled) return state->error->message();
    return std::nullopt;
}

std::optional<std::string> refreshNoteText(const ManualRefreshResult& result, std::string_view locale,
                                           std::string_view machineZoneID) {
    // Without an end time there is nothing to say, whatever the kind. Kinds other than the two
    // handled below also give no note.
    if (!result.until) return std::nullopt;
    const std::string until =
        WeatherFormat::time(*result.until, machineZoneID, WeatherFormat::TimePreposition::until, locale);
    switch (result.kind) {
        case ManualRefreshResult::Kind::alreadyCurrent:
            return weatherFormat("Already up to date: no new data %@", {until});
        case ManualRefreshResult::Kind::serviceAsksToWait:
            return weatherFormat("The service asks to wait %@", {until});
        default:
            return std::nullopt;
    }
}

bool refreshCanAsk(const WeatherState* state) {
    // Only the two error kinds listed block asking; no state or no error allows it.
    if (state == nullptr || !state->error) return true;
    return state->error->kind != WeatherError::Kind::noServiceContact &&
           state->error->kind != WeatherError::Kind::identificationRefused;
}

std::optional<std::string> notesLine(const std::optional<std::string>& status,
                                     const std::optional<std::string>& refresh) {
    if (status && refresh) return *status + std::string(separator) + *refresh;
    if (status) return status;
    return refresh;
}

std::optional<std::string> updateLine(const WeatherState* state, std::string_view locale,
                                      std::string_view machineZoneID) {
    if (state == nullptr || !state->report) return std::nullopt;
    return weatherFormat("Updated %@", {WeatherFormat::time(state->report->fetchedAt, machineZoneID,
                                                            WeatherFormat::TimePreposition::at, locale)});
}

}  // namespace WeatherFooterNotes

WeatherPlaceholderContent WeatherPlaceholderContent::of(const WeatherState* state, Date now) {
    const bool hasError = state != nullptr && state->error.has_value();
    const bool old = state != nullptr && state->report &&
                     WeatherPopoverRules::age(*state->report, now) >= WeatherPopoverRules::usableAge;
    // An error or old data switches the symbol, even when the text shown is the waiting one.
    const std::string symbol = hasError || old ? "exclamationmark.icloud" : "cloud.sun";
    // Old data is checked first, so an error alongside an old report still shows the age
    // sentences.
    if (old) {
        // Each sentence on its own, joined as the language joins sentences.
        const std::array<std::string, 2> sentences{weatherText("The latest data is more than 24 hours old."),
                                                   weatherText("Varnel will ask again as soon as it can.")};
        return {symbol, WeatherLanguage::joined(sentences, WeatherLanguage::code()), Style::old};
    }
    // An error replaces the waiting text only when there is no report at all.
    if (hasError && (!state->report)) return {symbol, state->error->message(), Style::error};
    return {symbol, weatherText("Getting the weather\u2026"), Style::waiting};
}

}  // namespace varnel
