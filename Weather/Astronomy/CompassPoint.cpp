/*
 * Works out the localised texts for a compass point. Each function looks up the point's row in an
 * eight-entry table using the enum's underlying value. The abbreviation is fetched by its key,
 * with the English letters passed as the fallback text. The phrase is fetched by its English text
 * alone.
 */
#include "Weather/Astronomy/CompassPoint.h"

#include "Foundation/WeatherTexts.h"

namespace varnel {

namespace {

struct PointTexts {
    std::string_view key;
    std::string_view english;
    std::string_view phrase;
};

// The rows must follow the enum's declaration order, because both functions index this table with
// the point's underlying value.
constexpr std::array<PointTexts, 8> texts{{
    {"wind.direction.n", "N", "from the north"},
    {"wind.direction.ne", "NE", "from the northeast"},
    {"wind.direction.e", "E", "from the east"},
    {"wind.direction.se", "SE", "from the southeast"},
    {"wind.direction.s", "S", "from the south"},
    {"wind.direction.sw", "SW", "from the southwest"},
    {"wind.direction.w", "W", "from the west"},
    {"wind.direction.nw", "NW", "from the northwest"},
}};

}  // namespace

std::string abbreviation(CompassPoint point) {
    const PointTexts& t = texts[static_cast<std::size_t>(point)];
    return weatherKeyedText(t.key, t.english);
}

std::string fromPhrase(CompassPoint point) {
    return weatherText(texts[static_cast<std::size_t>(point)].phrase);
}

}  // namespace varnel
