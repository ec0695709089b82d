#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/DecodingError.h"
#include "Foundation/RawText.h"
#include "Foundation/UUID.h"
#include "Weather/CurrentConditions.h"
#include "Weather/DailyForecast.h"
#include "Weather/ForecastStep.h"
#include "Weather/HourlyForecast.h"
#include "Weather/WeatherProviderID.h"

namespace varnel {

/// One place's forecast from one fetch. A plain value: copying a report copies it whole, and
/// equality compares every field in order (lists element by element). Reports are immutable once
/// built: validation, the whole-day merge and the store each make a new one.
struct WeatherReport {
    /// The first hours the providers keep, and the first days the day builder keeps.
    static constexpr std::size_t hourCount = 24;
    static constexpr std::size_t dayCount = 7;

    /// The age classes of a report, youngest first.
    enum class Freshness : std::uint8_t { fresh, old, expired };

    /// The `id` of the place (WeatherLocation).
    UUID locationID{};
    WeatherProviderID provider = WeatherProviderID::metNorway;
    /// When the report was fetched; its age counts from here.
    Date fetchedAt{};
    /// Until when the report counts as current.
    Date validUntil{};
    /// The conditions at the time of the fetch.
    CurrentConditions current{};
    /// One-hour entries in ascending time (an hour may be missing), at most hourCount.
    std::vector<HourlyForecast> hourly{};
    /// Days in ascending date, at most dayCount.
    std::vector<DailyForecast> daily{};
    /// The forecast steps `hourly` and `daily` were built from.
    std::vector<ForecastStep> steps{};

    friend bool operator==(const WeatherReport&, const WeatherReport&) = default;
};

inline constexpr std::array<WeatherReport::Freshness, 3> allWeatherReportFreshnesses{
    WeatherReport::Freshness::fresh, WeatherReport::Freshness::old, WeatherReport::Freshness::expired};

constexpr std::string_view toString(WeatherReport::Freshness freshness) noexcept {
    constexpr std::array<std::string_view, 3> names{"fresh", "old", "expired"};
    return names[static_cast<std::size_t>(freshness)];
}

/// Hands the stored fields of `report` in order to `out`: a writer of Foundation/JSONFieldWriters.h
/// (with a const record) or a StrictJSONReader (with one to fill).
template <class Self, class Visitor>
requires std::same_as<std::remove_const_t<Self>, WeatherReport>
void describe(Self& report, Visitor& out) {
    out.uuid("locationID", report.locationID);
    out.enumeration("provider", report.provider, allWeatherProviderIDs);
    out.date("fetchedAt", report.fetchedAt);
    out.date("validUntil", report.validUntil);
    out.object("current", report.current);
    out.list("hourly", report.hourly);
    out.list("daily", report.daily);
    out.list("steps", report.steps);
}

/// The stored form of the weather cache: {"locationID" (the upper-case hyphenated UUID),
/// "provider", "fetchedAt", "validUntil" (seconds since 2001-01-01 00:00:00 UTC), "current",
/// "hourly", "daily", "steps"}, each record in its own stored form; no null is written.
nlohmann::ordered_json toJSON(const WeatherReport& report);

/// The stored form as compact JSON text, written directly (the same object as jsonText of toJSON,
/// numbers in their shortest round-trip form).
std::string weatherReportText(const WeatherReport& report);

/// The stored form as weatherReportText writes it, or none when a number in the report is not
/// finite: its text would hold a null that the strict reader refuses.
std::optional<std::string> finiteWeatherReportText(const WeatherReport& report);

/// The report cleaned for showing and storing, or none when its core is implausible. Refused: a
/// current temperature outside −90 to 60 °C, current conditions timed more than 48 h from `now`, a
/// `fetchedAt` more than 300 s after `now`. Otherwise the identity fields stay; `validUntil` is cut
/// to `now` + 3 h; optional values outside their ranges become absent; hours, days and steps that
/// are implausible or outside the window from `now` − 48 h to `now` + 12 days are dropped, the rest
/// sorted by time (ties in input order), repeats of a time dropped (the first stays) and the
/// earliest 48 hours, 10 days and 200 steps kept; a day's summary is cut to 300 user-perceived
/// characters and a `coveredFrom` more than 48 h from `now` dropped.
///
/// Takes the report by value: a caller that moves it in has its storage reused and nothing new
/// allocated (unless lists arrive unsorted or a summary needs cutting). A pure function, callable
/// from any thread.
std::optional<WeatherReport> validated(WeatherReport report, Date now);

/// Reads the stored form strictly: every key must be present with its JSON type, and one element
/// of a list that cannot be read fails the whole report (keeping bad values out is validation's
/// job). The error's key names where the first failure lies ("hourly.3.temperature").
std::expected<WeatherReport, DecodingError> weatherReportFromJSON(const nlohmann::ordered_json& value);

}  // namespace varnel
