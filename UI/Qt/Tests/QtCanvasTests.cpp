#include "UI/Qt/QtCanvas.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>
#include "UI/Qt/QtFonts.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Qt/WidgetMeasurer.h"

namespace varnel {
namespace qt_canvas_tests {

constexpr double degrees = std::numbers::pi / 180;

Bitmap draw(Size size, double scale, const std::function<void(Canvas&)>& body) {
    Bitmap bitmap = *Bitmap::make(size, scale);
    QtCanvasFactory factory;
    auto canvas = factory.makeCanvas(bitmap);
    body(*canvas);
    return bitmap;
}

// The alpha of the pixel under a point of user space.
int alphaAt(const Bitmap& bitmap, double x, double y) {
    return bitmap.alpha(static_cast<int>(std::floor(x * bitmap.scale())),
                        static_cast<int>(std::floor(y * bitmap.scale())));
}

TEST(QtCanvas, PixelsAreQtPremultipliedARGBInTheBitmapsOwnBuffer) {
    const Bitmap bitmap = draw({2, 1}, 1, [](Canvas& canvas) {
        canvas.setFillColor(Color{1, 0, 0, 0.5});
        canvas.fillPath(CanvasPath().addRect({0, 0, 1, 1}));
    });
    const std::uint32_t pixel = bitmap.pixel(0, 0);
    EXPECT_NEAR(static_cast<int>(pixel >> 24), 128, 1);           // alpha
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 128, 1);  // red, premultiplied
    EXPECT_EQ(pixel & 0xFFFF, 0u);                                // no green, no blue
    EXPECT_EQ(bitmap.bytes()[3], pixel >> 24);                    // bytes B, G, R, A
    EXPECT_EQ(bitmap.pixel(1, 0), 0u);
    QtCanvasFactory factory;
    Bitmap empty;
    EXPECT_EQ(factory.makeCanvas(empty), nullptr);
}

TEST(QtCanvas, SelfOverlappingPathFillsByWinding) {
    // A five-pointed star drawn in one stroke: its centre is wound twice. Even-odd would leave it empty.
    const Bitmap bitmap = draw({20, 20}, 2, [](Canvas& canvas) {
        CanvasPath star;
        for (int i = 0; i < 5; ++i) {
            const double angle = (-90 + i * 144) * degrees;
            const Point point{10 + 9 * std::cos(angle), 10 + 9 * std::sin(angle)};
            if (i == 0) {
                star.moveTo(point);
            } else {
                star.lineTo(point);
            }
        }
        star.close();
        canvas.fillPath(star);
    });
    EXPECT_EQ(alphaAt(bitmap, 10, 10.5), 255);
    EXPECT_EQ(alphaAt(bitmap, 10, 2.5), 255);  // the top point, wound once
    EXPECT_EQ(alphaAt(bitmap, 1, 19), 0);
}

TEST(QtCanvas, ClockwiseArcFrom130To410IsOpenAtTheBottom) {
    const Bitmap bitmap = draw({16, 22}, 2, [](Canvas& canvas) {
        canvas.setLineWidth(2.5);
        canvas.setLineCap(LineCap::round);
        canvas.strokePath(
            CanvasPath().addArc({8, 11}, 6.75, 130 * degrees, 410 * degrees, ArcDirection::clockwise));
    });
    EXPECT_EQ(alphaAt(bitmap, 8, 11 - 6.75), 255);  // top (270°)
    EXPECT_EQ(alphaAt(bitmap, 8 - 6.75, 11), 255);  // left (180°)
    EXPECT_EQ(alphaAt(bitmap, 8 + 6.75, 11), 255);  // right (360°)
    EXPECT_EQ(alphaAt(bitmap, 8, 11 + 6.75), 0);    // bottom (90°): the gap
    EXPECT_EQ(alphaAt(bitmap, 8, 11), 0);           // nothing filled inside
    // The other direction draws only the 80° gap.
    const Bitmap other = draw({16, 22}, 2, [](Canvas& canvas) {
        canvas.setLineWidth(2.5);
        canvas.strokePath(
            CanvasPath().addArc({8, 11}, 6.75, 130 * degrees, 410 * degrees, ArcDirection::counterClockwise));
    });
    EXPECT_EQ(alphaAt(other, 8, 11 + 6.75), 255);
    EXPECT_EQ(alphaAt(other, 8, 11 - 6.75), 0);
}

TEST(QtCanvas, ArcOfAFreshPathStartsOnTheArcNotAtTheOrigin) {
    // Nothing may join the origin to the arc's start: the pixels on the way there stay clear.
    const Bitmap bitmap = draw({16, 22}, 2, [](Canvas& canvas) {
        canvas.setLineWidth(2.5);
        canvas.strokePath(
            CanvasPath().addArc({8, 11}, 6.75, 130 * degrees, 410 * degrees, ArcDirection::clockwise));
    });
    const Point start{8 + 6.75 * std::cos(130 * degrees), 11 + 6.75 * std::sin(130 * degrees)};
    for (double t : {0.1, 0.25})
        EXPECT_EQ(alphaAt(bitmap, start.x * t, start.y * t), 0) << t;
}

TEST(QtCanvas, ClearedShapeIsTransparentAndLayersKeepTheRest) {
    const Bitmap bitmap = draw({20, 10}, 2, [](Canvas& canvas) {
        canvas.setFillColor(Color::black(0.85));
        canvas.fillPath(CanvasPath().addRect({0, 0, 20, 10}));
        canvas.save();
        canvas.setBlendMode(BlendMode::clear);
        canvas.setLineWidth(1.6);
        canvas.setLineJoin(LineJoin::round);
        canvas.fillAndStrokePath(CanvasPath().addRect({4, 3, 4, 4}));  // cleared with a 0.8 margin
        canvas.restore();
        canvas.fillPath(CanvasPath().addRect({5, 4, 2, 2}));  // normal again after restore
    });
    EXPECT_EQ(alphaAt(bitmap, 4.5, 3.5), 0);
    EXPECT_EQ(alphaAt(bitmap, 3.5, 5), 0);  // inside the margin
    EXPECT_EQ(alphaAt(bitmap, 6, 5), 217);  // filled again, 0.85
    EXPECT_EQ(alphaAt(bitmap, 1, 1), 217);
    EXPECT_EQ(alphaAt(bitmap, 10, 5), 217);

    // Cleared inside a transparency layer: only the layer's own drawing is cut, the background stays.
    const Bitmap layered = draw({20, 10}, 2, [](Canvas& canvas) {
        canvas.fillPath(CanvasPath().addRect({0, 0, 20, 10}));
        canvas.beginTransparencyLayer();
        canvas.setFillColor(Color::white());
        canvas.fillPath(CanvasPath().addRect({10, 0, 10, 10}));
        canvas.setBlendMode(BlendMode::clear);
        canvas.fillPath(CanvasPath().addRect({12, 2, 4, 4}));
        canvas.endTransparencyLayer();
    });
    EXPECT_EQ(layered.pixel(28, 8), 0xFF000000u);  // black shows through the hole
    EXPECT_EQ(layered.pixel(38, 18), 0xFFFFFFFFu);
}

// The path filled in one call straight through QPainter: what the canvas must match pixel for pixel.
Bitmap filledAtOnce(Size size, double scale, const CanvasPath& path, const QBrush& brush) {
    Bitmap bitmap = *Bitmap::make(size, scale);
    QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.fillPath(QtCanvas::qtPath(path), brush);
    return bitmap;
}

// Columns side by side, as a history chart draws them: rounded tops (arcs), pills and, with `rects`,
// plain rectangles.
CanvasPath columns(int count, double width, double gapFraction, bool reversed, bool rects = true) {
    CanvasPath path;
    const double slot = width / count;
    const double column = slot * (1 - gapFraction);
    for (int k = 0; k < count; ++k) {
        const int i = reversed ? count - 1 - k : k;
        const double x = 1 + slot * i;
        const double top = 10 + 30 * (0.5 + 0.5 * std::sin(i / 7.0));
        const double r = std::min(column / 2, 1.5);
        if (i % 3 == 0 && rects) {
            path.addRect({x, top, column, 60 - top});
        } else if (i % 3 != 2) {
            path.moveTo({x, 60});
            path.addArc({x + r, top + r}, r, std::numbers::pi, 1.5 * std::numbers::pi,
                        ArcDirection::clockwise);
            path.addArc({x + column - r, top + r}, r, 1.5 * std::numbers::pi, 2 * std::numbers::pi,
                        ArcDirection::clockwise);
            path.lineTo({x + column, 60});
            path.close();
        } else {
            path.addPill({x, top, column, 60 - top});
        }
    }
    return path;
}

TEST(QtCanvas, ManyPiecesFillAsOnePath) {
    // A fill of many pieces goes through the coverage raster, group of pieces by group; every pixel
    // must be what Qt's one fill of the whole path gives: neighbours sharing pixels (scale 1, tight
    // gaps), pieces out of order, overlapping ones under a translucent colour, and gradients. The two
    // differ where Qt flattens small curves coarsely: up to 17 levels along the 0.25-pt corners here,
    // where the raster is within 6 of the true area (its own tests); a pixel shared by two pieces
    // blended one over the other would be some 60 levels off, a shifted edge more.
    struct Case {
        const char* name;
        double scale;
        CanvasPath path;
        int tolerance;
    };
    CanvasPath overlapping = columns(60, 276, 0.25, false);
    overlapping.addRect({20, 5, 200, 20});  // reaches back over the first columns
    CanvasPath abutting;
    for (int i = 0; i < 200; ++i)
        abutting.addRect({2 + 1.25 * i, 10, 0.75, 40}).addRect({2.75 + 1.25 * i, 10, 0.5, 40});
    const Case cases[] = {
        {"240 curved at scale 2", 2, columns(240, 276, 0.55, false, false), 20},
        {"240 curved at scale 1", 1, columns(240, 276, 0.55, false, false), 20},
        {"60 curved, touching", 2, columns(60, 276, 0, false, false), 20},
        {"240 at scale 2", 2, columns(240, 276, 0.55, false), 20},
        {"240 at scale 1", 1, columns(240, 276, 0.55, false), 20},
        {"60 at scale 2", 2, columns(60, 276, 0.25, false), 20},
        {"touching", 2, columns(90, 276, 0, false), 20},
        {"right to left", 2, columns(120, 276, 0.3, true), 20},
        {"overlapping", 2, overlapping, 20},
        {"abutting rectangles sharing pixels", 1, abutting, 3},
    };
    const Color fill{0.2, 0.4, 0.9, 0.6};
    const QColor qtFill = QColor::fromRgbF(0.2f, 0.4f, 0.9f, 0.6f);
    for (const Case& c : cases) {
        const Bitmap solid = draw({280, 62}, c.scale, [&](Canvas& canvas) {
            canvas.setFillColor(fill);
            canvas.fillPath(c.path);
        });
        const Bitmap solidReference = filledAtOnce({280, 62}, c.scale, c.path, QBrush(qtFill));
        EXPECT_LE(golden::largestDifference(solid, solidReference).channels, c.tolerance) << c.name;

        const Bitmap shaded = draw({280, 62}, c.scale, [&](Canvas& canvas) {
            canvas.fillPathWithGradient(c.path, {0, 0}, fill, {0, 60}, Color{0.9, 0.6, 0.1, 0.36});
        });
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, 60));
        gradient.setColorAt(0, qtFill);
        gradient.setColorAt(1, QColor::fromRgbF(0.9f, 0.6f, 0.1f, 0.36f));
        const Bitmap shadedReference = filledAtOnce({280, 62}, c.scale, c.path, QBrush(gradient));
        EXPECT_LE(golden::largestDifference(shaded, shadedReference).channels, c.tolerance) << c.name;
        EXPECT_GE(shaded.inkBounds().value_or(Rect{}).width, 250 * c.scale) << c.name;
    }
}

TEST(QtCanvas, TallShapesGiveTheShapesPixels) {
    // Tall shapes are filled in strips of pixel rows; every pixel must be what one fill of the shape
    // gives: a hover marker, a read-out box with wide rounded corners, a circle, a rounded rectangle off
    // pixel edges at scale 1, in solid and translucent colours and a gradient, and a shape reaching
    // past the picture's top and bottom.
    struct Case {
        const char* name;
        double scale;
        CanvasPath path;
    };
    const Case cases[] = {
        {"marker", 2, CanvasPath().addRoundedRect({100.25, 0, 1.5, 110}, 0.75, 0.75)},
        {"read-out box", 2, CanvasPath().addRoundedRect({20, 10.5, 130, 61}, 6, 6)},
        {"circle", 2, CanvasPath().addEllipse({180, 3, 100, 100})},
        {"off pixel edges at scale 1", 1, CanvasPath().addRoundedRect({10.3, 3.7, 40.6, 97.9}, 5, 5)},
        {"past the edges", 2, CanvasPath().addRoundedRect({60.5, -20, 30, 160}, 4, 4)},
    };
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, 110));
    gradient.setColorAt(0, QColor::fromRgbF(0.2f, 0.4f, 0.9f, 0.9f));
    gradient.setColorAt(1, QColor::fromRgbF(0.2f, 0.4f, 0.9f, 0.2f));
    for (const Case& c : cases) {
        for (const Color color : {Color{0.9, 0.3, 0.1, 1}, Color{0.2, 0.3, 0.9, 0.35}}) {
            const Bitmap drawn = draw({290, 110}, c.scale, [&](Canvas& canvas) {
                canvas.setFillColor(color);
                canvas.fillPath(c.path);
            });
            const QColor qtColor =
                QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                 static_cast<float>(color.blue), static_cast<float>(color.alpha));
            const Bitmap reference = filledAtOnce({290, 110}, c.scale, c.path, QBrush(qtColor));
            EXPECT_EQ(golden::largestDifference(drawn, reference).channels, 0) << c.name;
            EXPECT_TRUE(drawn.inkBounds()) << c.name;
        }
        const Bitmap shaded = draw({290, 110}, c.scale, [&](Canvas& canvas) {
            canvas.fillPathWithGradient(c.path, {0, 0}, Color{0.2, 0.4, 0.9, 0.9}, {0, 110},
                                        Color{0.2, 0.4, 0.9, 0.2});
        });
        const Bitmap shadedReference = filledAtOnce({290, 110}, c.scale, c.path, QBrush(gradient));
        EXPECT_EQ(golden::largestDifference(shaded, shadedReference).channels, 0) << c.name << ", shaded";
    }
}

// Draws straight through QPainter into a new bitmap, as a reference the canvas must match.
Bitmap paintedByQt(Size size, double scale, const std::function<void(QPainter&)>& body) {
    Bitmap bitmap = *Bitmap::make(size, scale);
    QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);  // 72 dpi, as the canvas's fonts are sized
    image.setDotsPerMeterY(2835);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    body(painter);
    return bitmap;
}

// How many pixels differ by more than `levels` in some channel.
int pixelsOff(const Bitmap& a, const Bitmap& b, int levels) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const std::uint32_t p = a.pixel(x, y);
            const std::uint32_t q = b.pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                if (std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff)) >
                    levels) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

TEST(QtCanvas, LongLinesGiveTheWholeLinesPixels) {
    // Lines of round caps and joins go through the coverage raster, which keeps the coverage of recent
    // lines for the next pictures; Qt strokes the others. Every pixel must be what one stroke of the
    // whole line by Qt over a translucent ground gives, drawn first, second and third, and after a
    // point of the line moved: gentle and steep
    // waves, runs broken by gaps with a lone dash, a translucent colour, a fractional offset, at scale 2
    // and 1, and lines of miter or bevel joins. Qt's own round lines stray from the true shape on the
    // inner side of sharp joins (by up to 100 levels; the raster keeps within 12 of it, checked in its
    // own tests), so there only a few pixels may differ by more than a few levels; a line moved by a
    // tenth of a pixel would change hundreds.
    auto wave = [](int count, double amplitude, int gapEvery) {
        CanvasPath path;
        bool open = false;
        for (int i = 0; i < count; ++i) {
            if (gapEvery > 0 && i % gapEvery == gapEvery - 1) {
                open = false;
                continue;
            }
            const Point point{1 + 276.0 * i / (count - 1), 30 + amplitude * std::sin(i / 9.0)};
            if (open) {
                path.lineTo(point);
            } else {
                path.moveTo(point);
                open = true;
            }
        }
        path.moveTo({150, 5}).lineTo({151.5, 5});  // a lone dash
        return path;
    };
    // A line reaching far past both edges of the picture.
    auto beyond = [](int count) {
        CanvasPath path;
        for (int i = 0; i < count; ++i) {
            const Point point{-4000 + 8300.0 * i / (count - 1), 30 + 20 * std::sin(i / 3.0)};
            if (i == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        return path;
    };
    struct Case {
        const char* name;
        double scale;
        CanvasPath path;
        double width;
        Point offset;
        LineCap cap = LineCap::round;
        LineJoin join = LineJoin::round;
    };
    const Case cases[] = {
        {"240 gentle", 2, wave(240, 10, 0), 1.5, {0, 0}},
        {"240 steep, offset", 2, wave(240, 28, 0), 1.5, {0.3, 0.7}},
        {"240 with gaps", 2, wave(240, 20, 41), 1.5, {0, 0}},
        {"60 wide line at scale 1", 1, wave(60, 25, 13), 3, {0.5, 0}},
        {"400 at scale 1", 1, wave(400, 15, 0), 1.5, {0, 0}},
        {"2000 reaching far past both edges", 2, beyond(2000), 1.5, {0, 0}},
        {"240 steep, miter joins", 2, wave(240, 28, 0), 1.5, {0, 0}, LineCap::butt, LineJoin::miter},
        {"30 wide, bevel joins", 2, wave(30, 20, 0), 2.5, {0.25, 0}, LineCap::square, LineJoin::bevel},
    };
    auto moved = [](const CanvasPath& path) {
        CanvasPath copy;
        for (std::size_t i = 0; i < path.elements().size(); ++i) {
            const auto& e = path.elements()[i];
            if (const auto* line = std::get_if<CanvasPath::LineTo>(&e)) {
                copy.lineTo(i == 20 ? Point{line->point.x, line->point.y + 7} : line->point);
            } else {
                copy.moveTo(std::get<CanvasPath::MoveTo>(e).point);
            }
        }
        return copy;
    };
    const Color stroke{0.1, 0.5, 0.3, 0.7};
    const Color ground{0.8, 0.3, 0.6, 0.3};  // under the middle of the lines, translucent
    for (const auto& [pass, change] :
         {std::pair{"first", false}, {"second", false}, {"third", false}, {"moved", true}}) {
        for (const Case& c : cases) {
            const CanvasPath line = change ? moved(c.path) : c.path;
            const Bitmap drawn = draw({280, 62}, c.scale, [&](Canvas& canvas) {
                canvas.fillPathWithGradient(CanvasPath().addRect({0, 10, 280, 40}), {0, 10}, ground, {0, 50},
                                            ground.withAlpha(0.9));
                canvas.translate(c.offset.x, c.offset.y);
                canvas.setStrokeColor(stroke);
                canvas.setLineWidth(c.width);
                canvas.setLineCap(c.cap);
                canvas.setLineJoin(c.join);
                canvas.strokePath(line);
            });
            const Bitmap reference = paintedByQt({280, 62}, c.scale, [&](QPainter& painter) {
                QLinearGradient gradient(QPointF(0, 10), QPointF(0, 50));
                gradient.setColorAt(0, QColor::fromRgbF(0.8f, 0.3f, 0.6f, 0.3f));
                gradient.setColorAt(1, QColor::fromRgbF(0.8f, 0.3f, 0.6f, 0.9f));
                painter.fillRect(QRectF(0, 10, 280, 40), QBrush(gradient));
                QPen pen(QColor::fromRgbF(0.1f, 0.5f, 0.3f, 0.7f));
                pen.setWidthF(c.width);
                pen.setCapStyle(c.cap == LineCap::round    ? Qt::RoundCap
                                : c.cap == LineCap::square ? Qt::SquareCap
                                                           : Qt::FlatCap);
                pen.setJoinStyle(c.join == LineJoin::round   ? Qt::RoundJoin
                                 : c.join == LineJoin::bevel ? Qt::BevelJoin
                                                             : Qt::MiterJoin);
                pen.setMiterLimit(5);
                painter.translate(c.offset.x, c.offset.y);
                painter.strokePath(QtCanvas::qtPath(line), pen);
            });
            if (c.cap == LineCap::round && c.join == LineJoin::round) {
                EXPECT_LE(golden::largestDifference(drawn, reference).channels, 110)
                    << c.name << ", " << pass;
                EXPECT_LE(pixelsOff(drawn, reference, 24), 40) << c.name << ", " << pass;
            } else {
                EXPECT_EQ(golden::largestDifference(drawn, reference).channels, 0) << c.name << ", " << pass;
            }
            EXPECT_GE(drawn.inkBounds().value_or(Rect{}).width, 270 * c.scale) << c.name << ", " << pass;
        }
    }
}

TEST(QtCanvas, ImagesScaledForAWidgetMatchQtsScaledImage) {
    // A widget's canvas scales a tall image itself before copying it (Qt would blend it span by span
    // on its thread pool): the picture must still be Qt's scaled image, larger and smaller, at
    // whole and fractional points.
    Bitmap image = *Bitmap::make(40, 30, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.pixels()[static_cast<std::size_t>(y * 40 + x)] =
                (x - 20) * (x - 20) + (y - 15) * (y - 15) < 144 ? 0xFF2060C0u : (x < 20 ? 0x80800000u : 0u);
    const QImage wrapped(image.bytes(), 40, 30, image.bytesPerRow(), QImage::Format_ARGB32_Premultiplied);
    for (const Rect rect : {Rect{10, 5, 100, 75}, Rect{3.5, 2.25, 20, 15}, Rect{0, 0, 60, 90}}) {
        const Bitmap drawn = draw({120, 100}, 2, [&](Canvas& canvas) {
            static_cast<QtCanvas&>(canvas).setOwnRasterAbove(widgetRasterRows);
            canvas.drawImage(image, rect);
        });
        const Bitmap reference = paintedByQt({120, 100}, 2, [&](QPainter& painter) {
            painter.drawImage(QRectF(rect.x, rect.y, rect.width, rect.height), wrapped);
        });
        EXPECT_LE(pixelsOff(drawn, reference, 24), drawn.width() * drawn.height() / 100)
            << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height;
        EXPECT_EQ(drawn.inkBounds(), reference.inkBounds());
    }
}

TEST(QtCanvas, RectanglesFilledUnderARoundedClipMatchQtsClip) {
    // A rectangle under a rounded-rectangle clip is drawn without giving the clip to Qt where that
    // gives the same pixels; everywhere it must match Qt's own clip: cuts at the top, bottom, left and
    // right on pixel edges (core bars, level bars), a rectangle covering the whole clip, one off pixel
    // edges (scale 1), one cutting two sides, one outside the clip, and a translucent colour.
    struct Case {
        const char* name;
        double scale;
        Rect clip;
        double radius;
        Rect fill;
    };
    const Case cases[] = {
        {"core bar, cut at the top", 2, {3.5, 3, 2.5, 16}, 1.25, {3.5, 12.5, 2.5, 6.5}},
        {"core bar nearly empty", 2, {3.5, 3, 2.5, 16}, 1.25, {3.5, 18.5, 2.5, 0.5}},
        {"core bar nearly full", 2, {3.5, 3, 2.5, 16}, 1.25, {3.5, 3.5, 2.5, 15.5}},
        {"cut at the bottom", 2, {3.5, 3, 2.5, 16}, 1.25, {3.5, 0, 2.5, 10}},
        {"level bar, cut at the right", 2, {10, 9, 22, 4}, 2, {10, 9, 7.5, 4}},
        {"cut at the left", 2, {10, 9, 22, 4}, 2, {20, 0, 30, 20}},
        {"covering the clip", 2, {10, 9, 22, 4}, 2, {0, 0, 40, 22}},
        {"off pixel edges at scale 1", 1, {3.5, 3, 2.5, 16}, 1.25, {3.5, 12.5, 2.5, 6.5}},
        {"cut at two sides", 2, {10, 9, 22, 4}, 2, {15, 10, 10, 10}},
        {"outside the clip", 2, {10, 9, 22, 4}, 2, {33, 0, 4, 20}},
    };
    for (const Case& c : cases) {
        for (const Color color : {Color{0.9, 0.3, 0.1, 1}, Color{0.2, 0.3, 0.9, 0.4}}) {
            const Bitmap drawn = draw({40, 22}, c.scale, [&](Canvas& canvas) {
                canvas.setFillColor(Color{0, 0, 0, 0.3});
                canvas.fillPath(CanvasPath().addRoundedRect(c.clip, c.radius, c.radius));
                canvas.save();
                canvas.clip(CanvasPath().addRoundedRect(c.clip, c.radius, c.radius));
                canvas.setFillColor(color);
                canvas.fillPath(CanvasPath().addRect(c.fill));
                canvas.restore();
            });
            const Bitmap reference = paintedByQt({40, 22}, c.scale, [&](QPainter& painter) {
                const QPainterPath track =
                    QtCanvas::qtPath(CanvasPath().addRoundedRect(c.clip, c.radius, c.radius));
                painter.fillPath(track, QColor::fromRgbF(0, 0, 0, 0.3f));
                painter.setClipPath(track);
                painter.fillRect(
                    QRectF(c.fill.x, c.fill.y, c.fill.width, c.fill.height),
                    QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                     static_cast<float>(color.blue), static_cast<float>(color.alpha)));
            });
            EXPECT_LE(golden::largestDifference(drawn, reference).channels, 1)
                << c.name << " alpha " << color.alpha;
        }
    }
}

TEST(QtCanvas, BoxedTextsMatchQtsClippedText) {
    // Texts in boxes are drawn unclipped when their ink lies inside the box, from layouts the canvas
    // keeps: every pixel must be what Qt's text clipped to the box gives, for texts well inside, flush
    // with the box's end, cut by it (by much, by a pixel, at the descenders), at the device's edge, in
    // small and fractional font sizes. A negative box width is that much less than the text's advance.
    struct Case {
        const char* text;
        Rect box;
        FontSpec font;
        TextAlignment alignment;
    };
    const Case cases[] = {
        {"23%", {4, 2, 40, 14}, FontSpec{11, FontWeight::semibold}, TextAlignment::center},
        {"TEMPERATURE", {4, 2, 60, 10}, FontSpec{7.5, FontWeight::semibold}, TextAlignment::center},
        {"888.8 KB/s", {2, 3, 47, 13}, FontSpec{9, FontWeight::semibold}, TextAlignment::right},
        {"8888888888", {5, 2, 20, 17}, FontSpec{12, FontWeight::medium}, TextAlignment::right},
        {"0.4 MB/s", {40, 1, 40, 13}, FontSpec{9, FontWeight::semibold}, TextAlignment::right},
        {"Wy\u00c5gj", {3, 4.3, 30, 8}, FontSpec{12, FontWeight::regular}, TextAlignment::left},
        {"Wygj", {3, 4, 60, 11}, FontSpec{12, FontWeight::regular}, TextAlignment::left},
        {"WWWW", {3, 2, -1, 16}, FontSpec{12, FontWeight::regular}, TextAlignment::left},
        {"1234", {3, 2, -0.5, 16}, FontSpec{12, FontWeight::regular}, TextAlignment::left},
    };
    const QtTextMeasurer measurer;
    for (Case c : cases) {
        if (c.box.width < 0) c.box.width += measurer.advance(c.text, c.font);
        // Twice: the first draw is clipped to the box; the second, from the kept layout, is not when
        // the text's ink lies inside it.
        for (int round = 0; round < 2; ++round) {
            const Bitmap drawn = draw({80, 22}, 2, [&](Canvas& canvas) {
                canvas.drawText(c.text, c.box, c.font, Color{0.1, 0.1, 0.2, 0.9}, c.alignment);
            });
            const double advance = measurer.advance(c.text, c.font);
            const double room = c.alignment == TextAlignment::left ? 0 : std::max(0.0, c.box.width - advance);
            const double x = c.box.x + (c.alignment == TextAlignment::center ? room / 2 : room);
            const Bitmap reference = paintedByQt({80, 22}, 2, [&](QPainter& painter) {
                painter.setClipRect(QRectF(c.box.x, c.box.y, c.box.width, c.box.height));
                painter.setFont(qtFont(c.font));
                painter.setPen(QColor::fromRgbF(0.1f, 0.1f, 0.2f, 0.9f));
                painter.drawText(QPointF(x, c.box.y + measurer.ascender(c.font)), QString::fromUtf8(c.text));
            });
            EXPECT_EQ(golden::largestDifference(drawn, reference).channels, 0) << c.text;
            EXPECT_TRUE(drawn.inkBounds().has_value()) << c.text;
        }
    }
}

// The factory keeps the image of its last target for the next canvas: each canvas must still paint its
// own target, whether it is the same buffer again or another one.
TEST(QtCanvas, ReusedFactoryDrawsIntoEachNewTarget) {
    QtCanvasFactory factory;
    Bitmap first = *Bitmap::make(Size{4, 4}, 1);
    Bitmap second = *Bitmap::make(Size{4, 4}, 1);
    for (Bitmap* target : {&first, &second, &first}) {
        auto canvas = factory.makeCanvas(*target);
        canvas->fillPath(CanvasPath().addRect({0, 0, target == &second ? 2.0 : 1.0, 1}));
    }
    EXPECT_EQ(first.alpha(0, 0), 255);
    EXPECT_EQ(first.alpha(1, 0), 0);
    EXPECT_EQ(second.alpha(1, 0), 255);

    // The painter stays begun on a target between canvases: whatever a canvas left (saves not
    // restored, a clip, a move, a clear blend), the next one starts afresh.
    Bitmap again = *Bitmap::make(Size{4, 4}, 1);
    {
        auto canvas = factory.makeCanvas(again);
        canvas->save();
        canvas->clip(CanvasPath().addRect({0, 0, 1, 1}));
        canvas->save();
        canvas->translate(2, 2);
        canvas->setBlendMode(BlendMode::clear);
    }
    {
        auto canvas = factory.makeCanvas(again);
        canvas->fillPath(CanvasPath().addRect({0, 0, 4, 1}));
    }
    EXPECT_EQ(again.alpha(3, 0), 255);  // not clipped
    EXPECT_EQ(again.alpha(3, 2), 0);    // not moved

    // Two canvases on one target at once: the second cannot share the image a painter is on.
    Bitmap both = *Bitmap::make(Size{4, 4}, 1);
    auto outer = factory.makeCanvas(both);
    {
        auto inner = factory.makeCanvas(both);
        inner->fillPath(CanvasPath().addRect({2, 0, 1, 1}));
    }
    outer->fillPath(CanvasPath().addRect({0, 0, 1, 1}));
    outer.reset();
    EXPECT_EQ(both.alpha(0, 0), 255);
    EXPECT_EQ(both.alpha(2, 0), 255);
}

TEST(QtCanvas, ClipsIntersectAndRestore) {
    const Bitmap bitmap = draw({24, 22}, 2, [](Canvas& canvas) {
        canvas.save();
        canvas.clip(CanvasPath().addPill({0, 8, 24, 6}));
        canvas.fillPath(CanvasPath().addRect({0, 0, 12, 22}));
        canvas.restore();
        canvas.fillPath(CanvasPath().addRect({20, 0, 4, 2}));
    });
    EXPECT_EQ(alphaAt(bitmap, 6, 11), 255);
    EXPECT_EQ(alphaAt(bitmap, 6, 4), 0);      // outside the pill
    EXPECT_EQ(alphaAt(bitmap, 0.2, 8.2), 0);  // its rounded corner
    EXPECT_EQ(alphaAt(bitmap, 22, 1), 255);   // no clip after restore
}

TEST(QtCanvas, TextIsAsWideAsTheMeasurerSays) {
    const QtTextMeasurer measurer;
    const FontSpec font{12, FontWeight::medium};
    const double eight = measurer.advance("8", font);
    EXPECT_GT(eight, 5);
    for (const char* digit : {"0", "1", "4", "7"})
        EXPECT_DOUBLE_EQ(measurer.advance(digit, font), eight) << digit;
    EXPECT_NEAR(measurer.advance("888", font), 3 * eight, 1e-9);
    EXPECT_EQ(measurer.advance("", font), 0);
    EXPECT_GT(measurer.ascender(font), 0);
    EXPECT_LT(measurer.descender(font), 0);
    EXPECT_GE(measurer.lineHeight(font), 13);

    // Ink of eight "8"s minus the ink of one is seven advances, at scale 2.
    auto inkWidth = [&](const char* text) {
        const Bitmap bitmap = draw({120, 22}, 2, [&](Canvas& canvas) {
            canvas.drawText(text, Point{2, 2}, font, Color::black());
        });
        return bitmap.inkBounds().value_or(Rect{}).width / 2;
    };
    EXPECT_NEAR(inkWidth("88888888") - inkWidth("8"), 7 * eight, 0.5);

    // Right-aligned in a box as wide as "888": the 7 ends where "888" ends; the box's top is the line's top.
    const double width = measurer.advance("888", font);
    const Bitmap boxed = draw({60, 22}, 2, [&](Canvas& canvas) {
        canvas.drawText("7", Rect{10, 0, width, 17}, font, Color::black(), TextAlignment::right);
        canvas.drawText("888", Rect{10, 0, width, 17}, FontSpec{12, FontWeight::medium}, Color::black(0.01),
                        TextAlignment::left);
    });
    const Rect ink = *boxed.inkBounds();
    EXPECT_LE(ink.maxX() / 2, 10 + width + 0.01);
    EXPECT_GT(ink.maxX() / 2, 10 + width - 1.5);
    EXPECT_GT(ink.y / 2, 0.5);  // glyphs start below the ascender line
    EXPECT_LT(ink.y / 2, measurer.ascender(font));

    // Clipped, never wrapped: a long text in a narrow box leaves nothing outside it.
    const Bitmap clipped = draw({60, 22}, 2, [&](Canvas& canvas) {
        canvas.drawText("8888888888", Rect{5, 2, 20, 17}, font, Color::black(), TextAlignment::right);
    });
    const Rect cut = *clipped.inkBounds();
    EXPECT_GE(cut.x / 2, 5);
    EXPECT_LE(cut.maxX() / 2, 25);
    EXPECT_LT(cut.maxY() / 2, 19);
}

TEST(QtCanvas, ATextLaidOutAndDrawnIsMeasuredOnce) {
    // Texts no other test draws, so that neither the measurer's cache nor the canvas's knows them.
    const FontSpec font{11, FontWeight::regular};
    const char* const laidOut = "4711.93 MB/s read";
    const char* const drawnFirst = "0.815 GB/s written";
    const auto measured = [] { return QtTextMeasurer::measuredTexts(); };

    const std::size_t start = measured();
    const double width = widgetMeasurer().advance(laidOut, font);
    EXPECT_EQ(measured() - start, 1u);
    const Bitmap bitmap = draw({160, 22}, 2, [&](Canvas& canvas) {
        canvas.drawText(laidOut, Rect{2, 2, width + 20, 17}, font, Color::black(), TextAlignment::right);
        canvas.drawText(drawnFirst, Point{2, 2}, font, Color::black());
    });
    EXPECT_EQ(measured() - start, 2u);  // the drawn text once, the laid out one not again
    EXPECT_EQ(widgetMeasurer().advance(drawnFirst, font), QtTextMeasurer().advance(drawnFirst, font));
    EXPECT_EQ(measured() - start, 3u);  // only the fresh measurer above
    EXPECT_TRUE(bitmap.inkBounds().has_value());
}

}  // namespace qt_canvas_tests
}  // namespace varnel
