// The square pictures offered to a panel that fits every picture into a square box of its icon
// size: the figure must stay legible (its glyphs at least 9 px tall from 16 px boxes up) and stand
// out from the panel it is drawn on.
#include "UI/Qt/QtStatusNotifierItems.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "UI/MenuBar/TrayPicture.h"

namespace varnel {
namespace qt_status_notifier_items_tests {

struct InkBox {
    int rows = 0;  // rows from the first to the last with ink
    int columns = 0;
    bool touchesEdge = false;
    int body = 0;                 // pixels of the glyphs' body (alpha ≥ 90 %)
    double weakestContrast = 21;  // of the body's pixels laid on the background
};

InkBox inkOf(const TrayPixmap& picture, QRgb background) {
    InkBox box;
    int top = picture.height, bottom = -1, left = picture.width, right = -1;
    const auto* pixel = reinterpret_cast<const unsigned char*>(picture.argb.constData());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x, pixel += 4) {
            const int alpha = pixel[0];
            if (alpha < 128) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
            if (alpha < 230) continue;
            ++box.body;
            const auto over = [&](int ink, int under) { return (ink * alpha + under * (255 - alpha)) / 255; };
            const QRgb shown = qRgb(over(pixel[1], qRed(background)), over(pixel[2], qGreen(background)),
                                    over(pixel[3], qBlue(background)));
            box.weakestContrast =
                std::min(box.weakestContrast, QtStatusNotifierItems::contrast(shown, background));
        }
    if (bottom < 0) return box;
    box.rows = bottom - top + 1;
    box.columns = right - left + 1;
    box.touchesEdge = left == 0 && right == picture.width - 1 && top == 0 && bottom == picture.height - 1;
    return box;
}

// A picture of `side` pixels scaled into a box of `box` pixels, as a host does with the one it takes.
TrayPixmap scaledInto(const TrayPixmap& picture, int box) {
    if (picture.width == box) return picture;
    const QImage scaled = picture.image().scaled(box, box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    TrayPixmap out{box, box, QByteArray(box * box * 4, 0)};
    auto* to = reinterpret_cast<unsigned char*>(out.argb.data());
    for (int y = 0; y < box; ++y)
        for (int x = 0; x < box; ++x) {
            const QRgb value = scaled.pixel(x, y);
            *to++ = static_cast<unsigned char>(qAlpha(value));
            *to++ = static_cast<unsigned char>(qRed(value));
            *to++ = static_cast<unsigned char>(qGreen(value));
            *to++ = static_cast<unsigned char>(qBlue(value));
        }
    return out;
}

TEST(QtStatusNotifierItems, SquarePicturesShowTheFigureLegiblyInContrastingInk) {
    // Xfce's dark panel, a light panel, pure black and white, a blue one.
    for (const QRgb background : {qRgb(0x3c, 0x3c, 0x3c), qRgb(0xf0, 0xf0, 0xf0), qRgb(0, 0, 0),
                                  qRgb(255, 255, 255), qRgb(0x2a, 0x5d, 0xb0)}) {
        const QRgb ink = QtStatusNotifierItems::inkOn(background);
        EXPECT_GE(QtStatusNotifierItems::contrast(ink, background), 4.5) << std::hex << background;
        for (const char* figure : {"64%", "100%", "100\u202F%", "1.2 MB/s", "7", "23.5°", "-4°", "1,25 GB"}) {
            StatusBarModel::Item item;
            item.figure = figure;
            for (const int box : {16, 20, 24, 32}) {
                // The host takes one of the pictures at least as large as its box and scales it down.
                for (const int side : {box, box + 6, 48}) {
                    const TrayPixmap picture = QtStatusNotifierItems::squarePicture(item, 40, side, ink, box);
                    ASSERT_EQ(picture.width, side);
                    ASSERT_EQ(picture.height, side);
                    const InkBox shown = inkOf(scaledInto(picture, box), background);
                    SCOPED_TRACE(std::string(figure) + " at " + std::to_string(side) + " px in a box of " +
                                 std::to_string(box));
                    EXPECT_GE(shown.rows, 9);
                    EXPECT_LE(shown.columns, box);
                    EXPECT_GT(shown.body, 0);
                    EXPECT_GE(shown.weakestContrast, 4.5);
                }
            }
        }
    }
}

TEST(QtStatusNotifierItems, EachModulesSquarePictureShowsItsMarkOverTheFigure) {
    // Xfce's dark panel and a light one; a new user's 16 px icons and larger ones.
    for (const QRgb background : {qRgb(0x3c, 0x3c, 0x3c), qRgb(0xf0, 0xf0, 0xf0)}) {
        const QRgb ink = QtStatusNotifierItems::inkOn(background);
        for (const int box : {16, 22, 24}) {
            std::set<QByteArray> pictures;
            for (const ModuleKind kind : allModuleKinds) {
                StatusBarModel::Item item;
                item.figure = "73%";
                item.mark = TrayPicture::markOf(kind);
                const TrayPixmap picture = QtStatusNotifierItems::squarePicture(item, 40, box, ink, box);
                SCOPED_TRACE(std::string(toString(kind)) + " in a box of " + std::to_string(box));
                pictures.insert(picture.argb);
                // The mark in the top five rows, then a clear row, then the figure's glyphs.
                const auto rowsOf = [&](int from, int to) {
                    TrayPixmap part{box, to - from, picture.argb.mid(from * box * 4, (to - from) * box * 4)};
                    return inkOf(part, background);
                };
                const InkBox mark = rowsOf(0, TrayPicture::markRows);
                EXPECT_EQ(mark.rows, TrayPicture::markRows);
                EXPECT_GE(mark.weakestContrast, 4.5);
                EXPECT_EQ(rowsOf(TrayPicture::markRows, TrayPicture::markRows + 1).rows, 0);
                const InkBox figure = rowsOf(TrayPicture::markRows + 1, box);
                EXPECT_GE(figure.rows, 9);
                EXPECT_LE(figure.columns, box);
                EXPECT_GE(figure.weakestContrast, 4.5);
            }
            EXPECT_EQ(pictures.size(), moduleKindCount);  // the same figure, told apart by the mark
        }
    }
}

TEST(QtStatusNotifierItems, NeighbouringSquaresStandFartherApartThanAFiguresOwnDigits) {
    // Trays set the boxes side by side (Xfce's square items of an 18 px panel, its items of 22 px
    // boxes without square items): the space between two figures is what the pictures leave clear.
    const QRgb ink = qRgb(255, 255, 255);
    for (const int box : {16, 18, 22, 26}) {
        for (const char* figure : {"79%", "14%", "0%", "100%", "1.2 MB/s", "88"}) {
            StatusBarModel::Item item;
            item.figure = figure;
            item.mark = "CPU";
            const TrayPixmap picture = QtStatusNotifierItems::squarePicture(item, 40, box, ink, box);
            // The columns with ink (alpha of a quarter and more) in the figure's rows, under the mark.
            const int top = box >= 16 ? TrayPicture::markRows + 1 : 0;
            std::vector<bool> inked(static_cast<std::size_t>(box), false);
            const auto* pixel = reinterpret_cast<const unsigned char*>(picture.argb.constData());
            for (int y = top; y < box; ++y)
                for (int x = 0; x < box; ++x)
                    if (pixel[(y * box + x) * 4] >= 64) inked[static_cast<std::size_t>(x)] = true;
            const auto first = std::find(inked.begin(), inked.end(), true);
            ASSERT_NE(first, inked.end()) << figure << " in " << box;
            const auto last = std::find(inked.rbegin(), inked.rend(), true);
            const int left = static_cast<int>(first - inked.begin());
            const int right = static_cast<int>(last - inked.rbegin());
            int widest = 0;
            for (int x = left, run = 0; x < box - right; ++x) {
                run = inked[static_cast<std::size_t>(x)] ? 0 : run + 1;
                widest = std::max(widest, run);
            }
            EXPECT_GT(left + right, widest) << figure << " in " << box << ": " << left << " + " << right
                                            << " px between neighbours, " << widest << " px within";
        }
    }
}

TEST(QtStatusNotifierItems, AnItemWithoutAFigureKeepsItsPictureScaledIntoTheBox) {
    StatusBarModel model;
    const StatusItemID id = model.createItem();
    Bitmap wide = *Bitmap::make(Size{44, 22}, 2);
    std::fill(wide.pixels().begin(), wide.pixels().end(), 0xff000000u);
    model.beginBatch();
    model.setLayerCount(id, 1);
    model.setLayerGeometry(id, 0, Rect{0, 0, 44, 22}, 2);
    model.setLayerContents(id, 0, &wide);
    model.commit();
    const TrayPixmap picture =
        QtStatusNotifierItems::squarePicture(*model.item(id), 44, 16, qRgb(255, 255, 255));
    const InkBox box = inkOf(picture, qRgb(255, 255, 255));
    EXPECT_EQ(box.columns, 16);  // as wide as the box, half as tall
    EXPECT_EQ(box.rows, 8);
}

}  // namespace qt_status_notifier_items_tests
}  // namespace varnel
