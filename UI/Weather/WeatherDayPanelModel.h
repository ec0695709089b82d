#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/DayCalendar.h"
#include "UI/Values/ColorPair.h"
#include "UI/Weather/DayChartCard.h"
#include "UI/Weather/HourColumn.h"
#include "Weather/Astronomy/MoonDay.h"
#include "Weather/Astronomy/SunDay.h"
#include "Weather/ForecastStep.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/WeatherCondition.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherReport.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

/// Everything the day panel shows of one local calendar day of one place, worked out afresh at each
/// build: the zone and calendar, the sun of the day and of the day before, the moon, the day's steps
/// and their columns, and the texts of every card. Nothing is carried from one build to the next.
/// Main thread (texts follow the current language and locale).
struct WeatherDayPanelModel {
    /// The panel's width in points, that of the side-panel frame.
    static constexpr double width = 340;
    /// Elevation of the sun's centre at sunrise and sunset, degrees.
    static constexpr double horizon = -0.833;

    /// What the host hands the panel.
    struct Inputs {
        WeatherLocation location;
        WeatherReport report;
        /// Any instant of the day to show.
        Date day;
        WeatherUnits units;
        Date now;
        /// The locale of dates and times; none for the current one.
        std::optional<std::string> locale;
        bool staticRendering = false;
    };

    struct SunEvent {
        std::string title;
        std::string symbol;
        std::string time;
        friend bool operator==(const SunEvent&, const SunEvent&) = default;
    };
    struct TwilightRow {
        std::string title;
        std::string dawn;
        std::string dusk;
        friend bool operator==(const TwilightRow&, const TwilightRow&) = default;
    };
    struct GoldenRow {
        std::string title;
        std::string when;
        std::string range;
        AdaptiveColor tint;
        friend bool operator==(const GoldenRow&, const GoldenRow&) = default;
    };

    /// A zone name the system knows: the place's, else "UTC".
    std::string timeZoneID;
    std::string title;
    std::string subtitle;
    SunDay sun;
    SunDay yesterday;
    MoonDay moon;
    WeatherProviderInfo provider;
    /// The day's steps, in source order.
    std::vector<ForecastStep> steps;
    std::vector<HourColumn> columns;
    /// Shown instead of the hours (and the graphs) when the day has no steps.
    std::optional<std::string> noHoursNote;
    /// The place calendar's day that holds `day`.
    std::optional<DateInterval> dayInterval;
    /// Rise, solar noon, set.
    std::array<SunEvent, 3> sunEvents;
    /// Moonrise and moonset.
    std::array<SunEvent, 2> moonEvents;
    std::string moonSymbol;
    std::string moonIllumination;
    std::string moonPhase;
    std::string daylightLine;
    /// Civil, nautical, astronomical.
    std::array<TwilightRow, 3> twilight;
    /// Blue hour and golden hour in the morning, golden hour and blue hour in the evening.
    std::array<GoldenRow, 4> goldenHours;
    /// What blue and golden mean, under the rows.
    std::string goldenNote;
    /// The card of each graph (wind speed and humidity unless the user chose others): inputs.
    DayChartCard::Inputs chartInputs;

    static WeatherDayPanelModel make(const Inputs& inputs);

    /// The report's steps when it has any, else its hours as one-hour steps (without maximum, minimum
    /// and daylight); of those, the ones that start on the calendar day of `day`, in source order.
    static std::vector<ForecastStep> daySteps(const WeatherReport& report, Date day, DayCalendar& calendar);
    /// The first instant of the whole hour, counted from 1970 UTC, that holds `now`. Forecast steps
    /// start on whole UTC hours: in a zone with a half-hour offset the local hour never matches one.
    static Date currentHourStart(Date now);
    /// The columns of the steps: daylight judged at each step's middle (strictly above −0.833°).
    static std::vector<HourColumn> hourColumns(const std::vector<ForecastStep>& steps,
                                               const WeatherLocation& location, const std::string& timeZoneID,
                                               const std::string& locale, Date now);
    /// Whether a step whose middle has the sun at `elevation` degrees is shown in daylight: strictly
    /// above −0.833°.
    static bool isDaylight(double elevation) noexcept { return elevation > horizon; }
    /// The civil, nautical and astronomical rows: each dawn and dusk time, "—" for one that is missing.
    static std::array<TwilightRow, 3> twilightRows(const SunDay& sun, const std::string& timeZoneID,
                                                   const std::string& locale);
    /// The note of a day without steps: the provider gives steps but none today, or hours will come.
    static std::string noHoursText(const WeatherReport& report, const std::string& providerName);
    /// "The sun doesn’t set all day" / "… rise …" on a polar day or night; else the day length and its
    /// change against yesterday in whole minutes (30 s counts as one).
    static std::string daylightText(const SunDay& today, const SunDay& yesterday);

    /// Whether a golden-hours row fits on one line in `offered` points, from its parts' widths: icon,
    /// title, when and range 6 points apart, with at least 4 points before the range.
    static bool goldenRowFitsOneLine(double icon, double title, double when, double range, double offered);
};

}  // namespace varnel
