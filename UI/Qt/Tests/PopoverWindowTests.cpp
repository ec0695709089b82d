// The dropdown's window painted offscreen: a repaint of a part of it gives the pixels of a whole paint.
#include "UI/Qt/PopoverWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include "UI/Qt/Dropdown/DropdownAppearance.h"

namespace varnel {
namespace popover_window_tests {

// The window painted into an image at `scale` showing a colour no paint uses, then, when `part` is
// given, that part filled with the colour again and painted alone.
QImage painted(PopoverWindow& window, double scale, const QRegion& part = {}) {
    QImage image(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    window.render(&image, QPoint(), QRegion(window.rect()), {});
    if (part.isEmpty()) return image;
    QImage again = image;
    for (const QRect& rect : part) {
        const QRect pixels(QPointF(rect.topLeft()).toPoint() * scale, rect.size() * scale);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                again.setPixel(x, y, QColor(Qt::magenta).rgba());
    }
    window.render(&again, part.boundingRect().topLeft(), part, {});
    return again;
}

TEST(PopoverWindow, APartRepaintedAloneGivesThePixelsOfAWholePaint) {
    struct Case {
        const char* what;
        QRegion part;
    };
    const Case cases[] = {
        {"cards inside the body", QRegion(40, 60, 120, 40) + QRegion(200, 150, 30, 90)},
        {"a row across the whole body", QRegion(12, 120, 316, 16)},
        {"a part over the outline's edge", QRegion(0, 100, 60, 20)},
        {"a part over a rounded corner and the arrow", QRegion(150, 0, 190, 40)},
    };
    PopoverWindow window;
    window.setContentSize({340, 300});
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        setAppearance(&window, appearance);
        for (const double scale : {1.0, 2.0}) {
            const QImage whole = painted(window, scale);
            // The body is painted, with no pixel left showing the colour under it.
            ASSERT_NE(whole.pixel(QPoint(170, 150) * scale), QColor(Qt::magenta).rgba());
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", scale " << scale << ", "
                             << (appearance == AppearanceVariant::dark ? "dark" : "light"));
                EXPECT_EQ(painted(window, scale, c.part), whole);
            }
        }
    }
}

}  // namespace popover_window_tests
}  // namespace varnel
