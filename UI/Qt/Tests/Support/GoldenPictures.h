#pragma once

// Comparing drawn pictures with the golden pictures kept under the tests' fixtures.

#include <QImage>
#include <string>
#include "UI/Drawing/Bitmap.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel::golden {

/// A copy of the bitmap's premultiplied pixels as an image.
QImage imageOf(const Bitmap& bitmap);

/// The picture laid on the dropdown's background of `appearance`, as the user sees it.
QImage onBackground(const QImage& picture, AppearanceVariant appearance);

/// Compares with the golden picture `folder`/`name`.png under `fixtures` (channels within 24, at
/// most 0.5 % of pixels off); writes the picture next to the build for review, and over the golden
/// when VARNEL_UPDATE_GOLDENS is set. Fails the running test on a mismatch or a missing golden.
void expectGoldenUnder(const std::string& fixtures, const QImage& image, const std::string& folder,
                       const std::string& name);

/// The same under the fixtures of the calling test's folder.
inline void expectGolden(const QImage& image, const std::string& folder, const std::string& name) {
    expectGoldenUnder(VARNEL_FIXTURES, image, folder, name);
}

/// The largest difference of one channel between two pixels of two same-sized bitmaps, and where.
struct LargestDifference {
    int channels = 0;
    int x = 0;
    int y = 0;
};
LargestDifference largestDifference(const Bitmap& a, const Bitmap& b);

}  // namespace varnel::golden
