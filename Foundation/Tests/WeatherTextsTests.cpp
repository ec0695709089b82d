/*
 * Tests the weather texts on a local TextCatalog. With nothing loaded, each call answers its
 * English and records it. A loaded language answers under the English key and falls back to
 * English for keys it lacks. fillingPlaceholders replaces each %@ in turn.
 */
#include "Foundation/WeatherTexts.h"

#include <gtest/gtest.h>

namespace varnel {
namespace weather_texts_tests {

TEST(WeatherTexts, EnglishIsTheKeyAndTheDefault) {
    TextCatalog catalog;
    EXPECT_EQ(weatherText("Overcast", catalog), "Overcast");
    EXPECT_EQ(weatherKeyedText("wind.weak", "Light wind", catalog), "Light wind");
    EXPECT_EQ(weatherFormat("%@ with %@.", {"Sunny", "light wind"}, catalog), "Sunny with light wind.");
    const auto recorded = catalog.recordedTexts();
    // Recorded texts come out in key order, so the format, which starts with %, comes before the
    // letter keys; each carries its English as given and an empty comment.
    ASSERT_EQ(recorded.size(), 3U);
    EXPECT_EQ(recorded[0], (RecordedText{"%@ with %@.", "%@ with %@.", ""}));
    EXPECT_EQ(recorded[1], (RecordedText{"Overcast", "Overcast", ""}));
    EXPECT_EQ(recorded[2], (RecordedText{"wind.weak", "Light wind", ""}));
}

TEST(WeatherTexts, ALoadedLanguageAnswersUnderTheEnglishKey) {
    TextCatalog catalog;
    ASSERT_TRUE(catalog
                    .loadDocument(R"({"Overcast": "Cubierto", "wind.weak": "Viento en calma",
                                      "%@ with %@.": "%@ con %@."})",
                                  "es")
                    .has_value());
    EXPECT_EQ(weatherText("Overcast", catalog), "Cubierto");
    // A key the loaded language lacks still answers in English.
    EXPECT_EQ(weatherText("Fog", catalog), "Fog");
    EXPECT_EQ(weatherKeyedText("wind.weak", "Light wind", catalog), "Viento en calma");
    EXPECT_EQ(weatherKeyedText("wind.direction.n", "N", catalog), "N");
    EXPECT_EQ(weatherFormat("%@ with %@.", {"Soleado", "viento flojo"}, catalog),
              "Soleado con viento flojo.");
}

TEST(WeatherTexts, PlaceholdersTakeTheArgumentsInOrder) {
    struct Case {
        const char* format;
        std::initializer_list<std::string_view> arguments;
        const char* filled;
    };
    // Placeholders take the arguments left to right. A placeholder with no argument left stays as
    // %@, extra arguments are dropped, and a lone % is plain text.
    for (const Case& c :
         {Case{"%@, %@, and %@", {"a", "b", "c"}, "a, b, and c"},
          Case{"%@%@", {"%@", "x"}, "%@x"},  // an argument is not searched again
          Case{"%@ and %@", {"a"}, "a and %@"}, Case{"no placeholder", {"a"}, "no placeholder"},
          Case{"50%", {}, "50%"}, Case{"", {"a"}, ""}}) {
        EXPECT_EQ(fillingPlaceholders(c.format, c.arguments), c.filled) << c.format;
    }
}

}  // namespace weather_texts_tests
}  // namespace varnel
