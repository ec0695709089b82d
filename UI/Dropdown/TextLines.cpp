/*
 * Shortens and wraps UTF-8 text to a width, asking the TextMeasurer for the width of each
 * candidate. Cuts fall only where a byte is not a continuation byte (top bits 10), so no code
 * point is split. middleElidedText binary-searches how many code points to keep around a middle
 * ellipsis. wrappedLines fills lines greedily word by word and hands words too wide for a line to
 * elidedText. The capped overload wraps first, then folds everything from the last allowed line
 * onward into that line and shortens it.
 */
#include "UI/Dropdown/TextLines.h"

#include <algorithm>
#include "UI/Dropdown/TextElision.h"

namespace varnel {

namespace {

// The code point starts of `text` after its first byte, and its size: the places a cut may fall.
std::vector<std::size_t> boundaries(std::string_view text) {
    // The leading 0 and trailing text.size() make cuts[k] the byte offset of the k-th code point
    // and cuts.size() − 1 the code point count.
    std::vector<std::size_t> cuts{0};
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    }
    cuts.push_back(text.size());
    return cuts;
}

}  // namespace

std::string middleElidedText(std::string_view text, double width, const FontSpec& font,
                             const TextMeasurer& measurer) {
    if (measurer.advance(text, font) <= width) return std::string(text);
    const std::vector<std::size_t> cuts = boundaries(text);
    const std::size_t points = cuts.size() - 1;
    // This guard also keeps points − 1 below from going under zero for a text with no code points.
    if (points < 2) return std::string(ellipsis);
    auto candidate = [&](std::size_t kept) {
        // For kept 9 the head is 5 and the tail 4, as in "com.e…lper".
        const std::size_t head = (kept + 1) / 2;
        const std::size_t tail = kept - head;
        return std::string(text.substr(0, cuts[head])) + std::string(ellipsis) +
               std::string(text.substr(cuts[points - tail]));
    };
    // Widths grow with the number of code points kept: the largest count that fits.
    std::size_t low = 0;
    // Keeping all the code points would be the full text, which has already failed to fit, so at
    // most points − 1 are kept; low 0 yields the ellipsis alone even when that is wider than the
    // width.
    std::size_t high = points - 1;
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (measurer.advance(candidate(middle), font) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return candidate(low);
}

std::vector<std::string> wrappedLines(std::string_view text, double width, const FontSpec& font,
                                      const TextMeasurer& measurer) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto feed = text.find('\n');
        std::string_view paragraph = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        std::string line;
        while (!paragraph.empty()) {
            const auto space = paragraph.find(' ');
            const std::string_view word = paragraph.substr(0, space);
            paragraph = space == std::string_view::npos ? std::string_view{} : paragraph.substr(space + 1);
            // Runs of spaces produce empty words, which are skipped so a line never gains doubled
            // blanks.
            if (word.empty()) continue;
            std::string joined = line.empty() ? std::string(word) : line + ' ' + std::string(word);
            if (measurer.advance(joined, font) <= width) {
                line = std::move(joined);
                continue;
            }
            // The word does not fit after the current line, so that line is finished and the word
            // starts the next one, shortened by elidedText when even alone it is too wide.
            if (!line.empty()) lines.push_back(std::move(line));
            line = measurer.advance(word, font) <= width ? std::string(word)
                                                         : elidedText(word, width, font, measurer);
        }
        // Each paragraph closes its last line here, so an empty paragraph between two line feeds,
        // or one of only spaces, gives an empty line.
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> wrappedLines(std::string_view text, double width, const FontSpec& font,
                                      const TextMeasurer& measurer, std::size_t maximum) {
    std::vector<std::string> lines = wrappedLines(text, width, font, measurer);
    maximum = std::max<std::size_t>(maximum, 1);
    if (lines.size() <= maximum) return lines;
    // Lines from the last allowed one onward are joined back with single spaces and shortened as
    // one, so the ellipsis stands for everything dropped.
    std::string rest = lines[maximum - 1];
    for (std::size_t i = maximum; i < lines.size(); ++i)
        rest += ' ' + lines[i];
    lines.resize(maximum);
    lines.back() = elidedText(rest, width, font, measurer);
    return lines;
}

}  // namespace varnel
