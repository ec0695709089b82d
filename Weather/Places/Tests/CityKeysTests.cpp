#include "Weather/Places/CityKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel {
namespace city_keys_tests {

TEST(CityKeys, FoldsCaseDiacriticsWidthAndWhiteSpace) {
    struct Row {
        std::string text;
        std::string folded;
    };
    const Row rows[] = {
        {"  S\u00e3o   Paulo  ", "sao paulo"},
        {"L'Aquila", "l'aquila"},
        {"\uff34\uff2f\uff2b\uff39\uff2f", "tokyo"},  // full-width ＴＯＫＹＯ
        {" \t\n\u3000\u00a0 ", ""},                   // white space only, ideographic and no-break too
        {"K\u00f6ln", "koln"},                        // precomposed ö
        {"Ko\u0308ln", "koln"},                       // o and a combining diaeresis
        {"Stra\u00dfe", "strasse"},                   // ß folds to ss
        {"\u0130stanbul", "istanbul"},                // İ without a Turkish locale
        {"\u00c9VORA", "evora"},
        {"Saint-\u00c9tienne-du-Rouvray", "saint-etienne-du-rouvray"},
        {"St. John's", "st. john's"},
        {"New\u2003York", "new york"},  // em space
        {"\uff76\uff9e", "\u30ab"},     // half-width ｶﾞ, its voicing mark dropped
        {"\u30ac", "\u30ab"},           // ガ: the same key
        {"\u0391\u03b8\u03ae\u03bd\u03b1", "\u03b1\u03b8\u03b7\u03bd\u03b1"},  // Αθήνα → αθηνα
        {"\uc11c\uc6b8", "\uc11c\uc6b8"},  // Hangul syllables stay composed
        {"\u5317\u4eac", "\u5317\u4eac"},
        {"\xff"
         "abc",
         "\ufffd"
         "abc"},  // invalid UTF-8 reads as U+FFFD
    };
    for (const Row& row : rows)
        EXPECT_EQ(CityKeys::fold(row.text), row.folded) << row.text;
}

TEST(CityKeys, FoldingIsIdempotent) {
    for (const std::string text : {"  S\u00e3o   Paulo  ", "\uff34\uff2f\uff2b\uff39\uff2f", "Stra\u00dfe",
                                   "\u0130stanbul", "\uff76\uff9e"}) {
        const std::string once = CityKeys::fold(text);
        EXPECT_EQ(CityKeys::fold(once), once) << text;
    }
}

}  // namespace city_keys_tests
}  // namespace varnel
