#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The eight points of the compass, clockwise from north (also the order of allCompassPoints).
/// Their raw values are the Spanish letters ("SO", "O" and "NO" for south-west, west and
/// north-west); the English letters are only the defaults of the localised abbreviations.
enum class CompassPoint : std::uint8_t {
    north,
    northEast,
    east,
    southEast,
    south,
    southWest,
    west,
    northWest
};

inline constexpr std::array<CompassPoint, 8> allCompassPoints{
    CompassPoint::north, CompassPoint::northEast, CompassPoint::east, CompassPoint::southEast,
    CompassPoint::south, CompassPoint::southWest, CompassPoint::west, CompassPoint::northWest};

constexpr std::string_view toString(CompassPoint point) noexcept {
    constexpr std::array<std::string_view, 8> raw{"N", "NE", "E", "SE", "S", "SO", "O", "NO"};
    return raw[static_cast<std::size_t>(point)];
}

/// The point whose raw value equals `text` exactly ("SO" is south-west; "SW" is none).
constexpr std::optional<CompassPoint> compassPointFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allCompassPoints);
}

/// The localised abbreviation, under "wind.direction.n" … "wind.direction.nw" with the English
/// letters as defaults.
std::string abbreviation(CompassPoint point);

/// The localised phrase naming where a wind comes from ("from the northeast"), keyed by its English
/// text.
std::string fromPhrase(CompassPoint point);

}  // namespace varnel
