#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// A picture in memory: width × height pixels of 32 bits, premultiplied alpha, each pixel the native
/// 32-bit value 0xAARRGGBB (on a little-endian machine the bytes B, G, R, A), rows top to bottom with
/// no padding. That is the layout of Qt's ARGB32 premultiplied images, so a Qt canvas paints the
/// buffer in place. `scale` is device pixels per point. A default bitmap is the empty image (0 × 0).
class Bitmap {
public:
    /// The largest side accepted, in pixels: larger requests are refused rather than allocated.
    static constexpr int maximumSide = 16384;

    Bitmap() = default;

    /// A transparent bitmap of the given pixel size; none when a side is not positive or exceeds
    /// `maximumSide`, or when the scale is not a finite positive number.
    static std::optional<Bitmap> make(int width, int height, double scale);
    /// A transparent bitmap holding `size` points at `scale`: ceil(width × scale) × ceil(height × scale).
    static std::optional<Bitmap> make(Size size, double scale);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    double scale() const noexcept { return scale_; }
    int bytesPerRow() const noexcept { return width_ * 4; }
    bool isEmpty() const noexcept { return width_ == 0 || height_ == 0; }
    /// The size in points: the pixel size divided by the scale.
    Size pointSize() const noexcept;

    /// The premultiplied pixel 0xAARRGGBB at (x, y); 0 outside the bitmap.
    std::uint32_t pixel(int x, int y) const noexcept;
    /// The alpha (0–255) of the pixel at (x, y); 0 outside the bitmap.
    int alpha(int x, int y) const noexcept { return static_cast<int>(pixel(x, y) >> 24); }

    std::span<std::uint32_t> pixels() noexcept { return pixels_; }
    std::span<const std::uint32_t> pixels() const noexcept { return pixels_; }
    std::uint8_t* bytes() noexcept { return reinterpret_cast<std::uint8_t*>(pixels_.data()); }
    const std::uint8_t* bytes() const noexcept {
        return reinterpret_cast<const std::uint8_t*>(pixels_.data());
    }

    /// The smallest rectangle of pixels with a non-zero alpha, in pixels; none when all are clear.
    std::optional<Rect> inkBounds() const noexcept;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    Bitmap(int width, int height, double scale);

    int width_ = 0;
    int height_ = 0;
    double scale_ = 1;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace varnel
