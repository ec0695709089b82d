#include "UI/Drawing/CachingTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace varnel {
namespace caching_text_measurer_tests {

// Each byte is a tenth of the font's size wide (plus a little per call, so that a width answered
// from a cache is told apart from one measured again); every call is logged.
class LoggingMeasurer final : public TextMeasurer {
public:
    double advance(std::string_view text, const FontSpec& font) const override {
        texts.emplace_back(text);
        return static_cast<double>(text.size()) * font.size / 10 + 0.001 * static_cast<double>(texts.size());
    }
    double ascender(const FontSpec& font) const override {
        ++lineCalls;
        return font.size * 0.75;
    }
    double descender(const FontSpec& font) const override {
        ++lineCalls;
        return -font.size * 0.25;
    }
    mutable std::vector<std::string> texts;
    mutable int lineCalls = 0;
};

constexpr FontSpec small{11, FontWeight::medium, true, FontDesign::standard};
constexpr FontSpec large{13, FontWeight::regular, false, FontDesign::standard};

TEST(CachingTextMeasurer, MeasuresEachTextOncePerFontAndAnswersWhatItMeasured) {
    LoggingMeasurer source;
    const CachingTextMeasurer cache(source);
    const double first = cache.advance("23 %", small);
    EXPECT_DOUBLE_EQ(first, 4 * 1.1 + 0.001);
    EXPECT_DOUBLE_EQ(cache.advance("23 %", small), first) << "answered from the cache";
    EXPECT_NE(cache.advance("23 %", large), first) << "another font is another width";
    // A text viewed from a longer buffer is the same text.
    const std::string line = "23 % of all";
    EXPECT_DOUBLE_EQ(cache.advance(std::string_view(line).substr(0, 4), small), first);
    EXPECT_EQ(cache.advance("", small), 0) << "an empty text is never measured";
    EXPECT_EQ(source.texts, (std::vector<std::string>{"23 %", "23 %"}));
    EXPECT_EQ(cache.measured(), 2u);

    EXPECT_DOUBLE_EQ(cache.lineHeight(large), std::ceil(13.0));
    EXPECT_DOUBLE_EQ(cache.ascender(large), 9.75);
    EXPECT_DOUBLE_EQ(cache.descender(large), -3.25);
    EXPECT_EQ(source.lineCalls, 2) << "a font's ascender and descender are asked once";
    EXPECT_EQ(cache.measured(), 2u) << "font metrics are not texts";
}

TEST(CachingTextMeasurer, ForgetsEverythingPastItsLimit) {
    LoggingMeasurer source;
    const CachingTextMeasurer cache(source, 3);
    for (const char* text : {"1", "2", "3"})
        cache.advance(text, small);
    cache.advance("1", small);
    EXPECT_EQ(cache.measured(), 3u) << "three texts fit";
    cache.advance("4", small);  // the fourth makes it start over
    cache.advance("4", small);
    cache.advance("1", small);
    EXPECT_EQ(source.texts, (std::vector<std::string>{"1", "2", "3", "4", "1"}));
    EXPECT_EQ(cache.measured(), 5u);
}

}  // namespace caching_text_measurer_tests
}  // namespace varnel
