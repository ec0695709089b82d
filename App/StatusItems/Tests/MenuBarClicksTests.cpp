// Clicks on the status items and the geometric questions about them: which module a click on the
// combined item opens, when a click shows the item's menu, the click line, and whether a point or
// a window belongs to an item. Geometry in the y-up screen space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/StatusItems/MenuBarController.h"
#include "App/StatusItems/Tests/Support/MenuBarFixture.h"
#include "UI/MenuBar/CombinedItemPresenter.h"
#include "UI/MenuBar/StatusItemGroup.h"

namespace varnel {
namespace menu_bar_clicks_tests {

using testing::combinedLayout;
using testing::MenuBarFixture;
using testing::modulesLayout;

constexpr auto cpu = ModuleKind::cpu;
constexpr auto memory = ModuleKind::memory;
constexpr auto network = ModuleKind::network;

struct Opened {
    ModuleKind kind;
    StatusItemID button;
    std::optional<Rect> zone;
};

struct ClickFixture : MenuBarFixture {
    std::vector<Opened> opened;
    std::vector<std::pair<StatusItemID, std::string>> menus;  // item, first entry's title

    ClickFixture() {
        controller->onClick = [this](ModuleKind kind, StatusItemID button, std::optional<Rect> zone) {
            opened.push_back({kind, button, zone});
        };
        controller->showMenu = [this](StatusItemID item, const MenuModel& menu) {
            const auto* first =
                menu.entries.empty() ? nullptr : std::get_if<ClosureMenuItem>(&menu.entries.front());
            menus.emplace_back(item, first ? first->title : std::string());
        };
    }

    /// The combined item of cpu (a 28 pt composition) and memory (a ring and a level, 44 pt), drawn.
    StatusItemID combinedItem(std::vector<ModuleKind> all = {}) {
        controller->apply(combinedLayout({cpu, memory}, all));
        model->parts[cpu] = {testing::composition()};
        model->parts[memory] = {testing::ring(10), testing::level(20)};
        controller->group().updateAll(model);
        main.runUntilIdle();
        return controller->entries().front().item;
    }

    Rect button(StatusItemID item) const { return *controller->buttonFrameOnScreen(item); }

    /// A fresh left mouse up at `point`.
    void mouseAt(Point point, InputEventType type = InputEventType::leftMouseUp, double age = 0.01,
                 bool control = false) {
        input.mouse = point;
        input.event = InputEvent{type, input.now - age, control, false, Point{3, 4}};
    }
};

TEST(MenuBarClicksTests, points_within_8_points_above_or_below_an_item_are_on_it) {
    ClickFixture f;
    f.controller->apply(modulesLayout({cpu}));
    const Rect frame = f.button(f.controller->entries().front().item);
    EXPECT_EQ(frame.y, 982 - 24);  // the top of the primary screen, y up
    const double x = frame.x + 5;
    struct Case {
        double y;
        bool on;
    };
    for (const auto& c : std::vector<Case>{{frame.maxY() + 8, true},
                                           {frame.maxY() + 9, false},
                                           {frame.y - 8, true},
                                           {frame.y - 9, false},
                                           {frame.y + 3, true}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(f.controller->isStatusItemPoint({x, c.y}), c.on);
    }
    EXPECT_FALSE(f.controller->isStatusItemPoint({frame.x - 1, frame.y + 3}));
}

TEST(MenuBarClicksTests, the_same_corner_distance_on_another_screen_is_on_the_item) {
    ClickFixture f;
    // A second screen right of the primary one, taller, tops aligned.
    f.host.setOtherScreens({StatusBarScreen{{1512, 0, 1920, 1080}, std::nullopt, std::nullopt}});
    f.controller->apply(modulesLayout({cpu}));
    const Rect frame = f.button(f.controller->entries().front().item);
    const double fromRight = 1512 - frame.x;
    EXPECT_TRUE(f.controller->isStatusItemPoint({1512 + 1920 - fromRight + 2, frame.y + 3}));
    EXPECT_FALSE(f.controller->isStatusItemPoint({1512 + 1920 - fromRight - 2, frame.y + 3}));
}

TEST(MenuBarClicksTests, module_items_open_on_left_click_and_show_their_menu_otherwise) {
    ClickFixture f;
    f.controller->apply(modulesLayout({cpu, memory}));
    f.lines.clear();
    const StatusItemID memoryItem = f.controller->entries()[1].item;
    f.host.click(memoryItem, {StatusClickButton::left, 4, false});
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].kind, memory);
    EXPECT_EQ(f.opened[0].zone, std::nullopt);

    f.host.click(memoryItem, {StatusClickButton::right, 4, false});
    f.host.click(memoryItem, {StatusClickButton::left, 4, true});
    EXPECT_EQ(f.opened.size(), 1u);
    ASSERT_EQ(f.menus.size(), 2u);
    EXPECT_EQ(f.menus[0].first, memoryItem);
    EXPECT_EQ(f.menus[0].second, title(memory) + " Settings…");
    EXPECT_TRUE(f.lines.empty());  // a module item's click writes no line
}

TEST(MenuBarClicksTests, combined_click_opens_the_module_under_the_pointer) {
    ClickFixture f;
    const StatusItemID item = f.combinedItem();
    const Rect frame = f.button(item);
    const auto memoryZone = f.controller->entries().front().combined->zoneRect(memory);
    ASSERT_TRUE(memoryZone);

    f.mouseAt({frame.x + memoryZone->x + 2, frame.y + 5});
    f.host.click(item, {StatusClickButton::left, memoryZone->x + 2, false});
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].kind, memory);
    EXPECT_EQ(f.opened[0].zone, memoryZone);

    // A right click there shows memory's menu and opens nothing.
    f.mouseAt({frame.x + memoryZone->x + 2, frame.y + 5}, InputEventType::rightMouseUp);
    f.host.click(item, {StatusClickButton::right, memoryZone->x + 2, false});
    EXPECT_EQ(f.opened.size(), 1u);
    ASSERT_EQ(f.menus.size(), 1u);
    EXPECT_EQ(f.menus[0].second, title(memory) + " Settings…");
}

TEST(MenuBarClicksTests, combined_click_goes_by_its_own_x_whatever_the_current_event) {
    ClickFixture f;
    const StatusItemID item = f.combinedItem();
    const Rect frame = f.button(item);
    const auto memoryZone = f.controller->entries().front().combined->zoneRect(memory);
    ASSERT_TRUE(memoryZone);
    // A second-old event with the pointer over cpu, then no event and the pointer elsewhere: the
    // click's x decides both times.
    f.mouseAt({frame.x + 2, frame.y + 5}, InputEventType::leftMouseUp, 1.0);
    f.host.click(item, {StatusClickButton::left, memoryZone->x + 2, false});
    f.input.event.reset();
    f.input.mouse = {10, 500};
    f.host.click(item, {StatusClickButton::left, memoryZone->x + 2, false});
    // At 0 (a host that knows no point in the item): the first zone.
    f.host.click(item, {});
    ASSERT_EQ(f.opened.size(), 3u);
    EXPECT_EQ(f.opened[0].kind, memory);
    EXPECT_EQ(f.opened[1].kind, memory);
    EXPECT_EQ(f.opened[2].kind, cpu);

    // An accessibility press names its module; one the item lacks gives the last module opened
    // from the item, and without one in it the item's first module.
    f.controller->handleCombinedClick(item, cpu);
    EXPECT_EQ(f.opened.back().kind, cpu);
    f.controller->setActive(memory);
    f.controller->setActive(std::nullopt);
    f.controller->handleCombinedClick(item, ModuleKind::weather);
    EXPECT_EQ(f.opened.back().kind, memory);
    f.controller->apply(combinedLayout({network, cpu}));
    f.controller->handleCombinedClick(f.controller->entries().front().item, ModuleKind::weather);
    EXPECT_EQ(f.opened.back().kind, network);
}

TEST(MenuBarClicksTests, the_click_line_is_exact) {
    ClickFixture f;
    const StatusItemID item = f.combinedItem();
    const Rect frame = f.button(item);
    f.lines.clear();
    f.mouseAt({frame.x + 30.5, frame.y + 12}, InputEventType::leftMouseUp, 0.25);
    f.host.click(item, {StatusClickButton::left, 30.5, false});
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(
        f.lines[0],
        "click action: event=leftMouseUp age=0.250 s locationInWindow={3, 4} mouseLocation={1438.5, 970} "
        "mouseScreen={{0, 0}, {1512, 982}} button.onScreen={{1408, 958}, {96, 24}} "
        "buttonScreen={{0, 0}, {1512, 982}} x=30.5 hit=cpu opens=cpu");

    // An accessibility press without an event, the pointer off the item: no x.
    f.lines.clear();
    f.input.event.reset();
    f.input.mouse = {10, 500};
    f.controller->handleCombinedClick(item, memory);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0],
              "click accessibility(memory): event=nil age=- locationInWindow=- mouseLocation={10, 500} "
              "mouseScreen={{0, 0}, {1512, 982}} button.onScreen={{1408, 958}, {96, 24}} "
              "buttonScreen={{0, 0}, {1512, 982}} x=- hit=- opens=memory");
}

TEST(MenuBarClicksTests, a_click_where_the_combined_item_has_no_zone_opens_nothing_but_its_menu_shows) {
    ClickFixture f;
    f.controller->apply(combinedLayout({cpu, memory}));  // not drawn yet: no zones
    const StatusItemID item = f.controller->entries().front().item;
    const Rect frame = f.button(item);
    f.lines.clear();
    f.mouseAt({frame.x + 4, frame.y + 12});
    f.host.click(item, {StatusClickButton::left, 4, false});
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.menus.empty());
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_TRUE(f.lines[0].ends_with(" x=4.0 hit=- opens=nothing")) << f.lines[0];

    // A right click there (as a panel asking for the item's menu sends it) shows the first
    // module's menu: the item's menu is never empty.
    f.mouseAt({frame.x + 4, frame.y + 12}, InputEventType::rightMouseUp);
    f.host.click(item, {StatusClickButton::right, 4, false});
    EXPECT_TRUE(f.opened.empty());
    ASSERT_EQ(f.menus.size(), 1u);
    EXPECT_EQ(f.menus[0].first, item);
    EXPECT_EQ(f.menus[0].second, title(cpu) + " Settings…");
}

TEST(MenuBarClicksTests, item_frame_and_window_questions) {
    ClickFixture f;
    const StatusItemID item = f.combinedItem({cpu, memory, network});
    const auto frame = f.controller->itemFrame(memory);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->button, item);
    EXPECT_EQ(frame->zone, f.controller->entries().front().combined->zoneRect(memory));
    // Kept out of the item by the notch: the combined button, no zone.
    EXPECT_EQ(f.controller->itemFrame(network), (MenuBarController::ItemFrame{item, std::nullopt}));
    EXPECT_EQ(f.controller->itemFrame(ModuleKind::weather), std::nullopt);

    EXPECT_TRUE(f.controller->isStatusItemWindow(f.host.window(item)));
    EXPECT_FALSE(f.controller->isStatusItemWindow(nullptr));
    int other = 0;
    EXPECT_FALSE(f.controller->isStatusItemWindow(&other));
}

}  // namespace menu_bar_clicks_tests
}  // namespace varnel
