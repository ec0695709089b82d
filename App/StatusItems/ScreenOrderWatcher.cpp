/*
 * Detects a drag that reorders the status items and reports the new order once the drag settles.
 * Each item's window moves arrive as notifications. A move made while the left button and the
 * reorder modifier are held marks a drag and starts a mouse-up monitor, and every move schedules
 * one coalesced check. After the mouse goes up, a check reads the bar and passes it to observe.
 * When the placements form a clean order that differs from the current one, it calls react with
 * that order and its modules. All callbacks hold weak pointers, so none of them runs after
 * destruction.
 */
#include "App/StatusItems/ScreenOrderWatcher.h"

#include <algorithm>

namespace varnel {

std::optional<std::vector<BarItemID>> ScreenOrderWatcher::Bar::order() const {
    // Needs a first placement with a screen; an empty list, or a first placement without a screen,
    // gives no order.
    if (placements.empty() || !placements.front().screen) return std::nullopt;
    const auto screen = placements.front().screen;
    // Every item must share that screen, have a positive width and lie inside the screen; the
    // negated test also rejects a NaN width.
    for (const auto& placement : placements)
        if (placement.screen != screen || !(placement.width > 0) || !placement.isInsideScreen)
            return std::nullopt;
    auto sorted = placements;
    // The sort is stable, so items with equal minX keep the order in which they were reported.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.minX < b.minX; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].minX + 1 < sorted[i - 1].minX + sorted[i - 1].width) return std::nullopt;
    std::vector<BarItemID> result;
    result.reserve(sorted.size());
    for (const auto& placement : sorted)
        result.push_back(placement.kind);
    return result;
}

ScreenOrderWatcher::ScreenOrderWatcher(NotificationCenter& center, Schedule schedule, MenuBarInput& input)
    : center_(center), schedule_(std::move(schedule)), self_(std::make_shared<ScreenOrderWatcher*>(this)) {
    MenuBarInput* in = &input;
    // The hooks capture a raw input pointer, so they rely on the input outliving the watcher.
    isCommandDragging = [in] { return in->isLeftButtonDown() && in->isReorderModifierHeld(); };
    isMouseDown = [in] { return in->isLeftButtonDown(); };
    watchMouseUp = [in](std::function<void()> handler) {
        return in->addMouseMonitor(MouseMonitorMask::leftMouseUp, std::move(handler));
    };
    watchMouseDown = [in](std::function<void()> handler) {
        return in->addMouseMonitor(MouseMonitorMask::leftMouseDown, std::move(handler));
    };
}

ScreenOrderWatcher::~ScreenOrderWatcher() {
    for (const auto& [id, token] : observers_)
        center_.removeObserver(token);
    if (stopWatchingMouseUp_) stopWatchingMouseUp_();
    if (stopWatchingMouseDown_) stopWatchingMouseDown_();
}

void ScreenOrderWatcher::watchWindow(BarItemID id, const void* window) {
    // Replaces any earlier observer for the same id, so watching again after a rebuild leaves one
    // observer per item.
    stopObserving(id);
    std::weak_ptr<ScreenOrderWatcher*> weak = self_;
    // Delivered on the posting (main) thread as the host moves the window: a move made while the
    // controller rebuilds finds the watcher paused.
    observers_[id] = center_.addObserver(windowDidMove, window, nullptr, [weak](const Notification&) {
        if (const auto self = weak.lock()) (*self)->windowDidMoveNow();
    });
}

void ScreenOrderWatcher::stopObserving(BarItemID id) {
    const auto found = observers_.find(id);
    if (found == observers_.end()) return;
    center_.removeObserver(found->second);
    observers_.erase(found);
}

void ScreenOrderWatcher::windowDidMoveNow() {
    // Moves made while paused neither mark a drag nor schedule a check.
    if (isPaused) return;
    if (isCommandDragging && isCommandDragging()) {
        dragSeen_ = true;
        // Only one mouse-up monitor exists at a time; the repeated moves of one drag reuse it.
        if (!stopWatchingMouseUp_ && watchMouseUp) {
            std::weak_ptr<ScreenOrderWatcher*> weak = self_;
            stopWatchingMouseUp_ = watchMouseUp([weak] {
                if (const auto self = weak.lock()) (*self)->mouseWentUp();
            });
        }
    }
    scheduleCheck();
}

void ScreenOrderWatcher::scheduleCheck() {
    // Coalesces a burst of moves into one check; the flag clears just before the check runs, so a
    // move during the check schedules another.
    if (checkPending_) return;
    checkPending_ = true;
    std::weak_ptr<ScreenOrderWatcher*> weak = self_;
    schedule_([weak] {
        if (const auto self = weak.lock()) {
            (*self)->checkPending_ = false;
            (*self)->check();
        }
    });
}

void ScreenOrderWatcher::mouseWentUp() {
    // The mouse-up monitor fires once; the mouse-down monitor it starts lets a new press forget a
    // drag that never settled.
    if (auto stop = std::exchange(stopWatchingMouseUp_, nullptr)) stop();
    if (!stopWatchingMouseDown_ && watchMouseDown) {
        std::weak_ptr<ScreenOrderWatcher*> weak = self_;
        stopWatchingMouseDown_ = watchMouseDown([weak] {
            if (const auto self = weak.lock()) (*self)->mouseWentDown();
        });
    }
    scheduleCheck();
}

void ScreenOrderWatcher::mouseWentDown() {
    // A new press before the order settles drops the drag, so a later settle will not react to it.
    dragSeen_ = false;
    if (auto stop = std::exchange(stopWatchingMouseDown_, nullptr)) stop();
}

void ScreenOrderWatcher::check() {
    if (isPaused) return;
    const std::optional<Bar> bar = read ? read() : std::nullopt;
    // observe sees every read, whether or not a drag was seen, including an empty one.
    if (observe) observe(bar);
    // Reacts only after a drag and with the button up; a layout that has not settled keeps
    // dragSeen_, so a later move retries.
    if (!dragSeen_ || (isMouseDown && isMouseDown())) return;
    if (!bar) return;
    const auto order = bar->order();
    if (!order) return;
    dragSeen_ = false;
    if (auto stop = std::exchange(stopWatchingMouseDown_, nullptr)) stop();
    // A single item or an unchanged order reports nothing, although the drag is still used up.
    if (bar->placements.size() > 1 && *order != bar->current && react)
        react(*order, StatusItemOrder::modules(*order, bar->combined));
}

}  // namespace varnel
