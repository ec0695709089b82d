#include "UI/Dropdown/RingFigureSizes.h"

#include <string>
#include "UI/Charts/RingFigure.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

// The first size from 23.5 down to 14.5 in half points at which `extra` plus the width of `figure`
// fits; 14 when none does. Sizes are counted in half points so no rounding accumulates.
double fit(std::string_view figure, double extra, const TextMeasurer& measurer) {
    constexpr int largest = static_cast<int>(ringFigureLargestSize * 2);
    constexpr int smallestMeasured = static_cast<int>(ringFigureSmallestSize * 2) + 1;
    for (int halves = largest; halves >= smallestMeasured; --halves) {
        const double size = halves / 2.0;
        if (measurer.advance(figure, roundedFigureFont(size)) + extra <= ringFigureWidth) return size;
    }
    return ringFigureSmallestSize;
}

}  // namespace

double fitRingDecimalFigureSize(std::string_view figure, const TextMeasurer& measurer) {
    return fit(figure, 0, measurer);
}

double fitRingPercentFigureSize(const TextMeasurer& measurer) {
    const double percent = measurer.advance("%", roundedUnitFont);
    return fit("100", percent + 1, measurer);
}

double ringDecimalFigureSize(const TextMeasurer& measurer) {
    static const double size = [&measurer] {
        const std::string figure = VNFormat::numberStyle(2, true).format(88.88).value_or("88.88");
        return fitRingDecimalFigureSize(figure, measurer);
    }();
    return size;
}

double ringPercentFigureSize(const TextMeasurer& measurer) {
    static const double size = fitRingPercentFigureSize(measurer);
    return size;
}

}  // namespace varnel
