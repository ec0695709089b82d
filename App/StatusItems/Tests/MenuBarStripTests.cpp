// The controller on the real strip, offscreen: a Ctrl+drag of cpu past memory rewrites the saved
// positions, is adopted as the user's order, and the order holds after a relaunch; a Ctrl+click
// without a drag shows the item's menu.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "App/StatusItems/MenuBarController.h"
#include "App/StatusItems/QtMenuBarInput.h"
#include "App/TestSupport/QtTestApplication.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/StandardDefaults.h"
#include "UI/MenuBar/Tests/Support/RecordingRenderer.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {
namespace menu_bar_strip_tests {

// Shorthands for the module kinds placed on the strip.
constexpr auto cpu = ModuleKind::cpu;
constexpr auto memory = ModuleKind::memory;
constexpr auto network = ModuleKind::network;

// Builds a layout of plain module items in the given order, each with its kind's default settings.
// Repeated kinds are kept, not dropped.
MenuBarController::Layout layoutOf(std::vector<ModuleKind> kinds) {
    MenuBarController::Layout layout;
    for (ModuleKind kind : kinds) {
        layout.items.push_back(BarItemSpec::module(kind));
        layout.settings.push_back(ModuleSettings::defaults(kind));
    }
    return layout;
}

// One run of the application's menu bar over a defaults file.
struct StripRun {
    testing::RecordingRenderer pictures;
    QtMainExecutor main;
    NotificationCenter center;
    StandardDefaults defaults;
    QtStripHost strip;
    QtMenuBarInput input;
    std::vector<std::string> lines;
    MenuBarController controller;

    // Both runs over the same file share the saved positions. That is how the second run sees what
    // the first wrote.
    explicit StripRun(const std::filesystem::path& file)
        : defaults(file),
          controller(
              strip, input, pictures.renderer, main, center, &defaults, true, "Varnel",
              Diagnostics([this](DiagnosticLevel, std::string_view line) { lines.emplace_back(line); })) {
        strip.setPositions(&defaults);
        strip.setNotificationCenter(&center);
    }

    // The centre of an item in the strip window's coordinates.
    QPoint centre(ModuleKind kind) {
        for (const auto& entry : controller.entries())
            if (entry.id == BarItemID::module(kind)) {
                const Rect frame = *strip.screenFrame(entry.item);
                return QPoint(static_cast<int>(frame.x + frame.width / 2 - strip.screens().front().frame.x),
                              static_cast<int>(frame.y + 12));
            }
        return {};
    }
    // Empty when there is no bar reading or its order is unknown, so comparisons fail rather than
    // crash.
    std::vector<BarItemID> onScreen() const {
        auto bar = controller.readBar();
        return bar && bar->order() ? *bar->order() : std::vector<BarItemID>{};
    }
    // Five passes of the event loop let queued work run, such as settling and adoption, without a
    // timed wait.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST(MenuBarStripTests, a_ctrl_drag_of_cpu_past_memory_is_adopted_and_survives_a_relaunch) {
    testing::ensureApplication();
    // The folder is named after the process ID, so concurrent runs do not share a defaults file.
    // Removing it first drops what an earlier run left behind.
    const auto folder =
        std::filesystem::temp_directory_path() / ("varnel-strip-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    {
        StripRun run(folder / "defaults.json");
        std::vector<std::vector<ModuleKind>> reported;
        run.controller.onUserReorder = [&](const std::vector<ModuleKind>& order) {
            reported.push_back(order);
        };
        run.controller.apply(layoutOf({cpu, memory, network}));
        run.settle();
        run.lines.clear();
        // Read straight from the store under its full key name, to compare after the drag.
        const double cpuBefore = run.defaults.doubleValue("NSStatusItem Preferred Position Varnel.cpu");

        QWidget& window = run.strip.window();
        const QPoint from = run.centre(cpu);
        // Six pixels past memory's centre, so the drop lands beyond memory, not on it.
        const QPoint past = run.centre(memory) + QPoint(6, 0);
        QTest::mousePress(&window, Qt::LeftButton, Qt::ControlModifier, from);
        // A move event carries no button of its own. LeftButton is passed as the held buttons, and
        // Control as the modifier.
        QMouseEvent move(QEvent::MouseMove, past, window.mapToGlobal(past), Qt::NoButton, Qt::LeftButton,
                         Qt::ControlModifier);
        // sendEvent delivers the move synchronously, before settle runs the queued follow-up.
        QCoreApplication::sendEvent(&window, &move);
        run.settle();
        EXPECT_TRUE(reported.empty());  // still held
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::ControlModifier, past);
        run.settle();

        ASSERT_EQ(reported, (std::vector<std::vector<ModuleKind>>{{memory, cpu, network}}));
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines[0], "menu bar: ⌘-drag adopted: [memory, cpu, network]");
        ASSERT_EQ(run.lines.size(), 2u);
        EXPECT_TRUE(run.lines[1].starts_with("menu bar: key Varnel.cpu = ")) << run.lines[1];
        EXPECT_TRUE(run.lines[1].ends_with(" (⌘-drag)")) << run.lines[1];
        // Moving cpu right lowers its position, since larger values stand further left.
        EXPECT_LT(run.defaults.doubleValue("NSStatusItem Preferred Position Varnel.cpu"), cpuBefore);
        EXPECT_EQ(run.controller.itemIDs(),
                  (std::vector<BarItemID>{BarItemID::module(memory), BarItemID::module(cpu),
                                          BarItemID::module(network)}));
        EXPECT_EQ(run.onScreen(), run.controller.itemIDs());
    }
    {
        // The next launch asks for the adopted order and finds the items in it, writing nothing.
        StripRun run(folder / "defaults.json");
        run.controller.apply(layoutOf({memory, cpu, network}));
        run.settle();
        EXPECT_TRUE(run.lines.empty());
        EXPECT_EQ(run.onScreen(), (std::vector<BarItemID>{BarItemID::module(memory), BarItemID::module(cpu),
                                                          BarItemID::module(network)}));

        // A Ctrl+click without a drag shows the item's menu and opens nothing.
        int opened = 0;
        std::vector<StatusItemID> menus;
        // The click hooks are installed after apply, so only the two clicks below are counted.
        run.controller.onClick = [&](ModuleKind, StatusItemID, std::optional<Rect>) { ++opened; };
        run.controller.showMenu = [&](StatusItemID item, const MenuModel&) { menus.push_back(item); };
        // Control held without a drag: the menu shows and nothing opens.
        QTest::mouseClick(&run.strip.window(), Qt::LeftButton, Qt::ControlModifier, run.centre(network));
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(menus.size(), 1u);
        // The same click without the modifier opens the module.
        QTest::mouseClick(&run.strip.window(), Qt::LeftButton, Qt::NoModifier, run.centre(network));
        EXPECT_EQ(opened, 1);
    }
    // Removes the shared defaults file so the next run starts as a first launch.
    std::filesystem::remove_all(folder);
}

}  // namespace menu_bar_strip_tests
}  // namespace varnel
