// Middle truncation and wrapping, measured with a fixed width per code point.
#include "UI/Dropdown/TextLines.h"

#include <gtest/gtest.h>
#include "UI/Dropdown/Tests/Support/ScaledMeasurer.h"

namespace varnel {
namespace text_lines_tests {

// The ellipsis is one code point as well, so it also measures 5 points.
const FontSpec font{10, FontWeight::regular, false, FontDesign::standard};  // 5 points per code point

TEST(TextLines, MiddleTruncationKeepsHeadAndTail) {
    const testing::ScaledMeasurer measurer;
    struct Case {
        const char* text;
        double width;
        const char* expected;
    };
    // Width 20 holds four code points, so the accented case keeps three around the ellipsis, the
    // head taking two; "ab" at width 0 still gets the ellipsis, wider than the width.
    const std::vector<Case> cases{
        {"Terminal", 40, "Terminal"},
        {"com.example.helper", 50, "com.e\u2026lper"},  // 10 code points fit: 5 + "…" + 4
        {"com.example.helper", 5, "\u2026"},
        {"a\u00e9\u00e9\u00e9\u00e9b", 20, "a\u00e9\u2026b"},  // never splits a UTF-8 sequence
        {"ab", 0, "\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(middleElidedText(c.text, c.width, font, measurer), c.expected) << c.text;
}

TEST(TextLines, WrapsAtSpacesAndShortensWordsWiderThanTheLine) {
    const testing::ScaledMeasurer measurer;
    // Width 60 holds 12 code points: "Sorted by use" would be 13, so "use" starts the second line.
    EXPECT_EQ(
        wrappedLines("Sorted by use over the last minute", 60, font, measurer),
        (std::vector<std::string>{"Sorted by", "use over the", "last minute"}));  // 12 code points a line
    EXPECT_EQ(wrappedLines("short", 60, font, measurer), std::vector<std::string>{"short"});
    // A single 16-code-point word keeps its first 5 plus the ellipsis, 6 in all.
    EXPECT_EQ(wrappedLines("abcdefghijklmnop", 30, font, measurer), std::vector<std::string>{"abcde\u2026"});
    EXPECT_EQ(wrappedLines("one\ntwo", 100, font, measurer), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(wrappedLines("", 100, font, measurer).empty());
}

TEST(TextLines, AtMostSoManyLinesTheLastEndingInAnEllipsis) {
    const testing::ScaledMeasurer measurer;
    const std::string text = "Sorted by use over the last minute";
    // The second line takes "use over the last minute" and is shortened to 11 code points plus the
    // ellipsis.
    EXPECT_EQ(wrappedLines(text, 60, font, measurer, 2),
              (std::vector<std::string>{"Sorted by", "use over th\u2026"}));
    EXPECT_EQ(wrappedLines(text, 60, font, measurer, 3), wrappedLines(text, 60, font, measurer));
    // A maximum of 0 is raised to 1, so the whole text is shortened onto one line.
    EXPECT_EQ(wrappedLines(text, 60, font, measurer, 0), std::vector<std::string>{"Sorted by u\u2026"});
    EXPECT_EQ(wrappedLines("short", 60, font, measurer, 2), std::vector<std::string>{"short"});
}

}  // namespace text_lines_tests
}  // namespace varnel
