#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/TrayPicture.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace {

TEST(TrayPicture, TheBoxIsTheTraysIconSizeOrThePanelsWithinARow) {
    struct Case {
        std::optional<int> trayIconSize;
        int panelIconSize;
        int rowSize;
        std::optional<int> box;
    };
    // The boxes Xfce 4.18's tray gave a picture in its panel.
    for (const Case c : {
             Case{std::nullopt, 16, 26, 22},  // a new user's panel: the tray's own 22 px
             Case{std::nullopt, 0, 18, 18},   // a small panel: the row
             Case{std::nullopt, 24, 48, 22},  // a large panel: still the tray's 22 px
             Case{32, 0, 48, 32},             // the tray's own size, set
             Case{32, 16, 26, 26},            // within a row
             Case{12, 0, 18, 12},             // too small for a legible figure
             Case{0, 16, 26, 16},             // the tray takes the panel's icon size
             Case{0, 24, 18, 18},             // within a row
             Case{0, 0, 18, 12},              // the panel's fitted to a small row: too small
             Case{0, 0, 19, 12},
             Case{0, 0, 26, 16},
             Case{0, 0, 27, 16},
             Case{0, 0, 28, 24},
             Case{0, 0, 32, 24},
             Case{0, 0, 36, 32},
             Case{0, 0, 40, 32},
             Case{0, 0, 44, 40},
             Case{0, 0, 48, 44},
             Case{0, 0, 0, std::nullopt},  // fitted to a row of unknown size
             Case{0, 16, 0, 16},           // a fixed icon size on a panel of unknown size
         }) {
        EXPECT_EQ(TrayPicture::trayBox(c.trayIconSize, c.panelIconSize, c.rowSize), c.box)
            << c.trayIconSize.value_or(-1) << " px tray icons, " << c.panelIconSize << " px panel icons, "
            << c.rowSize << " px rows";
    }
}

TEST(TrayPicture, TheRemedyNamesTheSettingThatKeepsTheBoxSmall) {
    using S = TrayPicture::TrayRemedy::Setting;
    struct Case {
        std::optional<int> trayIconSize;
        int panelIconSize;
        int rowSize;
        std::optional<TrayPicture::TrayRemedy> remedy;
    };
    for (const Case c : {
             Case{std::nullopt, 16, 26, std::nullopt},                       // 22 px boxes: nothing to change
             Case{0, 0, 18, TrayPicture::TrayRemedy{S::rowSize, 20}},        // fitted to an 18 px row: 12
             Case{12, 0, 26, TrayPicture::TrayRemedy{S::trayIconSize, 16}},  // the tray's own 12 px
             Case{0, 12, 26, TrayPicture::TrayRemedy{S::panelIconSize, 16}},       // the panel's 12 px, taken
             Case{std::nullopt, 16, 14, TrayPicture::TrayRemedy{S::rowSize, 16}},  // a row of 14 px
             // Fitted to a 14 px row: a 16 px row still fits only 12 px icons.
             Case{0, 0, 14, TrayPicture::TrayRemedy{S::rowSize, 20}},
             // 12 px icons in a 14 px row: the icon size and the row, either alone keeps the box small.
             Case{0, 12, 14, TrayPicture::TrayRemedy{S::panelIconSize, 16, 16}},
             Case{12, 0, 14, TrayPicture::TrayRemedy{S::trayIconSize, 16, 16}},
             Case{12, 0, 0, TrayPicture::TrayRemedy{S::trayIconSize, 16}},  // a row of unknown size
             Case{0, 0, 0, std::nullopt},                                   // the box can't be told
         }) {
        EXPECT_EQ(TrayPicture::trayRemedy(c.trayIconSize, c.panelIconSize, c.rowSize, 16), c.remedy)
            << c.trayIconSize.value_or(-1) << " px tray icons, " << c.panelIconSize << " px panel icons, "
            << c.rowSize << " px rows";
        // The remedy applied gives a legible box.
        if (const auto r = TrayPicture::trayRemedy(c.trayIconSize, c.panelIconSize, c.rowSize, 16)) {
            std::optional<int> tray = c.trayIconSize;
            int panel = c.panelIconSize;
            int row = c.rowSize;
            (r->setting == S::rowSize ? row : r->setting == S::panelIconSize ? panel : *tray) = r->atLeast;
            if (r->rowAtLeast > 0) row = r->rowAtLeast;
            EXPECT_GE(TrayPicture::trayBox(tray, panel, row).value_or(0), 16)
                << c.trayIconSize.value_or(-1) << " px tray icons, " << c.panelIconSize << " px panel icons, "
                << c.rowSize << " px rows";
        }
    }
}

TEST(TrayPicture, TheUnitStaysOrGoesWhateverTheValue) {
    // Glyphs 60 units wide and 70 tall each, at 100 px.
    const TrayPicture::GlyphMeasure measure = [](const std::string& text) {
        return Rect{0, -70, 60.0 * static_cast<double>(text.size()), 70};
    };
    struct Case {
        std::string figure;
        int box;
        std::string shown;
    };
    for (const Case& c : {
             Case{"9%", 16, "9"},  // fits alone, but "75%" wouldn't: the unit goes for every value
             Case{"75%", 16, "75"},
             Case{"100%", 16, "100"},
             Case{"9%", 48, "9%"},  // a large box keeps it for every value
             Case{"100%", 48, "100%"},
             Case{"23.5MB/s", 16, "24"},              // too small even with its fraction: rounded
             Case{"—", 16, "—"},                      // no number: the figure as it is
             Case{"\u2193121KB/s", 16, "\u2193121"},  // a flow's number keeps its arrow
             Case{"\u21911.5MB/s", 16, "\u21912"},
         }) {
        EXPECT_EQ(TrayPicture::fitFigure(c.figure, c.box, measure).text, c.shown)
            << c.figure << " in " << c.box;
    }
}

TEST(TrayPicture, EachModulesSquarePictureCarriesItsMarkAboveALegibleFigure) {
    // Digits about as wide as a bold font's: 60 units wide and 70 tall each, at 100 px.
    const TrayPicture::GlyphMeasure measure = [](const std::string& text) {
        return Rect{0, -70, 60.0 * static_cast<double>(text.size()), 70};
    };
    std::set<std::vector<std::pair<double, double>>> marks;
    // Each module's, and the disks' other kinds of drive (a hard disk's is theirs by default).
    std::vector<std::string> all;
    for (const ModuleKind kind : allModuleKinds)
        all.emplace_back(TrayPicture::markOf(kind));
    all.insert(all.end(), {"SSD", "EXT"});
    for (const std::string& mark : all) {
        const TrayPicture::MarkLetters letters = TrayPicture::markLetters(mark);
        ASSERT_TRUE(TrayPicture::hasMarkLetters(mark)) << mark;
        std::vector<std::pair<double, double>> cells;
        for (const Rect& cell : letters.cells)
            cells.emplace_back(cell.x, cell.y);
        marks.insert(cells);
        for (const int box : {16, 22, 24}) {
            for (const std::string figure : {"7%", "100%", "1.2MB/s", "23.5°"}) {
                const TrayPicture::SquareLayout layout = TrayPicture::laySquare(figure, mark, box, measure);
                SCOPED_TRACE(mark + " " + figure + " in " + std::to_string(box));
                ASSERT_GE(layout.markScale, 1);
                const double markWidth = layout.mark.width * layout.markScale;
                const double markBottom = layout.markOrigin.y + TrayPicture::markRows * layout.markScale;
                EXPECT_GE(layout.markOrigin.x, 0);
                EXPECT_LE(layout.markOrigin.x + markWidth, box);
                EXPECT_EQ(layout.markOrigin.x, std::floor(layout.markOrigin.x));  // whole pixels: crisp
                // The figure under the mark, apart from it, and its glyphs legible within the box.
                const TrayPicture::FigureFit& fit = layout.figure;
                EXPECT_GT(layout.figureRoom.y, markBottom);
                EXPECT_LE(layout.figureRoom.maxY(), box);
                EXPECT_GE(fit.bounds.height * fit.size / 100, TrayPicture::legibleGlyphHeight);
                EXPECT_LE(fit.bounds.width * fit.size / 100 * fit.narrowing, box);
            }
        }
    }
    EXPECT_EQ(marks.size(), all.size());  // no two look alike
    // A box too small for both keeps the figure alone, as large as it can be.
    const TrayPicture::SquareLayout small = TrayPicture::laySquare("75%", "CPU", 12, measure);
    EXPECT_EQ(small.markScale, 0);
    EXPECT_TRUE(small.mark.cells.empty());
    EXPECT_EQ(small.figure.text, TrayPicture::fitFigure("75%", 12, measure).text);
}

TEST(TrayPicture, TwoFlowsStandOnTwoLinesWhereBothAreLegibleElseTheLargerAlone) {
    const TrayPicture::GlyphMeasure measure = [](const std::string& text) {
        return Rect{0, -70, 60.0 * static_cast<double>(text.size()), 70};
    };
    const std::vector<std::string> flows{"\u2193121KB/s", "\u21910B/s"};
    struct Case {
        int box;
        bool twoLines;
    };
    for (const Case c : {Case{16, false}, Case{22, false}, Case{24, false}, Case{32, false}, Case{40, true},
                         Case{48, true}}) {
        SCOPED_TRACE(std::to_string(c.box) + " px");
        const TrayPicture::SquareLayout layout = TrayPicture::layLines(flows, "NET", c.box, measure);
        const auto height = [](const TrayPicture::FigureFit& fit) {
            return fit.bounds.height * fit.size / 100;
        };
        ASSERT_EQ(layout.second.has_value(), c.twoLines);
        if (!c.twoLines) {
            // The larger flow always, with its arrow and its scale over its number.
            EXPECT_EQ(layout.figure.text, "121");
            // Beside the module's label where the band has room for it.
            EXPECT_EQ(layout.markText, c.box >= 32 ? "NET \u2193 K" : "\u2193 K");
            EXPECT_EQ(layout.figure,
                      TrayPicture::layFlow(*TrayPicture::flowOf(flows[0]), "NET", c.box, measure).figure);
            continue;
        }
        // Each line whole.
        EXPECT_EQ(layout.figure.text, "\u2193121K");
        EXPECT_EQ(layout.second->text, "\u21910");
        // Both legible and alike, one under the other, under the mark and inside the box.
        EXPECT_GE(height(layout.figure), TrayPicture::legibleGlyphHeight);
        EXPECT_DOUBLE_EQ(height(layout.figure), height(*layout.second));
        EXPECT_GE(layout.markScale, 1);
        EXPECT_GT(layout.figureRoom.y, layout.markOrigin.y + TrayPicture::markRows * layout.markScale);
        EXPECT_GT(layout.secondRoom.y, layout.figureRoom.maxY());
        EXPECT_LE(layout.secondRoom.maxY(), c.box);
        EXPECT_GE(layout.figureRoom.height, height(layout.figure));
    }
    // One line: the square layout.
    EXPECT_EQ(TrayPicture::layLines({"64%"}, "CPU", 32, measure).figure,
              TrayPicture::laySquare("64%", "CPU", 32, measure).figure);
}

// Glyphs about as wide as a bold sans serif's at 100 px, 77 tall: digits 70 units from one to the
// next, the arrows 72, the scales' letters wider, 6 units of bearing on either side.
Rect boldGlyphs(const std::string& text) {
    double advance = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xe0 ? 3 : 2;
        const char c = text[at];
        advance += length > 1 ? 72 : c == 'K' ? 86 : c == 'M' ? 96 : c == 'G' ? 84 : c == '.' ? 38 : 70;
        at += length;
    }
    return Rect{6, -75, advance - 12, 77};
}

TEST(TrayPicture, ASquareShowsTheFlowThatFlowsWithItsDirectionAndScaleInEveryBox) {
    // What a module's square shows over its (down, up) or (read, write) rates and the box: the
    // pixel letters of the band over the figure, and the figure, as the snapshot's figure leads to.
    struct Case {
        ModuleKind kind;
        MenuBarText text;
        double first;   // down or read, bytes a second
        double second;  // up or write
        int box;
        std::string band;
        std::string figure;
        std::string secondLine;  // empty: one line
    };
    const ModuleKind N = ModuleKind::network;
    const ModuleKind D = ModuleKind::disks;
    using T = MenuBarText;
    for (const Case& c : std::vector<Case>{
             // A download rising from hundreds of KB/s to MB/s keeps its scale in every box.
             {N, T::rates, 188'000, 0, 18, "\u2193 K", "188", ""},
             {N, T::rates, 188'000, 0, 22, "\u2193 K", "188", ""},
             {N, T::rates, 188'000, 0, 26, "\u2193 K", "188", ""},
             {N, T::rates, 1'500'000, 0, 18, "\u2193 M", "1.5", ""},
             {N, T::rates, 1'500'000, 0, 22, "\u2193 M", "1.5", ""},
             {N, T::rates, 888'000, 3'000, 26, "\u2193 K", "888", ""},
             {N, T::labeledRates, 2'000'000'000, 0, 22, "\u2193 G", "2.0", ""},
             // An upload leads where it is the larger; idle, the download, without a scale.
             {N, T::rates, 800, 2'500'000, 22, "\u2191 M", "2.5", ""},
             {N, T::rates, 0, 0, 22, "\u2193", "0", ""},
             {N, T::rates, 600, 0, 18, "\u2193", "600", ""},
             // Two lines where both hold: the module's label over each flow whole, the download
             // over the upload whichever is the larger.
             {N, T::rates, 188'000, 0, 32, "NET", "\u2193188K", "\u21910"},
             {N, T::rates, 1'500'000, 40'000, 44, "NET", "\u21931.5M", "\u219140K"},
             {N, T::rates, 40'000, 1'500'000, 44, "NET", "\u219340K", "\u21911.5M"},
             {N, T::labeledRates, 0, 188'000, 32, "NET", "\u21930", "\u2191188K"},
             // The disks alike: a write-only load shows its writes, read and write by their letters.
             {D, T::rates, 0, 21'000'000, 18, "W M", "21", ""},
             {D, T::rates, 0, 21'000'000, 22, "W M", "21", ""},
             {D, T::rates, 0, 21'000'000, 26, "W M", "21", ""},
             {D, T::rates, 27'000'000, 0, 22, "R M", "27", ""},
             {D, T::rates, 0, 888'000'000, 18, "W M", "888", ""},
             // Two lines: the reads over the writes, under the drive's label as the strip names it.
             {D, T::rates, 0, 21'000'000, 32, "HDD", "R0", "W21M"},
             {D, T::rates, 27'000'000, 3'000'000, 32, "HDD", "R27M", "W3.0M"},
             // The two-letter labels of the labelled rates.
             {D, T::labeledRates, 0, 5'000'000, 22, "WR M", "5.0", ""},
             {D, T::labeledRates, 0, 5'000'000, 18, "WR M", "5.0", ""},
         }) {
        DashboardModel model;
        if (c.kind == N) {
            model.network.setHasData(true);
            model.network.setInRate(c.first);
            model.network.setOutRate(c.second);
        } else {
            VolumeInfo boot;
            boot.id = "root";
            boot.totalBytes = 100e9;
            boot.availableBytes = 40e9;
            boot.isInternal = true;
            boot.isRotational = true;
            model.disks.setHasData(true);
            model.disks.setVolumes({boot});
            model.disks.setReadRate(c.first);
            model.disks.setWriteRate(c.second);
        }
        MenuBarConfiguration config{};
        config.showsIcon = false;
        config.graph = MenuBarGraph::none;
        config.text = c.text;
        config.rateScale = RateScale::automatic;
        const MenuBarSnapshot snapshot = MenuBarSnapshot::make(c.kind, model, config, 2);
        const std::string figure = snapshot.figure();
        std::vector<std::string> lines;
        for (std::size_t from = 0; from <= figure.size();) {
            const std::size_t end = std::min(figure.find('\n', from), figure.size());
            lines.push_back(figure.substr(from, end - from));
            from = end + 1;
        }
        SCOPED_TRACE(figure + " in " + std::to_string(c.box) + " px");
        const TrayPicture::SquareLayout layout =
            TrayPicture::layLines(lines, snapshot.squareMark(), c.box, boldGlyphs);
        EXPECT_EQ(layout.markText, c.band);
        EXPECT_EQ(layout.figure.text, c.figure);
        EXPECT_EQ(layout.second ? layout.second->text : std::string(), c.secondLine);
        // At least 9 rows, the band inside the box and apart from the neighbour's.
        EXPECT_GE(layout.figure.bounds.height * layout.figure.size / 100, TrayPicture::legibleGlyphHeight);
        EXPECT_TRUE(
            TrayPicture::keepsApart(layout.figure, c.box, boldGlyphs, TrayPicture::leastNeighbourClearance));
        if (layout.markScale > 0) {
            EXPECT_GE(c.box - layout.mark.width * layout.markScale, layout.markScale);
            EXPECT_LT(layout.markOrigin.y + TrayPicture::markRows * layout.markScale, layout.figureRoom.y);
        }
    }
}

TEST(TrayPicture, TheDisksSquareNamesTheDriveAsTheirPictureDoes) {
    struct Case {
        bool internal;
        bool rotational;
        std::string_view mark;
    };
    for (const Case c : {Case{true, true, "HDD"}, Case{true, false, "SSD"}, Case{false, false, "EXT"}}) {
        DashboardModel model;
        VolumeInfo volume;
        volume.id = "root";
        volume.totalBytes = 100e9;
        volume.availableBytes = 40e9;
        volume.isInternal = c.internal;
        volume.isRotational = c.rotational;
        model.disks.setHasData(true);
        model.disks.setVolumes({volume});
        MenuBarConfiguration config{};
        config.showsIcon = false;
        config.graph = MenuBarGraph::none;
        config.text = MenuBarText::labeled;
        const MenuBarSnapshot labeled = MenuBarSnapshot::make(ModuleKind::disks, model, config, 2);
        config.text = MenuBarText::rates;
        const MenuBarSnapshot rates = MenuBarSnapshot::make(ModuleKind::disks, model, config, 2);
        // The strip's label ("HDD 60%") and the square's mark name one drive, whatever the text.
        EXPECT_NE(labeled.accessibilityLabel().find(c.mark), std::string::npos)
            << labeled.accessibilityLabel();
        EXPECT_EQ(labeled.squareMark(), c.mark);
        EXPECT_EQ(rates.squareMark(), c.mark);
    }
}

// The CPU & GPU item's square names the chip whose figure it shows: the GPU's where the GPU alone is
// chosen, the CPU's where the CPU's figure comes first (a ring, or the CPU's label before the GPU's).
TEST(TrayPicture, TheCPUAndGPUSquareNamesTheChipWhoseFigureItShows) {
    using G = MenuBarGraph;
    using T = MenuBarText;
    using L = LabeledSources;
    struct Case {
        G graph;
        T text;
        L labeled;
        std::string_view mark;
        std::string_view figure;  // its digits
    };
    const Case cases[] = {
        {G::none, T::labeled, L::gpu, "GPU", "70"},
        {G::none, T::labeled, L::both, "CPU", "20"},
        {G::none, T::labeled, L::cpu, "CPU", "20"},
        {G::labeledBar, T::none, L::gpu, "GPU", "70"},  // a bar without a figure: the GPU's text's
        {G::labeledBar, T::none, L::both, "CPU", "20"},
        {G::ring, T::labeled, L::gpu, "CPU", "20"},  // the ring shows the CPU's, before the label
        {G::none, T::percent, L::gpu, "CPU", "20"},
    };
    DashboardModel model;
    model.cpu.setHasData(true);
    model.cpu.setUser(0.15);
    model.cpu.setSystem(0.05);
    model.gpu.setHasData(true);
    model.gpu.setName("Integrated Graphics");
    model.gpu.setDeviceUtilization(0.7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.graph)) + ", " + std::string(toString(c.text)) + ", " +
                     std::string(toString(c.labeled)));
        MenuBarConfiguration config{};
        config.showsIcon = false;
        config.graph = c.graph;
        config.text = c.text;
        config.labeled = c.labeled;
        const MenuBarSnapshot snapshot = MenuBarSnapshot::make(ModuleKind::cpu, model, config, 2);
        EXPECT_EQ(snapshot.squareMark(), c.mark);
        EXPECT_EQ(snapshot.figure().substr(0, 2), c.figure) << snapshot.figure();
    }
}

TEST(TrayPicture, AFlowLineGivesItsDirectionNumberAndScale) {
    using F = TrayPicture::FlowFigure;
    EXPECT_EQ(TrayPicture::flowOf("\u2193 188\u202FKB/s"), (F{"\u2193", "188", "K"}));
    EXPECT_EQ(TrayPicture::flowOf("W 1,5\u202FMB/s"), (F{"W", "1,5", "M"}));
    EXPECT_EQ(TrayPicture::flowOf("\u21910B/s"), (F{"\u2191", "0", ""}));
    EXPECT_EQ(TrayPicture::flowOf("12 kbit/s"), (F{"", "12", "K"}));
    EXPECT_EQ(TrayPicture::flowOf("3.1 Gbit/s"), (F{"", "3.1", "G"}));
    for (const std::string other : {"64%", "\u2193 \u2014", "12.3 GB", "", "23.5\u00B0"})
        EXPECT_FALSE(TrayPicture::flowOf(other)) << other;
}

TEST(TrayPicture, EachItemShowsWhatStaysLegibleInTheBoxTheTrayDrawsItInApartFromItsNeighbours) {
    // Digits of 50 units of ink in an advance of 60, 70 tall, at 100 px: 10 units between two.
    const TrayPicture::GlyphMeasure measure = [](const std::string& text) {
        return Rect{5, -70, 60.0 * static_cast<double>(text.size()) - 10, 70};
    };
    // Xfce's status tray fits every picture into a square of its box, with square items or
    // without (measured: a 66 × 22 picture drawn 22 × 7 in a 22 px box, 18 × 6 in an 18 px box, 44
    // × 14 in a 44 px box); the pictures are offered up to 48 px tall, 48 / 22 px per point.
    constexpr double largest = 48.0 / 22;
    using enum TrayPicture::TrayShown;
    struct Case {
        int box;
        double width;  // of the item's own picture, in points (22 tall)
        TrayPicture::TrayShown shown;
        double ownFigure;  // px: the own picture's smallest digits as drawn
        int markRows;      // px: the square picture's mark, 0 without one
    };
    for (const Case c : {
             Case{12, 30, nothing, 2.6, 0},  // the panel's icon size on an 18 px panel: the strip
             Case{16, 30, square, 3.5, 5},   // a 26 px panel whose tray takes its 16 px icons
             Case{18, 30, square, 3.9, 5},   // an 18 px panel
             Case{18, 66, square, 1.8, 5},
             Case{22, 66, square, 2.2, 5},  // a new user's 26 px panel: a 66 × 22 picture drawn 22 × 7
             Case{22, 30, square, 4.8, 5}, Case{26, 30, square, 5.6, 5}, Case{32, 30, square, 6.9, 5},
             Case{44, 30, ownPicture, 9.5, 10},  // a 48 px panel with 44 px tray icons
             Case{44, 40, square, 7.15, 10},
             Case{64, 20, ownPicture, 14.2, 15},  // never above the largest picture offered
         }) {
        SCOPED_TRACE(std::to_string(c.width) + " pt in a box of " + std::to_string(c.box));
        const double scale = TrayPicture::drawnScale(Size{c.width, 22}, c.box, largest);
        EXPECT_NEAR(TrayPicture::ownFigurePoints * scale, c.ownFigure, 0.05);
        EXPECT_EQ(TrayPicture::trayShown(Size{c.width, 22}, c.box, largest), c.shown);
        for (const std::string figure : {"0", "7%", "79%", "100%", "1.2MB/s", "23.5°"}) {
            SCOPED_TRACE(figure);
            const TrayPicture::SquareLayout layout = TrayPicture::laySquare(figure, "MEM", c.box, measure);
            const TrayPicture::FigureFit& fit = layout.figure;
            const double glyphs = fit.bounds.height * fit.size / 100;
            EXPECT_EQ(layout.markScale * TrayPicture::markRows, c.markRows);
            // A square picture shows a legible figure wherever the tray shows one at all; where it
            // doesn't, a three-digit figure would stand too small.
            if (c.shown != nothing) {
                EXPECT_GE(glyphs, TrayPicture::legibleGlyphHeight);
            }
            const TrayPicture::FigureFit hundred =
                TrayPicture::laySquare("100%", "MEM", c.box, measure).figure;
            EXPECT_EQ(hundred.bounds.height * hundred.size / 100 >= TrayPicture::legibleGlyphHeight,
                      c.shown != nothing);
            // Two neighbours' figures, their boxes side by side, stand farther apart than the
            // figure's own digits; their marks at least as far apart as a mark's letters.
            const double ownGap = TrayPicture::glyphGap(fit, measure);
            // Two pixels wider from 18 px boxes on; a pixel where that would leave the figure too small.
            const double clearance =
                c.box >= 18 ? TrayPicture::neighbourClearance : TrayPicture::leastNeighbourClearance;
            EXPECT_GE(c.box - TrayPicture::drawnWidth(fit), ownGap + clearance);
            if (fit.text.size() > 1) {
                EXPECT_GT(ownGap, 0);
            }
            if (layout.markScale > 0) {
                EXPECT_GE(c.box - layout.mark.width * layout.markScale, layout.markScale);
            }
        }
    }
}

}  // namespace
}  // namespace varnel
