#pragma once

#include <optional>
#include <set>
#include "Foundation/UUID.h"

namespace varnel {

/// Which places are needed right now: those the weather menu bar item shows and the one the open
/// weather dropdown shows. A value; equality compares both fields.
struct WeatherDemand {
    /// The places shown by the weather menu bar item.
    std::set<UUID> menuBarLocationIDs;
    /// The place shown in the open weather dropdown; none while it is closed.
    std::optional<UUID> popoverLocationID;

    /// No place in the menu bar and the dropdown closed.
    static WeatherDemand none() { return {}; }

    friend bool operator==(const WeatherDemand&, const WeatherDemand&) = default;
};

}  // namespace varnel
