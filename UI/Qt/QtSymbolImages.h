#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include "UI/Drawing/SymbolTable.h"

namespace varnel {

/// Symbol images from the SVG drawings compiled into the application's resources: each drawing's ink
/// box rendered by QSvgRenderer at the table's size and scale, turned as the table says, then tinted
/// by a SourceIn fill of the colour. A layered symbol is drawn layer by layer, back to front, each
/// tinted on its own; before a layer that knocks out, a gap around it (the layer's shape moved
/// around a circle of SymbolTable::knockOutGap units) is cleared from what is drawn, so the one-tone
/// image keeps the gaps of the coloured one. Cached by name, colours, point size and scale, never
/// evicted. Needs a QGuiApplication. Main thread only.
class QtSymbolImages final : public SymbolImages {
public:
    QtSymbolImages();

    const Bitmap& image(std::string_view name, Color color, double scale,
                        double pointSize = SymbolTable::menuBarPointSize) override;
    const Bitmap& layeredImage(std::string_view name, std::span<const Color> layerColors, double scale,
                               double pointSize = SymbolTable::menuBarPointSize) override;

    std::size_t cacheSize() const noexcept { return cache_.size(); }
    /// How many SVG drawings have been rendered: a cached image renders none.
    std::uint64_t drawingsRendered() const noexcept { return drawingsRendered_; }

private:
    using Key = std::tuple<std::string, std::vector<double>, double, double>;
    const Bitmap& render(std::string_view name, std::span<const Color> layerColors, double scale,
                         double pointSize);

    std::map<Key, Bitmap, std::less<>> cache_;
    Bitmap empty_;
    std::uint64_t drawingsRendered_ = 0;
};

/// The symbol images every widget of the interface draws with, so that a symbol rendered for one
/// widget serves the others. Main thread only; needs a QGuiApplication.
QtSymbolImages& widgetSymbols();

}  // namespace varnel
