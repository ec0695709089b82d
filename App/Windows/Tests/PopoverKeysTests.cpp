// The dropdown with the Qt event monitors: module switching from the keyboard (US and French
// layouts), Escape, clicks in other windows and losing the activation.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

#include "App/TestSupport/WindowTestSupport.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/QtEventMonitoring.h"

namespace varnel {
namespace popover_keys_tests {

/// Counts the key presses (but those of modifier keys, which QTest presses first) and the mouse
/// presses that reach a widget.
class PressCounter final : public QObject {
public:
    // The tests read keys as a difference taken around each press. A press that a monitor swallows
    // adds 0, and one passed on to the content adds 1.
    int keys = 0;
    int clicks = 0;
    // Returns false, so every event still reaches the widget and the counter only watches.
    // Modifier presses are left out because QTest presses them as separate key events before the
    // key itself, so Ctrl+Tab would otherwise count as two.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
                ++keys;
        }
        // Counted for the click test, where a second counter sits on another window to see whether
        // the click arrived.
        if (event->type() == QEvent::MouseButtonPress) ++clicks;
        return false;
    }
};

// Members are built in declaration order. The monitors, the dismissal and the controller are made
// in the constructor body, each taking a reference to the one before it. The destructor body runs
// before any member is destroyed, so the dropdown closes while presses and the rest are still
// alive.
struct KeyFixture {
    testing::FixedScreens screens;
    std::unique_ptr<QtEventMonitoring> events;
    NotificationCenter workspace, distributed;
    std::unique_ptr<PopoverDismissal> dismissal;
    std::unique_ptr<PopoverController> controller;
    DashboardModel model;
    VNActions actions;
    std::shared_ptr<testing::FakeButton> button = std::make_shared<testing::FakeButton>();
    std::vector<ModuleKind> modules{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network};
    PressCounter presses;

    KeyFixture() {
        testing::ensureApplication();
        // One 800×600 screen whose visible frame (0, 24, 800, 576) leaves out a 24-point strip,
        // with the pointer away from it.
        screens.all = {{"Fixed-1", {0, 0, 800, 600}, {0, 24, 800, 576}}};
        screens.pointer = {100, 300};
        events = std::make_unique<QtEventMonitoring>(screens);
        dismissal = std::make_unique<PopoverDismissal>(*events, workspace, distributed, 1);
        controller = std::make_unique<PopoverController>(*dismissal, screens);
        // The button lies in that 24-point strip, 150 wide at x 400.
        button->frame = Rect{400, 0, 150, 24};
    }
    ~KeyFixture() {
        controller->close();
        testing::processEvents();
    }
    // Passing the module list and true opens one dropdown over cpu, memory and network. The
    // counter is installed on the popover that this toggle opened.
    void openCombined(ModuleKind kind) {
        controller->toggle(kind, button, std::nullopt, modules, true, {}, model, actions);
        controller->popover()->installEventFilter(&presses);
    }
    // Events go to the popover's native window rather than the widget, so they pass through the
    // window's full event delivery.
    QWindow* window() const { return controller->popover()->windowHandle(); }
};

TEST(PopoverKeys, SwitchModulesOfACombinedDropdownOnAUSLayout) {
    KeyFixture f;
    f.openCombined(ModuleKind::cpu);
    // Starting on memory, the middle of the three, lets the first Ctrl+Tab go to network and the
    // second wrap round to cpu.
    f.controller->switchTo(ModuleKind::memory);
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        ModuleKind shown;
        bool swallowed;
    };
    // The steps trace the path memory → network → cpu (wrap) → network (Backtab goes back) →
    // memory (Ctrl+2 is the second module). Pressing Ctrl+2 again is still swallowed. Ctrl+4 has
    // no fourth module, Alt+Ctrl+1 carries an extra modifier and plain Tab has no Ctrl, so each of
    // these reaches the content and leaves memory shown. The keypad modifier does not stop Ctrl+3.
    const std::vector<Step> steps{
        {"ctrlTab", Qt::Key_Tab, Qt::ControlModifier, ModuleKind::network, true},
        {"ctrlTabWraps", Qt::Key_Tab, Qt::ControlModifier, ModuleKind::cpu, true},
        {"ctrlShiftTab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, ModuleKind::network, true},
        {"ctrl2", Qt::Key_2, Qt::ControlModifier, ModuleKind::memory, true},
        {"ctrl2Again", Qt::Key_2, Qt::ControlModifier, ModuleKind::memory, true},
        {"ctrl4", Qt::Key_4, Qt::ControlModifier, ModuleKind::memory, false},
        {"altCtrl1", Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, ModuleKind::memory, false},
        {"plainTab", Qt::Key_Tab, Qt::NoModifier, ModuleKind::memory, false},
        {"ctrlKeypad3", Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, ModuleKind::network, true},
    };
    for (const auto& step : steps) {
        const int before = f.presses.keys;
        QTest::keyClick(f.window(), step.key, step.modifiers);
        EXPECT_EQ(f.controller->openKind(), step.shown) << step.name;
        EXPECT_EQ(f.presses.keys - before, step.swallowed ? 0 : 1) << step.name;
    }
}

TEST(PopoverKeys, TheNumberRowCountsByPositionOnAFrenchLayout) {
    KeyFixture f;
    f.openCombined(ModuleKind::network);
    struct Press {
        Qt::Key key;
        quint32 scanCode;
        const char* text;
        ModuleKind shown;
    };
    const std::vector<Press> presses{
        {Qt::Key_Ampersand, 10, "&", ModuleKind::cpu},
        {Qt::Key_Eacute, 11, "\u00e9", ModuleKind::memory},
        {Qt::Key_QuoteDbl, 12, "\"", ModuleKind::network},
    };
    for (const auto& press : presses) {
        // The event is built by hand so that it carries a native scan code, which QTest::keyClick
        // does not set. The Qt keys here are punctuation, not digits, so only the scan codes 10,
        // 11 and 12 tell the positions apart.
        QKeyEvent event(QEvent::KeyPress, press.key, Qt::ControlModifier, press.scanCode, 0, 0,
                        QString::fromUtf8(press.text));
        // sendEvent is synchronous, so openKind can be checked straight after.
        QCoreApplication::sendEvent(f.window(), &event);
        EXPECT_EQ(f.controller->openKind(), press.shown) << press.text;
    }
    // All three presses were taken as module switches, so none reached the content.
    EXPECT_EQ(f.presses.keys, 0);
}

TEST(PopoverKeys, AnOwnItemsDropdownPassesTheKeysOn) {
    KeyFixture f;
    // With no module list and false, the dropdown holds one module's own items. Ctrl+Tab and
    // Ctrl+1 then both reach the content (2 keys) and disks stays shown.
    f.controller->toggle(ModuleKind::disks, f.button, std::nullopt, std::nullopt, false, {}, f.model,
                         f.actions);
    f.controller->popover()->installEventFilter(&f.presses);
    QTest::keyClick(f.window(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(f.window(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(f.controller->openKind(), ModuleKind::disks);
    EXPECT_EQ(f.presses.keys, 2);
}

TEST(PopoverKeys, EscapeClosesThePanelThenTheDropdownAndNeverReachesTheContent) {
    KeyFixture f;
    int panels = 1;
    // The hook reports true once, for one open panel, then false. The first Escape is used up by
    // the panel, and only the second closes the dropdown.
    f.controller->closeCompanionOnEscape = [&] {
        if (panels == 0) return false;
        --panels;
        return true;
    };
    f.openCombined(ModuleKind::cpu);
    QTest::keyClick(f.window(), Qt::Key_Escape);
    EXPECT_EQ(panels, 0);
    EXPECT_TRUE(f.controller->isVisible());
    QTest::keyClick(f.window(), Qt::Key_Escape);
    EXPECT_EQ(f.controller->openKind(), std::nullopt);
    // Neither Escape reached the content.
    EXPECT_EQ(f.presses.keys, 0);
}

TEST(PopoverKeys, AClickInTheSettingsWindowDismissesAndStillLands) {
    KeyFixture f;
    QWidget settings;
    // A plain top-level widget at (100, 100), 300×200, standing in for the settings window.
    settings.setGeometry(100, 100, 300, 200);
    settings.show();
    PressCounter landed;
    settings.installEventFilter(&landed);
    f.openCombined(ModuleKind::cpu);
    // (20, 40) is in the dropdown's own coordinates, so this click falls inside it and must not
    // dismiss it.
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_TRUE(f.controller->isVisible());  // inside the dropdown
    QTest::mouseClick(settings.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(f.controller->openKind(), std::nullopt);
    // The click outside both closed the dropdown and was still delivered to the window it landed
    // on.
    EXPECT_EQ(landed.clicks, 1);
}

TEST(PopoverKeys, LosingTheActivationDismissesUnlessThePointerIsOnAStatusItem) {
    KeyFixture f;
    // On the 600-high screen, y-up values above 576 are the 24-point strip.
    f.controller->isStatusItemPoint = [](Point p) { return p.y > 576; };  // the top 24 points, y-up
    f.openCombined(ModuleKind::cpu);
    // At y 10 the pointer lies in the strip (600 − 10 = 590 > 576 in y-up), so the dropdown stays.
    // At y 300 it does not, so the dropdown closes.
    f.screens.pointer = {450, 10};
    f.events->applicationDeactivated();
    EXPECT_TRUE(f.controller->isVisible());
    f.screens.pointer = {450, 300};
    f.events->applicationDeactivated();
    EXPECT_EQ(f.controller->openKind(), std::nullopt);
    // Closing the dropdown left no event monitor installed.
    EXPECT_EQ(f.events->monitorCount(), 0u);
}

}  // namespace popover_keys_tests
}  // namespace varnel
