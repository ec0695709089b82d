#include "UI/Charts/RingFigure.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace varnel {
namespace ring_figure_tests {

// Measures every byte as `perPoint` × the font size wide (units as a fixed width), and records the
// largest width it was asked to measure a figure in.
class ScalingMeasurer final : public TextMeasurer {
public:
    explicit ScalingMeasurer(double perPoint, double unitWidth = 10)
        : perPoint_(perPoint), unitWidth_(unitWidth) {}
    double advance(std::string_view text, const FontSpec& font) const override {
        if (font == roundedUnitFont) return unitWidth_;
        EXPECT_EQ(font.weight, FontWeight::semibold);
        EXPECT_TRUE(font.tabularDigits);
        sizes.push_back(font.size);
        return perPoint_ * font.size * static_cast<double>(text.size());
    }
    double ascender(const FontSpec& font) const override { return font.size * 0.8; }
    double descender(const FontSpec& font) const override { return -font.size * 0.2; }
    mutable std::vector<double> sizes;

private:
    double perPoint_;
    double unitWidth_;
};

TEST(RingFigure, ShrinksByHalfPointsUntilTheWidestFits) {
    struct Case {
        const char* name;
        double diameter;
        double lineWidth;
        double perPoint;  // text width per point of size, per byte
        std::optional<std::string_view> unit;
        double size;
    };
    // Diameter 80, line 6: inner 68, start floor(23.12 × 2) / 2 = 23; room 68 × 0.74 = 50.32.
    const std::vector<Case> cases{
        // "100%" at 23 pt is 4 × 0.5 × 23 = 46 ≤ 50.32: kept.
        {"fits at once", 80, 6, 0.5, std::nullopt, 23},
        // 4 × 0.6 × s ≤ 50.32 → s ≤ 20.97: 20.5.
        {"shrinks", 80, 6, 0.6, std::nullopt, 20.5},
        // The unit takes 10 + 1: 4 × 0.6 × s ≤ 39.32 → s ≤ 16.38: 16.
        {"with a unit", 80, 6, 0.6, "GB", 16},
        {"never fits", 80, 6, 5, std::nullopt, 14},
        {"stroke wider than the ring", 10, 6, 0.5, std::nullopt, 14},
        {"undefined diameter", std::numeric_limits<double>::quiet_NaN(), 6, 0.5, std::nullopt, 14},
    };
    for (const Case& c : cases) {
        const ScalingMeasurer measurer(c.perPoint);
        const RingFigure figure("100%", c.diameter, c.lineWidth, c.unit, measurer);
        EXPECT_EQ(figure.size, c.size) << c.name;
        EXPECT_EQ(figure, RingFigure(c.size)) << c.name;
    }
}

TEST(RingFigure, MeasuresFromTheStartingSizeDownAndNeverAtOrBelowFourteen) {
    const ScalingMeasurer measurer(5);
    (void)RingFigure("100%", 80, 6, std::nullopt, measurer);
    ASSERT_FALSE(measurer.sizes.empty());
    EXPECT_EQ(measurer.sizes.front(), 23);
    EXPECT_EQ(measurer.sizes.back(), 14.5);
    EXPECT_EQ(measurer.sizes.size(), 18u);  // 23, 22.5, …, 14.5

    // A starting size of 14 or less measures nothing.
    const ScalingMeasurer small(0.1);
    EXPECT_EQ(RingFigure("100%", 40, 6, std::nullopt, small).size, 14);
    EXPECT_TRUE(small.sizes.empty());
}

TEST(RingFigure, FontsAreTheFiguresOwn) {
    EXPECT_EQ(RingFigure(21.5).font(), (FontSpec{21.5, FontWeight::semibold, true, FontDesign::rounded}));
    EXPECT_EQ(RingFigure::unit, (FontSpec{11, FontWeight::medium, false, FontDesign::rounded}));
    EXPECT_EQ(RingFigure().size, 14);
}

}  // namespace ring_figure_tests
}  // namespace varnel
