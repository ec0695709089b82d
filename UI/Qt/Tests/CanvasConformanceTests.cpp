// The rules of the Canvas interface, run against each canvas: the Qt canvas drawing into a bitmap,
// and the recording canvas, whose calls are then played onto a Qt canvas. A recording that lost or
// changed any argument of a call shows as a different picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Qt/QtCanvas.h"

namespace varnel {
namespace canvas_conformance_tests {

Color colorOf(const std::vector<double>& numbers, std::size_t first) {
    return {numbers[first], numbers[first + 1], numbers[first + 2], numbers[first + 3]};
}

/// Makes on `target` the calls the recording holds, in order.
void replay(const std::vector<CanvasCall>& calls, Canvas& target) {
    using Kind = CanvasCall::Kind;
    for (const CanvasCall& call : calls) {
        const std::vector<double>& n = call.numbers;
        switch (call.kind) {
            case Kind::save:
                target.save();
                break;
            case Kind::restore:
                target.restore();
                break;
            case Kind::translate:
                target.translate(n[0], n[1]);
                break;
            case Kind::scale:
                target.scale(n[0], n[1]);
                break;
            case Kind::rotate:
                target.rotate(n[0]);
                break;
            case Kind::setFillColor:
                target.setFillColor(call.color);
                break;
            case Kind::setStrokeColor:
                target.setStrokeColor(call.color);
                break;
            case Kind::setLineWidth:
                target.setLineWidth(n[0]);
                break;
            case Kind::setLineCap:
                target.setLineCap(call.cap);
                break;
            case Kind::setLineJoin:
                target.setLineJoin(call.join);
                break;
            case Kind::setBlendMode:
                target.setBlendMode(call.blend);
                break;
            case Kind::setMiterLimit:
                target.setMiterLimit(n[0]);
                break;
            case Kind::setLineDash:
                target.setLineDash(std::vector<double>(n.begin() + 1, n.end()), n[0]);
                break;
            case Kind::fillPathWithGradient:
                target.fillPathWithGradient(call.path, {n[0], n[1]}, colorOf(n, 4), {n[2], n[3]},
                                            colorOf(n, 8));
                break;
            case Kind::fillPath:
                target.fillPath(call.path);
                break;
            case Kind::strokePath:
                target.strokePath(call.path);
                break;
            case Kind::fillAndStrokePath:
                target.fillAndStrokePath(call.path);
                break;
            case Kind::clip:
                target.clip(call.path);
                break;
            case Kind::drawTextInBox:
                target.drawText(call.text, Rect{n[0], n[1], n[2], n[3]}, call.font, call.color,
                                call.alignment);
                break;
            case Kind::drawTextAtPoint:
                target.drawText(call.text, Point{n[0], n[1]}, call.font, call.color);
                break;
            case Kind::drawImage:
                ADD_FAILURE() << "a recording keeps no image to play";
                break;
            case Kind::beginTransparencyLayer:
                target.beginTransparencyLayer();
                break;
            case Kind::endTransparencyLayer:
                target.endTransparencyLayer();
                break;
        }
    }
}

// A bitmap of `size` at one pixel per point, drawn on by a Qt canvas.
Bitmap drawnByQt(Size size, const std::function<void(Canvas&)>& body) {
    Bitmap bitmap = *Bitmap::make(size, 1);
    QtCanvasFactory factory;
    body(*factory.makeCanvas(bitmap));
    return bitmap;
}

struct QtCanvases {
    static Bitmap draw(Size size, const std::function<void(Canvas&)>& scene) {
        return drawnByQt(size, scene);
    }
};

struct RecordingCanvases {
    static Bitmap draw(Size size, const std::function<void(Canvas&)>& scene) {
        RecordingCanvas recording;
        scene(recording);
        return drawnByQt(size, [&](Canvas& canvas) { replay(recording.calls(), canvas); });
    }
};

/// A pixel as straight (not premultiplied) colour channels 0–255 and its alpha.
struct Pixel {
    int red, green, blue, alpha;
};

Pixel pixelAt(const Bitmap& bitmap, int x, int y) {
    const std::uint32_t value = bitmap.pixel(x, y);
    const int alpha = static_cast<int>(value >> 24);
    const auto channel = [&](int shift) {
        const int premultiplied = static_cast<int>((value >> shift) & 0xFF);
        return alpha == 0 ? 0 : (premultiplied * 255 + alpha / 2) / alpha;
    };
    return {channel(16), channel(8), channel(0), alpha};
}

template <typename Canvases>
class CanvasConformance : public ::testing::Test {
protected:
    static Bitmap draw(Size size, const std::function<void(Canvas&)>& scene) {
        return Canvases::draw(size, scene);
    }
};

class CanvasNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, QtCanvases> ? "QtCanvas" : "RecordingCanvas";
    }
};
using Canvases = ::testing::Types<QtCanvases, RecordingCanvases>;
TYPED_TEST_SUITE(CanvasConformance, Canvases, CanvasNames);

constexpr Color red{1, 0, 0, 1};
constexpr Color blue{0, 0, 1, 1};

CanvasPath rect(double x, double y, double width, double height) {
    return CanvasPath().addRect({x, y, width, height});
}

TYPED_TEST(CanvasConformance, SaveAndRestoreBringBackTheWholeState) {
    const Bitmap bitmap = this->draw({20, 10}, [](Canvas& canvas) {
        canvas.restore();  // unmatched: nothing
        canvas.save();
        canvas.setFillColor(red);
        canvas.translate(10, 0);
        canvas.clip(rect(0, 0, 1, 1));
        canvas.restore();
        // The default state again: black fill, no translation, no clip.
        canvas.fillPath(rect(0, 0, 4, 4));
    });
    const Pixel inside = pixelAt(bitmap, 2, 2);
    EXPECT_EQ(inside.alpha, 255);
    EXPECT_EQ(inside.red + inside.green + inside.blue, 0);
    EXPECT_EQ(pixelAt(bitmap, 12, 2).alpha, 0);
}

TYPED_TEST(CanvasConformance, ClipsIntersectAndTransformsCompose) {
    const Bitmap bitmap = this->draw({20, 20}, [](Canvas& canvas) {
        canvas.clip(rect(0, 0, 10, 20));
        canvas.clip(rect(5, 0, 15, 20));  // the clip is now x 5…10
        canvas.translate(10, 0);
        canvas.rotate(std::numbers::pi / 2);  // clockwise on screen: x runs down, y runs left
        canvas.setFillColor(blue);
        canvas.fillPath(rect(0, 0, 8, 4));  // lands on x 6…10, y 0…8
    });
    EXPECT_EQ(pixelAt(bitmap, 8, 4).blue, 255);
    EXPECT_EQ(pixelAt(bitmap, 8, 4).alpha, 255);
    EXPECT_EQ(pixelAt(bitmap, 4, 4).alpha, 0);   // outside the first clip and the shape
    EXPECT_EQ(pixelAt(bitmap, 8, 10).alpha, 0);  // beyond the shape's length
    EXPECT_EQ(pixelAt(bitmap, 11, 4).alpha, 0);  // right of the rotated shape
}

TYPED_TEST(CanvasConformance, FillsByNonZeroWinding) {
    const Bitmap bitmap = this->draw({20, 20}, [](Canvas& canvas) {
        // Two squares wound the same way: the inner one is wound twice and stays filled.
        canvas.fillPath(rect(0, 0, 20, 20).addRect({5, 5, 10, 10}));
    });
    EXPECT_EQ(pixelAt(bitmap, 10, 10).alpha, 255);
    EXPECT_EQ(pixelAt(bitmap, 2, 2).alpha, 255);
}

TYPED_TEST(CanvasConformance, BlendModesClearAndEraseByAlpha) {
    const Bitmap bitmap = this->draw({30, 10}, [](Canvas& canvas) {
        canvas.setFillColor(red);
        canvas.fillPath(rect(0, 0, 30, 10));
        canvas.setBlendMode(BlendMode::clear);
        canvas.fillPath(rect(0, 0, 10, 10));
        canvas.setBlendMode(BlendMode::destinationOut);
        canvas.setFillColor(Color{0, 1, 0, 0.5});
        canvas.fillPath(rect(10, 0, 10, 10));
    });
    EXPECT_EQ(pixelAt(bitmap, 5, 5).alpha, 0);
    EXPECT_NEAR(pixelAt(bitmap, 15, 5).alpha, 128, 2);
    EXPECT_EQ(pixelAt(bitmap, 15, 5).red, 255);  // what is left keeps its colour
    EXPECT_EQ(pixelAt(bitmap, 25, 5).alpha, 255);
}

TYPED_TEST(CanvasConformance, StrokesKeepWidthCapsAndDashes) {
    const Bitmap bitmap = this->draw({40, 30}, [](Canvas& canvas) {
        canvas.setStrokeColor(red);
        canvas.setLineWidth(4);
        // y 5: butt caps end at the path's end; y 15: square caps reach half the width beyond it.
        canvas.strokePath(CanvasPath().moveTo({10, 5}).lineTo({30, 5}));
        canvas.setLineCap(LineCap::square);
        canvas.strokePath(CanvasPath().moveTo({10, 15}).lineTo({30, 15}));
        // y 25: dashes of 4 drawn, 4 skipped, starting 4 into the pattern (so with a gap).
        canvas.setLineCap(LineCap::butt);
        canvas.setLineDash({4, 4}, 4);
        canvas.strokePath(CanvasPath().moveTo({0, 25}).lineTo({40, 25}));
    });
    EXPECT_EQ(pixelAt(bitmap, 20, 5).alpha, 255);
    EXPECT_EQ(pixelAt(bitmap, 20, 7).alpha, 0);  // the width is 4: y 3…7
    EXPECT_EQ(pixelAt(bitmap, 31, 5).alpha, 0);
    EXPECT_EQ(pixelAt(bitmap, 31, 15).alpha, 255);
    EXPECT_EQ(pixelAt(bitmap, 2, 25).alpha, 0);  // the pattern starts in its gap
    EXPECT_EQ(pixelAt(bitmap, 6, 25).alpha, 255);
    EXPECT_EQ(pixelAt(bitmap, 10, 25).alpha, 0);
}

TYPED_TEST(CanvasConformance, GradientsRunFromTheStartColourToTheEndColour) {
    const Bitmap bitmap = this->draw({40, 10}, [](Canvas& canvas) {
        canvas.fillPathWithGradient(rect(0, 0, 40, 10), {10, 0}, red, {30, 0}, blue);
    });
    EXPECT_EQ(pixelAt(bitmap, 2, 5).red, 255);  // before the start: the start colour
    EXPECT_EQ(pixelAt(bitmap, 2, 5).blue, 0);
    EXPECT_EQ(pixelAt(bitmap, 37, 5).blue, 255);  // beyond the end: the end colour
    EXPECT_EQ(pixelAt(bitmap, 37, 5).red, 0);
    const Pixel middle = pixelAt(bitmap, 20, 5);
    EXPECT_NEAR(middle.red, 128, 16);
    EXPECT_NEAR(middle.blue, 128, 16);
}

TYPED_TEST(CanvasConformance, ALayerCompositesAsOneShape) {
    const Bitmap bitmap = this->draw({30, 10}, [](Canvas& canvas) {
        canvas.setFillColor(Color{1, 0, 0, 0.5});
        canvas.beginTransparencyLayer();
        canvas.fillPath(rect(0, 0, 20, 10));
        // Inside the layer, the clear blend takes out what the layer holds only.
        canvas.setBlendMode(BlendMode::clear);
        canvas.fillPath(rect(10, 0, 10, 10));
        canvas.endTransparencyLayer();
        canvas.endTransparencyLayer();  // unmatched: nothing
    });
    EXPECT_NEAR(pixelAt(bitmap, 5, 5).alpha, 128, 2);
    EXPECT_EQ(pixelAt(bitmap, 15, 5).alpha, 0);
    EXPECT_EQ(pixelAt(bitmap, 25, 5).alpha, 0);
}

}  // namespace canvas_conformance_tests
}  // namespace varnel
