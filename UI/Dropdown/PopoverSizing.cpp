/*
 * Derives the dropdown's height limit from its screen's usable height, e.g. 700 gives 676 and 150
 * gives 200.
 */
#include "UI/Dropdown/PopoverSizing.h"

#include <algorithm>
#include <cmath>

namespace varnel {

double popoverMaxHeight(std::optional<double> visibleHeight) {
    if (!visibleHeight) return 600;
    return std::max(std::floor(*visibleHeight - 24), 200.0);
}

double popoverContentHeight(double fittingHeight, double maxHeight) {
    return std::min(maxHeight, std::ceil(fittingHeight));
}

}  // namespace varnel
