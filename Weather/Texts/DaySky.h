#pragma once

#include <string>
#include <variant>
#include "Weather/WeatherCondition.h"

namespace varnel {

/// The sky of a forecast day in words. Sky levels run from 0 (clear) to 4 (overcast) and are named
/// by the titles of clear, mostly clear, partly cloudy, mostly cloudy and overcast; a level below 0
/// is named as 0 and one above 4 as 4. Equal when case and carried value are.
struct DaySky {
    /// The sky of the whole daytime.
    struct Level {
        int level = 2;
        friend bool operator==(const Level&, const Level&) = default;
    };
    /// Cloudier in the first half of the daytime (its level carried), then at least two levels
    /// clearer.
    struct Clearing {
        int firstHalfLevel = 2;
        friend bool operator==(const Clearing&, const Clearing&) = default;
    };
    /// Clearer in the first half of the daytime (its level carried), then at least two levels
    /// cloudier.
    struct CloudingOver {
        int firstHalfLevel = 2;
        friend bool operator==(const CloudingOver&, const CloudingOver&) = default;
    };
    /// The day's own condition, said when there are no steps to judge the sky by.
    struct Condition {
        WeatherCondition condition = WeatherCondition::unknown;
        friend bool operator==(const Condition&, const Condition&) = default;
    };

    std::variant<Level, Clearing, CloudingOver, Condition> value;

    static DaySky level(int level) { return {Level{level}}; }
    static DaySky clearing(int firstHalfLevel) { return {Clearing{firstHalfLevel}}; }
    static DaySky cloudingOver(int firstHalfLevel) { return {CloudingOver{firstHalfLevel}}; }
    static DaySky condition(WeatherCondition condition) { return {Condition{condition}}; }

    friend bool operator==(const DaySky&, const DaySky&) = default;
};

/// The condition whose title names a sky level: clear, mostly clear, partly cloudy, mostly cloudy,
/// overcast for 0 to 4, the level clamped to that range.
WeatherCondition skyCondition(int level) noexcept;

/// The localised text: the title of the level's condition, or of the day's condition; a changing
/// sky as "%@ in the morning, clearing in the afternoon" or "%@ in the morning, clouding over in
/// the afternoon" with the first half's title.
std::string text(const DaySky& sky);

}  // namespace varnel
