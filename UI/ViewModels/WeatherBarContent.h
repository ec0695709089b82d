#pragma once

#include <string>
#include <vector>
#include "UI/MenuBar/MenuBarSnapshot.h"

namespace varnel {

/// The weather status item's picture and spoken label, as `WeatherModuleModel::barContent` answers
/// them.
struct WeatherBarContent {
    std::vector<BarPart> parts;
    std::string accessibilityLabel;

    friend bool operator==(const WeatherBarContent&, const WeatherBarContent&) = default;
};

}  // namespace varnel
