#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include "Foundation/DayCalendar.h"
#include "Weather/DailyForecast.h"
#include "Weather/ForecastStep.h"
#include "Weather/Texts/DailySummary.h"
#include "Weather/Texts/DaySentence.h"

// The summary of a forecast day in words: which sentences to say about a day, from the day's
// figures and its steps (in start order) taken in the day calendar of the place, and their text.
// Pure functions of their arguments, except that the texts come from the shared catalog. Each rule
// that judges steps by the part of the day they fall in has a second form taking the steps' middle
// hours (as middleHours gives them, one per step), so that a caller judging one day by several
// rules takes them from the calendar once.

namespace varnel::DailySummary {

/// A set of parts of the day.
class PartSet {
public:
    constexpr PartSet() = default;
    constexpr PartSet(std::initializer_list<Part> parts) {
        for (const Part part : parts)
            insert(part);
    }
    constexpr void insert(Part part) { bits_ |= static_cast<std::uint8_t>(1U << rawValue(part)); }
    constexpr bool contains(Part part) const { return (bits_ >> rawValue(part)) & 1U; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr int size() const { return std::popcount(bits_); }
    /// The parts of the set in ascending order.
    std::vector<Part> ascending() const;

    friend constexpr bool operator==(PartSet, PartSet) = default;

private:
    std::uint8_t bits_ = 0;
};

/// The middle hour of each step, in order.
std::vector<int> middleHours(std::span<const ForecastStep> steps, DayCalendar& calendar);

/// The parts of the day that the steps' middle hours fall in.
PartSet coveredParts(std::span<const int> middleHours);

/// Whether fog lies over the morning: the steps of condition fog whose middle hour is before 12
/// add up to more than one hour.
bool hasMorningFog(std::span<const ForecastStep> steps, DayCalendar& calendar);
bool hasMorningFog(std::span<const ForecastStep> steps, std::span<const int> middleHours);

/// The sky level (0 to 4) of steps: their cloud cover averaged by hours, a step without one
/// counting with its condition's (clear 0.05, mostly clear 0.25, partly cloudy and unknown 0.5,
/// mostly cloudy 0.75, any other 0.95), cut at 0.15, 0.4, 0.65 and 0.875. 2 when the steps are
/// none or add up to no hours.
int skyLevel(std::span<const ForecastStep> steps);

/// When something happens, of the parts it happens in against the parts the day's steps cover:
/// all day when it happens in every covered part and they are three or more, or when it happens in
/// the morning, afternoon and evening; else in those parts.
DayTiming timing(PartSet parts, PartSet covered);

/// The precipitation of a day's steps, or none. A step is likely with a probability of at least
/// 0.5, an amount of at least 0.5 mm, or a precipitating condition with an amount above 0 and no
/// probability; else possible with a probability of at least 0.3. Likely steps, when there are
/// any, are said plainly and possible ones then count for nothing; else possible ones are said as
/// possible. The kind is that of the highest-ranked precipitating condition of those steps, the
/// first met winning between equal ranks (the parts walked in ascending order, each in start
/// order); when they have none, that of the day's first precipitating step; else rain.
std::optional<DayPrecipitation> precipitation(std::span<const ForecastStep> steps, DayCalendar& calendar);
std::optional<DayPrecipitation> precipitation(std::span<const ForecastStep> steps,
                                              std::span<const int> middleHours);

/// The sky sentence, always one: the day's own condition and no precipitation when there are no
/// steps; else the sky of the daytime steps (middle hours 8 to 19, or all steps when none is),
/// clearing or clouding over when its halves before and from 14:00 differ by two levels or more,
/// with the precipitation of all the steps.
DaySentence skySentence(const DailyForecast& day, std::span<const ForecastStep> steps, DayCalendar& calendar);
DaySentence skySentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                        std::span<const int> middleHours);

/// The wind sentence, from the strongest wind level in each part of the day (the afternoon taking
/// the day's highest speed when no step has a speed); none when no part has wind or the strongest
/// is calm. Steady when every part with wind has one level (all day in more than two parts),
/// strengthening from the first part's level when a later part is stronger, else easing in the
/// first part that is weaker. The direction is the compass point of the day's direction.
std::optional<DaySentence> windSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        DayCalendar& calendar);
std::optional<DaySentence> windSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        std::span<const int> middleHours);

/// The gust at which gusts are strong: 60 km/h in m/s.
inline constexpr double strongGust = 60.0 / 3.6;

/// The gust sentence: strong gusts timed by the parts of the steps whose gust is at least
/// strongGust; none when steps carry gusts but none is that strong; untimed when no step carries a
/// gust and the day's highest gust is that strong; else none.
std::optional<DaySentence> gustSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        DayCalendar& calendar);
std::optional<DaySentence> gustSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        std::span<const int> middleHours);

/// The temperature sentence, the first that applies: frost for a low of 0 °C or below, very hot
/// for a high of 35 °C or above, noticeably warmer or cooler when the high differs by 6 °C or more
/// from the previous day's; else none.
std::optional<DaySentence> temperatureSentence(const DailyForecast& day, std::optional<double> previousHigh);

/// The day's sentences, at most three: morning fog, the sky, the wind, the gusts and the
/// temperature, in that order, as far as they apply and room is left.
std::vector<DaySentence> sentences(const DailyForecast& day, std::span<const ForecastStep> steps,
                                   DayCalendar& calendar, std::optional<double> previousHigh);
std::vector<DaySentence> sentences(const DailyForecast& day, std::span<const ForecastStep> steps,
                                   std::span<const int> middleHours, std::optional<double> previousHigh);

/// The text of the day's sentences, joined for WeatherLanguage::code().
std::string phrase(const DailyForecast& day, std::span<const ForecastStep> steps, DayCalendar& calendar,
                   std::optional<double> previousHigh);

}  // namespace varnel::DailySummary
