/*
 * Edits the saved places through a get/set binding. Each edit works on a fresh copy from `get` and
 * writes it with `set`. Add and remove write the list first, then read again before fixing the
 * main id, so that step works on the settings as `set` stored them, not on the local copy. Typed
 * coordinates are normalised, checked against the decimal grammar of `isDecimalNumber`, then
 * converted with `std::from_chars`.
 */
#include "UI/Weather/LocationListEdits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace varnel {

namespace LocationListEdits {

namespace {

// The first place with the id, or `end()` when none has it.
std::vector<WeatherLocation>::iterator find(WeatherSettings& settings, const UUID& id) {
    return std::find_if(settings.locations.begin(), settings.locations.end(),
                        [&](const WeatherLocation& place) { return place.id == id; });
}

}  // namespace

bool isFull(const WeatherSettings& settings) noexcept {
    // Compared with `>=`, so a list already over the maximum also counts as full.
    return settings.locations.size() >= WeatherSettings::maximumLocations;
}

bool add(const WeatherSettingsBinding& binding, WeatherLocation location) {
    WeatherSettings settings = binding.get();
    if (isFull(settings)) return false;
    // The id is copied before `location` is moved into the list.
    const UUID id = location.id;
    settings.locations.push_back(std::move(location));
    binding.set(settings);
    // Reads the settings back before touching the main id.
    settings = binding.get();
    if (!settings.primaryLocationID) {
        settings.primaryLocationID = id;
        binding.set(std::move(settings));
    }
    return true;
}

void makePrimary(const WeatherSettingsBinding& binding, UUID id) {
    WeatherSettings settings = binding.get();
    settings.primaryLocationID = id;
    binding.set(std::move(settings));
}

void rename(const WeatherSettingsBinding& binding, UUID id, std::string_view text) {
    WeatherSettings settings = binding.get();
    const auto place = find(settings, id);
    if (place == settings.locations.end()) return;
    // The label falls back to the place's current name when the typed text gives none.
    place->shortLabel = labelFor(text, place->name);
    binding.set(std::move(settings));
}

void move(const WeatherSettingsBinding& binding, UUID id, int offset) {
    WeatherSettings settings = binding.get();
    const auto place = find(settings, id);
    if (place == settings.locations.end()) return;
    const auto from = place - settings.locations.begin();
    const auto to = from + offset;
    // A place at index 3 of 4 with offset +1 targets 4, out of range, so nothing is written;
    // offset -1 at index 0 likewise.
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(settings.locations.size())) return;
    std::swap(settings.locations[static_cast<std::size_t>(from)],
              settings.locations[static_cast<std::size_t>(to)]);
    binding.set(std::move(settings));
}

void remove(const WeatherSettingsBinding& binding, UUID id) {
    WeatherSettings settings = binding.get();
    // Removes every place with the id; when none has it the unchanged list is still written.
    std::erase_if(settings.locations, [&](const WeatherLocation& place) { return place.id == id; });
    binding.set(settings);
    settings = binding.get();
    // A main id other than the removed one is kept, even if it names no saved place.
    if (settings.primaryLocationID == id) {
        settings.primaryLocationID =
            settings.locations.empty() ? std::nullopt : std::optional<UUID>(settings.locations.front().id);
        binding.set(std::move(settings));
    }
}

std::string labelFor(std::string_view typed, std::string_view name) {
    if (std::optional<std::string> label = WeatherLocation::userLabel(typed)) return std::move(*label);
    return WeatherLocation::makeShortLabel(name);
}

}  // namespace LocationListEdits

std::string_view trimmingBlanks(std::string_view text) noexcept {
    // Only spaces and tabs count as blanks; newlines stay.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

namespace {

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Whether `text` is [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, nothing else.
bool isDecimalNumber(std::string_view text) noexcept {
    std::size_t at = 0;
    // Advances `at` past a run of digits and returns how many it passed.
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // Digits on either side of the point count together, so "5." and ".5" pass while "." or "+"
    // alone fail.
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // An exponent marker needs digits after it: "1e" and "1e+" fail.
        if (digits() == 0) return false;
    }
    return at == text.size();
}

}  // namespace

std::optional<double> parseCoordinate(std::string_view typed) {
    static constexpr std::string_view minusSign = "\u2212";
    std::string text;
    text.reserve(typed.size());
    for (std::size_t at = 0; at < typed.size();) {
        if (typed.substr(at).starts_with(minusSign)) {
            text.push_back('-');
            at += minusSign.size();
            continue;
        }
        // Every comma becomes a point: "52,5" reads as 52.5, while "1,000.5" becomes "1.000.5" and
        // fails the grammar.
        text.push_back(typed[at] == ',' ? '.' : typed[at]);
        ++at;
    }
    // Trimming comes after the replacements, so the blanks are trimmed from the converted text.
    std::string_view number = trimmingBlanks(text);
    if (!isDecimalNumber(number)) return std::nullopt;
    // `std::from_chars` does not accept a leading "+", so it is dropped after the grammar check.
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // An exponent past the double range, such as "1e400", makes `from_chars` report an error and
    // gives none.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::pair<double, double>> parseCoordinates(std::string_view latitude,
                                                          std::string_view longitude) {
    const std::optional<double> lat = parseCoordinate(latitude);
    const std::optional<double> lon = parseCoordinate(longitude);
    // The bounds are inclusive: 90 and -180 pass, 90.1 fails.
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
    return std::pair(*lat, *lon);
}

}  // namespace varnel
