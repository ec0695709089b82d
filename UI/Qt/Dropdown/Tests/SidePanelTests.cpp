// The side panel offscreen: its container's header and close button, its window's size, and Escape.
#include "UI/Qt/Dropdown/SidePanelContainer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>
#include <cmath>
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FitOrScroll.h"
#include "UI/Qt/SidePanelWindow.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace side_panel_tests {

// Content whose fitting height is the given value at any width, with a size hint of that height
// rounded up.
class SizedContent final : public DropdownContent {
public:
    explicit SizedContent(double height) : height_(height) {}
    double fittingHeight(double) const override { return height_; }
    QSize sizeHint() const override { return {316, static_cast<int>(std::ceil(height_))}; }

private:
    double height_;
};

TEST(SidePanelWindow, IsAlways340WideAndAsHighAsItsContentRoundedUpToTheMaximum) {
    struct Case {
        double fitting;
        double maxHeight;
        double height;
    };
    for (const Case& c :
         {Case{120.2, 500, 121}, Case{120, 500, 120}, Case{800, 500, 500}, Case{499.5, 500, 500}}) {
        const SizedContent content(c.fitting);
        const Size size = SidePanelWindow::size(content, c.maxHeight);
        EXPECT_DOUBLE_EQ(size.width, 340) << c.fitting;
        EXPECT_DOUBLE_EQ(size.height, c.height) << c.fitting;
    }
}

TEST(SidePanelWindow, ShowsFramelessWithoutActivatingAndIsReusedAfterClosing) {
    SidePanelWindow window;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // The same window is shown twice, closed in between, so reuse after closing is covered.
    for (double height : {150.2, 80.0}) {
        // The placement callback receives the computed size and puts the window at (100, 50), so
        // 150.2 yields a 151-point-high geometry.
        window.show(std::make_unique<SizedContent>(height), 500, std::nullopt, true, [](Size size) {
            return Rect{100, 50, size.width, size.height};
        });
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.geometry(), QRect(100, 50, 340, static_cast<int>(std::ceil(height))));
        window.close();
    }
}

TEST(SidePanelContainer, ShowsWhatItIsGivenInItsHeader) {
    struct Case {
        std::optional<LabelText> subtitle;
        bool closes;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{LabelText::verbatim("Last 24 hours"), true}}) {
        std::optional<std::function<void()>> close;
        if (c.closes) close = [] {};
        SidePanelContainer panel(LabelText::verbatim("CPU <b>die</b>"), c.subtitle,
                                 textTint(ModuleKind::sensors), std::nullopt, close, new SizedContent(100));
        EXPECT_EQ(panel.titleText()->text(), "CPU <b>die</b>");  // verbatim, never markup
        EXPECT_EQ(panel.subtitleText() != nullptr, c.subtitle.has_value());
        EXPECT_EQ(panel.closeButton() != nullptr, c.closes);
        EXPECT_EQ(panel.sizeHint().width(), 340);
        // With no height limit the container builds no FitOrScroll around its content.
        EXPECT_EQ(panel.fitOrScroll(), nullptr);
        // 12 around, the header, 8, the content.
        EXPECT_GE(panel.fittingHeight(340), 12 + 8 + 100 + 12 + 14);
        EXPECT_TRUE(tintOf(panel.content()).has_value());
    }
    // Keyed labels for title and subtitle; the subtitle label is created because one is given.
    SidePanelContainer keyed(LabelText::key("Power"), LabelText::key("Watts"), VNColor::textSecondary,
                             std::nullopt, std::nullopt, new SizedContent(10));
    EXPECT_EQ(keyed.titleText()->text(), "Power");
    EXPECT_EQ(keyed.subtitleText()->text(), "Watts");
}

TEST(SidePanelContainer, ScrollsBeyondItsHeightLimit) {
    for (double content : {100.0, 900.0}) {
        SidePanelContainer panel(LabelText::verbatim("Fans"), std::nullopt, textTint(ModuleKind::sensors),
                                 400.0, std::nullopt, new SizedContent(content));
        panel.resize(340, panel.heightForWidth(340));
        panel.show();
        ASSERT_NE(panel.fitOrScroll(), nullptr);
        EXPECT_EQ(panel.fitOrScroll()->scrolls(), content > 400) << content;
        // The container never asks for more than its limit, whether or not the content scrolls.
        EXPECT_LE(panel.fittingHeight(340), 400);
    }
}

TEST(PanelCloseButton, ClickOnTheCircleOrEscapeRunsTheAction) {
    int closes = 0;
    SidePanelWindow window;
    auto panel = std::make_unique<SidePanelContainer>(
        LabelText::verbatim("Fan"), std::nullopt, textTint(ModuleKind::sensors), std::nullopt,
        [&] { ++closes; }, new SizedContent(60));
    SidePanelContainer* container = panel.get();
    window.show(std::move(panel), 500, std::nullopt, true, [](Size size) {
        return Rect{0, 0, size.width, size.height};
    });
    PanelCloseButton* button = container->closeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Close");
    EXPECT_EQ(button->accessibleName(), "Close");
    EXPECT_EQ(button->size(), QSize(22, 22));
    // The centre of the 22-point button, inside its circle.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(11, 11));
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));  // a corner outside the circle
    EXPECT_EQ(closes, 1);
    window.activateWindow();
    // Escape goes to the active window, so the test waits for activation before sending the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    // Escape runs the same close action as the click, bringing the count to 2.
    EXPECT_EQ(closes, 2);
}

}  // namespace side_panel_tests
}  // namespace varnel
