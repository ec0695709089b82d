/*
 * Drives the controller's updateSidePanel with a recording fake panel and checks which calls it
 * makes: one show for a new row, follow for another row with an anchor, a single close, and an
 * unanchored show when there is no anchor or no anchors. Panel builds an enabled controller with
 * the popover visible; the last test also goes through the model's row clicks, which need
 * startObserving, and through the fake closing by itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "App/Sensors/SensorsController.h"

#include "Foundation/ManualExecutor.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_side_panel_tests {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the calls; a panel is up between a show and a close.
struct RecordingSidePanel final : SensorsSidePanel {
    // Every call in order, with the anchor ID appended for show and follow.
    std::vector<std::string> calls;
    // Answer for hasAnchors, set to false to test the unanchored path.
    bool anchors = true;
    bool up = false;
    // Callback from the last show, run when the panel closes by itself.
    std::function<void()> onClose;

    bool hasPanel() const override { return up; }
    bool hasAnchors() const override { return anchors; }
    void show(const std::string& anchorID, std::function<void()> close) override {
        calls.push_back("show " + anchorID);
        up = true;
        onClose = std::move(close);
    }
    void showUnanchored(std::function<void()> close) override {
        calls.push_back("showUnanchored");
        up = true;
        onClose = std::move(close);
    }
    void follow(const std::string& anchorID) override { calls.push_back("follow " + anchorID); }
    void close() override {
        calls.push_back("close");
        up = false;
    }
    // The panel closing by itself (its close button).
    void closeItself() {
        up = false;
        // Takes the callback out before running it, so one show's callback runs at most once.
        if (auto callback = std::exchange(onClose, nullptr)) callback();
    }
};

struct NullEngine final : SensorsEngine {
    MetricsStore metrics;
    void registerExtension(SamplingExtensionFactory) override {}
    void configureExtension(ExtensionConfiguration) override {}
    void suspendExtension() override {}
    MetricsStore& store() override { return metrics; }
};

// The controller is enabled with the popover visible before the fake is attached, since otherwise
// it makes no panel calls.
struct Panel {
    ManualExecutor main;
    DashboardModel dashboard;
    NullEngine engine;
    RecordingSidePanel panel;
    SensorsController controller{SensorsSettings{}, dashboard, engine, main, [] { return nullptr; }};

    Panel() {
        SensorsSettings settings;
        settings.isEnabled = true;
        controller.apply(settings);
        controller.setVisibility({.popover = true});
        controller.setSidePanel(&panel);
    }
    void update(std::optional<std::string> row, std::optional<std::string> anchor) {
        controller.updateSidePanel(row, anchor);
    }
};

TEST(SensorsSidePanelTests, ShowsFollowsAndClosesByRowAndAnchor) {
    Panel t;
    t.update("power.system", "sensors.power.system");
    // The same row and anchor again makes no second call.
    t.update("power.system", "sensors.power.system");
    EXPECT_THAT(t.panel.calls, ElementsAre("show sensors.power.system")) << "the same delivery twice";

    t.update("fan.0", "sensors.fan.0");
    // The same row without an anchor leaves the panel where it is and makes no call.
    t.update("fan.0", std::nullopt);
    EXPECT_THAT(t.panel.calls, ElementsAre("show sensors.power.system", "follow sensors.fan.0"))
        << "another row moves the panel that is up; without an anchor it stays where it is";
    EXPECT_EQ(t.controller.showingHistoryRow(), "fan.0");

    t.update(std::nullopt, std::nullopt);
    // A second close request finds no panel up and is ignored, so the log holds show, follow,
    // close.
    t.update(std::nullopt, std::nullopt);
    EXPECT_EQ(t.panel.calls.back(), "close");
    EXPECT_EQ(t.panel.calls.size(), 3U) << "closed once";
    EXPECT_EQ(t.controller.showingHistoryRow(), std::nullopt);
}

TEST(SensorsSidePanelTests, WithoutAnchorOrAnchorsThePanelOpensUnanchored) {
    for (const bool anchors : {true, false}) {
        Panel t;
        t.panel.anchors = anchors;
        // With anchors the row gives no anchor; without anchors it gives one; both open
        // unanchored.
        t.update("power.system", anchors ? std::nullopt : std::optional<std::string>("sensors.power.system"));
        EXPECT_THAT(t.panel.calls, ElementsAre("showUnanchored")) << anchors;
    }
}

TEST(SensorsSidePanelTests, NoPanelWhileTheDropdownIsClosedOrTheModuleOff) {
    Panel closed;
    // Only the menu bar is visible, so the dropdown counts as closed.
    closed.controller.setVisibility({.menuBar = true});
    closed.update("power.system", "sensors.power.system");
    EXPECT_THAT(closed.panel.calls, IsEmpty());

    Panel off;
    // Default settings switch the module off.
    off.controller.apply(SensorsSettings{});
    off.update("power.system", "sensors.power.system");
    EXPECT_THAT(off.panel.calls, IsEmpty());
}

TEST(SensorsSidePanelTests, ThePanelClosingItselfClosesTheModelsPanelSoTheNextClickOpensAgain) {
    Panel t;
    // Needed for rowClick in the model to reach the controller.
    t.controller.startObserving();
    t.dashboard.sensors.rowClick("power.system");
    t.main.runUntilIdle();
    ASSERT_EQ(t.panel.calls.size(), 1U);
    EXPECT_TRUE(t.panel.up);

    // Runs the callback the controller gave at show, as a close button would.
    t.panel.closeItself();
    EXPECT_EQ(t.controller.showingHistoryRow(), std::nullopt);
    EXPECT_EQ(t.dashboard.sensors.historyPanelRowID(), std::nullopt);
    t.main.runUntilIdle();

    t.dashboard.sensors.rowClick("power.system");
    t.main.runUntilIdle();
    EXPECT_EQ(t.panel.calls.size(), 2U) << "a new panel";
    // rfind at position 0 checks the last call starts with "show", whichever show it was.
    EXPECT_EQ(t.panel.calls.back().rfind("show", 0), 0U);

    // The dropdown closing closes the model's panel, whose delivery closes the side panel.
    t.controller.setVisibility({.menuBar = true});
    t.main.runUntilIdle();
    EXPECT_EQ(t.panel.calls.back(), "close");
    EXPECT_FALSE(t.panel.up);
}

}  // namespace sensors_side_panel_tests
}  // namespace varnel
