/*
 * Helpers for picture tests. One turns a bitmap into a detached QImage, and one lays a picture on
 * the dropdown background. Another compares a picture with a stored golden PNG, with a tolerance
 * per channel and a limit on the share of pixels that may be off. The last finds the largest
 * single-channel difference between two bitmaps.
 */
#include "UI/Qt/Tests/Support/GoldenPictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include "UI/Values/VNColor.h"

namespace varnel::golden {

// The copy() call detaches the image from the bitmap's buffer, so it stays valid after the bitmap
// is gone.
QImage imageOf(const Bitmap& bitmap) {
    return QImage(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

QImage onBackground(const QImage& picture, AppearanceVariant appearance) {
    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    const Color back = VNColor::popoverBackground.resolve(appearance);
    // The background is filled opaque because no alpha is passed, and the picture is then drawn
    // over it in QPainter's default source-over mode.
    result.fill(QColor::fromRgbF(static_cast<float>(back.red), static_cast<float>(back.green),
                                 static_cast<float>(back.blue)));
    QPainter painter(&result);
    painter.drawImage(0, 0, picture);
    return result;
}

void expectGoldenUnder(const std::string& fixtures, const QImage& image, const std::string& folder,
                       const std::string& name) {
    const QString golden = QString::fromStdString(fixtures + "/" + folder + "/" + name + ".png");
    // The picture is always saved as name.png in the working directory for review; with
    // VARNEL_UPDATE_GOLDENS set it also overwrites the golden before reading it, so that run
    // compares the picture with itself.
    image.save(QString::fromStdString(name + ".png"));
    if (std::getenv("VARNEL_UPDATE_GOLDENS")) image.save(golden);
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(expected.isNull()) << golden.toStdString();
    ASSERT_EQ(expected.size(), image.size());
    int off = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            // A pixel is off when any channel, alpha included, differs by more than 24.
            if (d > 24) ++off;
        }
    }
    // The limit is one pixel in 200, in integer division: a 200 by 44 picture may have 44 pixels
    // off.
    EXPECT_LE(off, image.width() * image.height() / 200) << name;
}

LargestDifference largestDifference(const Bitmap& a, const Bitmap& b) {
    LargestDifference largest;
    // Only the overlapping area is compared when the sizes differ.
    const int width = std::min(a.width(), b.width());
    const int height = std::min(a.height(), b.height());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = a.pixel(x, y);
            const std::uint32_t q = b.pixel(x, y);
            int most = 0;
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                               static_cast<int>((q >> shift) & 0xFF)));
            // Strictly greater keeps the first pixel in row order among equal differences;
            // identical bitmaps give 0 at (0, 0).
            if (most > largest.channels) largest = {most, x, y};
        }
    }
    return largest;
}

}  // namespace varnel::golden
