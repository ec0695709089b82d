// The frames of the settings window's menu bar previews: the trailing fit, the fit-or-scroll
// preview, and the imitation menu bar behind them, probed in the light and dark appearances.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/BarPreviewFit.h"
#include "UI/Qt/Settings/MenuBarBackdrop.h"
#include "UI/Qt/Settings/TrailingFit.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace preview_frames_tests {

// A picture of a fixed size: red up to `split` points from its left edge, blue after it.
class TwoColours final : public QWidget {
public:
    TwoColours(int width, int height, int split) : split_(split) { setFixedSize(width, height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, split_, height()), Qt::red);
        painter.fillRect(QRect(split_, 0, width() - split_, height()), Qt::blue);
    }

private:
    int split_;
};

QColor pixelAt(const QImage& image, double x, double y) {
    const double scale = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

TEST(PreviewFrames, TrailingFitKeepsAPictureWholeAgainstTheTrailingEdgeAndClipsItsLeadingPart) {
    QWidget box;
    auto* fit = new TrailingFit(&box);
    auto* picture = new TwoColours(70, 22, 60);
    fit->addWidget(picture);
    EXPECT_EQ(fit->sizeHint(), QSize(70, 22));  // nothing proposed: the picture's width
    EXPECT_EQ(fit->minimumSize().width(), 0);
    box.show();

    box.resize(40, 22);  // offered 40: the trailing 40 points show
    QApplication::processEvents();
    EXPECT_EQ(picture->geometry(), QRect(-30, 0, 70, 22));
    const QImage narrow = box.grab().toImage();
    EXPECT_EQ(narrow.width(), static_cast<int>(40 * narrow.devicePixelRatio()));
    EXPECT_EQ(pixelAt(narrow, 5, 11), QColor(Qt::red));
    EXPECT_EQ(pixelAt(narrow, 35, 11), QColor(Qt::blue));

    box.resize(100, 30);  // offered 100: the picture at its size, against the right edge, centred
    QApplication::processEvents();
    EXPECT_EQ(picture->geometry(), QRect(30, 4, 70, 22));
    EXPECT_EQ(fit->sizeHint(), QSize(70, 22));
}

TEST(PreviewFrames, BarPreviewFitShowsWholeOrScrollsFromTheTrailingEndAndCentresItsFocus) {
    struct Case {
        int offered;
        int focusX;  // -1: no focus
        bool scrolls;
        int scroll;  // after one event-loop turn
    };
    for (const Case c : {Case{500, -1, false, 0}, Case{120, -1, true, 180}, Case{120, 200, true, 150},
                         Case{120, 10, true, 0}}) {
        auto* content = new QWidget;
        content->setFixedSize(300, 24);
        QWidget* focus = nullptr;
        if (c.focusX >= 0) {
            focus = new QWidget(content);
            focus->setGeometry(c.focusX, 0, 20, 24);
        }
        BarPreviewFit fit(Qt::AlignCenter, content, focus);
        fit.resize(c.offered, 40);
        fit.show();
        EXPECT_EQ(fit.scrolls(), c.scrolls) << c.offered;
        if (!c.scrolls) {
            EXPECT_EQ(content->geometry().x(), (c.offered - 300) / 2);
            EXPECT_EQ(fit.sizeHint().height(), 24);
            continue;
        }
        EXPECT_EQ(fit.scrollArea()->horizontalScrollBar()->value(),
                  fit.scrollArea()->horizontalScrollBar()->maximum());  // the trailing end at first
        QApplication::processEvents();
        EXPECT_EQ(fit.scrollArea()->horizontalScrollBar()->value(), c.scroll) << c.focusX;
        EXPECT_EQ(content->size(), QSize(300, 24));  // never squeezed
    }
}

TEST(PreviewFrames, BackdropIs24PointsHighInItsColoursWithAnInnerBorder) {
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        auto* tall = new QWidget;
        tall->setFixedSize(40, 30);
        MenuBarBackdrop backdrop(tall);
        setAppearance(&backdrop, appearance);
        backdrop.resize(120, 40);
        backdrop.show();
        QApplication::processEvents();
        EXPECT_EQ(backdrop.height(), 24);
        tall->hide();  // probe the backdrop itself
        const QImage image = backdrop.grab().toImage();
        const QColor fill = QColor::fromRgb(appearance == AppearanceVariant::light ? 0xF4F4F6 : 0x262628);
        EXPECT_EQ(pixelAt(image, 4, 12), fill);
        EXPECT_EQ(pixelAt(image, 115, 20), fill);
        // The border's half point lies inside the edge: the outermost device pixel is blended with
        // the stroke, the next one is the plain fill.
        const QColor edge = pixelAt(image, 60, 0);
        EXPECT_NE(edge, fill);
        const Color stroke = VNColor::cardStroke.resolve(appearance);
        const int expectedRed =
            static_cast<int>(std::lround(fill.red() * (1 - stroke.alpha) + 255 * stroke.red * stroke.alpha));
        EXPECT_NEAR(edge.red(), expectedRed, 3);
        EXPECT_EQ(image.pixelColor(static_cast<int>(60 * image.devicePixelRatio()), 1), fill);
    }
}

}  // namespace preview_frames_tests
}  // namespace varnel
