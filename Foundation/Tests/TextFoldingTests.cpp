/*
 * Checks four text helpers against fixed cases. withoutDiacritics strips combining marks but keeps
 * letters such as ß and Ø, which have no mark to strip. upperCased applies the full case mapping,
 * which can lengthen text. lettersAndNumbers drops everything outside those two classes.
 * characterCount and prefixCharacters count and cut by user-perceived characters rather than by
 * bytes or code points.
 */
#include "Foundation/TextFolding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace text_folding_tests {

TEST(TextFolding, FoldsDiacriticsWithoutALocale) {
    struct Case {
        const char* text;
        const char* folded;
    };
    // Ill-formed input is not passed through: the lone byte \xFF comes back as the three-byte
    // replacement sequence, and an empty string stays empty.
    for (const Case& c : {Case{"Köln", "Koln"}, Case{"São Paulo", "Sao Paulo"}, Case{"Zürich", "Zurich"},
                          Case{"e\xCC\x81", "e"},  // e + combining acute
                          Case{"Groß", "Groß"}, Case{"Øresund", "Øresund"}, Case{"İstanbul", "Istanbul"},
                          Case{"", ""}, Case{"\xFF", "\xEF\xBF\xBD"}}) {
        EXPECT_EQ(withoutDiacritics(c.text), c.folded) << c.text;
    }
}

TEST(TextFolding, UpperCasesWithTheFullMapping) {
    // The full mapping can lengthen the text: ß becomes two letters here, as the ligature does
    // below.
    EXPECT_EQ(upperCased("Groß"), "GROSS");
    EXPECT_EQ(upperCased("istanbul"), "ISTANBUL");  // no Turkish dotted capital without a locale
    EXPECT_EQ(upperCased("ǆ"), "Ǆ");
    EXPECT_EQ(upperCased("ﬁ"), "FI");
}

TEST(TextFolding, KeepsLettersAndNumbers) {
    EXPECT_EQ(lettersAndNumbers("St. Gallen"), "StGallen");
    // The superscript two and the fraction count as numbers, so they stay, while the hyphen,
    // underscore, space and ! go.
    EXPECT_EQ(lettersAndNumbers("a-b_c 1²½!"), "abc1²½");
    EXPECT_EQ(lettersAndNumbers("東京 23区"), "東京23区");
    EXPECT_EQ(lettersAndNumbers("e\xCC\x81"), "e");  // a nonspacing mark is neither
    EXPECT_EQ(lettersAndNumbers("  --  "), "");
}

TEST(TextFolding, CountsAndCutsUserPerceivedCharacters) {
    struct Case {
        const char* text;
        std::size_t count;
        const char* firstTwo;
    };
    const std::vector<Case> cases{
        {"", 0, ""},
        {"Oslo", 4, "Os"},
        {"e\xCC\x81t\xC3\xA9", 3, "e\xCC\x81t"},  // a combining mark stays with its letter
        {"\xF0\x9F\x87\xAA\xF0\x9F\x87\xB8\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2,
         "\xF0\x9F\x87\xAA\xF0\x9F\x87\xB8\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},  // two flags
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!", 2,
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!"},  // a joined emoji
        {"\r\nx", 2, "\r\nx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(characterCount(c.text), c.count) << c.text;
        // A cluster may span many bytes: the flag pair and the joined emoji each come back whole,
        // and \r\n counts as one character.
        EXPECT_EQ(prefixCharacters(c.text, 2), c.firstTwo) << c.text;
        EXPECT_EQ(prefixCharacters(c.text, 0), "") << c.text;
        // A count past the end returns the whole text unchanged.
        EXPECT_EQ(prefixCharacters(c.text, 100), c.text) << c.text;
    }
    EXPECT_EQ(prefixCharacters("e\xCC\x81t\xC3\xA9", 1), "e\xCC\x81");
}

}  // namespace text_folding_tests
}  // namespace varnel
