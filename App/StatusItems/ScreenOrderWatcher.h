#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "App/StatusItems/BarItemID.h"
#include "App/StatusItems/MenuBarInput.h"
#include "App/StatusItems/StatusItemOrder.h"
#include "Foundation/NotificationCenter.h"

namespace varnel {

/// Notices that the user dragged one of the application's items to a new place with the reorder
/// modifier held, waits until the drag is over and the items have settled, reads their new left to
/// right order and reports it. Moves the application causes itself (while paused) and moves without
/// the modifier never lead to a report. Every reading it takes also goes to `observe`.
///
/// Main thread only; window moves arrive through the notification centre, the scheduled checks
/// through `schedule` on a later turn of the main queue.
class ScreenOrderWatcher {
public:
    /// The name of the notification a status bar host posts when an item's window moved; its
    /// object is the window.
    static constexpr const char* windowDidMove = "NSWindowDidMoveNotification";

    /// One reading of the items.
    struct Bar {
        std::vector<BarItemID> current;
        std::vector<StatusItemOrder::Placement<BarItemID>> placements;
        std::vector<ModuleKind> combined;

        /// The left to right order read from the placements; none when they are not one settled
        /// row on one screen.
        std::optional<std::vector<BarItemID>> order() const;
        friend bool operator==(const Bar&, const Bar&) = default;
    };

    using Schedule = std::function<void(std::function<void()>)>;

    ScreenOrderWatcher(NotificationCenter& center, Schedule schedule, MenuBarInput& input);
    ~ScreenOrderWatcher();
    ScreenOrderWatcher(const ScreenOrderWatcher&) = delete;
    ScreenOrderWatcher& operator=(const ScreenOrderWatcher&) = delete;

    /// Observes the moves of `window`, the window of item `id` (replacing an earlier observation).
    void watchWindow(BarItemID id, const void* window);
    void stopObserving(BarItemID id);
    void check();

    bool isPaused = false;
    std::function<std::optional<Bar>()> read = [] { return std::optional<Bar>(); };
    std::function<void(const std::vector<BarItemID>&, const std::vector<ModuleKind>&)> react = [](auto&,
                                                                                                  auto&) {};
    std::function<void(const std::optional<Bar>&)> observe;
    std::function<bool()> isCommandDragging;
    std::function<bool()> isMouseDown;
    std::function<std::function<void()>(std::function<void()>)> watchMouseUp;
    std::function<std::function<void()>(std::function<void()>)> watchMouseDown;

    bool dragSeen() const noexcept { return dragSeen_; }
    bool checkPending() const noexcept { return checkPending_; }
    std::size_t observerCount() const noexcept { return observers_.size(); }

private:
    void windowDidMoveNow();
    void mouseWentUp();
    void mouseWentDown();
    void scheduleCheck();

    NotificationCenter& center_;
    Schedule schedule_;
    std::unordered_map<BarItemID, NotificationToken> observers_;
    bool checkPending_ = false;
    bool dragSeen_ = false;
    std::function<void()> stopWatchingMouseUp_;
    std::function<void()> stopWatchingMouseDown_;
    // Callbacks handed out hold this weakly: they do nothing once the watcher is gone.
    std::shared_ptr<ScreenOrderWatcher*> self_;
};

}  // namespace varnel
