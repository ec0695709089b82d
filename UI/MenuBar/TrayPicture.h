#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Drawing/Geometry.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// The square box a desktop's panel fits each status item's picture into, as the items are shown
/// there: its side in pixels and the panel's colour under it (0xAARRGGBB).
struct PanelSquare {
    int box = 0;
    std::uint32_t background = 0;
    friend bool operator==(const PanelSquare&, const PanelSquare&) = default;
};

/// The rules of a status item's picture in a tray that fits every picture into a square box: which
/// ink stands out on the panel, and which part of the item's figure is shown at which size.
/// Colours are 0xAARRGGBB.
namespace TrayPicture {

/// The contrast ratio of two colours (1 … 21), by their relative luminance; alpha is ignored.
double contrast(std::uint32_t a, std::uint32_t b);
/// The ink that contrasts most with `background`: black or white (opaque).
std::uint32_t inkOn(std::uint32_t background);

/// The figure's number alone: its first run of digits with the separators inside it ("1.2" of
/// "1.2 MB/s", "64" of "64%"); empty without digits.
std::string numberOf(const std::string& figure);

/// The tight bounds of a text's glyphs drawn at a font size of 100 px.
using GlyphMeasure = std::function<Rect(const std::string& text)>;

/// What a square box of `box` pixels shows of a figure, and how large.
struct FigureFit {
    std::string text;      ///< the part of the figure shown
    double size = 0;       ///< the font's pixel size in the box (0: nothing fits)
    double narrowing = 1;  ///< the horizontal scale of the glyphs (≤ 1)
    Rect bounds;           ///< the glyphs' tight bounds at 100 px
    friend bool operator==(const FigureFit&, const FigureFit&) = default;
};

/// The side of the square box a tray gives each picture, from its settings: the tray's own icon
/// size (none: unset; 0: the panel's), the panel's icon size (0: fitted to a row) and the panel's
/// row size (0: unknown). Every row of a panel of several rows is a row of that size, so the number
/// of rows doesn't change the box. The box is never larger than a row. None when the box can't be
/// told (an icon size fitted to a row of unknown size).
std::optional<int> trayBox(std::optional<int> trayIconSize, int panelIconSize, int rowSize);

/// The setting of a tray to change for a box of a legible size, and the least value it needs.
struct TrayRemedy {
    enum class Setting : std::uint8_t {
        rowSize,        ///< the panel's row size (its height in one row)
        panelIconSize,  ///< the panel's icon size, which the tray takes
        trayIconSize,   ///< the tray's own fixed icon size
    };
    Setting setting = Setting::rowSize;
    int atLeast = 0;
    /// The panel's row size needed as well when `setting` is an icon size and the row is too small
    /// for the box too (0: the row holds it already).
    int rowAtLeast = 0;
    friend bool operator==(const TrayRemedy&, const TrayRemedy&) = default;
};

/// What brings the box of `trayBox` (the same settings) to at least `legible` pixels, followed as
/// said: with icons fitted to the row, a row that fits an icon of `legible` pixels; else a row too
/// small for it when the icon size the box follows is large enough; else that icon size, with the
/// row too when it is too small. None when the box is that large already or can't be told.
std::optional<TrayRemedy> trayRemedy(std::optional<int> trayIconSize, int panelIconSize, int rowSize,
                                     int legible);

/// The glyphs' height below which a figure is not legible.
constexpr double legibleGlyphHeight = 9;

/// The height in points of the digits of the smallest figures an item's own (wide) picture draws:
/// the rates stacked two to a picture, 9 pt semibold.
constexpr double ownFigurePoints = 6.5;

/// The pixels per point at which a tray that fits every picture into a square box of `box` pixels
/// shows an item's own picture of `picture` points, offered at up to `largestScale` pixels per
/// point: the largest picture offered, scaled down to fit the box whole (its shape kept). Xfce's
/// status tray does this with its square items and without them alike.
double drawnScale(Size picture, int box, double largestScale);

/// Whether such a tray shows the item's own picture with its smallest figures' digits at least
/// `legibleGlyphHeight` pixels tall.
bool ownPictureIsLegible(Size picture, int box, double largestScale);

/// The smallest box in which a square picture's figure stands legibly (its glyphs 9 px tall).
constexpr int smallestLegibleBox = 16;

/// What an item shows in a tray that fits every picture into a square box of `box` pixels.
enum class TrayShown {
    ownPicture,  ///< its own picture, whose figures stay legible drawn into the box
    square,      ///< a square picture of the box: its figure as large as the box allows
    nothing,     ///< nothing legible: the box is too small even for a square picture
};
/// The item whose own picture is `picture` points, offered at up to `largestScale` pixels per point.
TrayShown trayShown(Size picture, int box, double largestScale);

/// Fits `figure` (no spaces) into a box of `box` pixels: the whole figure where its glyphs stand at
/// least 9 px (or 60 % of the box) tall, narrowed to no less than 75 % of their width, and would
/// still with a three-digit number (so that the unit stays whatever the value); else its
/// number alone (with the direction arrow the figure starts with: "↓121" of "↓121KB/s"), narrowed
/// to no less than 60 %, and rounded to a whole number where its fraction still leaves it too
/// small. The figure leaves the box's sides clear by more than the gaps between its own glyphs
/// (`keepsApart`): trays set the boxes side by side, and two neighbours' figures must not read as
/// one.
FigureFit fitFigure(const std::string& figure, int box, const GlyphMeasure& measure);

/// The widest gap in pixels between two neighbouring characters of a fitted figure as drawn.
double glyphGap(const FigureFit& fit, const GlyphMeasure& measure);
/// The figure's width in pixels as drawn.
double drawnWidth(const FigureFit& fit);
/// How much wider in pixels the space between two boxes' figures is kept than the gaps within a
/// figure: a pixel, and a pixel for the smoothed edges that may take a column on either side; where
/// that leaves a box's figure too small, the pixel alone.
constexpr double neighbourClearance = 2;
constexpr double leastNeighbourClearance = 1;
/// Whether a fitted figure centred in a box of `box` pixels leaves the gap between it and the same
/// figure in the next box (the box's width less its own, the boxes side by side) at least
/// `clearance` wider than the widest gap within it.
bool keepsApart(const FigureFit& fit, int box, const GlyphMeasure& measure,
                double clearance = neighbourClearance);

/// The short label that tells a module's square picture from its neighbours' ("CPU", "MEM"): the
/// words of the panel strip's own labels, in the capital letters `markLetters` draws. The disks'
/// is a hard disk's, where their picture names no drive (`MenuBarSnapshot::squareMark`).
std::string_view markOf(ModuleKind kind);

/// The letters of a mark in a pixel font of 5 rows, drawn crisp at a box's smallest legible size:
/// the cells with ink, in cells from the mark's top left (one cell: one pixel at scale 1). A letter
/// the font lacks is left out.
struct MarkLetters {
    int width = 0;  ///< in cells, the gaps of one cell between letters included
    std::vector<Rect> cells;
};
constexpr int markRows = 5;
MarkLetters markLetters(std::string_view mark);
/// Whether the pixel font has every letter of `text` (the capitals of the marks, the arrows ↑ and
/// ↓, the scales' letters and the space).
bool hasMarkLetters(std::string_view text);

/// The text without its spaces (the narrow no-break space between a number and its unit too).
std::string withoutSpaces(const std::string& text);

/// A rate of a flow as a line of a figure gives it ("↓ 188 KB/s", "W 21 MB/s"): the label of its
/// direction (an arrow or a letter; empty without one), its number, and the letter of its scale
/// ("K", "M", "G", "T"; empty for bytes or bits a second), which tells "188" of KB/s from "1.5" of
/// MB/s wherever the unit itself has no room.
struct FlowFigure {
    std::string direction;
    std::string number;
    std::string scale;
    friend bool operator==(const FlowFigure&, const FlowFigure&) = default;
};
/// The flow of a line whose unit is a rate (".../s") after its number; none for other figures.
std::optional<FlowFigure> flowOf(const std::string& line);

/// A square picture's layout in a box of `box` pixels: the mark across the top, in whole pixels,
/// and the figure under it, fitted by the rules of `fitFigure` (the box's sides kept clear too)
/// into the room left, where that room still holds the figure's glyphs at least 9 px tall; else the
/// figure alone in the whole box.
struct SquareLayout {
    FigureFit figure;                 ///< fitted into `figureRoom`
    Rect figureRoom;                  ///< the room the figure's glyphs are centred in, in the box's pixels
    std::optional<FigureFit> second;  ///< a second line of the figure, fitted into `secondRoom`
    Rect secondRoom;
    MarkLetters mark;      ///< no cells: no mark
    std::string markText;  ///< the text of `mark`'s letters (empty: no mark)
    Point markOrigin;      ///< the mark's top left, in whole pixels of the box
    int markScale = 0;     ///< pixels per cell of the mark (0: no mark)
};
SquareLayout laySquare(const std::string& figure, std::string_view mark, int box,
                       const GlyphMeasure& measure);
/// A flow's rate in a square box: the first of these whose band of pixel letters fits the box and
/// whose part of the figure stands at least 9 px tall with the widest number and scale it may come
/// to (so that what is shown where doesn't change with the value): the whole figure ("↓188K")
/// under the mark; the number under the mark, the direction and the scale ("NET ↓ K" over "188");
/// the number under the direction and the scale, the mark giving way ("↓ K"); the direction with
/// the number under the mark and the scale, for a direction the pixel font lacks; the number under
/// its scale, the direction giving way. The scale never goes, the number never shrinks for them;
/// without a band (no mark, a rate of the unit itself), or in a box too small for all of them, the
/// whole figure as `laySquare` fits it.
SquareLayout layFlow(const FlowFigure& flow, std::string_view mark, int box, const GlyphMeasure& measure);
/// The layout of a figure of lines as `MenuBarSnapshot::figure` gives them (a picture of two flows:
/// the larger first, each with its direction): the first two lines, each whole with its direction,
/// number and scale, one above the other under the mark in a fixed order (the incoming flow's
/// first: ↓ over ↑, R over W; see `isIncomingFlow`), at one size, where each holds its glyphs at
/// least 9 px tall with the widest number and scale it may come to; else the first line alone: a
/// flow as `layFlow` lays it out, another figure as `laySquare` does, without its spaces.
SquareLayout layLines(const std::vector<std::string>& lines, std::string_view mark, int box,
                      const GlyphMeasure& measure);

}  // namespace TrayPicture

}  // namespace varnel
