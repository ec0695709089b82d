// The dropdown controller offscreen: opening, closing, the toggle guard, switching a combined item's
// dropdown, following its zone, sizing, closes by the window manager and the diagnostics text.
#include "App/Windows/PopoverController.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "App/TestSupport/WindowTestSupport.h"
#include "App/Windows/SidePanelController.h"
#include "Foundation/ManualExecutor.h"

namespace varnel {
namespace popover_controller_tests {

using namespace std::chrono_literals;
using testing::FakeButton;

struct Fixture {
    testing::FakeEventMonitoring events;
    NotificationCenter workspace, distributed;
    PopoverDismissal dismissal{events, workspace, distributed, 1};
    testing::FixedScreens screens;
    ContinuousInstant now{std::chrono::seconds(100)};
    double fitting = 200;
    PopoverController controller{
        dismissal, screens, [this] { return now; },
        [this](const PopoverContentRequest&) { return std::make_unique<testing::FixedContent>(fitting); }};
    DashboardModel model;
    VNActions actions;
    std::vector<std::optional<ModuleKind>> changes;
    std::vector<ModuleKind> closedByWindowManager;

    Fixture() {
        testing::ensureApplication();
        screens.all = {{"Fixed-1", {0, 0, 800, 600}, {0, 24, 800, 576}}};
        controller.onChange = [this](std::optional<ModuleKind> kind) { changes.push_back(kind); };
        controller.onClosedByWindowSystem = [this](ModuleKind kind) {
            closedByWindowManager.push_back(kind);
        };
    }
    ~Fixture() {
        controller.close();
        testing::processEvents();
    }

    static std::shared_ptr<FakeButton> button(double x) {
        auto b = std::make_shared<FakeButton>();
        b->frame = Rect{x, 0, 60, 24};
        return b;
    }
    void click(ModuleKind kind, const std::shared_ptr<FakeButton>& b) {
        controller.toggle(kind, b, std::nullopt, std::nullopt, false, {}, model, actions);
    }
};

TEST(PopoverController, ClickOpensClickClosesAndTheGuardSwallowsOneQuickClick) {
    Fixture f;
    const auto cpu = Fixture::button(600);
    f.click(ModuleKind::cpu, cpu);
    ASSERT_TRUE(f.controller.isVisible());
    EXPECT_EQ(f.controller.openKind(), ModuleKind::cpu);
    EXPECT_EQ(f.controller.popover()->contentSize().width, 340);
    EXPECT_EQ(f.controller.anchorRect(), (Rect{0, 0, 60, 24}));  // the whole button
    EXPECT_EQ(f.controller.popover()->positioningRect(), (Rect{600, 0, 60, 24}));
    EXPECT_EQ(f.controller.popover()->geometry().top(), 24);  // below the item
    ASSERT_NE(f.controller.sidePanelAnchors(), nullptr);
    EXPECT_EQ(f.dismissal.monitorCount(), 2u);

    f.now += 1s;
    f.click(ModuleKind::cpu, cpu);
    EXPECT_FALSE(f.controller.isVisible());
    EXPECT_EQ(f.controller.popover(), nullptr);
    EXPECT_EQ(f.controller.sidePanelAnchors(), nullptr);
    EXPECT_EQ(f.dismissal.monitorCount(), 0u);

    f.now += 299ms;
    f.click(ModuleKind::cpu, cpu);  // the click that closed it, arriving again: ignored
    EXPECT_EQ(f.controller.openKind(), std::nullopt);
    EXPECT_FALSE(f.controller.toggleGuard().lastClosed.has_value());
    f.now += 1ms;
    f.click(ModuleKind::cpu, cpu);  // the guard is used up
    EXPECT_EQ(f.controller.openKind(), ModuleKind::cpu);
    EXPECT_EQ(f.changes,
              (std::vector<std::optional<ModuleKind>>{ModuleKind::cpu, std::nullopt, ModuleKind::cpu}));

    f.controller.close();
    f.now += 300ms;
    f.click(ModuleKind::cpu, cpu);  // 0.3 s after the close opens
    EXPECT_EQ(f.controller.openKind(), ModuleKind::cpu);
}

// Content whose height changes as its figures come, asking its window to lay it out anew.
class GrowingContent final : public DropdownContent {
public:
    explicit GrowingContent(double height) : height_(height) {}
    double fittingHeight(double) const override { return height_; }
    void grow(double height) {
        height_ = height;
        updateGeometry();
    }

private:
    double height_;
};

TEST(PopoverController, ADropdownIsMappedAtOnceLaidOutWithWhatItsContentHolds) {
    testing::ensureApplication();
    testing::FakeEventMonitoring events;
    NotificationCenter workspace, distributed;
    PopoverDismissal dismissal{events, workspace, distributed, 1};
    testing::FixedScreens screens;
    screens.all = {{"Fixed-1", {0, 0, 800, 600}, {0, 24, 800, 576}}};
    GrowingContent* content = nullptr;
    PopoverController controller{dismissal, screens,
                                 [] { return ContinuousInstant(std::chrono::seconds(100)); },
                                 [&content](const PopoverContentRequest&) {
                                     auto made = std::make_unique<GrowingContent>(320);
                                     content = made.get();
                                     return made;
                                 }};
    DashboardModel model;
    VNActions actions;
    const auto button = Fixture::button(600);
    for (const ModuleKind kind : {ModuleKind::cpu, ModuleKind::network, ModuleKind::weather}) {
        controller.toggle(kind, button, std::nullopt, std::nullopt, false, {}, model, actions);
        // Shown within the click's own turn of the event loop, at the height its content asks.
        ASSERT_TRUE(controller.isVisible()) << toString(kind);
        EXPECT_EQ(controller.popover()->height(), 320 + PopoverWindow::arrowHeight) << toString(kind);
        EXPECT_EQ(dismissal.monitorCount(), 2u);
        content->grow(360);  // new figures that need more room
        testing::processEvents();
        EXPECT_EQ(controller.popover()->height(), 360 + PopoverWindow::arrowHeight) << toString(kind);
        controller.close();
        testing::processEvents();
    }
}

TEST(PopoverController, TheGuardIsPerModuleAndAnotherItemReopensAtOnce) {
    Fixture f;
    const auto cpu = Fixture::button(600), memory = Fixture::button(500);
    f.click(ModuleKind::cpu, cpu);
    f.controller.close();
    f.click(ModuleKind::memory, memory);  // at once, another module
    EXPECT_EQ(f.controller.openKind(), ModuleKind::memory);

    f.click(ModuleKind::cpu, cpu);  // another item while open: close and open at once
    EXPECT_EQ(f.controller.openKind(), ModuleKind::cpu);
    EXPECT_TRUE(f.controller.isVisible());
    EXPECT_EQ(f.controller.popover()->positioningRect(), (Rect{600, 0, 60, 24}));
    EXPECT_EQ(f.changes,
              (std::vector<std::optional<ModuleKind>>{ModuleKind::cpu, std::nullopt, ModuleKind::memory,
                                                      std::nullopt, ModuleKind::cpu}));
}

struct Combined {
    std::shared_ptr<FakeButton> button = [] {
        auto b = Fixture::button(400);
        b->frame = Rect{400, 0, 150, 24};
        b->boundsRect = Rect{0, 0, 150, 24};
        return b;
    }();
    std::vector<ModuleKind> modules{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network};
    std::map<ModuleKind, Rect> zones{{ModuleKind::cpu, {0, 0, 40, 24}},
                                     {ModuleKind::memory, {40, 0, 50, 24}},
                                     {ModuleKind::network, {90, 0, 60, 24}}};
    PopoverController::ZoneFunction zone() {
        return [this](ModuleKind kind) -> std::optional<Rect> {
            const auto found = zones.find(kind);
            if (found == zones.end()) return std::nullopt;
            return found->second;
        };
    }
    void click(Fixture& f, ModuleKind kind) {
        f.controller.toggle(kind, button, zones.at(kind), modules, true, zone(), f.model, f.actions);
    }
};

TEST(PopoverController, ACombinedItemSwitchesWithOneChangeAndMovesTheAnchor) {
    Fixture f;
    Combined combined;
    combined.click(f, ModuleKind::cpu);
    EXPECT_EQ(f.controller.popover()->positioningRect(), (Rect{400, 0, 40, 24}));
    const PopoverWindow* window = f.controller.popover();
    f.changes.clear();

    combined.click(f, ModuleKind::memory);
    EXPECT_EQ(f.changes, (std::vector<std::optional<ModuleKind>>{ModuleKind::memory}));
    EXPECT_EQ(f.controller.popover(), window);  // not closed
    EXPECT_EQ(f.controller.openKind(), ModuleKind::memory);
    EXPECT_EQ(f.controller.anchorRect(), (Rect{40, 0, 50, 24}));
    EXPECT_EQ(f.controller.popover()->positioningRect(), (Rect{440, 0, 50, 24}));

    // A module of the switcher without a zone keeps the current anchor.
    combined.zones.erase(ModuleKind::network);
    f.controller.switchTo(ModuleKind::network);
    EXPECT_EQ(f.controller.openKind(), ModuleKind::network);
    EXPECT_EQ(f.controller.anchorRect(), (Rect{40, 0, 50, 24}));
    // Not in the switcher, or already shown: nothing.
    f.changes.clear();
    f.controller.switchTo(ModuleKind::disks);
    f.controller.switchTo(ModuleKind::network);
    EXPECT_TRUE(f.changes.empty());
}

TEST(PopoverController, RefreshAnchorFollowsAMovedZoneAndLeavesAnUnchangedOneAlone) {
    Fixture f;
    Combined combined;
    combined.click(f, ModuleKind::memory);
    combined.zones[ModuleKind::memory] = {52, 0, 50, 24};
    f.controller.refreshAnchor();
    EXPECT_EQ(f.controller.anchorRect(), (Rect{52, 0, 50, 24}));
    EXPECT_EQ(f.controller.popover()->positioningRect(), (Rect{452, 0, 50, 24}));

    const QPoint moved = f.controller.popover()->pos() + QPoint(0, 30);
    f.controller.popover()->move(moved);
    f.controller.refreshAnchor();  // unchanged: the window is not touched
    EXPECT_EQ(f.controller.popover()->pos(), moved);
    combined.zones.erase(ModuleKind::memory);
    f.controller.refreshAnchor();  // the zone disappeared: the last anchor stays
    EXPECT_EQ(f.controller.anchorRect(), (Rect{52, 0, 50, 24}));
    EXPECT_EQ(f.controller.popover()->pos(), moved);
}

TEST(PopoverController, AZoneIsPlacedInTheButtonAsShown) {
    // The zones are laid out in points: a strip that draws 1.5 px a point has them 1.5 times as far
    // along; a panel that draws the whole item in one box of 22 px has them all inside that box; a
    // zone beyond the button as shown is nowhere, and the whole button stands for it.
    struct Case {
        const char* name;
        Rect frame;
        double scale;
        ModuleKind kind;
        Rect shown;
    };
    const std::vector<Case> cases{
        {"points", {400, 0, 150, 24}, 1, ModuleKind::memory, {440, 0, 50, 24}},
        {"strip", {400, 0, 225, 36}, 1.5, ModuleKind::network, {535, 0, 90, 36}},
        {"box",
         {1300, 30, 22, 22},
         22.0 / 150,
         ModuleKind::network,
         {1300 + 90 * 22.0 / 150, 30, 60 * 22.0 / 150, 22}},
        {"beyond", {1300, 30, 22, 22}, 1, ModuleKind::network, {1300, 30, 22, 22}},
    };
    for (const Case& c : cases) {
        Fixture f;
        Combined combined;
        combined.button->frame = c.frame;
        combined.button->boundsRect = Rect{0, 0, c.frame.width, c.frame.height};
        combined.button->scale = c.scale;
        combined.click(f, c.kind);
        EXPECT_EQ(f.controller.popover()->positioningRect(), c.shown) << c.name;
        // Switched to from another module, the same place.
        f.controller.close();
        f.now += 1s;
        combined.click(f, ModuleKind::cpu);
        f.controller.switchTo(c.kind);
        EXPECT_EQ(f.controller.popover()->positioningRect(), c.shown) << c.name << " switched";
    }
}

TEST(PopoverController, AWindowManagerCloseCleansUpReportsAndGuards) {
    Fixture f;
    const auto cpu = Fixture::button(600);
    f.click(ModuleKind::cpu, cpu);
    std::vector<std::string> order;
    f.controller.onChange = [&](std::optional<ModuleKind> kind) {
        order.push_back(kind ? "change" : "change(none)");
        EXPECT_EQ(f.controller.openKind(), kind);  // the fields are already consistent
    };
    f.controller.onClosedByWindowSystem = [&](ModuleKind kind) {
        order.push_back("closedByWindowManager " + std::string(toString(kind)));
    };
    f.controller.popover()->close();  // not asked by the controller
    EXPECT_EQ(order, (std::vector<std::string>{"change(none)", "closedByWindowManager cpu"}));
    EXPECT_EQ(f.controller.popover(), nullptr);
    EXPECT_EQ(f.dismissal.monitorCount(), 0u);
    f.now += 100ms;
    f.click(ModuleKind::cpu, cpu);
    EXPECT_EQ(f.controller.openKind(), std::nullopt);  // within 0.3 s: suppressed
}

TEST(PopoverController, SizingFromTheButtonsScreen) {
    struct Case {
        const char* name;
        std::vector<ScreenDescription> screens;
        double fitting;
        double maxHeight;
        double height;
        double buttonY = 0;
    };
    const std::vector<Case> cases{
        {"tall", {{"A", {0, 0, 1512, 1006}, {0, 24, 1512, 982}}}, 412.3, 958, 413},
        {"short", {{"A", {0, 0, 800, 234}, {0, 24, 800, 210}}}, 412.3, 200, 200},
        {"none", {}, 412.3, 600, 413},
        {"tallContent", {{"A", {0, 0, 1512, 1006}, {0, 24, 1512, 982}}}, 2000, 958, 958},
        // No desktop keeps the strip out of the visible frame: only the space below the button
        // counts, so that the dropdown ends on the screen.
        {"stripInVisibleFrame", {{"A", {0, 0, 1440, 900}, {0, 0, 1440, 900}}}, 2000, 852, 852},
        // The button on the second screen: that screen's height counts.
        {"second",
         {{"A", {0, 0, 300, 300}, {0, 24, 300, 276}}, {"B", {300, 0, 800, 900}, {300, 24, 800, 876}}},
         100,
         852,
         100},
        // A button in a panel along the bottom edge: the dropdown stands above it, in the space
        // between the top of the visible frame and the panel.
        {"bottomPanel", {{"A", {0, 0, 1440, 900}, {0, 0, 1440, 852}}}, 2000, 828, 828, 852},
        {"bottomPanelShortContent", {{"A", {0, 0, 1440, 900}, {0, 0, 1440, 852}}}, 412.3, 828, 413, 852},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.screens.all = c.screens;
        f.fitting = c.fitting;
        auto button = Fixture::button(600);
        button->frame = Rect{600, c.buttonY, 60, 24};
        f.click(ModuleKind::cpu, button);
        ASSERT_TRUE(f.controller.opened().has_value()) << c.name;
        EXPECT_EQ(f.controller.opened()->maxHeight, c.maxHeight) << c.name;
        EXPECT_EQ(f.controller.popover()->contentSize(), (Size{340, c.height})) << c.name;
    }
}

TEST(PopoverController, KeepsOpenStartsNoWatcherAndAnchorsReachTheRegistry) {
    Fixture f;
    f.controller.keepsOpen = true;
    f.click(ModuleKind::cpu, Fixture::button(600));
    EXPECT_EQ(f.dismissal.monitorCount(), 0u);
    f.events.clickElsewhere();
    f.workspace.post(DismissalNotification::screensDidSleep);
    EXPECT_TRUE(f.controller.isVisible());

    auto& content = static_cast<FirstClickContent&>(*f.controller.popover()->content()).content();
    static_cast<testing::FixedContent&>(content).report("cpu.row", {0, 120, 340, 20});
    const auto anchors = f.controller.sidePanelAnchors();
    EXPECT_EQ(anchors->frame("cpu.row"), (Rect{0, 120, 340, 20}));
    f.controller.close();
    EXPECT_EQ(f.controller.sidePanelAnchors(), nullptr);
    // The old content's reporter no longer reaches a registry of a closed dropdown.
    EXPECT_EQ(anchors.use_count(), 1);
}

TEST(PopoverController, DismissalThroughTheWatcherClosesAndRecordsTheGuard) {
    Fixture f;
    const auto cpu = Fixture::button(600);
    f.click(ModuleKind::cpu, cpu);
    const void* own = f.controller.popover();
    EXPECT_FALSE(f.events.deliver(testing::mouseDown(own)));
    EXPECT_TRUE(f.controller.isVisible());
    f.events.clickElsewhere();
    EXPECT_EQ(f.controller.openKind(), std::nullopt);
    f.click(ModuleKind::cpu, cpu);  // the same click reaching the item: ignored
    EXPECT_EQ(f.controller.openKind(), std::nullopt);
}

TEST(PopoverController, APanelBesideTheDropdownFollowsItsRowAndClosesWithIt) {
    Fixture f;
    ManualExecutor main;
    SidePanelController panels(f.screens, main);
    f.click(ModuleKind::cpu, Fixture::button(600));
    auto& content = static_cast<FirstClickContent&>(*f.controller.popover()->content()).content();
    static_cast<testing::FixedContent&>(content).report("cpu.row", {0, 60, 340, 20});
    int closes = 0, changes = 0;
    panels.onChange = [&] { ++changes; };
    panels.show(
        *f.controller.popover(), "cpu.row", f.controller.sidePanelAnchors(), std::nullopt, std::nullopt,
        [&] { ++closes; }, [](double) { return std::make_unique<testing::FixedContent>(100); });
    ASSERT_NE(panels.window(), nullptr);
    // Beside the dropdown (x 460 … 800 leaves no room on the right), its top level with the row.
    const QRect dropdown = f.controller.popover()->geometry();
    EXPECT_EQ(panels.window()->geometry(), QRect(dropdown.x() - 8 - 340, dropdown.y() + 60, 340, 100));
    static_cast<testing::FixedContent&>(content).report("cpu.row", {0, 80, 340, 20});
    main.runUntilIdle();
    EXPECT_EQ(panels.window()->geometry().y(), dropdown.y() + 80);

    f.controller.close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(panels.window(), nullptr);
}

TEST(PopoverController, CloseIfHiddenLeavesAShownDropdownAlone) {
    Fixture f;
    f.click(ModuleKind::cpu, Fixture::button(600));
    f.controller.closeIfHidden();
    EXPECT_TRUE(f.controller.isVisible());
    f.controller.popover()->hide();
    f.changes.clear();
    f.controller.closeIfHidden();
    EXPECT_EQ(f.controller.popover(), nullptr);
    EXPECT_FALSE(f.controller.toggleGuard().lastClosed.has_value());
    EXPECT_EQ(f.changes, (std::vector<std::optional<ModuleKind>>{std::nullopt}));
}

TEST(PopoverController, VisibilityDescription) {
    Fixture f;
    EXPECT_EQ(f.controller.visibilityDescription(), "no popover open");
    QWidget strip(nullptr, Qt::FramelessWindowHint);
    strip.setGeometry(0, 0, 800, 24);
    strip.show();
    auto cpu = Fixture::button(600);
    cpu->itemWindow = &strip;
    f.click(ModuleKind::cpu, cpu);
    testing::processEvents();  // the windows are exposed
    // The dropdown is 340 × (200 + the arrow's 10), centred under the item (x 630 − 170), its top at
    // y-down 24, so its y-up bottom is 600 − 24 − 210.
    EXPECT_EQ(f.controller.visibilityDescription(),
              "item: 0,576 800\u00d724 on Fixed-1 0,0 800\u00d7600, visible true, occlusion visible true; "
              "popover shown true: 460,366 340\u00d7210 on Fixed-1 0,0 800\u00d7600, visible true, occlusion "
              "visible true");
    cpu->itemWindow = nullptr;
    EXPECT_EQ(f.controller.visibilityDescription().substr(0, 37), "item: no window; popover shown true: ");
}

}  // namespace popover_controller_tests
}  // namespace varnel
