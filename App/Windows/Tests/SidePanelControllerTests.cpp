// The side panel offscreen: placement beside its owner in y-up space, following its row, reuse of
// the window, and closing with the owner.
#include "App/Windows/SidePanelController.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "App/TestSupport/WindowTestSupport.h"
#include "Foundation/ManualExecutor.h"

namespace varnel {
namespace side_panel_controller_tests {

// The primary screen is 982 high, so a y-down y is 982 − (y-up y + height).
constexpr double screenHeight = 982;

struct PanelFixture {
    // Declared first, so the application exists before the other members, and the owner widget
    // among them, are constructed.
    testing::ApplicationFirst application;
    testing::FixedScreens screens;
    ManualExecutor main;
    SidePanelController panels{screens, main};
    // Frameless, so the owner's geometry is its whole frame, which the expected panel positions
    // are computed from.
    QWidget owner{nullptr, Qt::FramelessWindowHint};
    std::vector<double> maxHeights;
    int changes = 0;
    // The height the content reports. A test changes it before a show to get a panel of another
    // height.
    double fitting = 400;

    PanelFixture() {
        screens.all = {{"Fixed-1", {0, 0, 1512, screenHeight}, {0, 0, 1512, screenHeight}}};
        panels.onChange = [this] { ++changes; };
        // Owner at x 1100 with its y-up top at 950, so its y-down y is 982 − 950 = 32.
        placeOwner(1100, 950, 340, 450);
        owner.show();
    }
    ~PanelFixture() {
        panels.close();
        testing::processEvents();
    }
    /// Places the owner at x with its y-up top edge at `top`.
    void placeOwner(double x, double top, double width, double height) {
        // Only the top edge is converted: y-down y = 982 − top, so a top of 950 gives 32. Unlike
        // the panel frame, no height is subtracted.
        owner.setGeometry(static_cast<int>(x), static_cast<int>(screenHeight - top), static_cast<int>(width),
                          static_cast<int>(height));
    }
    SidePanelController::ContentMaker content() {
        // Records every maxHeight the controller asks content for, so tests can check the height
        // offered.
        return [this](double maxHeight) {
            maxHeights.push_back(maxHeight);
            return std::make_unique<testing::FixedContent>(fitting);
        };
    }
    /// The panel's frame in y-up space.
    Rect panelFrame() const {
        const Rect down = panels.window()->frameRect();
        // From the y-down top edge to the y-up bottom edge. For example, y 32 with height 400
        // gives 982 − 32 − 400 = 550.
        return {down.x, screenHeight - down.y - down.height, down.width, down.height};
    }
};

TEST(SidePanelController, OpensRightOrLeftOfItsOwnerAndInsideTheScreen) {
    struct Case {
        const char* name;
        double visibleWidth;
        double ownerX;
        double expectedX;
    };
    // With the 340-wide owner, the panel sits 8 points from it. At x 100 it goes to the right: 100
    // + 340 + 8 = 448. At x 1100 the right side does not fit, so it goes to the left: 1100 − 8 −
    // 340 = 752. On a 700-wide visible frame, neither 548..888 nor −148..192 fits, and the panel
    // is clamped to 0.
    const std::vector<Case> cases{
        {"right", 1512, 100, 448}, {"left", 1512, 1100, 752}, {"clamped", 700, 200, 0}};
    for (const auto& c : cases) {
        PanelFixture f;
        f.screens.all[0].visibleFrame.width = c.visibleWidth;
        f.placeOwner(c.ownerX, 950, 340, 450);
        f.panels.show(f.owner, std::nullopt, std::nullopt, std::nullopt, {}, f.content());
        ASSERT_NE(f.panels.window(), nullptr) << c.name;
        // A y-up bottom of 550 plus a height of 400 gives 950, the owner's top.
        EXPECT_EQ(f.panelFrame(), (Rect{c.expectedX, 550, 340, 400}))
            << c.name;  // top level with the owner's
    }
}

TEST(SidePanelController, TheAnchoredRowSetsTheTopAndOnlyItsOwnReportsMoveIt) {
    PanelFixture f;
    auto anchors = std::make_shared<SidePanelAnchors>();
    anchors->report("fan.1", {0, 120, 340, 20});
    f.panels.show(f.owner, "fan.1", anchors, std::nullopt, std::nullopt, {}, f.content());
    EXPECT_EQ(f.panelFrame(), (Rect{752, 430, 340, 400}));  // top 950 − 120 = 830
    // One content was made, offered 966 on a 982-high screen.
    EXPECT_EQ(f.maxHeights, (std::vector<double>{966}));

    anchors->report("cpu.temp", {0, 300, 340, 20});
    // A report for a row other than the followed one queues nothing on the main executor.
    EXPECT_EQ(f.main.jobCount(), 0u);
    anchors->report("fan.1", {0, 140, 340, 20});  // scrolled: the row moved 20 down
    // The followed row's report is applied only when the queued job runs: top 950 − 140 = 810,
    // bottom 410.
    f.main.runUntilIdle();
    EXPECT_EQ(f.panelFrame(), (Rect{752, 410, 340, 400}));

    // The owner moves: the panel keeps beside it and level with the row.
    f.placeOwner(1000, 900, 340, 450);
    f.main.runUntilIdle();
    // Left of the owner at 1000 − 8 − 340 = 652, top 900 − 140 = 760, bottom 360. Only the show
    // counted as a change; none of the moves did.
    EXPECT_EQ(f.panelFrame(), (Rect{652, 360, 340, 400}));
    EXPECT_EQ(f.changes, 1);
}

TEST(SidePanelController, FollowingAnotherRowMovesTheShownPanelWithoutShowingItAgain) {
    PanelFixture f;
    auto anchors = std::make_shared<SidePanelAnchors>();
    anchors->report("weather.day.2024-06-10", {0, 120, 340, 20});
    anchors->report("weather.day.2024-06-11", {0, 160, 340, 20});
    int closed = 0;
    f.panels.show(
        f.owner, "weather.day.2024-06-10", anchors, std::nullopt, std::string("weather.day"),
        [&] { ++closed; }, f.content());
    const SidePanelWindow* window = f.panels.window();
    const DropdownContent* content = window->content();
    const std::int64_t shows = f.panels.showCount();
    EXPECT_EQ(f.panelFrame(), (Rect{752, 430, 340, 400}));

    // Following another row only moves the panel. The window, its content and showCount stay the
    // same, and the panel's onClose is not called.
    f.panels.follow(anchors, "weather.day.2024-06-11", f.owner);
    f.main.runUntilIdle();
    EXPECT_EQ(f.panelFrame(), (Rect{752, 390, 340, 400}));  // top 950 − 160 = 790
    EXPECT_EQ(f.panels.window(), window);
    EXPECT_EQ(f.panels.window()->content(), content);
    EXPECT_EQ(f.panels.showCount(), shows);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(f.changes, 1);
    // The new row moves it; the old one no longer does.
    anchors->report("weather.day.2024-06-10", {0, 100, 340, 20});
    // The row followed before no longer queues anything.
    EXPECT_EQ(f.main.jobCount(), 0u);
    anchors->report("weather.day.2024-06-11", {0, 180, 340, 20});
    f.main.runUntilIdle();
    // Top 950 − 180 = 770, bottom 370.
    EXPECT_EQ(f.panelFrame(), (Rect{752, 370, 340, 400}));
    // Without a panel, following does nothing.
    f.panels.close();
    f.panels.follow(anchors, "weather.day.2024-06-10", f.owner);
    EXPECT_EQ(f.main.jobCount(), 0u);
    // Following with no panel shown also leaves anchors->followed empty.
    EXPECT_EQ(anchors->followed, std::nullopt);
}

TEST(SidePanelController, AnAnchorWithoutAFrameIsLevelWithTheOwnerAndMaxHeightFollowsTheScreen) {
    struct Case {
        double visibleHeight;
        double maxHeight;
    };
    // The three cases show maxHeight as the visible height less 16, but not below 200: 300 → 284,
    // 982 → 966, 150 → 200.
    for (const auto& c : std::vector<Case>{{300, 284}, {150, 200}, {982, 966}}) {
        PanelFixture f;
        f.screens.all[0].visibleFrame = {0, 0, 1512, c.visibleHeight};
        f.placeOwner(100, c.visibleHeight, 340, 100);
        f.panels.show(f.owner, "absent", std::make_shared<SidePanelAnchors>(), std::nullopt, std::nullopt, {},
                      f.content());
        ASSERT_NE(f.panels.placement(), std::nullopt);
        EXPECT_EQ(f.panels.placement()->maxHeight, c.maxHeight);
        EXPECT_EQ(f.panels.placement()->top, std::nullopt);
        // Never taller than the usable height, pushed up to its bottom.
        const Rect frame = f.panelFrame();
        // Heights work out to 284, 150 and 400. At 150, the 200 offered is more than the screen
        // holds, so the frame is cut to the visible height.
        EXPECT_EQ(frame.height, std::min(c.visibleHeight, std::min(400.0, c.maxHeight)));
        EXPECT_GE(frame.y, 0);
    }
}

TEST(SidePanelController, ASecondPanelReusesTheWindowWithoutCallingTheFirstClose) {
    PanelFixture f;
    int historyClosed = 0, editorClosed = 0;
    f.panels.show(
        f.owner, std::nullopt, std::nullopt, std::nullopt, [&] { ++historyClosed; }, f.content());
    const SidePanelWindow* window = f.panels.window();
    f.fitting = 300;
    f.panels.show(
        f.owner, std::nullopt, std::nullopt, std::string("fans.curveEditor"), [&] { ++editorClosed; },
        f.content());
    EXPECT_EQ(f.panels.window(), window);
    EXPECT_EQ(f.panels.shownID, "fans.curveEditor");
    // The window is reused but resized to the new content's fitting height.
    EXPECT_EQ(f.panelFrame().height, 300);
    EXPECT_EQ(historyClosed, 0);
    // Each show fires onChange, moves do not, so two shows make two changes.
    EXPECT_EQ(f.changes, 2);
    f.panels.close();
    EXPECT_EQ(historyClosed, 0);
    // Closing calls only the onClose of the panel shown last.
    EXPECT_EQ(editorClosed, 1);
}

TEST(SidePanelController, ClosingTheOwnerClosesThePanelOnceThenReportsTheChange) {
    PanelFixture f;
    std::vector<std::string> order;
    f.panels.show(
        f.owner, std::nullopt, std::nullopt, std::nullopt, [&] { order.push_back("onClose"); }, f.content());
    f.panels.onChange = [&] { order.push_back("onChange"); };
    f.owner.close();
    // Closing the owner runs the panel's onClose before the controller's onChange.
    EXPECT_EQ(order, (std::vector<std::string>{"onClose", "onChange"}));
    EXPECT_EQ(f.panels.window(), nullptr);
    EXPECT_EQ(f.panels.placement(), std::nullopt);
    f.panels.close();
    f.panels.close();
    // Later closes with nothing shown call neither callback again.
    EXPECT_EQ(order.size(), 2u);
    f.panels.setTop(500);  // nothing shown: nothing queued
    EXPECT_EQ(f.main.jobCount(), 0u);
}

TEST(SidePanelController, APendingReplacementAfterACloseDoesNothingAndNoScreenShowsNothing) {
    PanelFixture f;
    f.panels.show(f.owner, std::nullopt, std::nullopt, std::nullopt, {}, f.content());
    // Queues a move on the main executor. The close comes before that job runs, so the job finds
    // no panel and makes none.
    f.panels.setTop(700);
    f.panels.close();
    f.main.runUntilIdle();
    EXPECT_EQ(f.panels.window(), nullptr);

    // With no screen at all, show makes no window and reports no change.
    f.screens.all.clear();
    f.changes = 0;
    f.panels.show(f.owner, std::nullopt, std::nullopt, std::nullopt, {}, f.content());
    EXPECT_EQ(f.panels.window(), nullptr);
    EXPECT_EQ(f.changes, 0);
}

}  // namespace side_panel_controller_tests
}  // namespace varnel
