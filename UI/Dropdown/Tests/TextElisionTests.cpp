#include "UI/Dropdown/TextElision.h"

#include <gtest/gtest.h>

#include "UI/Dropdown/Tests/Support/ScaledMeasurer.h"

namespace varnel {
namespace text_elision_tests {

TEST(TextElision, KeepsTheLongestPrefixThatFitsWithTheEllipsis) {
    // One point per code point at size 2 (0.5 per point of size): "…" is 1 wide.
    const FontSpec font{2};
    const testing::ScaledMeasurer measurer;
    struct Case {
        const char* text;
        double width;
        const char* expected;
    };
    const Case cases[] = {
        {"Compressed", 10, "Compressed"},
        {"Compressed", 9, "Compress\u2026"},
        {"Used space", 6, "Used\u2026"},  // the blank before the cut goes
        {"Größe", 3, "Gr\u2026"},         // cut between code points
        {"Memory", 1, "\u2026"},
        {"Memory", 0, "\u2026"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elidedText(c.text, c.width, font, measurer), c.expected) << c.text;
}

}  // namespace text_elision_tests
}  // namespace varnel
