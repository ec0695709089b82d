/*
 * Checks the Qt symbol image cache. Every menu bar symbol renders at its table size times the
 * scale, fills its image from edge to edge and is tinted only in the requested colour. Unknown
 * names, empty names and scale 0 give empty images that are not cached, and repeated requests
 * return the same cached bitmap. A third test draws every table symbol and every palette colour
 * over the light and dark popover backgrounds into a PNG, and asserts only that the file could be
 * saved.
 */
#include "UI/Qt/QtSymbolImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include "UI/Qt/QtCanvas.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace qt_symbol_images_tests {

// Every symbol name the menu bar pictures of the modules use.
constexpr std::string_view menuBarSymbols[] = {
    "cpu",     "memorychip",      "arrow.up.arrow.down", "internaldrive",
    "bolt",    "bolt.fill",       "thermometer.medium",  "cloud.sun",
    "wifi",    "cable.connector", "bolt.horizontal",     "lock.shield",
    "network",
};

TEST(QtSymbolImages, MenuBarSymbolsRenderAtTheirTableSize) {
    QtSymbolImages images;
    for (std::string_view name : menuBarSymbols) {
        const Size size = SymbolTable::size(name);
        const Bitmap& image = images.image(name, Color::black(0.85), 2);
        ASSERT_FALSE(image.isEmpty()) << name;
        // Pixel size is the table's point size times the scale, rounded up: a symbol 15.3 pt wide
        // at scale 2 is 30.6, so 31 pixels.
        EXPECT_EQ(image.width(), static_cast<int>(std::ceil(size.width * 2))) << name;
        EXPECT_EQ(image.height(), static_cast<int>(std::ceil(size.height * 2))) << name;
        const auto ink = image.inkBounds();
        ASSERT_TRUE(ink) << name << " draws nothing";
        // The image is the drawing's ink box: ink reaches (nearly) both sides and top and bottom.
        EXPECT_LE(ink->x, 2) << name;
        EXPECT_GE(ink->maxX(), image.width() - 2) << name;
        EXPECT_LE(ink->y, 2) << name;
        EXPECT_GE(ink->maxY(), image.height() - 2) << name;
        // Tinted: every inked pixel has the colour (black), at most the colour's alpha.
        for (std::uint32_t pixel : image.pixels()) {
            // Premultiplied black has zero red, green and blue at any coverage, so any set colour
            // bit means the tint is wrong; the loop stops at the first such pixel to report one
            // failure rather than thousands.
            EXPECT_EQ(pixel & 0x00FFFFFF, 0u) << name;
            if ((pixel & 0x00FFFFFF) != 0) break;
            // The colour's alpha 0.85 is 216.75 of 255, so a limit of 218 leaves a little room for
            // rounding.
            EXPECT_LE(pixel >> 24, 218u) << name;
        }
    }
}

TEST(QtSymbolImages, UnknownNamesAreEmptyAndImagesAreCached) {
    QtSymbolImages images;
    // An unknown name, an empty name and a zero scale each give an empty bitmap.
    EXPECT_TRUE(images.image("sunrise.fill.x", Color::black(), 2).isEmpty());
    EXPECT_TRUE(images.image("", Color::black(), 2).isEmpty());
    EXPECT_TRUE(images.image("cpu", Color::black(), 0).isEmpty());

    const Bitmap& first = images.image("wifi", nsColor(PaletteColor::sky, true), 2);
    const Bitmap& again = images.image("wifi", nsColor(PaletteColor::sky, true), 2);
    // Equal name, colour and scale return the very same cached bitmap, compared by address.
    EXPECT_EQ(&first, &again);
    const Bitmap& atOne = images.image("wifi", nsColor(PaletteColor::sky, true), 1);
    // A different scale is a separate cache entry, sized from the table at one pixel per point.
    EXPECT_NE(&first, &atOne);
    EXPECT_EQ(atOne.width(), static_cast<int>(std::ceil(SymbolTable::size("wifi").width)));
    const auto ink = first.inkBounds();
    ASSERT_TRUE(ink);
    // A fully covered pixel of the tinted image is the palette colour, opaque.
    bool sawOpaque = false;
    for (std::uint32_t pixel : first.pixels()) {
        // Only the first opaque pixel is checked: at full coverage premultiplying leaves the
        // colour unchanged, so its RGB must equal the palette colour exactly.
        if (pixel >> 24 != 255) continue;
        sawOpaque = true;
        EXPECT_EQ(pixel & 0x00FFFFFF, 0x62B6FFu);
        break;
    }
    EXPECT_TRUE(sawOpaque);

    // Turned drawings: the horizontal bolt is the bolt turned a quarter, the arrows mirrored.
    const Bitmap& bolt = images.image("bolt", Color::black(), 2);
    const Bitmap& horizontal = images.image("bolt.horizontal", Color::black(), 2);
    // A quarter turn swaps the sides, so the bolt's width is the horizontal bolt's height, and the
    // reverse.
    EXPECT_EQ(bolt.width(), horizontal.height());
    EXPECT_EQ(bolt.height(), horizontal.width());
    // The four entries are wifi at scales 2 and 1, bolt and bolt.horizontal; the scale 0 request
    // for cpu left no entry either.
    EXPECT_EQ(images.cacheSize(), 4u);  // unknown names are not cached
}

// Draws every symbol of the table and the palette, light and dark, into a PNG a reviewer can open:
// symbols-contact-sheet.png in the test's working folder (or VARNEL_CONTACT_SHEET when set).
TEST(QtSymbolImages, WritesAContactSheet) {
    QtSymbolImages images;
    const auto entries = SymbolTable::entries();
    constexpr int columns = 8;
    constexpr double cellWidth = 92;
    constexpr double cellHeight = 40;
    // Rows round up: 13 entries in 8 columns give (13 + 7) / 8 = 2 rows.
    const int rows = static_cast<int>((entries.size() + columns - 1) / columns);
    // Each half holds the symbol rows plus 60 pt for the swatches and their names; with 2 rows
    // that is 80 + 60 = 140 pt, so the sheet is 736 by 280 pt.
    const double halfHeight = rows * cellHeight + 60;  // symbols, then the palette swatches
    const Size sheet{columns * cellWidth, 2 * halfHeight};
    // Two pixels per point, like the symbol images drawn into it.
    Bitmap bitmap = *Bitmap::make(sheet, 2);
    {
        // The canvas lives only inside this block, so drawing is over before the bitmap's bytes
        // are read below.
        QtCanvas canvas(bitmap);
        const FontSpec caption{7, FontWeight::regular, false};
        for (int half = 0; half < 2; ++half) {
            const bool dark = half == 1;
            const AppearanceVariant variant = dark ? AppearanceVariant::dark : AppearanceVariant::light;
            const double top = half * halfHeight;
            const Color ink = dark ? Color::white(0.85) : Color::black(0.85);
            canvas.setFillColor(VNColor::popoverBackground.resolve(variant));
            // Fills the whole half with the popover background of its appearance, so the symbols
            // show against the colour they are used on.
            canvas.fillPath(CanvasPath().addRect({0, top, sheet.width, halfHeight}));
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const double x = static_cast<double>(i % columns) * cellWidth;
                // Entry i sits in column i % 8 and row i / 8: entry 10 is at x 184, y top + 40.
                const double y = top + static_cast<double>(i / columns) * cellHeight;
                const Bitmap& image = images.image(entries[i].name, ink, 2);
                const Size size = image.pointSize();
                // A 22 pt bar slot behind each symbol shows its vertical centring.
                canvas.setFillColor(VNColor::cardFill.resolve(variant));
                canvas.fillPath(CanvasPath().addRect({x + 4, y + 2, cellWidth - 8, 22}));
                // Centres the image across the cell and within the 22 pt slot: a symbol 16 pt high
                // starts 3 pt below the slot's top.
                canvas.drawImage(image, {x + (cellWidth - size.width) / 2, y + 2 + (22 - size.height) / 2,
                                         size.width, size.height});
                canvas.drawText(entries[i].name, Rect{x + 2, y + 25, cellWidth - 4, 12}, caption,
                                VNColor::textSecondary.resolve(variant), TextAlignment::center);
            }
            // The swatch row starts 8 pt below the last symbol row.
            const double swatchTop = top + rows * cellHeight + 8;
            // The sheet's width is shared evenly among the palette colours, and each swatch is
            // inset 6 pt on both sides.
            const double swatchWidth = sheet.width / static_cast<double>(allPaletteColors.size());
            for (std::size_t i = 0; i < allPaletteColors.size(); ++i) {
                const PaletteColor palette = allPaletteColors[i];
                const double x = static_cast<double>(i) * swatchWidth;
                canvas.setFillColor(color(palette).resolve(variant));
                canvas.fillPath(CanvasPath().addRoundedRect({x + 6, swatchTop, swatchWidth - 12, 24}, 5, 5));
                canvas.drawText(toString(palette), Rect{x, swatchTop + 28, swatchWidth, 12},
                                FontSpec{9, FontWeight::semibold, false}, textColor(palette).resolve(variant),
                                TextAlignment::center);
            }
        }
    }
    // Wraps the bitmap's premultiplied bytes without copying them; the bitmap outlives this image
    // within the test.
    const QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                       QImage::Format_ARGB32_Premultiplied);
    const QByteArray configured = qgetenv("VARNEL_CONTACT_SHEET");
    // VARNEL_CONTACT_SHEET, when set and not empty, replaces the default path in the working
    // folder.
    const std::string path = configured.isEmpty()
                                 ? (std::filesystem::current_path() / "symbols-contact-sheet.png").string()
                                 : configured.toStdString();
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
    std::printf("contact sheet: %s\n", path.c_str());
}

}  // namespace qt_symbol_images_tests
}  // namespace varnel
