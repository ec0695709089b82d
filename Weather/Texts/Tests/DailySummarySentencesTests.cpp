/*
 * Checks the builders of the day-summary sentences, one rule per test, against forecast steps made
 * by `MadridDay`. Each test builds a table of steps, sets only the fields under test
 * (precipitation, cloud cover, wind, gusts), and compares the result of a single builder or of the
 * full `sentences()` list. Some tests also check the English wording. Table rows are walked by
 * index, and the index is streamed into each failure so the failing row can be found.
 */
#include "Weather/Texts/DailySummarySentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Foundation/TextCatalog.h"
#include "Weather/Texts/Tests/Support/DaySteps.h"

namespace varnel {
namespace daily_summary_sentences_tests {

using namespace DailySummary;
using C = WeatherCondition;
using P = Part;
using testing::MadridDay;

// Tables hold plain doubles, so -1 stands for a missing value there; no row can use -1 as a real
// probability, amount or previous high.
constexpr double na = -1;  // in the tables below: the value is absent

// The comparison is exact, so only the literal `na` becomes `std::nullopt`; any other number,
// negative ones included, passes through as a present value.
std::optional<double> given(double value) {
    return value == na ? std::nullopt : std::optional<double>(value);
}

/// The summary of `steps`, taken in Madrid, worded in English.
std::string words(const std::vector<DaySentence>& sentences) { return DaySentence::text(sentences, "en"); }

// The rows show what counts as morning fog: fog must fill two hours of steps whose middle hour is
// before noon. Two one-hour steps at 5 and 6, or one two-hour step at 9, are enough. One fog hour
// beside a cloudy one is not, and neither are fog steps at 12 and 13. An empty list gives false.
TEST(DaySummarySentences, MorningFogNeedsTwoHoursBeforeNoon) {
    MadridDay d;
    struct Case {
        std::vector<ForecastStep> steps;
        bool fog;
    };
    const std::vector<Case> cases{
        {{d.step(5, 1, C::fog), d.step(6, 1, C::fog)}, true},
        {{d.step(9, 2, C::fog)}, true},
        {{d.step(5, 1, C::fog), d.step(6, 1, C::cloudy)}, false},
        {{d.step(12, 1, C::fog), d.step(13, 1, C::fog)}, false},
        // A step from 11:00 lasting two hours has its middle at 12:00.
        {{d.step(10, 1, C::fog), d.step(11, 2, C::fog)}, false},
        {{}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(hasMorningFog(cases[i].steps, d.calendar), cases[i].fog) << i;

    const DailyForecast day{.date = d.midnight, .condition = C::fog, .high = 20, .low = 10};
    const std::vector<ForecastStep> fog{d.step(5, 1, C::fog), d.step(6, 1, C::fog), d.step(12, 1, C::clear)};
    // Fog is the first sentence of the list, ahead of the sky.
    EXPECT_EQ(sentences(day, fog, d.calendar, std::nullopt).front(), DaySentence::morningFog());
}

// Every step has a moderate speed (6) and gusts of 20, and the day's low of -2 brings frost. Up to
// five sentences are therefore possible: fog, sky, wind, gusts, frost. The list keeps the first
// three in that order, and whatever falls after the cap is dropped.
TEST(DaySummarySentences, AtMostThreeSentencesInTheirOrder) {
    MadridDay d;
    auto windy = [&](int hour, C condition) {
        ForecastStep s = d.step(hour, 1, condition);
        // A speed of 6 lies between the 5.5 and 10.8 bounds, so the wind reads as moderate.
        s.windSpeed = 6;
        s.windGust = 20;
        return s;
    };
    const DailyForecast frosty{.date = d.midnight, .condition = C::cloudy, .high = 4, .low = -2};
    const std::vector<ForecastStep> withFog{windy(5, C::fog), windy(6, C::fog), windy(14, C::cloudy)};
    const std::vector<ForecastStep> withoutFog{windy(5, C::cloudy), windy(14, C::cloudy)};
    std::vector<ForecastStep> withoutGusts = withoutFog;
    for (ForecastStep& s : withoutGusts)
        s.windGust.reset();

    const auto fog = sentences(frosty, withFog, d.calendar, std::nullopt);
    ASSERT_EQ(fog.size(), 3U);
    EXPECT_EQ(fog[0], DaySentence::morningFog());
    EXPECT_TRUE(std::holds_alternative<DaySentence::Sky>(fog[1].value));
    EXPECT_TRUE(std::holds_alternative<DaySentence::Wind>(fog[2].value));

    const auto four = sentences(frosty, withoutFog, d.calendar, std::nullopt);
    ASSERT_EQ(four.size(), 3U);
    EXPECT_TRUE(std::holds_alternative<DaySentence::Wind>(four[1].value));
    // Without fog, the gusts take the third place. Their timing names the night and the afternoon,
    // because the only steps are at 5:00 and 14:00.
    EXPECT_EQ(four[2], DaySentence::strongGusts(DayTiming::parts({P::night, P::afternoon})));

    const auto three = sentences(frosty, withoutGusts, d.calendar, std::nullopt);
    ASSERT_EQ(three.size(), 3U);
    // With neither fog nor gusts, frost moves up into the third place.
    EXPECT_EQ(three[2], DaySentence::frost());
    EXPECT_EQ(words(three), "Overcast. Moderate wind. Frost.");
}

// With no steps, each sentence comes from the day's own figures. The condition gives the sky, the
// highest speed of 6 gives a moderate wind, and 270 degrees gives west. The change is steady
// without "all day", and the gust maximum of 20 gives gusts with no timing. The low of 5 and the
// high of 15 add no temperature sentence.
TEST(DaySummarySentences, ADayWithoutStepsSpeaksFromItsOwnFigures) {
    MadridDay d;
    const DailyForecast day{.date = d.midnight,
                            .condition = C::rain,
                            .high = 15,
                            .low = 5,
                            .windSpeedMax = 6,
                            .windGustMax = 20,
                            .windDirection = 270};
    const auto list = sentences(day, {}, d.calendar, std::nullopt);
    const std::vector<DaySentence> expected{
        DaySentence::sky(DaySky::condition(C::rain)),
        DaySentence::wind(DayWind{WindLevel::moderate, CompassPoint::west, DayWind::Change::steady(false)}),
        DaySentence::strongGusts()};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(words(list), "Rain. Moderate wind from the west. Strong gusts.");
}

// The rows pin the bounds. A probability of 0.5 reads as likely, 0.3 as possible, and 0.29 as
// nothing, even on a rain step. An amount can make a step likely despite a low or missing
// probability (0.5 with 0.1, or 0.1 of drizzle alone). A zero or missing amount gives nothing, and
// so does 0.4 on a cloudy step with no probability. A cloudy step that counts is named rain.
TEST(DaySummarySentences, PrecipitationLikelyPossibleOrNeither) {
    MadridDay d;
    struct Case {
        C condition;
        double probability;
        double amount;
        std::optional<DayPrecipitation> expected;
    };
    const DayTiming morning = DayTiming::parts({P::morning});
    const std::vector<Case> cases{
        {C::cloudy, 0.5, na, DayPrecipitation{PrecipitationKind::rain, true, morning}},
        {C::cloudy, 0.3, na, DayPrecipitation{PrecipitationKind::rain, false, morning}},
        {C::showers, 0.3, 0.2, DayPrecipitation{PrecipitationKind::showers, false, morning}},
        {C::cloudy, 0.29, na, std::nullopt},
        {C::rain, 0.29, na, std::nullopt},
        {C::cloudy, 0.1, 0.5, DayPrecipitation{PrecipitationKind::rain, true, morning}},
        {C::drizzle, na, 0.1, DayPrecipitation{PrecipitationKind::drizzle, true, morning}},
        {C::drizzle, na, 0, std::nullopt},
        {C::drizzle, na, na, std::nullopt},
        {C::cloudy, na, 0.4, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ForecastStep step = d.step(9, 1, c.condition);
        step.precipitationProbability = given(c.probability);
        step.precipitationAmount = given(c.amount);
        // The dry step at 15:00 adds the afternoon to the covered parts. The rain in the morning
        // alone is then reported as the morning, not as all day.
        const std::vector<ForecastStep> steps{step, d.step(15, 1, C::cloudy)};
        EXPECT_EQ(precipitation(steps, d.calendar), c.expected) << i;
    }
}

// The 9:00 snow step is only possible (0.4) and the 15:00 step is likely (0.6). Once any step is
// likely, only likely steps give the timing, so just the afternoon is named. The kind still comes
// from the snow step.
TEST(DaySummarySentences, LikelyStepsSilenceThePossibleOnes) {
    MadridDay d;
    ForecastStep possible = d.step(9, 1, C::snow);
    possible.precipitationProbability = 0.4;
    ForecastStep likely = d.step(15, 1, C::cloudy);
    likely.precipitationProbability = 0.6;
    const std::vector<ForecastStep> steps{possible, likely, d.step(20)};
    EXPECT_EQ(precipitation(steps, d.calendar),
              (DayPrecipitation{PrecipitationKind::snow, true, DayTiming::parts({P::afternoon})}));
}

// The higher rank wins, whichever step comes first: thunderstorm (13) beats light rain (8), and
// hail (12) beats showers (9). Heavy and freezing rain (11) beat rain (10) but are still named
// rain.
TEST(DaySummarySentences, TheKindOfPrecipitation) {
    MadridDay d;
    auto likely = [&](int hour, C condition) {
        ForecastStep s = d.step(hour, 1, condition);
        s.precipitationProbability = 0.6;
        return s;
    };
    struct Case {
        std::vector<ForecastStep> steps;
        PrecipitationKind kind;
    };
    const std::vector<Case> cases{
        // The only precipitating step counts for nothing, yet names the kind.
        {{likely(9, C::cloudy), d.step(15, 1, C::snow)}, PrecipitationKind::snow},
        {{likely(9, C::cloudy), d.step(15, 1, C::cloudy)}, PrecipitationKind::rain},
        {{likely(9, C::lightRain), likely(15, C::thunderstorm)}, PrecipitationKind::thunderstorm},
        {{likely(9, C::thunderstorm), likely(15, C::lightRain)}, PrecipitationKind::thunderstorm},
        {{likely(9, C::rain), likely(15, C::heavyRain)}, PrecipitationKind::rain},
        {{likely(9, C::rain), likely(15, C::freezingRain)}, PrecipitationKind::rain},
        {{likely(9, C::showers), likely(15, C::hail)}, PrecipitationKind::hail},
        // Equal ranks: the first met, walking the parts in ascending order.
        {{likely(9, C::rain), likely(15, C::snow)}, PrecipitationKind::rain},
        {{likely(9, C::snow), likely(15, C::rain)}, PrecipitationKind::snow},
        {{likely(20, C::sleet), likely(23, C::snow)}, PrecipitationKind::sleet},
    };
    // `->` dereferences the optional result, so every row must produce a precipitation.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(precipitation(cases[i].steps, d.calendar)->kind, cases[i].kind) << i;
}

// A timing is all day when the parts equal the covered ones, or when only the night is missing
// from a fully covered day. With the evening missing instead, the three parts are listed. Parts
// come out in ascending order (evening and night give night, evening), and an empty set gives an
// empty list.
TEST(DaySummarySentences, TimingAgainstTheCoveredParts) {
    struct Case {
        PartSet parts;
        PartSet covered;
        DayTiming timing;
    };
    const PartSet all{P::night, P::morning, P::afternoon, P::evening};
    const std::vector<Case> cases{
        {{P::morning, P::afternoon, P::evening}, all, DayTiming::allDay()},
        {all, all, DayTiming::allDay()},
        {{P::night, P::morning, P::afternoon}, {P::night, P::morning, P::afternoon}, DayTiming::allDay()},
        {{P::night, P::morning, P::afternoon}, all, DayTiming::parts({P::night, P::morning, P::afternoon})},
        {{P::afternoon, P::evening},
         {P::afternoon, P::evening},
         DayTiming::parts({P::afternoon, P::evening})},
        {{P::evening, P::night}, all, DayTiming::parts({P::night, P::evening})},
        {{}, all, DayTiming::parts({})},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(timing(cases[i].parts, cases[i].covered), cases[i].timing) << i;

    // Rain through a day that covers only its afternoon and evening.
    MadridDay d;
    // Rain fills every step from 12:00 to 23:00, yet the sentence names the two parts instead of
    // saying all day.
    std::vector<ForecastStep> late;
    for (int hour = 12; hour < 24; ++hour) {
        late.push_back(d.step(hour, 1, C::rain));
        late.back().precipitationProbability = 0.9;
    }
    const DailyForecast day{.date = d.midnight, .condition = C::rain, .high = 20, .low = 15};
    EXPECT_EQ(words(sentences(day, late, d.calendar, std::nullopt)),
              "Overcast with rain in the afternoon and in the evening.");
}

// Cloud cover maps to levels through the bounds 0.15, 0.4, 0.65 and 0.875 (0.149 gives 0). Without
// a cover, the condition sets the level: clear 0, mostly clear 1, unknown 2, mostly cloudy 3, fog
// 4.
TEST(DaySummarySentences, SkyLevels) {
    MadridDay d;
    auto covered = [&](int hour, double cover) {
        ForecastStep s = d.step(hour, 1, C::cloudy);
        s.cloudCover = cover;
        return s;
    };
    struct Case {
        std::vector<ForecastStep> steps;
        int level;
    };
    const std::vector<Case> cases{
        {{}, 2},
        {{d.step(9, 0, C::clear)}, 2},
        {{covered(9, 0.149)}, 0},
        {{covered(9, 0.15)}, 1},
        {{covered(9, 0.4)}, 2},
        {{covered(9, 0.65)}, 3},
        {{covered(9, 0.875)}, 4},
        {{d.step(9, 1, C::clear)}, 0},
        {{d.step(9, 1, C::mostlyClear)}, 1},
        {{d.step(9, 1, C::unknown)}, 2},
        {{d.step(9, 1, C::mostlyCloudy)}, 3},
        {{d.step(9, 1, C::fog)}, 4},
        // Weighted by hours: (0.05 × 3 + 0.95) / 4 = 0.275.
        {{d.step(9, 3, C::clear), d.step(12, 1, C::rain)}, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(skyLevel(cases[i].steps), cases[i].level) << i;
}

TEST(DaySummarySentences, ClearingAndCloudingOver) {
    MadridDay d;
    auto halves = [&](double morning, double afternoon) {
        std::vector<ForecastStep> steps;
        // Hour 2 is night, 9–11 are the morning and 15–17 the afternoon, three one-hour steps
        // each.
        for (int hour : {2, 9, 10, 11, 15, 16, 17}) {
            steps.push_back(d.step(hour, 1, C::cloudy));
            // The night is left out of the sky when there are daytime steps.
            steps.back().cloudCover = hour < 6 ? 0.0 : hour < 12 ? morning : afternoon;
        }
        return steps;
    };
    const DailyForecast day{.date = d.midnight, .condition = C::cloudy, .high = 20, .low = 10};
    struct Case {
        double morning;
        double afternoon;
        DaySky sky;
        std::string words;
    };
    // A change of three levels reads as clearing (4 to 1) or clouding over (0 to 3), carrying the
    // morning's level. A one-level change (0.8 gives 3, 0.5 gives 2) reads as the plain level of
    // the daytime mean, (0.8×3 + 0.5×3)/6 = 0.65, which is 3. Counting the clear night step would
    // give 0.557 instead, which is level 2.
    const std::vector<Case> cases{
        {1.0, 0.3, DaySky::clearing(4), "Overcast in the morning, clearing in the afternoon."},
        {0.1, 0.7, DaySky::cloudingOver(0), "Clear in the morning, clouding over in the afternoon."},
        {0.8, 0.5, DaySky::level(3), "Mostly cloudy."},
        {0.5, 0.5, DaySky::level(2), "Partly cloudy."},
    };
    for (const Case& c : cases) {
        const DaySentence sky = skySentence(day, halves(c.morning, c.afternoon), d.calendar);
        EXPECT_EQ(sky, DaySentence::sky(c.sky)) << c.words;
        EXPECT_EQ(text(sky), c.words);
    }
}

// The level named is the first part's level, and the change is dated by the part where it shows.
// Calm at night, light in the morning and strong in the afternoon gives calm, strengthening in the
// afternoon, so the one-step rise in the morning is not named. Strong, then moderate, then strong
// again gives easing in the morning. When every part stays calm, including a NaN speed, there is
// no sentence. A calm level still reads "Light wind".
TEST(DaySummarySentences, WindThroughTheDay) {
    MadridDay d;
    auto blowing = [&](std::vector<std::pair<int, double>> hoursAndSpeeds) {
        std::vector<ForecastStep> steps;
        for (const auto& [hour, speed] : hoursAndSpeeds) {
            steps.push_back(d.step(hour));
            steps.back().windSpeed = speed;
        }
        return steps;
    };
    DailyForecast day{.date = d.midnight, .condition = C::cloudy, .high = 20, .low = 10};
    struct Case {
        std::vector<ForecastStep> steps;
        std::optional<DayWind> wind;
        std::string words;
    };
    using Change = DayWind::Change;
    const std::vector<Case> cases{
        {blowing({{3, 1.0}, {9, 3.0}, {15, 12.0}}),
         DayWind{WindLevel::calm, std::nullopt, Change::strengthening(P::afternoon)},
         "Light wind, strengthening in the afternoon."},
        {blowing({{3, 6.0}, {9, 7.0}, {15, 10.0}}),
         DayWind{WindLevel::moderate, std::nullopt, Change::steady(true)}, "Moderate wind all day."},
        {blowing({{9, 6.0}, {15, 10.0}}), DayWind{WindLevel::moderate, std::nullopt, Change::steady(false)},
         "Moderate wind."},
        {blowing({{3, 12.0}, {9, 6.0}, {15, 12.0}}),
         DayWind{WindLevel::strong, std::nullopt, Change::easing(P::morning)},
         "Strong wind, easing in the morning."},
        // The strongest step of a part sets its level.
        {blowing({{9, 3.0}, {10, 18.0}, {15, 2.0}}),
         DayWind{WindLevel::veryStrong, std::nullopt, Change::easing(P::afternoon)},
         "Very strong wind, easing in the afternoon."},
        {blowing({{3, 1.0}, {15, 1.5}}), std::nullopt, ""},
        {blowing({{3, std::numeric_limits<double>::quiet_NaN()}}), std::nullopt, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto sentence = windSentence(day, cases[i].steps, d.calendar);
        EXPECT_EQ(sentence, cases[i].wind ? std::optional(DaySentence::wind(*cases[i].wind)) : std::nullopt)
            << i;
        if (sentence) {
            EXPECT_EQ(text(*sentence), cases[i].words);
        }
    }

    // Without speeds in the steps the day's highest speed stands for the afternoon; the
    // direction is the day's.
    day.windSpeedMax = 11;
    day.windDirection = 44;
    const std::vector<ForecastStep> still{d.step(9)};
    EXPECT_EQ(windSentence(day, still, d.calendar),
              DaySentence::wind(DayWind{WindLevel::strong, CompassPoint::northEast, Change::steady(false)}));
    EXPECT_EQ(text(*windSentence(day, blowing({{3, 1.0}, {15, 12.0}}), d.calendar)),
              "Light wind from the northeast, strengthening in the afternoon.");
}

// `gusting` always starts with a night step that has no gust. With no gusting steps, the day's
// maximum of 30 gives gusts without timing. Once steps carry gusts, that maximum is ignored, as
// the second expectation gives nothing despite it.
TEST(DaySummarySentences, StrongGusts) {
    MadridDay d;
    auto gusting = [&](std::vector<std::pair<int, double>> hoursAndGusts) {
        std::vector<ForecastStep> steps{d.step(3)};
        for (const auto& [hour, gust] : hoursAndGusts) {
            steps.push_back(d.step(hour));
            steps.back().windGust = gust;
        }
        return steps;
    };
    DailyForecast day{.date = d.midnight, .condition = C::cloudy, .high = 20, .low = 10, .windGustMax = 30};
    // The two values differ only in their last bits and sit on either side of the bound: the
    // larger one counts, the smaller one does not.
    EXPECT_EQ(gustSentence(day, gusting({{9, 16.666666666666668}, {15, 10}}), d.calendar),
              DaySentence::strongGusts(DayTiming::parts({P::morning})));
    EXPECT_EQ(gustSentence(day, gusting({{9, 16.666666666666664}, {15, 10}}), d.calendar), std::nullopt);
    EXPECT_EQ(gustSentence(day, gusting({}), d.calendar), DaySentence::strongGusts());
    // Gusts in the morning, afternoon and evening read as all day, even though the night step has
    // none, matching the timing rule.
    EXPECT_EQ(text(*gustSentence(day, gusting({{9, 20}, {15, 20}, {20, 20}}), d.calendar)),
              "Strong gusts all day.");
    day.windGustMax = 16.6;
    EXPECT_EQ(gustSentence(day, gusting({}), d.calendar), std::nullopt);
}

// A low of 0 gives frost, and frost wins over the very hot high of 35. A low of 0.1 gives very
// hot. A change of 6 from the previous high reads as warmer or cooler, 5.5 gives nothing, and a
// missing previous high gives nothing.
TEST(DaySummarySentences, Temperature) {
    struct Case {
        double low;
        double high;
        double previousHigh;
        std::optional<DaySentence> sentence;
    };
    const std::vector<Case> cases{
        {0, 35, na, DaySentence::frost()},
        {0.1, 35, na, DaySentence::veryHot()},
        {20, 30, 24, DaySentence::noticeablyWarmer()},
        {20, 30, 36, DaySentence::noticeablyCooler()},
        {20, 30, 24.5, std::nullopt},
        {20, 30, 35.5, std::nullopt},
        {20, 30, na, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Only the high and the low are set, so the temperature sentence depends on nothing else
        // in the day.
        const DailyForecast day{.high = cases[i].high, .low = cases[i].low};
        EXPECT_EQ(temperatureSentence(day, given(cases[i].previousHigh)), cases[i].sentence) << i;
    }
}

}  // namespace daily_summary_sentences_tests
}  // namespace varnel
