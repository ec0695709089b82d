/*
 * Tests how FigureColumnWidths sizes a cell in a two-column figure table. A cell's width is the
 * widest of the column templates, both titles and the cell's own text, measured through a
 * ScaledMeasurer whose widths follow from character count and font size. The cases also check that
 * a wide value widens only its own cell and that repeated texts come from a cache instead of the
 * measurer. They check that the cache stays bounded while keeping the newest texts, and what the
 * readWrite and downloadUpload presets hold.
 */
#include "UI/Dropdown/FigureColumnWidths.h"

#include <gtest/gtest.h>

#include "UI/Dropdown/Tests/Support/ScaledMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {
namespace figure_column_widths_tests {

using testing::ScaledMeasurer;

// With half a point per code point and size: value font (13 pt) 6.5 per character, caption (11 pt) 5.5.
FigureColumns columns(std::vector<std::string> templates, std::string first = "Read",
                      std::string second = "Write") {
    // Titles default to Read and Write with the inbound and outbound flow colours; the templates
    // are moved in last, after both title columns.
    return {{std::move(first), VNColor::flowInText},
            {std::move(second), VNColor::flowOutText},
            std::move(templates)};
}

// A value cell measures its text in the value font and a header cell in the caption font; titles
// are measured in the caption font. With "888 MB/s" as template, a 6-character value gives max(8 ×
// 6.5, 6 × 6.5, 5 × 5.5) = 52, while an 18-character title gives 18 × 5.5 = 99 and beats a
// 5-character template's 32.5.
TEST(FigureColumnWidths, CellWidthIsTheWidestOfTemplatesTitlesAndOwnText) {
    struct Case {
        const char* name;
        FigureColumns columns;
        std::string text;
        bool isHeader;
        double expected;
    };
    const Case cases[] = {
        {"narrow value: template width", columns({"888 MB/s"}), "3 KB/s", false, 8 * 6.5},
        {"header title: template width", columns({"888 MB/s"}), "Read", true, 8 * 6.5},
        {"wider value widens its cell", columns({"888 MB/s"}), "12345678 MB/s", false, 13 * 6.5},
        {"the widest of several templates", columns({"88 B/s", "888.8 MB/s"}), "1", false, 10 * 6.5},
        {"long title widens every value cell", columns({"8 B/s"}, "Read", "Schreibrate gesamt"), "1 B/s",
         false, 18 * 5.5},
        {"long title widens every header cell", columns({"8 B/s"}, "Read", "Schreibrate gesamt"), "Read",
         true, 18 * 5.5},
        {"no templates: the wider title", columns({}), "1", false, 5 * 5.5},
        {"no templates: own text when wider", columns({}), "123456", false, 6 * 6.5},
        {"no templates and empty titles", columns({}, "", ""), "", false, 0},
    };
    // A fresh measurer and widths object for each case, so no width cached by an earlier case can
    // stand in for a new measurement.
    for (const Case& c : cases) {
        ScaledMeasurer measurer;
        FigureColumnWidths widths(measurer);
        EXPECT_DOUBLE_EQ(widths.cellWidth(c.columns, c.text, c.isHeader), c.expected) << c.name;
    }
}

TEST(FigureColumnWidths, AWideValueLeavesTheOtherColumnAlone) {
    ScaledMeasurer measurer;
    FigureColumnWidths widths(measurer);
    const FigureColumns shown = columns({"888 MB/s"});
    // A 14-character value is wider than the template, so its cell is wider than a short value's;
    // the short value's cell equals sharedWidth, the width from templates and titles alone (52
    // here).
    EXPECT_GT(widths.cellWidth(shown, "123456789 KB/s", false), widths.cellWidth(shown, "1 KB/s", false));
    EXPECT_DOUBLE_EQ(widths.cellWidth(shown, "1 KB/s", false), widths.sharedWidth(shown));
}

TEST(FigureColumnWidths, ASteadyRefreshMeasuresNothingNew) {
    ScaledMeasurer measurer;
    FigureColumnWidths widths(measurer);
    const FigureColumns shown = columns({"888 MB/s"});
    widths.cellWidth(shown, "12 KB/s", false);
    widths.cellWidth(shown, "Read", true);
    // Snapshot after the first pass has measured the template, the titles and both texts;
    // identical later calls must add neither a cache entry nor a measurer call.
    const std::size_t measured = widths.measured();
    const std::size_t calls = measurer.calls.size();
    for (int refresh = 0; refresh < 3; ++refresh) {
        widths.cellWidth(shown, "12 KB/s", false);
        widths.cellWidth(shown, "Read", true);
    }
    EXPECT_EQ(widths.measured(), measured);
    EXPECT_EQ(measurer.calls.size(), calls);
    // The same text in another font is another width.
    widths.cellWidth(shown, "Read", false);
    EXPECT_EQ(widths.measured(), measured + 1);
}

// Measures three times the cache capacity of distinct texts, then checks that widths stay right
// and which texts survive.
TEST(FigureColumnWidths, LiveFiguresNeverGrowTheCachePastItsCapacity) {
    ScaledMeasurer measurer;
    FigureColumnWidths widths(measurer);
    const FigureColumns shown = columns({"888 MB/s"});
    // A dropdown left open for a long time: every refresh shows a new figure.
    for (std::size_t refresh = 0; refresh < 3 * FigureColumnWidths::capacity; ++refresh)
        widths.cellWidth(shown, std::to_string(refresh) + " KB/s", false);
    const std::size_t measured = widths.measured();
    // Widths stay right after the cache started over; the latest texts are still kept.
    EXPECT_DOUBLE_EQ(widths.cellWidth(shown, "12345678 MB/s", false), 13 * 6.5);
    widths.cellWidth(shown, std::to_string(3 * FigureColumnWidths::capacity - 1) + " KB/s", false);
    // Only the text just above added an entry: the newest refresh text, asked for again, still
    // comes from the cache.
    EXPECT_EQ(widths.measured(), measured + 1);
    // The earliest figures were let go: asked again, they are measured again.
    widths.cellWidth(shown, "0 KB/s", false);
    EXPECT_EQ(widths.measured(), measured + 2);
}

// readWrite hands out one shared instance, checked by address. downloadUpload puts its own unit
// template before any extra templates, keeping the extras in the given order. In bytes with no
// extras, its templates equal those of the disk preset.
TEST(FigureColumns, PresetsTitlesColoursAndTemplates) {
    const FigureColumns& disks = FigureColumns::readWrite();
    EXPECT_EQ(disks.first.title, "Read");
    EXPECT_EQ(disks.second.title, "Write");
    EXPECT_EQ(disks.first.color, VNColor::flowInText);
    EXPECT_EQ(disks.second.color, VNColor::flowOutText);
    ASSERT_EQ(disks.templates.size(), 1u);
    // The space before the unit is U+202F, the narrow no-break space, not an ordinary space.
    EXPECT_EQ(disks.templates[0], "888\u202FMB/s");
    EXPECT_EQ(&FigureColumns::readWrite(), &disks);

    const FigureColumns network = FigureColumns::downloadUpload(NetworkUnit::bits, {"12.3 Mb/s", "1 Gb/s"});
    EXPECT_EQ(network.first.title, "Download");
    EXPECT_EQ(network.second.title, "Upload");
    ASSERT_EQ(network.templates.size(), 3u);
    EXPECT_NE(network.templates[0], disks.templates[0]);
    EXPECT_EQ(network.templates[1], "12.3 Mb/s");
    EXPECT_EQ(network.templates[2], "1 Gb/s");
    EXPECT_EQ(FigureColumns::downloadUpload(NetworkUnit::bytes).templates, disks.templates);
}

}  // namespace figure_column_widths_tests
}  // namespace varnel
