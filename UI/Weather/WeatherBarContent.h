#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "Weather/WeatherBarFormat.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherReport.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

class MenuBarRenderer;
struct BarImage;

/// The weather status item's picture and spoken label: its parts left to right (a condition
/// symbol, the temperature, today's high and low, the place's short label, as the bar format asks)
/// and what a screen reader says for it. Equal and hashed over both fields.
struct WeatherBarContent {
    std::vector<BarPart> parts;
    std::string accessibilityLabel;

    /// A report fetched this long before `now` or longer shows nothing.
    static constexpr std::chrono::seconds reportLifetime{86400};

    /// The content for `location` from `report` in `format`: the temperature of the conditions at
    /// `now` ("—" without them), the condition's symbol (the symbol of `unknown` by day without
    /// them), and today's high and low in the place's zone ("—" when the day is missing or its
    /// forecasts cover only the rest of the day). A report fetched 24 hours or more before `now`
    /// counts as none. Only the temperature unit of `units` matters. Every tone is primary. Reads
    /// no clock and builds no formatter or calendar once the place's zone has been used.
    static WeatherBarContent make(const WeatherReport* report, const WeatherLocation& location,
                                  WeatherBarFormat format, const WeatherUnits& units, Date now);
    /// The content of the item without a place: the symbol "cloud.sun", "—" and
    /// "Weather, no location".
    static WeatherBarContent noLocation();

    /// The picture exactly as the status item draws it, for a preview: the parts left to right 4 pt
    /// apart from x = 0, without the update dot, at max(2, `displayScale` rounded), for the dark
    /// appearance when `dark`, as a template image when every tone allows it (the weather's always
    /// do); one more picture on `renderer`'s count. An empty bitmap of the picture's size in points
    /// when none can be made.
    BarImage image(MenuBarRenderer& renderer, bool dark, double displayScale) const;

    friend bool operator==(const WeatherBarContent&, const WeatherBarContent&) = default;
};

std::size_t hashValue(const WeatherBarContent& content) noexcept;

}  // namespace varnel

template <>
struct std::hash<varnel::WeatherBarContent> {
    std::size_t operator()(const varnel::WeatherBarContent& content) const noexcept {
        return varnel::hashValue(content);
    }
};
