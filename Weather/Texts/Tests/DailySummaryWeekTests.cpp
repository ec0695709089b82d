// A committed week of hourly steps in Madrid (Fixtures/week.json) whose days between them say every
// kind of sentence, and the committed list of every text the day summaries can show
// (Fixtures/summary-texts.json: key → English).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "Foundation/TextCatalog.h"
#include "Weather/Texts/DailySummaryDays.h"
#include "Weather/Texts/DailySummarySentences.h"
#include "Weather/Texts/Tests/Support/DaySteps.h"

namespace varnel {
namespace daily_summary_week_tests {

using P = DailySummary::Part;
using Change = DayWind::Change;

nlohmann::ordered_json fixture(const std::string& name) {
    std::ifstream file(std::string(VARNEL_FIXTURES) + "/" + name);
    return nlohmann::ordered_json::parse(file);
}

std::vector<ForecastStep> week() {
    std::vector<ForecastStep> steps;
    for (const auto& value : fixture("week.json"))
        steps.push_back(forecastStepFromJSON(value).value());
    return steps;
}

std::map<std::string, std::string> summaryTexts() {
    return fixture("summary-texts.json").get<std::map<std::string, std::string>>();
}

/// Every sentence value that can be said: each sky, each precipitation with each timing shape,
/// each wind level with and without each direction in each change, each gust timing, each fixed
/// sentence.
std::vector<DaySentence> everySentence() {
    std::vector<DaySentence> all;
    for (int level = 0; level <= 4; ++level) {
        all.push_back(DaySentence::sky(DaySky::level(level)));
        all.push_back(DaySentence::sky(DaySky::clearing(level)));
        all.push_back(DaySentence::sky(DaySky::cloudingOver(level)));
    }
    for (const WeatherCondition condition : allWeatherConditions)
        all.push_back(DaySentence::sky(DaySky::condition(condition)));
    const std::vector<DayTiming> timings{DayTiming::allDay(), DayTiming::parts({P::night}),
                                         DayTiming::parts({P::morning, P::afternoon}),
                                         DayTiming::parts({P::morning, P::afternoon, P::evening})};
    for (const PrecipitationKind kind : allPrecipitationKinds) {
        for (const bool likely : {true, false})
            all.push_back(DaySentence::sky(DaySky::level(2), DayPrecipitation{kind, likely, timings[1]}));
    }
    for (const DayTiming& timing : timings) {
        all.push_back(DaySentence::strongGusts(timing));
        all.push_back(
            DaySentence::sky(DaySky::level(4), DayPrecipitation{PrecipitationKind::rain, true, timing}));
    }
    std::vector<std::optional<CompassPoint>> directions{std::nullopt};
    directions.insert(directions.end(), allCompassPoints.begin(), allCompassPoints.end());
    for (const DailySummary::WindLevel level : DailySummary::allWindLevels) {
        for (const auto& direction : directions) {
            for (const Change& change :
                 {Change::steady(false), Change::steady(true), Change::strengthening(P::evening),
                  Change::easing(P::night), Change::easing(P::morning), Change::easing(P::afternoon)})
                all.push_back(DaySentence::wind(DayWind{level, direction, change}));
        }
    }
    for (const DaySentence& fixed :
         {DaySentence::strongGusts(), DaySentence::morningFog(), DaySentence::frost(), DaySentence::veryHot(),
          DaySentence::noticeablyWarmer(), DaySentence::noticeablyCooler()})
        all.push_back(fixed);
    return all;
}

/// The week's days as of its first midnight.
std::vector<DailyForecast> weekDays() {
    testing::MadridDay d;
    return DailySummary::days(week(), *d.zone, d.midnight);
}

TEST(DaySummaryWeek, GoldenEnglish) {
    const auto days = weekDays();
    ASSERT_EQ(days.size(), 7U);
    const std::vector<std::string> expected{
        "Morning fog. Overcast in the morning, clearing in the afternoon. Moderate wind from the west all "
        "day.",
        "Clear in the morning, clouding over in the afternoon with rain in the afternoon and in the evening. "
        "Light wind from the south, strengthening in the afternoon. Strong gusts in the evening.",
        "Partly cloudy with possible snow overnight. Frost.",
        "Clear. Strong wind from the north, easing in the morning. Very hot.",
        "Mostly cloudy with thunderstorms all day. Moderate wind from the southeast. Noticeably cooler.",
        "Mostly clear with possible drizzle in the morning. Noticeably warmer.",
        // Noticeably cooler too, but the wind and the gusts come first.
        "Mostly cloudy with showers overnight and in the morning. Strong wind from the northwest all day. "
        "Strong gusts all day.",
    };
    for (std::size_t i = 0; i < days.size(); ++i)
        EXPECT_EQ(days[i].summary, expected[i]) << i;
}

TEST(DaySummaryWeek, EveryTextShownIsACommittedKey) {
    const std::map<std::string, std::string> committed = summaryTexts();
    // The week alone says each kind of sentence; every sentence value says every text.
    weekDays();
    for (const DaySentence& sentence : everySentence())
        text(sentence);
    std::map<std::string, std::string> recorded;
    for (const RecordedText& t : TextCatalog::shared().recordedTexts())
        recorded[t.key] = t.englishDefault;
    EXPECT_EQ(recorded, committed);
}

/// Each Latin letter turned 13 places, "%@" left as it is: a made-up language in which every text
/// that went through the catalog can be told apart from English.
std::string rotated(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
    return text;
}

TEST(DaySummaryWeek, NothingBypassesTheCatalog) {
    const auto english = weekDays();
    std::vector<std::string> englishSentences;
    for (const DaySentence& sentence : everySentence())
        englishSentences.push_back(text(sentence));

    nlohmann::json madeUp = nlohmann::json::object();
    for (const auto& [key, englishText] : summaryTexts())
        madeUp[key] = rotated(englishText);
    TextCatalog& catalog = TextCatalog::shared();
    ASSERT_TRUE(catalog.loadDocument(madeUp.dump(), "fr").has_value());
    struct English {
        ~English() { (void)TextCatalog::shared().load("", "en"); }
    } restore;

    const auto french = weekDays();
    ASSERT_EQ(french.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_NE(french[i].summary, english[i].summary) << i;
        EXPECT_EQ(french[i].summary, rotated(english[i].summary)) << i;
    }
    const std::vector<DaySentence> all = everySentence();
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(text(all[i]), rotated(englishSentences[i])) << englishSentences[i];
}

}  // namespace daily_summary_week_tests
}  // namespace varnel
