#include "UI/Dropdown/TextElision.h"

#include <vector>

namespace varnel {

std::string elidedText(std::string_view text, double width, const FontSpec& font,
                       const TextMeasurer& measurer) {
    if (measurer.advance(text, font) <= width) return std::string(text);
    // The code point boundaries, so a cut never splits a UTF-8 sequence.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    }
    auto candidate = [&](std::size_t cut) {
        std::string_view kept = text.substr(0, cut);
        while (!kept.empty() && kept.back() == ' ')
            kept.remove_suffix(1);
        return std::string(kept) + std::string(ellipsis);
    };
    // The longest prefix that fits: widths grow with the prefix, so search for the last fitting cut.
    std::size_t low = 0;
    std::size_t high = cuts.size();
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (measurer.advance(candidate(cuts[middle - 1]), font) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low == 0 ? std::string(ellipsis) : candidate(cuts[low - 1]);
}

}  // namespace varnel
