#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/Color.h"
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// How a symbol's drawing is turned before use.
enum class SymbolTransform : std::uint8_t { none, mirrorHorizontally, rotateClockwise90 };

/// Where the drawing of one symbol name comes from and how large it is.
struct SymbolEntry {
    std::string_view name;      // the symbol name the interface uses, such as "memorychip"
    std::string_view resource;  // the drawing: "bootstrap/<file>.svg" or "mdi/<file>.svg"
    SymbolTransform transform = SymbolTransform::none;
    /// The ink box of the drawing in its own units, before the transform: the part of the drawing an
    /// image shows, so that a narrow symbol makes a narrow image.
    Rect inkBox;
    /// Units of the drawing that make the height of a full symbol (16 for the Bootstrap set, whose
    /// drawings fill their box; 20 for the Material set, which keeps a margin of 2 in 24).
    double designUnits = 16;
};

/// What one layer of a layered symbol shows; the dark appearance colours a layer by its role.
enum class SymbolLayerRole : std::uint8_t { cloud, sun, moon, stars, precipitation, bolt, body, mercury };

/// One layer of a layered symbol: a drawing in the symbol's own box, drawn in one colour.
struct SymbolLayer {
    SymbolLayerRole role = SymbolLayerRole::cloud;
    /// The layer's place in the symbol's palette: 0 primary, 1 secondary, 2 tertiary.
    std::uint8_t paletteIndex = 0;
    /// Whether the layer clears a gap around itself in the layers drawn before it.
    bool knocksOut = false;
    /// The layer's drawing, made by the build: "layers/<name>.<n>.svg".
    std::string_view resource;
};

/// A symbol drawn as layers, back to front.
struct LayeredSymbol {
    std::string_view name;
    std::span<const SymbolLayer> layers;
};

/// The interface's symbol names mapped to drawings, each with a fixed size. Sizes are the images'
/// sizes in points at a symbol point size (13 pt for the menu bar): a full-height symbol is 1.2 × the
/// point size high; each side is rounded to the nearest half point. An unknown name has size 0 × 0.
class SymbolTable {
public:
    static constexpr double menuBarPointSize = 13;

    /// Every known symbol, in a fixed order.
    static std::span<const SymbolEntry> entries() noexcept;
    /// The entry of `name`, or null when the name is unknown.
    static const SymbolEntry* entry(std::string_view name) noexcept;
    /// The image size of `name` in points at `pointSize`, after the entry's transform; 0 × 0 when unknown.
    static Size size(std::string_view name, double pointSize = menuBarPointSize) noexcept;

    /// The weather symbols drawn as layers (from the build's layer table), in the table's order.
    static std::span<const LayeredSymbol> layeredSymbols() noexcept;
    /// The layers of `name`, back to front; empty for a symbol of one drawing or an unknown name.
    static std::span<const SymbolLayer> layers(std::string_view name) noexcept;
    /// The width of the gap a knocking-out layer clears around itself, in units of the drawing.
    static constexpr double knockOutGap = 0.6;
};

/// Symbol images: the drawing of a name tinted in one colour, at a scale. Implemented by the Qt side
/// (SVG drawings rendered and cached); injected into renderers. Main thread only.
class SymbolImages {
public:
    virtual ~SymbolImages() = default;

    /// The image of `name` at `SymbolTable::size(name, pointSize)` points and `scale` device pixels per
    /// point, every inked pixel in `color` (its alpha times the drawing's coverage). The empty image (0 × 0)
    /// for an unknown name or a drawing that cannot be read. The reference stays valid as long as this
    /// object: images are cached by name, colour, point size and scale and never evicted.
    virtual const Bitmap& image(std::string_view name, Color color, double scale,
                                double pointSize = SymbolTable::menuBarPointSize) = 0;

    /// The image of `name` with each of its layers (SymbolTable::layers) in the colour of the same
    /// index, drawn back to front with their gaps; a symbol of one drawing takes the first colour. A
    /// layer beyond the colours given takes the last one; no colours give the empty image. Cached as
    /// `image` is. This default draws the whole symbol in the first colour.
    virtual const Bitmap& layeredImage(std::string_view name, std::span<const Color> layerColors,
                                       double scale, double pointSize = SymbolTable::menuBarPointSize) {
        if (layerColors.empty()) return image({}, Color{}, 0, pointSize);
        return image(name, layerColors.front(), scale, pointSize);
    }
};

}  // namespace varnel
