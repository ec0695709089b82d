/*
 * Checks the English wording of single day sentences, equality of the values sentences are built
 * from, how a list of sentences is joined for each language, and how a preferred localisation maps
 * to a supported weather language. The table tests run every case and compare it with its expected
 * text. The last test changes the shared TextCatalog by loading documents. It relies on the
 * catalog reporting "en" when it starts, and it loads "en" again at the end.
 */
#include "Weather/Texts/DaySentence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Foundation/TextCatalog.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel {
namespace day_sentence_tests {

using P = DailySummary::Part;
using L = DailySummary::WindLevel;
using Change = DayWind::Change;
using K = PrecipitationKind;

// Each case pairs a built sentence with the English that text() must give for it. The expectations
// pin the edges: levels 0 and -3 both read "Clear.", levels 4 and 9 both read "Overcast.", calm
// wind reads as light, and an empty timing or one with all four parts reads "all day".
TEST(DaySentence, EnglishWording) {
    struct Case {
        DaySentence sentence;
        std::string english;
    };
    // Shared by the thunderstorm case and kept in one place so that case reads "in the evening".
    const DayTiming evening = DayTiming::parts({P::evening});
    const std::vector<Case> cases{
        {DaySentence::sky(DaySky::level(0)), "Clear."},
        {DaySentence::sky(DaySky::level(-3)), "Clear."},
        {DaySentence::sky(DaySky::level(1)), "Mostly clear."},
        {DaySentence::sky(DaySky::level(9)), "Overcast."},
        {DaySentence::sky(DaySky::condition(WeatherCondition::unknown)), "No data."},
        {DaySentence::sky(DaySky::clearing(3)), "Mostly cloudy in the morning, clearing in the afternoon."},
        {DaySentence::sky(DaySky::cloudingOver(2)),
         "Partly cloudy in the morning, clouding over in the afternoon."},
        {DaySentence::sky(DaySky::level(2), DayPrecipitation{K::rain, true, DayTiming::allDay()}),
         "Partly cloudy with rain all day."},
        {DaySentence::sky(DaySky::level(4), DayPrecipitation{K::thunderstorm, false, evening}),
         "Overcast with possible thunderstorms in the evening."},
        {DaySentence::sky(DaySky::level(4),
                          DayPrecipitation{K::snowShowers, true, DayTiming::parts({P::night})}),
         "Overcast with snow showers overnight."},
        {DaySentence::sky(DaySky::level(4),
                          DayPrecipitation{K::drizzle, false, DayTiming::parts({P::night, P::morning})}),
         "Overcast with possible drizzle overnight and in the morning."},
        {DaySentence::sky(
             DaySky::level(4),
             DayPrecipitation{K::hail, true, DayTiming::parts({P::night, P::morning, P::evening})}),
         "Overcast with hail overnight, in the morning, and in the evening."},
        // No part, or all four, are said as all day.
        {DaySentence::sky(DaySky::level(4), DayPrecipitation{K::sleet, true, DayTiming::parts({})}),
         "Overcast with sleet all day."},
        {DaySentence::sky(DaySky::level(4), DayPrecipitation{K::showers, false,
                                                             DayTiming::parts({P::night, P::morning,
                                                                               P::afternoon, P::evening})}),
         "Overcast with possible showers all day."},
        {DaySentence::wind(DayWind{L::light, std::nullopt, Change::steady(false)}), "Light wind."},
        {DaySentence::wind(DayWind{L::moderate, CompassPoint::southWest, Change::steady(false)}),
         "Moderate wind from the southwest."},
        {DaySentence::wind(DayWind{L::strong, std::nullopt, Change::steady(true)}), "Strong wind all day."},
        {DaySentence::wind(DayWind{L::veryStrong, CompassPoint::north, Change::steady(true)}),
         "Very strong wind from the north all day."},
        {DaySentence::wind(DayWind{L::calm, std::nullopt, Change::strengthening(P::evening)}),
         "Light wind, strengthening in the evening."},
        {DaySentence::wind(DayWind{L::strong, CompassPoint::west, Change::strengthening(P::afternoon)}),
         "Strong wind from the west, strengthening in the afternoon."},
        {DaySentence::wind(DayWind{L::strong, std::nullopt, Change::easing(P::night)}),
         "Strong wind, easing overnight."},
        {DaySentence::wind(DayWind{L::moderate, CompassPoint::southEast, Change::easing(P::evening)}),
         "Moderate wind from the southeast, easing in the evening."},
        {DaySentence::strongGusts(), "Strong gusts."},
        {DaySentence::strongGusts(DayTiming::parts({P::afternoon})), "Strong gusts in the afternoon."},
        {DaySentence::morningFog(), "Morning fog."},
        {DaySentence::frost(), "Frost."},
        {DaySentence::veryHot(), "Very hot."},
        {DaySentence::noticeablyWarmer(), "Noticeably warmer."},
        {DaySentence::noticeablyCooler(), "Noticeably cooler."},
    };
    // EXPECT rather than ASSERT, so every wrong case is reported in one run and the first does not
    // stop the rest.
    for (const Case& c : cases)
        EXPECT_EQ(text(c.sentence), c.english);
}

// Values that word the same or carry the same number must still differ when their case differs. An
// empty timing, all four parts and allDay all read "all day", yet as values they are not
// interchangeable.
TEST(DaySentence, EqualityComparesCaseAndCarriedValues) {
    EXPECT_NE(DaySky::clearing(2), DaySky::cloudingOver(2));
    EXPECT_NE(DaySky::level(2), DaySky::clearing(2));
    EXPECT_NE(DayTiming::parts({P::night, P::morning, P::afternoon, P::evening}), DayTiming::allDay());
    EXPECT_NE((DayWind{L::light, std::nullopt, Change::strengthening(P::morning)}),
              (DayWind{L::light, std::nullopt, Change::easing(P::morning)}));
    // strongGusts() with no timing is its own value, distinct from an explicit all-day timing.
    EXPECT_NE(DaySentence::strongGusts(), DaySentence::strongGusts(DayTiming::allDay()));
    EXPECT_NE(DaySentence::frost(), DaySentence::veryHot());
    // Two sentences with the same case and the same carried values compare equal.
    EXPECT_EQ(DaySentence::sky(DaySky::level(1), DayPrecipitation{K::snow, false, DayTiming::allDay()}),
              DaySentence::sky(DaySky::level(1), DayPrecipitation{K::snow, false, DayTiming::allDay()}));
}

// Separators come from WeatherLanguage::joined. "en" and "pt-BR" put one space between sentences.
TEST(DaySentence, JoinedForTheLanguage) {
    const std::vector<DaySentence> list{DaySentence::morningFog(), DaySentence::sky(DaySky::level(0)),
                                        DaySentence::frost()};
    EXPECT_EQ(DaySentence::text(list, "en"), "Morning fog. Clear. Frost.");
    EXPECT_EQ(DaySentence::text(list, "pt-BR"), "Morning fog. Clear. Frost.");
    // "zh-Hans" begins with "zh", so the sentences are joined with nothing between them.
    EXPECT_EQ(DaySentence::text(list, "zh-Hans"), "Morning fog.Clear.Frost.");
    // An empty list gives the empty string, and a single sentence gets no separator.
    EXPECT_EQ(DaySentence::text({}, "en"), "");
    EXPECT_EQ(DaySentence::text(std::vector{DaySentence::frost()}, "en"), "Frost.");
}

TEST(WeatherLanguage, TheCodeOfAPreferredLocalisation) {
    struct Case {
        std::optional<std::string_view> preferred;
        std::string code;
    };
    // Traced through code(): "_es" has its leading "_" skipped, leaving base "es". "-_" is all
    // separators, so the base is empty and gives "en". "ES" matches no base because the comparison
    // is case-sensitive, so it gives "en". "zh_TW" has base "zh", which first matches "zh-Hans".
    const std::vector<Case> cases{
        {std::nullopt, "en"}, {"en", "en"},    {"fr", "fr"},           {"pt-BR", "pt-BR"},
        {"pt-PT", "pt-BR"},   {"pt", "pt-BR"}, {"zh-Hant", "zh-Hans"}, {"zh_TW", "zh-Hans"},
        {"zh", "zh-Hans"},    {"en-GB", "en"}, {"de_AT", "de"},        {"ja", "en"},
        {"", "en"},           {"-_", "en"},    {"_es", "es"},          {"ES", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeatherLanguage::code(c.preferred), c.code) << c.preferred.value_or("none");
}

// code() reads the catalog's language on every call, so each load below must show up at once
// without any caching.
TEST(WeatherLanguage, FollowsTheCatalogsLanguageOnEveryCall) {
    TextCatalog& catalog = TextCatalog::shared();
    EXPECT_EQ(WeatherLanguage::code(), "en");
    // An empty document still switches the catalog's language. preferredCode reports the raw
    // "zh-Hant", and code() maps it to "zh-Hans".
    ASSERT_TRUE(catalog.loadDocument("{}", "zh-Hant").has_value());
    EXPECT_EQ(WeatherLanguage::preferredCode(), "zh-Hant");
    EXPECT_EQ(WeatherLanguage::code(), "zh-Hans");
    ASSERT_TRUE(catalog.loadDocument("{}", "pt-PT").has_value());
    EXPECT_EQ(WeatherLanguage::code(), "pt-BR");
    // Loading English again puts the shared catalog back in its starting language.
    ASSERT_TRUE(catalog.load("", "en").has_value());
    EXPECT_EQ(WeatherLanguage::code(), "en");
}

}  // namespace day_sentence_tests
}  // namespace varnel
