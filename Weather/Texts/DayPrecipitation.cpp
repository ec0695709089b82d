/*
 * Turns a DayPrecipitation into its localised phrase by picking a format by kind and likelihood,
 * then filling that format with the timing's own text.
 */
#include "Weather/Texts/DayPrecipitation.h"

#include <array>
#include <string_view>
#include "Foundation/WeatherTexts.h"

namespace varnel {

std::string text(const DayPrecipitation& precipitation) {
    struct Formats {
        std::string_view likely;
        std::string_view possible;
    };
    // In the declaration order of PrecipitationKind.
    constexpr std::array<Formats, 8> formats{{
        {"drizzle %@", "possible drizzle %@"},
        {"rain %@", "possible rain %@"},
        {"showers %@", "possible showers %@"},
        {"sleet %@", "possible sleet %@"},
        {"snow %@", "possible snow %@"},
        {"snow showers %@", "possible snow showers %@"},
        {"thunderstorms %@", "possible thunderstorms %@"},
        {"hail %@", "possible hail %@"},
    }};
    // The table is indexed by the kind's raw value, so it must keep PrecipitationKind's
    // declaration order and have one entry per kind.
    const Formats& f = formats[static_cast<std::size_t>(precipitation.kind)];
    return weatherFormat(precipitation.isLikely ? f.likely : f.possible, {text(precipitation.timing)});
}

}  // namespace varnel
