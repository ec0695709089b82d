/*
 * Holds a width×height pixel buffer with a point-to-pixel scale. make() rejects non-positive or
 * oversized sides and bad scales, and returns nullopt instead of building a bitmap. The size
 * overload rounds the scaled point size up to whole pixels. pixel() reads 0 outside the buffer,
 * and inkBounds() finds the smallest rectangle holding every pixel whose alpha is not zero.
 */
#include "UI/Drawing/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace varnel {

// The buffer starts all zero. The product is taken in size_t so that a large width times height
// does not overflow int.
Bitmap::Bitmap(int width, int height, double scale)
    : width_(width),
      height_(height),
      scale_(scale),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u) {}

std::optional<Bitmap> Bitmap::make(int width, int height, double scale) {
    // Both sides must lie in 1…maximumSide.
    if (width <= 0 || height <= 0 || width > maximumSide || height > maximumSide) return std::nullopt;
    // The scale must be finite and positive, since pointSize divides by it.
    if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
    return Bitmap(width, height, scale);
}

std::optional<Bitmap> Bitmap::make(Size size, double scale) {
    // Rounds up, so 10.2 points at scale 2 becomes ceil(20.4) = 21 pixels. A NaN makes every
    // comparison below false, so the negated test rejects it.
    const double w = std::ceil(size.width * scale);
    const double h = std::ceil(size.height * scale);
    // Checked as doubles first: a huge or non-finite size must not reach the integer conversion.
    if (!(w > 0 && h > 0 && w <= maximumSide && h <= maximumSide)) return std::nullopt;
    return make(static_cast<int>(w), static_cast<int>(h), scale);
}

// This uses the rounded pixel size, so 21 pixels at scale 2 gives 10.5 points, not the 10.2 that
// was requested.
Size Bitmap::pointSize() const noexcept { return {width_ / scale_, height_ / scale_}; }

std::uint32_t Bitmap::pixel(int x, int y) const noexcept {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    // Row-major: row y starts at y × width.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

std::optional<Rect> Bitmap::inkBounds() const noexcept {
    // The sentinels are inverted, so maxX stays −1 only if no pixel has alpha.
    int minX = width_, minY = height_, maxX = -1, maxY = -1;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (alpha(x, y) == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return std::nullopt;
    // The bounds are inclusive, hence + 1: a single inked pixel at (3, 5) gives {3, 5, 1, 1}.
    return Rect{static_cast<double>(minX), static_cast<double>(minY), static_cast<double>(maxX - minX + 1),
                static_cast<double>(maxY - minY + 1)};
}

}  // namespace varnel
