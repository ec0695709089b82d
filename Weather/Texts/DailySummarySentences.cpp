/*
 * Builds the sentences of one day's summary from its steps and each step's local middle hour: an
 * optional morning-fog sentence, a sky sentence carrying any precipitation, then wind, gust and
 * temperature sentences, at most three in all. Each calendar overload works out the middle hours
 * first and passes them to the span overload. Callers that already have the hours, one per step in
 * step order, can call the span overload directly and skip the calendar. Steps are sorted into day
 * parts by partOfHour, and `timing` compares the parts an event touches with the parts the day's
 * steps cover.
 */
#include "Weather/Texts/DailySummarySentences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include "Weather/Astronomy/Meteorology.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel::DailySummary {

// Fixes strongGust's value at compile time, so the gust thresholds below cannot change without
// this line changing too.
static_assert(strongGust == 16.666666666666668);

namespace {

bool isDaytime(int middleHour) { return middleHour >= 8 && middleHour <= 19; }

/// The cloud cover a step of `condition` counts with when it gives none.
double coverOf(WeatherCondition condition) {
    // Unknown counts as half cover, and every condition not listed here (overcast, fog, any
    // precipitation) counts as 0.95.
    switch (condition) {
        case WeatherCondition::clear:
            return 0.05;
        case WeatherCondition::mostlyClear:
            return 0.25;
        case WeatherCondition::partlyCloudy:
        case WeatherCondition::unknown:
            return 0.5;
        case WeatherCondition::mostlyCloudy:
            return 0.75;
        default:
            return 0.95;
    }
}

/// The sky level of the steps at `indices`.
template <class Indices>
int skyLevelAt(std::span<const ForecastStep> steps, const Indices& indices) {
    // The cover is averaged with each step's hours as weights; e.g. a 3-hour step at 0.1 and a
    // 1-hour step at 0.9 give (0.3 + 0.9) / 4 = 0.3, which is level 1.
    double weighted = 0;
    double hours = 0;
    for (const std::size_t i : indices) {
        const ForecastStep& step = steps[i];
        const double cover = step.cloudCover.value_or(coverOf(step.condition));
        weighted += cover * step.hours;
        hours += step.hours;
    }
    // With no indices, or lengths adding to zero or less, the middle level 2 is returned rather
    // than dividing by zero.
    if (hours <= 0) return 2;
    const double mean = weighted / hours;
    if (mean < 0.15) return 0;
    if (mean < 0.4) return 1;
    if (mean < 0.65) return 2;
    if (mean < 0.875) return 3;
    return 4;
}

/// The indices of the daytime steps (middle hours 8 to 19), or of all steps when none is.
std::vector<std::size_t> daytimePool(std::span<const int> middleHours) {
    std::vector<std::size_t> pool;
    for (std::size_t i = 0; i < middleHours.size(); ++i) {
        if (isDaytime(middleHours[i])) pool.push_back(i);
    }
    // If no step falls in the daytime, the pool falls back to every step.
    if (pool.empty()) {
        for (std::size_t i = 0; i < middleHours.size(); ++i)
            pool.push_back(i);
    }
    return pool;
}

}  // namespace

// The order comes from allParts, so parts are listed night to evening whatever order they were
// inserted in.
std::vector<Part> PartSet::ascending() const {
    std::vector<Part> parts;
    for (const Part part : allParts) {
        if (contains(part)) parts.push_back(part);
    }
    return parts;
}

std::vector<int> middleHours(std::span<const ForecastStep> steps, DayCalendar& calendar) {
    std::vector<int> hours;
    hours.reserve(steps.size());
    for (const ForecastStep& step : steps)
        hours.push_back(middleHour(step, calendar));
    return hours;
}

PartSet coveredParts(std::span<const int> middleHours) {
    PartSet covered;
    for (const int hour : middleHours)
        covered.insert(partOfHour(hour));
    return covered;
}

bool hasMorningFog(std::span<const ForecastStep> steps, DayCalendar& calendar) {
    return hasMorningFog(steps, middleHours(steps, calendar));
}

// `middleHours` must match `steps` index for index. Only fog steps whose middle falls before noon
// count, and they need more than one hour together: one 1-hour fog step at 06 gives false, two
// give true.
bool hasMorningFog(std::span<const ForecastStep> steps, std::span<const int> middleHours) {
    int hours = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].condition == WeatherCondition::fog && middleHours[i] < 12) hours += steps[i].hours;
    }
    return hours > 1;
}

int skyLevel(std::span<const ForecastStep> steps) {
    std::vector<std::size_t> all(steps.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return skyLevelAt(steps, all);
}

// A day counts as all day in two cases: the event covers every part the steps cover, with at least
// three such parts, or it touches morning, afternoon and evening, with or without night. E.g.
// covered {night, morning, afternoon} with parts {morning, afternoon} gives those two parts in
// order.
DayTiming timing(PartSet parts, PartSet covered) {
    if (parts == covered && parts.size() >= 3) return DayTiming::allDay();
    if (parts.contains(Part::morning) && parts.contains(Part::afternoon) && parts.contains(Part::evening))
        return DayTiming::allDay();
    return DayTiming::parts(parts.ascending());
}

std::optional<DayPrecipitation> precipitation(std::span<const ForecastStep> steps, DayCalendar& calendar) {
    return precipitation(steps, middleHours(steps, calendar));
}

std::optional<DayPrecipitation> precipitation(std::span<const ForecastStep> steps,
                                              std::span<const int> middleHours) {
    // A step is likely with probability 0.5 or more, with an amount of 0.5 or more, or with a
    // precipitating condition, no probability and some amount. Otherwise it is possible with
    // probability 0.3 or more. E.g. probability 0.4 with amount 0.6 is likely. Only the steps of
    // the stronger group present give the parts and the kind.
    enum class Group : std::uint8_t { neither, possible, likely };
    std::vector<Group> groups(steps.size(), Group::neither);
    bool anyLikely = false;
    bool anyPossible = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ForecastStep& step = steps[i];
        const double amount = step.precipitationAmount.value_or(0);
        const auto& probability = step.precipitationProbability;
        if ((probability && *probability >= 0.5) || amount >= 0.5 ||
            (isPrecipitating(step.condition) && !probability && amount > 0)) {
            groups[i] = Group::likely;
            anyLikely = true;
        } else if (probability && *probability >= 0.3) {
            groups[i] = Group::possible;
            anyPossible = true;
        }
    }
    if (!anyLikely && !anyPossible) return std::nullopt;
    const Group chosen = anyLikely ? Group::likely : Group::possible;

    // The chosen steps are walked part by part in ascending order, each part in start order; the
    // first precipitating condition met is replaced only by one of strictly higher rank, so of two
    // equal ranks (rain and snow) the one met first gives the kind.
    PartSet parts;
    std::optional<WeatherCondition> strongest;
    for (const Part part : allParts) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (groups[i] != chosen || partOfHour(middleHours[i]) != part) continue;
            parts.insert(part);
            const WeatherCondition condition = steps[i].condition;
            if (isPrecipitating(condition) && (!strongest || rank(condition) > rank(*strongest)))
                strongest = condition;
        }
    }
    // When no chosen step has a precipitating condition, the kind comes from the first
    // precipitating step of the whole day, whatever its group. With none at all, or no kind for
    // that condition, it is rain.
    if (!strongest) {
        const auto first =
            std::ranges::find_if(steps, [](const ForecastStep& s) { return isPrecipitating(s.condition); });
        if (first != steps.end()) strongest = first->condition;
    }
    const PrecipitationKind kind =
        strongest ? precipitation(*strongest).value_or(PrecipitationKind::rain) : PrecipitationKind::rain;
    // Timing compares the chosen steps' parts with the parts covered by all the day's steps.
    return DayPrecipitation{kind, chosen == Group::likely, timing(parts, coveredParts(middleHours))};
}

DaySentence skySentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                        DayCalendar& calendar) {
    return skySentence(day, steps, middleHours(steps, calendar));
}

DaySentence skySentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                        std::span<const int> middleHours) {
    // Without steps, the sky comes from the day's own condition and no precipitation is attached.
    if (steps.empty()) return DaySentence::sky(DaySky::condition(day.condition));
    const std::vector<std::size_t> pool = daytimePool(middleHours);
    std::vector<std::size_t> firstHalf;
    std::vector<std::size_t> secondHalf;
    // Pool steps whose middle is before 14 make the first half, and the rest the second half.
    for (const std::size_t i : pool)
        (middleHours[i] < 14 ? firstHalf : secondHalf).push_back(i);
    DaySky sky = DaySky::level(0);
    const int first = skyLevelAt(steps, firstHalf);
    const int second = skyLevelAt(steps, secondHalf);
    // A change needs both halves present and levels two or more apart. E.g. first 0 and second 3
    // give clouding over from 0; first 4 and second 1 give clearing from 4. A smaller gap gives
    // the level of the whole pool.
    if (!firstHalf.empty() && !secondHalf.empty() && std::abs(first - second) >= 2)
        sky = second < first ? DaySky::clearing(first) : DaySky::cloudingOver(first);
    else
        sky = DaySky::level(skyLevelAt(steps, pool));
    return DaySentence::sky(std::move(sky), precipitation(steps, middleHours));
}

std::optional<DaySentence> windSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        DayCalendar& calendar) {
    return windSentence(day, steps, middleHours(steps, calendar));
}

std::optional<DaySentence> windSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        std::span<const int> middleHours) {
    // Each part keeps the highest level among its steps; parts without a finite speed stay empty.
    std::array<std::optional<WindLevel>, 4> levels{};
    bool any = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& speed = steps[i].windSpeed;
        if (!speed || !std::isfinite(*speed)) continue;
        auto& level = levels[static_cast<std::size_t>(rawValue(partOfHour(middleHours[i])))];
        level = std::max(level.value_or(WindLevel::calm), windLevel(*speed));
        any = true;
    }
    // The day's maximum, placed in the afternoon, is used only when no step gives a finite speed.
    if (!any && day.windSpeedMax) {
        levels[static_cast<std::size_t>(rawValue(Part::afternoon))] = windLevel(*day.windSpeedMax);
        any = true;
    }
    if (!any) return std::nullopt;

    std::vector<std::pair<Part, WindLevel>> windy;
    WindLevel strongest = WindLevel::calm;
    for (const Part part : allParts) {
        if (const auto& level = levels[static_cast<std::size_t>(rawValue(part))]) {
            windy.emplace_back(part, *level);
            strongest = std::max(strongest, *level);
        }
    }
    // No sentence when every known level is calm.
    if (strongest == WindLevel::calm) return std::nullopt;

    std::optional<CompassPoint> direction;
    if (day.windDirection) direction = Meteorology::compassPoint(*day.windDirection);
    // `start` is the level of the earliest part with wind and cannot exceed `strongest`. Equal
    // levels give a steady wind, flagged when more than two parts have wind. A weaker start
    // strengthens at the first part that reaches the peak. Otherwise the day starts at its peak,
    // and a lower part must exist, so the wind eases at the first part below the peak.
    const WindLevel start = windy.front().second;
    if (std::ranges::all_of(windy, [start](const auto& w) { return w.second == start; }))
        return DaySentence::wind(DayWind{start, direction, DayWind::Change::steady(windy.size() > 2)});
    if (start < strongest) {
        const auto peak =
            std::ranges::find_if(windy, [strongest](const auto& w) { return w.second == strongest; });
        return DaySentence::wind(DayWind{start, direction, DayWind::Change::strengthening(peak->first)});
    }
    const auto drop =
        std::ranges::find_if(windy, [strongest](const auto& w) { return w.second < strongest; });
    return DaySentence::wind(DayWind{strongest, direction, DayWind::Change::easing(drop->first)});
}

std::optional<DaySentence> gustSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        DayCalendar& calendar) {
    return gustSentence(day, steps, middleHours(steps, calendar));
}

std::optional<DaySentence> gustSentence(const DailyForecast& day, std::span<const ForecastStep> steps,
                                        std::span<const int> middleHours) {
    // Only steps with a gust at or above strongGust mark a part.
    PartSet gustParts;
    bool anyGust = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& gust = steps[i].windGust;
        if (!gust) continue;
        anyGust = true;
        if (*gust >= strongGust) gustParts.insert(partOfHour(middleHours[i]));
    }
    if (!gustParts.empty()) return DaySentence::strongGusts(timing(gustParts, coveredParts(middleHours)));
    // If any step gives a gust but none is strong, there is no sentence, even when the day's
    // maximum is strong. The day's maximum is checked, with no timing, only when no step gives a
    // gust.
    if (anyGust) return std::nullopt;
    if (day.windGustMax && *day.windGustMax >= strongGust) return DaySentence::strongGusts();
    return std::nullopt;
}

// Frost wins over heat, and both win over a change. The change needs 6 degrees against the
// previous high: previous 20 and high 26 gives warmer, while 25 gives nothing.
std::optional<DaySentence> temperatureSentence(const DailyForecast& day, std::optional<double> previousHigh) {
    if (day.low <= 0) return DaySentence::frost();
    if (day.high >= 35) return DaySentence::veryHot();
    if (previousHigh && day.high - *previousHigh >= 6) return DaySentence::noticeablyWarmer();
    if (previousHigh && *previousHigh - day.high >= 6) return DaySentence::noticeablyCooler();
    return std::nullopt;
}

std::vector<DaySentence> sentences(const DailyForecast& day, std::span<const ForecastStep> steps,
                                   DayCalendar& calendar, std::optional<double> previousHigh) {
    return sentences(day, steps, middleHours(steps, calendar), previousHigh);
}

std::vector<DaySentence> sentences(const DailyForecast& day, std::span<const ForecastStep> steps,
                                   std::span<const int> middleHours, std::optional<double> previousHigh) {
    // Fog and sky are added without condition, so after fog only one of wind, gust and temperature
    // fits, and without fog two fit, taken in that order. All three are computed before the cap is
    // checked.
    constexpr std::size_t most = 3;
    std::vector<DaySentence> list;
    list.reserve(5);
    if (hasMorningFog(steps, middleHours)) list.push_back(DaySentence::morningFog());
    list.push_back(skySentence(day, steps, middleHours));
    for (auto sentence : {windSentence(day, steps, middleHours), gustSentence(day, steps, middleHours),
                          temperatureSentence(day, previousHigh)}) {
        if (list.size() == most) break;
        if (sentence) list.push_back(std::move(*sentence));
    }
    return list;
}

// Joins the sentences in the current weather language, with the middle hours taken from the
// calendar.
std::string phrase(const DailyForecast& day, std::span<const ForecastStep> steps, DayCalendar& calendar,
                   std::optional<double> previousHigh) {
    return DaySentence::text(sentences(day, steps, calendar, previousHigh), WeatherLanguage::code());
}

}  // namespace varnel::DailySummary
