// The watcher of reordering drags: it reports an order only after a drag with the modifier held,
// once the button is up and the items stand in one readable row.
#include "App/StatusItems/ScreenOrderWatcher.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "App/StatusItems/Tests/Support/MenuBarFixture.h"

namespace varnel {
namespace screen_order_watcher_tests {

using Placement = StatusItemOrder::Placement<BarItemID>;
using IDs = std::vector<BarItemID>;
// Drives ScreenOrderWatcher through simulated presses, releases and window move notifications, and
// holds every scheduled job in a queue that the test drains by hand. A move of a watched window
// queues one check. That check reads the bar and passes the reading to observe. When a drag with
// the reorder modifier has been seen and the button is up, it takes the row's left-to-right order
// and calls react with that order and the expanded module list. Bar::order gives a value only for
// a row the table below treats as readable.
constexpr BarItemID cpu = BarItemID::module(ModuleKind::cpu);
constexpr BarItemID memory = BarItemID::module(ModuleKind::memory);
constexpr BarItemID combined = BarItemID::combined();

// By default a placement is 20 points wide, on screen 0 and fully inside it, so two adjacent items
// sit 20 apart.
Placement at(BarItemID id, double minX, double width = 20, std::optional<int> screen = 0,
             bool inside = true) {
    return Placement{id, minX, width, screen, inside};
}

struct WatcherFixture {
    NotificationCenter center;
    testing::SimulatedInput input;
    std::deque<std::function<void()>> queue;
    // The scheduler only appends, so nothing the watcher schedules runs until run() drains the
    // queue.
    ScreenOrderWatcher watcher{center, [this](std::function<void()> job) { queue.push_back(std::move(job)); },
                               input};
    std::optional<ScreenOrderWatcher::Bar> bar;
    std::vector<std::pair<IDs, std::vector<ModuleKind>>> reactions;
    int observed = 0;
    int windowA = 0;
    int windowB = 0;

    WatcherFixture() {
        watcher.read = [this] { return bar; };
        watcher.react = [this](const IDs& order, const std::vector<ModuleKind>& modules) {
            reactions.emplace_back(order, modules);
        };
        // Counts every reading handed to observe, whether or not a reaction follows.
        watcher.observe = [this](const auto&) { ++observed; };
        watcher.watchWindow(cpu, &windowA);
        watcher.watchWindow(memory, &windowB);
        // The starting row already matches the listed order, cpu at 0 and memory at 20, so only
        // changed placements can produce a reaction.
        bar = ScreenOrderWatcher::Bar{{cpu, memory}, {at(cpu, 0), at(memory, 20)}, {}};
    }
    void move() { center.post(ScreenOrderWatcher::windowDidMove, &windowA); }
    void run() {
        // Loops until the queue is empty, so jobs queued by other jobs also run.
        while (!queue.empty()) {
            auto job = std::move(queue.front());
            queue.pop_front();
            job();
        }
    }
    // Leaves the button down; each test releases separately to check what happens after the
    // release.
    void dragTo(std::vector<Placement> placements) {
        input.reorderHeld = true;
        input.press();
        bar->placements = std::move(placements);
        move();
        run();
    }
};

TEST(ScreenOrderWatcherTests, bar_order_table) {
    struct Case {
        const char* name;
        std::vector<Placement> placements;
        std::optional<IDs> order;
    };
    // cpu spans 0 to 20, so memory at 19 overlaps it by 1 point and still reads, while memory at
    // 18 overlaps by 2 and gives no order.
    const std::vector<Case> cases{
        {"sorted by left edge", {at(cpu, 40), at(memory, 10)}, IDs{memory, cpu}},
        {"an overlap of exactly 1 point still reads", {at(cpu, 0), at(memory, 19)}, IDs{cpu, memory}},
        {"an overlap of 2 points does not", {at(cpu, 0), at(memory, 18)}, std::nullopt},
        {"another screen", {at(cpu, 0), at(memory, 20, 20, 1)}, std::nullopt},
        {"no screen first", {at(cpu, 0, 20, std::nullopt), at(memory, 20)}, std::nullopt},
        {"partly off its screen", {at(cpu, 0), at(memory, 20, 20, 0, false)}, std::nullopt},
        {"zero width", {at(cpu, 0), at(memory, 20, 0)}, std::nullopt},
        {"no placements", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((ScreenOrderWatcher::Bar{{}, c.placements, {}}.order()), c.order);
    }
}

TEST(ScreenOrderWatcherTests, a_drag_is_reported_after_the_release_once_settled) {
    WatcherFixture f;
    f.dragTo({at(cpu, 20), at(memory, 0)});
    EXPECT_TRUE(f.reactions.empty());  // still down
    f.input.release();
    f.run();
    ASSERT_EQ(f.reactions.size(), 1u);
    EXPECT_EQ(f.reactions[0].first, (IDs{memory, cpu}));
    // A reported drag is cleared, and all of its mouse monitors are removed.
    EXPECT_FALSE(f.watcher.dragSeen());
    EXPECT_EQ(f.input.monitorCount(), 0u);
}

TEST(ScreenOrderWatcherTests, an_unsettled_drag_is_adopted_on_a_later_move_and_a_press_abandons_it) {
    {
        WatcherFixture f;
        f.dragTo({at(cpu, 18), at(memory, 0)});  // 2 pt overlap
        f.input.release();
        f.run();
        EXPECT_TRUE(f.reactions.empty());
        // The unreadable row leaves the drag pending, so the next readable move with the button up
        // adopts it.
        EXPECT_TRUE(f.watcher.dragSeen());
        f.bar->placements = {at(cpu, 20), at(memory, 0)};
        f.move();
        f.run();
        ASSERT_EQ(f.reactions.size(), 1u);
        EXPECT_EQ(f.reactions[0].first, (IDs{memory, cpu}));
    }
    {
        WatcherFixture f;
        f.dragTo({at(cpu, 18), at(memory, 0)});
        f.input.release();
        f.run();
        f.input.press();  // pressed again before the order settled
        f.input.release();
        f.bar->placements = {at(cpu, 20), at(memory, 0)};
        // The new press has already dropped the pending drag, and without the modifier this move
        // starts no other, so no reaction follows.
        f.input.reorderHeld = false;
        f.move();
        f.run();
        EXPECT_TRUE(f.reactions.empty());
        EXPECT_FALSE(f.watcher.dragSeen());
    }
}

TEST(ScreenOrderWatcherTests, moves_without_the_modifier_paused_moves_and_single_items_never_react) {
    {
        WatcherFixture f;
        f.input.press();
        f.bar->placements = {at(cpu, 20), at(memory, 0)};
        f.move();
        f.input.release();
        f.run();
        EXPECT_TRUE(f.reactions.empty());
        EXPECT_EQ(f.observed, 1);  // the reading still goes to observe
    }
    {
        WatcherFixture f;
        f.watcher.isPaused = true;
        f.dragTo({at(cpu, 20), at(memory, 0)});
        // While paused, a move queues no check at all.
        EXPECT_TRUE(f.queue.empty());
        EXPECT_FALSE(f.watcher.dragSeen());
    }
    {
        WatcherFixture f;
        f.bar = ScreenOrderWatcher::Bar{{cpu}, {at(cpu, 0)}, {}};
        // A single item has no order to change, so even a real drag gives no reaction.
        f.dragTo({at(cpu, 50)});
        f.input.release();
        f.run();
        EXPECT_TRUE(f.reactions.empty());
        EXPECT_FALSE(f.watcher.dragSeen());
    }
}

TEST(ScreenOrderWatcherTests, same_order_clears_and_combined_expands_to_its_modules) {
    {
        WatcherFixture f;
        // Placements matching the current order end the drag without calling react.
        f.dragTo({at(cpu, 0), at(memory, 20)});
        f.input.release();
        f.run();
        EXPECT_TRUE(f.reactions.empty());
        EXPECT_FALSE(f.watcher.dragSeen());
    }
    {
        WatcherFixture f;
        // The third Bar field lists the combined item's modules; they take combined's place in the
        // module list, here ahead of cpu because combined now sits leftmost.
        f.bar = ScreenOrderWatcher::Bar{{cpu, combined}, {}, {ModuleKind::memory, ModuleKind::disks}};
        f.dragTo({at(cpu, 40), at(combined, 0, 40)});
        f.input.release();
        f.run();
        ASSERT_EQ(f.reactions.size(), 1u);
        EXPECT_EQ(f.reactions[0].second,
                  (std::vector<ModuleKind>{ModuleKind::memory, ModuleKind::disks, ModuleKind::cpu}));
    }
}

TEST(ScreenOrderWatcherTests, several_moves_in_one_turn_lead_to_one_check_and_stop_observing_ends_them) {
    WatcherFixture f;
    f.move();
    f.move();
    f.center.post(ScreenOrderWatcher::windowDidMove, &f.windowB);
    // Two moves of windowA and one of windowB before the queue drains collapse into one check.
    EXPECT_EQ(f.queue.size(), 1u);
    f.run();
    EXPECT_EQ(f.observed, 1);
    // After cpu stops being observed, a move of its window queues nothing.
    f.watcher.stopObserving(cpu);
    f.move();
    EXPECT_TRUE(f.queue.empty());
}

}  // namespace screen_order_watcher_tests
}  // namespace varnel
