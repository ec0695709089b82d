/*
 * Maps interface symbol names to a drawing resource, a transform, an ink box and the number of
 * design units of that drawing, all held in one fixed constexpr table. Lookups search that table
 * by exact name. size() turns an ink box into points at a requested point size, rounded to half
 * points. A generated table gives the layers of the compound symbols. Everything is static and
 * never changes at run time, so the pointers and spans returned stay valid for the whole program.
 */
#include "UI/Drawing/SymbolTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace varnel {

namespace {

// Drawings of the Bootstrap icon set (MIT) and of the Material Design icon set (Apache-2.0), both
// installed by scripts/setup and compiled into the application's resources by the build. The ink boxes
// were measured from the alpha of each drawing rendered at 64 pixels per unit, to an eighth of a unit;
// the moon phases keep the whole disc so that every phase is the same size.
// The compound weather symbols ("cloud.sun.rain.fill", "cloud.moon.rain.fill", "cloud.sun.bolt.fill")
// have no drawing of their own: they are drawn from their layers, whose ink they measure.
constexpr std::array<SymbolEntry, 79> symbolEntries{{
    {"cpu", "bootstrap/cpu.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"memorychip", "bootstrap/memory.svg", SymbolTransform::none, {0, 3, 16, 10}, 16},
    {"arrow.up.arrow.down",
     "bootstrap/arrow-down-up.svg",
     SymbolTransform::mirrorHorizontally,
     {0, 1, 16, 14},
     16},
    {"internaldrive", "bootstrap/hdd.svg", SymbolTransform::none, {0, 3, 16, 10}, 16},
    {"bolt", "bootstrap/lightning-charge.svg", SymbolTransform::none, {2.5, 0, 11, 16}, 16},
    {"thermometer.medium", "bootstrap/thermometer-half.svg", SymbolTransform::none, {4.5, 0, 7, 16}, 16},
    {"cloud.sun", "bootstrap/cloud-sun.svg", SymbolTransform::none, {0, 1, 16, 15}, 16},
    {"wifi", "bootstrap/wifi.svg", SymbolTransform::none, {0.5, 3, 15, 10.25}, 16},
    {"cable.connector", "bootstrap/ethernet.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"bolt.horizontal",
     "bootstrap/lightning-charge.svg",
     SymbolTransform::rotateClockwise90,
     {2.5, 0, 11, 16},
     16},
    {"lock.shield", "bootstrap/shield-lock.svg", SymbolTransform::none, {1, 0, 14, 16}, 16},
    {"network", "bootstrap/globe2.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"bolt.fill", "bootstrap/lightning-charge-fill.svg", SymbolTransform::none, {2.5, 0, 11, 16}, 16},
    {"arrow.up.forward.app", "bootstrap/box-arrow-up-right.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"slider.horizontal.3", "bootstrap/sliders.svg", SymbolTransform::none, {0, 1, 16, 15}, 16},
    {"checkmark", "bootstrap/check-lg.svg", SymbolTransform::none, {3, 3.75, 11, 8.5}, 16},
    {"gauge.with.dots.needle.67percent",
     "bootstrap/speedometer2.svg",
     SymbolTransform::none,
     {0, 2, 16, 12},
     16},
    {"gauge.with.dots.needle.33percent",
     "bootstrap/speedometer2.svg",
     SymbolTransform::mirrorHorizontally,
     {0, 2, 16, 12},
     16},
    {"list.bullet", "bootstrap/list-ul.svg", SymbolTransform::none, {1, 2.5, 14, 10}, 16},
    {"gearshape.2", "mdi/cogs.svg", SymbolTransform::none, {2.25, 2, 20.5, 21}, 20},
    {"gearshape", "bootstrap/gear.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"arrow.down.doc", "bootstrap/file-earmark-arrow-down.svg", SymbolTransform::none, {2, 0, 12, 16}, 16},
    {"square.and.pencil", "bootstrap/pencil-square.svg", SymbolTransform::none, {1, 0.5, 14.625, 14.5}, 16},
    {"externaldrive", "bootstrap/device-hdd.svg", SymbolTransform::none, {2, 0, 12, 16}, 16},
    {"arrow.down", "bootstrap/arrow-down.svg", SymbolTransform::none, {3.5, 1, 9, 14}, 16},
    {"arrow.up", "bootstrap/arrow-up.svg", SymbolTransform::none, {3.5, 1, 9, 14}, 16},
    {"ellipsis", "bootstrap/three-dots.svg", SymbolTransform::none, {1.5, 6.5, 13, 3}, 16},
    {"xmark", "bootstrap/x-lg.svg", SymbolTransform::none, {2, 2, 12, 12}, 16},
    {"exclamationmark.triangle",
     "bootstrap/exclamation-triangle.svg",
     SymbolTransform::none,
     {0, 1, 16, 14},
     16},
    {"eye.slash", "bootstrap/eye-slash.svg", SymbolTransform::none, {0, 1.625, 16, 12.75}, 16},
    {"sun.max.fill", "bootstrap/sun-fill.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"moon.stars.fill", "bootstrap/moon-stars-fill.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"cloud.sun.fill", "bootstrap/cloud-sun-fill.svg", SymbolTransform::none, {0, 1, 16, 15}, 16},
    {"cloud.moon.fill", "bootstrap/cloud-moon-fill.svg", SymbolTransform::none, {0, 1, 16, 15}, 16},
    {"cloud.fill", "bootstrap/cloud-fill.svg", SymbolTransform::none, {0, 2, 16, 11}, 16},
    {"cloud.fog.fill", "bootstrap/cloud-fog2-fill.svg", SymbolTransform::none, {0, 3, 16, 10}, 16},
    {"cloud.drizzle.fill", "bootstrap/cloud-drizzle-fill.svg", SymbolTransform::none, {0, 1, 16, 15}, 16},
    {"cloud.rain.fill", "bootstrap/cloud-rain-fill.svg", SymbolTransform::none, {0, 1, 16, 15}, 16},
    {"cloud.heavyrain.fill",
     "bootstrap/cloud-rain-heavy-fill.svg",
     SymbolTransform::none,
     {0, 0, 16, 16},
     16},
    {"cloud.sleet.fill", "bootstrap/cloud-sleet-fill.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"cloud.snow.fill", "bootstrap/cloud-snow-fill.svg", SymbolTransform::none, {0, 0.25, 16, 15.75}, 16},
    {"snowflake", "bootstrap/snow.svg", SymbolTransform::none, {1, 0, 14, 16}, 16},
    {"cloud.bolt.rain.fill",
     "bootstrap/cloud-lightning-rain-fill.svg",
     SymbolTransform::none,
     {0, 0, 16, 16},
     16},
    {"cloud.hail.fill", "bootstrap/cloud-hail-fill.svg", SymbolTransform::none, {0, 0.5, 16, 15.5}, 16},
    {"cloud.sun.rain.fill", "layers/cloud.sun.rain.fill", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"cloud.moon.rain.fill", "layers/cloud.moon.rain.fill", SymbolTransform::none, {0, 0.4, 16, 15.6}, 16},
    {"cloud.sun.bolt.fill", "layers/cloud.sun.bolt.fill", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"location.north.fill", "mdi/navigation.svg", SymbolTransform::none, {4.5, 2, 15, 19}, 20},
    {"sunrise.fill", "bootstrap/sunrise-fill.svg", SymbolTransform::none, {0, 1, 16, 11.5}, 16},
    {"sunset.fill", "bootstrap/sunset-fill.svg", SymbolTransform::none, {0, 1, 16, 11.5}, 16},
    {"moonrise.fill", "mdi/weather-moonset-up.svg", SymbolTransform::none, {2, 7, 20, 14.125}, 20},
    {"moonset.fill", "mdi/weather-moonset-down.svg", SymbolTransform::none, {2, 7, 20, 14}, 20},
    {"moonphase.new.moon", "mdi/moon-new.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"moonphase.waxing.crescent", "mdi/moon-waxing-crescent.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"moonphase.first.quarter", "mdi/moon-first-quarter.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"moonphase.waxing.gibbous", "mdi/moon-waxing-gibbous.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"moonphase.full.moon", "mdi/moon-full.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"moonphase.waning.gibbous", "mdi/moon-waning-gibbous.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"moonphase.last.quarter", "mdi/moon-last-quarter.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"moonphase.waning.crescent", "mdi/moon-waning-crescent.svg", SymbolTransform::none, {2, 2, 20, 20}, 20},
    {"sunrise", "bootstrap/sunrise.svg", SymbolTransform::none, {0, 1, 16, 11.5}, 16},
    {"sunset", "bootstrap/sunset.svg", SymbolTransform::none, {0, 1, 16, 11.5}, 16},
    {"clock", "bootstrap/clock.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"chevron.up.chevron.down", "bootstrap/chevron-expand.svg", SymbolTransform::none, {3.5, 2, 9, 12}, 16},
    {"chevron.down", "bootstrap/chevron-down.svg", SymbolTransform::none, {1.5, 4.5, 13, 7}, 16},
    {"chevron.right", "bootstrap/chevron-right.svg", SymbolTransform::none, {4.5, 1.5, 7, 13}, 16},
    {"exclamationmark.icloud", "mdi/cloud-alert-outline.svg", SymbolTransform::none, {1, 4, 22, 16}, 20},
    {"arrow.clockwise", "bootstrap/arrow-clockwise.svg", SymbolTransform::none, {2, 0.25, 12, 13.75}, 16},
    {"mappin.and.ellipse", "bootstrap/geo.svg", SymbolTransform::none, {3, 0, 10, 16}, 16},
    {"star.fill", "bootstrap/star-fill.svg", SymbolTransform::none, {0, 0.5, 16, 15}, 16},
    {"checkmark.square.fill", "bootstrap/check-square-fill.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"square", "bootstrap/square.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"info.circle", "bootstrap/info-circle.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"menubar.rectangle", "bootstrap/window.svg", SymbolTransform::none, {0, 1, 16, 14}, 16},
    {"line.3.horizontal", "bootstrap/list.svg", SymbolTransform::none, {2.5, 3.5, 11, 9}, 16},
    {"arrow.up.right", "bootstrap/arrow-up-right.svg", SymbolTransform::none, {2, 2, 12, 12}, 16},
    {"arrow.down.circle.fill",
     "bootstrap/arrow-down-circle-fill.svg",
     SymbolTransform::none,
     {0, 0, 16, 16},
     16},
    {"arrow.down.circle", "bootstrap/arrow-down-circle.svg", SymbolTransform::none, {0, 0, 16, 16}, 16},
    {"folder.badge.questionmark",
     "mdi/folder-question-outline.svg",
     SymbolTransform::none,
     {2, 4, 20, 16},
     20},
}};

// The layer table, made by the build from Resources/Symbols/weather-layers.json.
#include "WeatherSymbolLayers.inc"

// std::round rounds halves away from zero, so 10.725 becomes 21.45 → 21 → 10.5 and 1.25 becomes
// 2.5 → 3 → 1.5.
double roundToHalf(double value) { return std::round(value * 2) / 2; }

}  // namespace

// Returns the whole entry table, in the order it is declared.
std::span<const SymbolEntry> SymbolTable::entries() noexcept { return symbolEntries; }

// Compares whole names exactly and case-sensitively, scanning the table in order and stopping at
// the first match.
const SymbolEntry* SymbolTable::entry(std::string_view name) noexcept {
    const auto found = std::find_if(symbolEntries.begin(), symbolEntries.end(),
                                    [name](const auto& e) { return e.name == name; });
    // Returns nullptr for an unknown name; otherwise it returns a pointer into the static table,
    // which never dangles.
    return found == symbolEntries.end() ? nullptr : &*found;
}

// Returns the symbol's ink size in points, not the size of its whole design square.
Size SymbolTable::size(std::string_view name, double pointSize) noexcept {
    const SymbolEntry* found = entry(name);
    // An unknown name, a NaN or infinite size, or a size of zero or less gives the zero Size, so a
    // caller can treat an empty result as "nothing to draw".
    if (found == nullptr || !std::isfinite(pointSize) || pointSize <= 0) return {};
    // For a 16-unit drawing at 16 points this is 1.2 * 16 / 16 = 1.2; for a 20-unit drawing at 16
    // points it is 0.96.
    const double pointsPerUnit = 1.2 * pointSize / found->designUnits;
    // Take "checkmark" (ink 11 by 8.5, 16 units) at 13 points: pointsPerUnit is 0.975, so the
    // width is 10.725 → 10.5 and the height is 8.2875 → 8.5. The 0.5 floor keeps a very small size
    // from rounding to zero; at 0.1 points the width 0.0825 rounds to 0 and is raised to 0.5.
    double width = std::max(0.5, roundToHalf(found->inkBox.width * pointsPerUnit));
    double height = std::max(0.5, roundToHalf(found->inkBox.height * pointsPerUnit));
    // The ink box is measured on the drawing before it is turned, so a quarter turn swaps the
    // sides. Take "bolt.horizontal" (ink 11 by 16) at 16 points: it becomes 13 by 19 and then,
    // swapped, 19 by 13. A horizontal mirror leaves the size as it is.
    if (found->transform == SymbolTransform::rotateClockwise90) std::swap(width, height);
    return {width, height};
}

// Exposes the generated layer table, read-only and in its own order.
std::span<const LayeredSymbol> SymbolTable::layeredSymbols() noexcept { return layeredSymbolTable; }

// Scans the generated table in order and returns the layers of the first symbol with exactly this
// name. The result can be used as long as the program runs.
std::span<const SymbolLayer> SymbolTable::layers(std::string_view name) noexcept {
    for (const LayeredSymbol& symbol : layeredSymbolTable) {
        if (symbol.name == name) return symbol.layers;
    }
    // A name with no layered entry gives an empty span, so callers can test empty() without a
    // separate lookup.
    return {};
}

}  // namespace varnel
