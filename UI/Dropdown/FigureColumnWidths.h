#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Dropdown/FigureColumns.h"

namespace varnel {

/// The width of the cells of figure columns. A cell is as wide as the widest of every template in
/// `VNFont.value`, both column titles in `VNFont.caption` and its own text (in the caption font for a
/// header cell, the value font otherwise); its text sits at the trailing edge. Widths are cached per
/// font and text, so a steady refresh measures nothing new; at `capacity` texts the cache starts
/// over. Main thread only.
class FigureColumnWidths {
public:
    static constexpr std::size_t capacity = 4096;

    explicit FigureColumnWidths(const TextMeasurer& measurer) : measurer_(&measurer) {}

    /// The width shared by every cell: the widest template and title (0 when all are empty).
    double sharedWidth(const FigureColumns& columns);
    /// The width of one cell showing `text`: the shared width, or the text's own when wider.
    double cellWidth(const FigureColumns& columns, std::string_view text, bool isHeader);

    /// How many texts were measured so far (not answered from the cache).
    std::size_t measured() const noexcept { return measured_; }

    /// The shared instance of the main thread, over `measurer`. Given another measurer than the last
    /// call, it forgets the widths measured with that one and measures with this one.
    static FigureColumnWidths& shared(const TextMeasurer& measurer);

private:
    double width(std::string_view text, const FontSpec& font);

    struct Key {
        FontSpec font;
        std::string text;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return FontSpecHash{}(key.font) * 31 + std::hash<std::string>{}(key.text);
        }
    };

    const TextMeasurer* measurer_;
    std::unordered_map<Key, double, KeyHash> cache_;
    std::size_t measured_ = 0;
};

}  // namespace varnel
