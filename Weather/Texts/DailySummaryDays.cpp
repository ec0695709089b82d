#include "Weather/Texts/DailySummaryDays.h"

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include "Weather/Astronomy/Meteorology.h"
#include "Weather/Texts/DailySummary.h"
#include "Weather/Texts/DailySummarySentences.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel::DailySummary {

namespace {

/// Raises `extreme` to `value` when `value` is present and `better` than it.
template <class Better>
void keep(std::optional<double>& extreme, const std::optional<double>& value, Better better) {
    if (value && (!extreme || better(*value, *extreme))) extreme = *value;
}

Date endOf(const ForecastStep& step) {
    const std::int64_t hours = std::clamp(step.hours, -1'000'000, 1'000'000);
    return step.start + std::chrono::seconds(hours * 3600);
}

template <class Selected>
std::optional<WeatherCondition> dominantWhere(std::span<const ForecastStep> steps, Selected selected) {
    constexpr std::size_t count = allWeatherConditions.size();
    std::array<long long, count> hours{};
    std::array<std::size_t, count> firstMet;
    firstMet.fill(std::numeric_limits<std::size_t>::max());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const WeatherCondition c = steps[i].condition;
        if (c == WeatherCondition::unknown || !selected(i)) continue;
        const auto index = static_cast<std::size_t>(c);
        hours[index] += steps[i].hours;
        firstMet[index] = std::min(firstMet[index], i);
    }
    // Most hours, then the higher rank, then (between equal ranks such as rain and snow) the one
    // met first.
    std::optional<WeatherCondition> best;
    for (const WeatherCondition c : allWeatherConditions) {
        const auto i = static_cast<std::size_t>(c);
        if (firstMet[i] == std::numeric_limits<std::size_t>::max()) continue;
        if (!best) {
            best = c;
            continue;
        }
        const auto b = static_cast<std::size_t>(*best);
        if (hours[i] != hours[b]) {
            if (hours[i] > hours[b]) best = c;
        } else if (rank(c) != rank(*best)) {
            if (rank(c) > rank(*best)) best = c;
        } else if (firstMet[i] < firstMet[b]) {
            best = c;
        }
    }
    return best;
}

}  // namespace

std::optional<WeatherCondition> dominantCondition(std::span<const ForecastStep> steps) {
    return dominantWhere(steps, [](std::size_t) { return true; });
}

WeatherCondition condition(std::span<const ForecastStep> steps, DayCalendar& calendar) {
    return condition(steps, middleHours(steps, calendar));
}

WeatherCondition condition(std::span<const ForecastStep> steps, std::span<const int> middleHours) {
    const bool anyDaytime = std::ranges::any_of(middleHours, [](int h) { return h >= 8 && h <= 19; });
    const auto inPool = [&](std::size_t i) {
        return !anyDaytime || (middleHours[i] >= 8 && middleHours[i] <= 19);
    };
    long long wetHours = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (inPool(i) && isPrecipitating(steps[i].condition)) wetHours += steps[i].hours;
    }
    if (wetHours > 1) {
        const auto wet = [&](std::size_t i) { return inPool(i) && isPrecipitating(steps[i].condition); };
        return dominantWhere(steps, wet).value_or(WeatherCondition::unknown);
    }
    return dominantWhere(steps, inPool).value_or(WeatherCondition::unknown);
}

namespace {

std::optional<DailyForecast> buildDay(Date dayStart, std::span<const ForecastStep> steps,
                                      std::span<const int> middleHours) {
    std::optional<double> high;
    std::optional<double> low;
    DailyForecast day;
    std::vector<std::pair<double, double>> winds;
    winds.reserve(steps.size());
    const auto larger = [](double a, double b) { return a > b; };
    const auto smaller = [](double a, double b) { return a < b; };
    for (const ForecastStep& step : steps) {
        keep(high, step.temperature, larger);
        keep(high, step.temperatureMax, larger);
        keep(low, step.temperature, smaller);
        keep(low, step.temperatureMin, smaller);
        keep(day.precipitationProbability, step.precipitationProbability, larger);
        if (step.precipitationAmount)
            day.precipitationAmount = day.precipitationAmount.value_or(0) + *step.precipitationAmount;
        keep(day.windSpeedMax, step.windSpeed, larger);
        keep(day.windGustMax, step.windGust, larger);
        keep(day.uvIndexMax, step.uvIndex, larger);
        if (step.windSpeed)
            winds.emplace_back(step.windDirection.value_or(std::numeric_limits<double>::quiet_NaN()),
                               *step.windSpeed);
    }
    if (!high || !low) return std::nullopt;
    day.date = dayStart;
    day.condition = condition(steps, middleHours);
    day.high = *high;
    day.low = *low;
    day.windDirection = Meteorology::dominantDirection(winds, 0.4);
    day.summaryIsGenerated = true;
    return day;
}

/// The zone's changes of offset, looked up again only once a day starts past the last one found.
class OffsetChanges {
public:
    explicit OffsetChanges(const icu::TimeZone& zone)
        : zone_(dynamic_cast<const icu::BasicTimeZone*>(&zone)) {}

    /// Whether the zone keeps one offset from `from` to `to`, no change falling on either; false when
    /// the zone cannot tell its changes.
    bool holds(Date from, Date to) {
        if (!zone_) return false;
        if (!lookedUp_ || from < lookedUpFrom_ || (hasNext_ && next_ < from)) {
            icu::TimeZoneTransition transition;
            const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(from.time_since_epoch());
            hasNext_ = zone_->getNextTransition(static_cast<UDate>(milliseconds.count()), true, transition);
            next_ = hasNext_
                        ? Date(std::chrono::milliseconds(static_cast<std::int64_t>(transition.getTime())))
                        : Date();
            lookedUp_ = true;
            lookedUpFrom_ = from;
        }
        return !hasNext_ || next_ > to;
    }

private:
    const icu::BasicTimeZone* zone_;
    // The start of the last lookup and the change it found after it (none: the offset holds from
    // there on), each with its flag: GCC 12 takes a read of an empty std::optional member of this
    // local object for a read of uninitialised memory.
    bool lookedUp_ = false;
    Date lookedUpFrom_{};
    bool hasNext_ = false;
    Date next_{};
};

/// The middle hours of the steps of the local day from `dayStart` to `nextStart`. Taking the hour
/// from the calendar for every step is most of the cost of building the days, so where the zone's
/// offset holds from the day's start to 12 hours past its end (the latest middle of a step that
/// starts within the day) the hours are counted from the day's start instead; a day of a clock
/// change, or a middle outside that stretch, is taken from the calendar.
std::vector<int> dayMiddleHours(std::span<const ForecastStep> steps, Date dayStart,
                                std::optional<Date> nextStart, OffsetChanges& changes,
                                DayCalendar& calendar) {
    using std::chrono::hours;
    if (!nextStart || *nextStart - dayStart != hours(24) || !changes.holds(dayStart, *nextStart + hours(12)))
        return middleHours(steps, calendar);
    std::vector<int> middles;
    middles.reserve(steps.size());
    for (const ForecastStep& step : steps) {
        const Date middle = step.start + (endOf(step) - step.start) / 2;
        const auto sinceStart = std::chrono::floor<hours>(middle - dayStart).count();
        middles.push_back(sinceStart >= 0 && sinceStart < 36 ? static_cast<int>(sinceStart % 24)
                                                             : middleHour(step, calendar));
    }
    return middles;
}

}  // namespace

std::optional<DailyForecast> day(Date dayStart, std::span<const ForecastStep> steps, DayCalendar& calendar) {
    return buildDay(dayStart, steps, middleHours(steps, calendar));
}

std::vector<DailyForecast> days(std::span<const ForecastStep> steps, const icu::TimeZone& timeZone,
                                Date now) {
    DayCalendar calendar(timeZone);
    const Date todayStart = calendar.startOfDay(now);
    OffsetChanges changes(timeZone);

    std::vector<ForecastStep> remaining;
    remaining.reserve(steps.size());
    std::ranges::copy_if(steps, std::back_inserter(remaining),
                         [now](const ForecastStep& step) { return endOf(step) > now; });
    std::ranges::stable_sort(remaining, {}, &ForecastStep::start);

    const std::string language = WeatherLanguage::code();
    std::vector<DailyForecast> result;
    std::optional<double> previousHigh;
    std::size_t groupBegin = 0;
    while (groupBegin < remaining.size() && result.size() < mostDays) {
        // The group runs to the first step that starts on a later local day.
        const Date groupStart = calendar.startOfDay(remaining[groupBegin].start);
        const std::optional<Date> nextStart = calendar.startOfDay(groupStart, 1);
        std::size_t groupEnd = groupBegin + 1;
        long long hours = remaining[groupBegin].hours;
        while (groupEnd < remaining.size() &&
               (nextStart ? remaining[groupEnd].start < *nextStart
                          : calendar.startOfDay(remaining[groupEnd].start) == groupStart)) {
            hours += remaining[groupEnd].hours;
            ++groupEnd;
        }
        const std::span<const ForecastStep> group(remaining.data() + groupBegin, groupEnd - groupBegin);
        groupBegin = groupEnd;
        if (groupStart < todayStart || (groupStart != todayStart && hours <= 11)) continue;

        const std::vector<int> middles = dayMiddleHours(group, groupStart, nextStart, changes, calendar);
        std::optional<DailyForecast> built = buildDay(groupStart, group, middles);
        if (!built) continue;
        built->summary = DaySentence::text(sentences(*built, group, middles, previousHigh), language);
        previousHigh = built->high;
        result.push_back(std::move(*built));
    }
    return result;
}

}  // namespace varnel::DailySummary
