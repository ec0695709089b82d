#pragma once

#include <map>
#include <string>
#include <tuple>
#include "UI/Drawing/SymbolTable.h"

namespace varnel {

/// Symbol images from the SVG drawings compiled into the application's resources: each drawing's ink
/// box rendered by QSvgRenderer at the table's size and scale, turned as the table says, then tinted
/// by a SourceIn fill of the colour. Cached by name, colour, point size and scale, never evicted.
/// Needs a QGuiApplication. Main thread only.
class QtSymbolImages final : public SymbolImages {
public:
    QtSymbolImages();

    const Bitmap& image(std::string_view name, Color color, double scale,
                        double pointSize = SymbolTable::menuBarPointSize) override;

    std::size_t cacheSize() const noexcept { return cache_.size(); }

private:
    using Key = std::tuple<std::string, double, double, double, double, double, double>;
    std::map<Key, Bitmap> cache_;
    Bitmap empty_;
};

/// The symbol images every widget of the interface draws with, so that a symbol rendered for one
/// widget serves the others. Main thread only; needs a QGuiApplication.
QtSymbolImages& widgetSymbols();

}  // namespace varnel
