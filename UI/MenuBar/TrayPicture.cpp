#include "UI/MenuBar/TrayPicture.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "UI/MenuBar/BarPartBuilder.h"

namespace varnel::TrayPicture {

namespace {

double luminance(std::uint32_t colour) {
    const auto channel = [](std::uint32_t value) {
        const double c = (value & 0xffu) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour >> 16) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour);
}

}  // namespace

double contrast(std::uint32_t a, std::uint32_t b) {
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

std::uint32_t inkOn(std::uint32_t background) {
    constexpr std::uint32_t black = 0xff000000u;
    constexpr std::uint32_t white = 0xffffffffu;
    return contrast(background, white) >= contrast(background, black) ? white : black;
}

std::string numberOf(const std::string& figure) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(figure);
    const int32_t length = text.length();
    const auto digit = [&](int32_t at) { return u_isdigit(text.charAt(at)) != 0; };
    int32_t start = 0;
    while (start < length && !digit(start) && text.charAt(start) != u'-')
        ++start;
    int32_t end = start;
    while (end < length &&
           (digit(end) ||
            ((text.charAt(end) == u'.' || text.charAt(end) == u',') && end + 1 < length && digit(end + 1)) ||
            (end == start && text.charAt(end) == u'-')))
        ++end;
    std::string number;
    if (end > start) text.tempSubStringBetween(start, end).toUTF8String(number);
    return number;
}

std::optional<int> trayBox(std::optional<int> trayIconSize, int panelIconSize, int rowSize) {
    // The tray's own icon size is 22 px until its settings say otherwise; 0 takes the panel's.
    int side = trayIconSize.value_or(22);
    if (side <= 0) side = panelIconSize;
    if (side <= 0) {
        // The panel's icon size fitted to its rows: steps of the usual icon sizes while a row holds
        // one with 2 px on each side, then the row less those 2 px.
        if (rowSize <= 0) return std::nullopt;
        constexpr int padding = 2;
        side = rowSize < 16 + 2 * padding   ? 12
               : rowSize < 24 + 2 * padding ? 16
               : rowSize < 32 + 2 * padding ? 24
               : rowSize < 40 + 2 * padding ? 32
                                            : rowSize - 2 * padding;
    }
    return rowSize > 0 ? std::min(side, rowSize) : side;
}

std::optional<TrayRemedy> trayRemedy(std::optional<int> trayIconSize, int panelIconSize, int rowSize,
                                     int legible) {
    const std::optional<int> box = trayBox(trayIconSize, panelIconSize, rowSize);
    if (!box || *box >= legible) return std::nullopt;
    using Setting = TrayRemedy::Setting;
    const bool trayOwn = trayIconSize.value_or(22) > 0;
    const int icon = trayOwn ? trayIconSize.value_or(22) : panelIconSize;
    if (icon <= 0) {
        // Icons fitted to the row: the least row whose fitted icon is legible. A row merely as tall
        // as `legible` pixels fits a smaller icon.
        int row = std::max(rowSize, legible);
        while (trayBox(0, 0, row).value_or(0) < legible)
            ++row;
        return TrayRemedy{Setting::rowSize, row};
    }
    if (icon >= legible) return TrayRemedy{Setting::rowSize, legible};
    // The icon size keeps the box small, and a row too small keeps it so after the icon size grew.
    return TrayRemedy{trayOwn ? Setting::trayIconSize : Setting::panelIconSize, legible,
                      rowSize > 0 && rowSize < legible ? legible : 0};
}

namespace {

// `text` as large as a room of `roomWidth` × `roomHeight` pixels holds it, narrowed to no less than
// `narrowest` of its width.
FigureFit fitText(const std::string& text, double roomWidth, double roomHeight, double narrowest,
                  const GlyphMeasure& measure) {
    const Rect glyphs = measure(text);
    if (glyphs.width <= 0 || glyphs.height <= 0) return FigureFit{text, 0, 1, glyphs};
    const double byHeight = roomHeight / glyphs.height * 100;
    const double byWidth = roomWidth / glyphs.width * 100;
    const double narrowing = std::clamp(byWidth / byHeight, narrowest, 1.0);
    return FigureFit{text, std::min(byHeight, byWidth / narrowing), narrowing, glyphs};
}

// The direction arrow a figure starts with ("↓" of "↓121KB/s"): it stays with the number.
std::string arrowOf(const std::string& figure) {
    for (const std::string_view arrow : {std::string_view("\u2191"), std::string_view("\u2193")})
        if (figure.starts_with(arrow)) return std::string(arrow);
    return {};
}

// Fits `figure` into a room of `roomWidth` × `roomHeight` pixels, by the rules of `fitFigure`, its
// glyphs wanted at least `wanted` pixels tall.
FigureFit fitWithin(const std::string& figure, double roomWidth, double roomHeight, double wanted,
                    const GlyphMeasure& measure, bool whole) {
    const auto fit = [&](const std::string& text, double narrowest) {
        return fitText(text, roomWidth, roomHeight, narrowest, measure);
    };
    // A text laid out whole (a flow's number, its arrow and its scale): narrowed as far as a number
    // alone may be, never cut.
    if (whole) return fit(figure, 0.6);
    FigureFit chosen = fit(figure, 0.75);
    const auto tooSmall = [&](const FigureFit& fitted) {
        return fitted.bounds.height * fitted.size / 100 < wanted;
    };
    const auto small = [&] { return tooSmall(chosen); };
    const std::string number = numberOf(figure);
    const std::string arrow = arrowOf(figure);
    // Whether the unit stays is judged with the widest number the figure may come to ("888" for
    // "9"), so that it doesn't come and go as the figure changes ("9%", then "75").
    std::string widest = figure;
    if (!number.empty()) widest.replace(widest.find(number), number.size(), "888");
    if (!number.empty() && (small() || tooSmall(fit(widest, 0.75)))) chosen = fit(arrow + number, 0.6);
    // Still too small with its fraction ("23.5"): the number rounded to a whole one.
    const bool fraction = number.find_first_of(".,") != std::string::npos;
    if (small() && fraction) {
        std::string dotted = number;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        double value = 0;
        const char* const last = dotted.data() + dotted.size();
        const auto [end, error] = std::from_chars(dotted.data(), last, value);
        if (error == std::errc() && end == last)
            chosen = fit(arrow + std::to_string(std::llround(value)), 0.6);
    }
    return chosen;
}

// `fitWithin`, in a room centred in a box `box` pixels wide whose sides the figure keeps clear
// (`keepsApart`): by `neighbourClearance`, else by `leastNeighbourClearance` where the first leaves
// its glyphs under `wanted`. A narrower room makes the glyphs and their gaps smaller, so that a room
// narrowed by the gap holds; a few rounds settle a figure that another text of the rules took.
FigureFit fitInto(const std::string& figure, double roomWidth, double roomHeight, double wanted, int box,
                  const GlyphMeasure& measure, bool whole = false) {
    const auto apart = [&](double clearance) {
        double width = roomWidth;
        FigureFit chosen = fitWithin(figure, width, roomHeight, wanted, measure, whole);
        for (int round = 0; round < 3 && chosen.size > 0; ++round) {
            // `keepsApart`, with the gap measured once for the test and the narrower room.
            const double gap = glyphGap(chosen, measure);
            if (box - drawnWidth(chosen) >= gap + clearance - 1e-9) break;
            width = std::min(width, box - gap - clearance);
            chosen = fitWithin(figure, width, roomHeight, wanted, measure, whole);
        }
        return chosen;
    };
    const FigureFit wide = apart(neighbourClearance);
    if (wide.bounds.height * wide.size / 100 >= wanted) return wide;
    const FigureFit least = apart(leastNeighbourClearance);
    return least.bounds.height * least.size / 100 >= wanted ? least : wide;
}

// The pixel font of the marks: each letter's rows, '#' for ink.
struct PixelLetter {
    std::string_view letter;
    std::array<std::string_view, markRows> rows;
};
constexpr std::array<PixelLetter, 20> pixelLetters{{
    {" ", {".", ".", ".", ".", "."}},
    {"\u2191", {"..#..", ".###.", "#.#.#", "..#..", "..#.."}},
    {"\u2193", {"..#..", "..#..", "#.#.#", ".###.", "..#.."}},
    {"G", {".##", "#..", "#.#", "#.#", ".##"}},
    {"H", {"#.#", "#.#", "###", "#.#", "#.#"}},
    {"A", {".#.", "#.#", "###", "#.#", "#.#"}},
    {"B", {"##.", "#.#", "##.", "#.#", "##."}},
    {"C", {".##", "#..", "#..", "#..", ".##"}},
    {"D", {"##.", "#.#", "#.#", "#.#", "##."}},
    {"E", {"###", "#..", "##.", "#..", "###"}},
    {"K", {"#.#", "#.#", "##.", "#.#", "#.#"}},
    {"M", {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {"N", {"#..#", "##.#", "#.##", "#..#", "#..#"}},
    {"P", {"##.", "#.#", "##.", "#..", "#.."}},
    {"R", {"##.", "#.#", "##.", "#.#", "#.#"}},
    {"S", {".##", "#..", ".#.", "..#", "##."}},
    {"T", {"###", ".#.", ".#.", ".#.", ".#."}},
    {"U", {"#.#", "#.#", "#.#", "#.#", "###"}},
    {"W", {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {"X", {"#.#", "#.#", ".#.", "#.#", "#.#"}},
}};

}  // namespace

FigureFit fitFigure(const std::string& figure, int box, const GlyphMeasure& measure) {
    return fitInto(figure, box - 1.0, box - 1.0, std::min(legibleGlyphHeight, box * 0.6), box, measure);
}

double glyphGap(const FigureFit& fit, const GlyphMeasure& measure) {
    // Each pair of neighbouring characters: its width less the widths of the two alone.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(fit.text);
    double widest = 0;
    std::string before;
    double beforeWidth = 0;
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
        std::string character;
        text.tempSubStringBetween(at, text.moveIndex32(at, 1)).toUTF8String(character);
        const double width = measure(character).width;
        if (!before.empty())
            widest = std::max(widest, measure(before + character).width - beforeWidth - width);
        before = std::move(character);
        beforeWidth = width;
    }
    return widest * fit.size / 100 * fit.narrowing;
}

double drawnWidth(const FigureFit& fit) { return fit.bounds.width * fit.size / 100 * fit.narrowing; }

bool keepsApart(const FigureFit& fit, int box, const GlyphMeasure& measure, double clearance) {
    return box - drawnWidth(fit) >= glyphGap(fit, measure) + clearance - 1e-9;
}

double drawnScale(Size picture, int box, double largestScale) {
    if (picture.width <= 0 || picture.height <= 0 || box <= 0) return 0;
    return std::min({largestScale, box / picture.width, box / picture.height});
}

bool ownPictureIsLegible(Size picture, int box, double largestScale) {
    return ownFigurePoints * drawnScale(picture, box, largestScale) >= legibleGlyphHeight;
}

TrayShown trayShown(Size picture, int box, double largestScale) {
    if (ownPictureIsLegible(picture, box, largestScale)) return TrayShown::ownPicture;
    return box >= smallestLegibleBox ? TrayShown::square : TrayShown::nothing;
}

std::string_view markOf(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::cpu:
            return "CPU";
        case ModuleKind::memory:
            return "MEM";
        case ModuleKind::network:
            return "NET";
        case ModuleKind::disks:
            return "HDD";
        case ModuleKind::battery:
            return "BAT";
        case ModuleKind::sensors:
            return "SEN";
        case ModuleKind::weather:
            return "WTR";
    }
    return {};
}

namespace {

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string_view> charactersOf(std::string_view text) {
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xf0 ? 4
                                   : lead >= 0xe0 ? 3
                                   : lead >= 0xc0 ? 2
                                                  : 1;
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

const PixelLetter* pixelLetter(std::string_view letter) {
    const auto found = std::find_if(pixelLetters.begin(), pixelLetters.end(),
                                    [&](const PixelLetter& p) { return p.letter == letter; });
    return found == pixelLetters.end() ? nullptr : &*found;
}

}  // namespace

bool hasMarkLetters(std::string_view text) {
    for (const std::string_view letter : charactersOf(text))
        if (pixelLetter(letter) == nullptr) return false;
    return true;
}

MarkLetters markLetters(std::string_view mark) {
    MarkLetters letters;
    for (const std::string_view letter : charactersOf(mark)) {
        const PixelLetter* const found = pixelLetter(letter);
        if (found == nullptr) continue;
        if (letters.width > 0) ++letters.width;
        const int columns = static_cast<int>(found->rows.front().size());
        for (int row = 0; row < markRows; ++row)
            for (int column = 0; column < columns; ++column)
                if (found->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#')
                    letters.cells.push_back(Rect{double(letters.width + column), double(row), 1, 1});
        letters.width += columns;
    }
    return letters;
}

SquareLayout laySquare(const std::string& figure, std::string_view mark, int box,
                       const GlyphMeasure& measure) {
    SquareLayout layout;
    MarkLetters letters = markLetters(mark);
    if (!letters.cells.empty()) {
        // The mark takes up to a third of the box, in whole pixels per cell, and a gap of one cell.
        const int scale = std::max(1, static_cast<int>(box * 0.3) / markRows);
        const Rect room{0.5, double((markRows + 1) * scale), box - 1.0, double(box - (markRows + 1) * scale)};
        // Judged with the widest number, so that the mark doesn't come and go with the value.
        const FigureFit widest = fitInto("888", room.width, room.height, legibleGlyphHeight, box, measure);
        if (letters.width * scale <= box && widest.bounds.height * widest.size / 100 >= legibleGlyphHeight) {
            layout.figure = fitInto(figure, room.width, room.height, legibleGlyphHeight, box, measure);
            layout.figureRoom = room;
            layout.markScale = scale;
            layout.markOrigin = Point{std::floor((box - letters.width * scale) / 2.0), 0};
            layout.mark = std::move(letters);
            layout.markText = std::string(mark);
            return layout;
        }
    }
    layout.figure = fitFigure(figure, box, measure);
    layout.figureRoom = Rect{0.5, 0.5, box - 1.0, box - 1.0};
    return layout;
}

namespace {

bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x202f || c == 0xa0; }

// The text without its leading and trailing spaces.
std::string trimmed(const std::string& text) {
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0;
    int32_t end = wide.length();
    while (start < end && isSpace(wide.char32At(start)))
        start = wide.moveIndex32(start, 1);
    while (end > start && isSpace(wide.char32At(wide.moveIndex32(end, -1))))
        end = wide.moveIndex32(end, -1);
    std::string out;
    wide.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

// The words given, those not empty, with a space between two.
std::string joined(std::initializer_list<std::string_view> words) {
    std::string out;
    for (const std::string_view word : words) {
        if (word.empty()) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

double glyphHeight(const FigureFit& fit) { return fit.bounds.height * fit.size / 100; }

// A flow's picture: the band of pixel letters over its part of the figure, as `layFlow` chooses.
struct FlowChoice {
    std::string band;          // the pixel letters over the figure
    std::string bandWidest;    // the same with the widest scale, judged for the room
    std::string figure;        // the figure's part drawn in the font
    std::string figureWidest;  // the same with the widest number
};

}  // namespace

std::string withoutSpaces(const std::string& text) {
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString kept;
    for (int32_t at = 0; at < wide.length(); at = wide.moveIndex32(at, 1))
        if (!isSpace(wide.char32At(at))) kept.append(wide.char32At(at));
    std::string out;
    kept.toUTF8String(out);
    return out;
}

std::optional<FlowFigure> flowOf(const std::string& line) {
    const std::string text = trimmed(line);
    const std::string number = numberOf(text);
    if (number.empty() || number.starts_with('-')) return std::nullopt;
    const std::size_t at = text.find(number);
    const std::string unit = trimmed(text.substr(at + number.size()));
    if (!unit.ends_with("/s")) return std::nullopt;
    FlowFigure flow;
    flow.direction = withoutSpaces(text.substr(0, at));
    flow.number = number;
    // The scale's letter: kilo, mega, giga, tera; none for the unit itself (bytes or bits).
    const char first = unit.front();
    if (first == 'k' || first == 'K') flow.scale = "K";
    if (first == 'M' || first == 'G' || first == 'T') flow.scale = std::string(1, first);
    return flow;
}

SquareLayout layFlow(const FlowFigure& flow, std::string_view mark, int box, const GlyphMeasure& measure) {
    const int scale = std::max(1, static_cast<int>(box * 0.3) / markRows);
    const Rect room{0.5, double((markRows + 1) * scale), box - 1.0, double(box - (markRows + 1) * scale)};
    const std::string_view direction = flow.direction;
    // Judged with the widest number and the widest scale, so that what is shown where doesn't
    // change with the value.
    constexpr std::string_view widestNumber = "888";
    constexpr std::string_view widestScale = "M";
    const std::string label(mark);
    const std::array<FlowChoice, 5> choices{{
        // The figure whole under the module's label.
        {label, label, flow.direction + flow.number + flow.scale,
         joined({direction}) + std::string(widestNumber) + std::string(widestScale)},
        // The number alone, its arrow and scale in the band: beside the label, else in its place.
        {joined({label, direction, flow.scale}), joined({label, direction, widestScale}), flow.number,
         std::string(widestNumber)},
        {joined({direction, flow.scale}), joined({direction, widestScale}), flow.number,
         std::string(widestNumber)},
        // An arrow the pixel letters lack stays with the number.
        {joined({label, flow.scale}), joined({label, widestScale}), flow.direction + flow.number,
         flow.direction + std::string(widestNumber)},
        // The arrow gives way: the number under its scale.
        {flow.scale, std::string(widestScale), flow.number, std::string(widestNumber)},
    }};
    const auto bandFits = [&](const std::string& band) {
        if (band.empty() || !hasMarkLetters(band)) return false;
        // Apart from the neighbour's band by at least a cell.
        return markLetters(band).width * scale <= box - scale;
    };
    const auto lay = [&](const FlowChoice& choice) {
        SquareLayout layout;
        layout.figure =
            fitInto(choice.figure, room.width, room.height, legibleGlyphHeight, box, measure, true);
        layout.figureRoom = room;
        MarkLetters letters = markLetters(choice.band);
        if (!letters.cells.empty()) {
            layout.markScale = scale;
            layout.markOrigin = Point{std::floor((box - letters.width * scale) / 2.0), 0};
            layout.mark = std::move(letters);
            layout.markText = choice.band;
        }
        return layout;
    };
    for (const FlowChoice& choice : choices) {
        if (!bandFits(choice.bandWidest)) continue;
        const FigureFit widest =
            fitInto(choice.figureWidest, room.width, room.height, legibleGlyphHeight, box, measure, true);
        if (glyphHeight(widest) >= legibleGlyphHeight) return lay(choice);
    }
    // A box too small for a legible number under a band: the figure as `laySquare` fits it.
    return laySquare(flow.direction + flow.number + flow.scale, mark, box, measure);
}

SquareLayout layLines(const std::vector<std::string>& lines, std::string_view mark, int box,
                      const GlyphMeasure& measure) {
    std::vector<std::optional<FlowFigure>> flows;
    for (const std::string& line : lines)
        flows.push_back(flowOf(line));
    const auto single = [&] {
        if (lines.empty()) return laySquare(std::string(), mark, box, measure);
        if (flows.front()) return layFlow(*flows.front(), mark, box, measure);
        return laySquare(withoutSpaces(lines.front()), mark, box, measure);
    };
    if (lines.size() < 2 || !flows[0] || !flows[1]) return single();
    MarkLetters letters = markLetters(mark);
    // The mark as `laySquare` draws it, then the two lines with a pixel between them.
    const int scale = std::max(1, static_cast<int>(box * 0.3) / markRows);
    const bool marked = !letters.cells.empty() && letters.width * scale <= box;
    const double top = marked ? double((markRows + 1) * scale) : 0.5;
    const double lineHeight = (box - 0.5 - top - 1) / 2;
    const double width = box - 1.0;
    // Each line whole: its arrow, its number and its scale. Judged with the widest number and scale
    // each line may come to, so that the lines don't come and go with the values.
    const auto text = [](const FlowFigure& flow) { return flow.direction + flow.number + flow.scale; };
    for (std::size_t i = 0; i < 2; ++i) {
        const FigureFit widest =
            fitInto(flows[i]->direction + "888M", width, lineHeight, legibleGlyphHeight, box, measure, true);
        if (glyphHeight(widest) < legibleGlyphHeight) return single();
    }
    // In a fixed order, which reads steadier than the larger first: the download over the upload,
    // the reads over the writes.
    const std::size_t upper =
        isIncomingFlow(flows[1]->direction) && !isIncomingFlow(flows[0]->direction) ? 1 : 0;
    SquareLayout layout;
    layout.figure = fitInto(text(*flows[upper]), width, lineHeight, legibleGlyphHeight, box, measure, true);
    layout.second =
        fitInto(text(*flows[1 - upper]), width, lineHeight, legibleGlyphHeight, box, measure, true);
    // One size for both: the glyphs of the two lines stand alike.
    const double common = std::min(glyphHeight(layout.figure), glyphHeight(*layout.second));
    for (FigureFit* fit : {&layout.figure, &*layout.second})
        if (fit->bounds.height > 0) fit->size = common / fit->bounds.height * 100;
    layout.figureRoom = Rect{0.5, top, width, lineHeight};
    layout.secondRoom = Rect{0.5, top + lineHeight + 1, width, lineHeight};
    if (marked) {
        layout.markScale = scale;
        layout.markOrigin = Point{std::floor((box - letters.width * scale) / 2.0), 0};
        layout.mark = std::move(letters);
        layout.markText = std::string(mark);
    }
    return layout;
}

}  // namespace varnel::TrayPicture
