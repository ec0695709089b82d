#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Executor.h"
#include "UI/MenuBar/BarRoundModel.h"
#include "UI/MenuBar/CombinedItemPresenter.h"
#include "UI/MenuBar/RedrawGate.h"
#include "UI/MenuBar/StatusBarHost.h"
#include "UI/MenuBar/StatusItemPresenter.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// Owns the menu bar presenters and redraws them in rounds: each round builds a fresh snapshot of
/// every module with its presenter's stabilizer, finds the items that really changed, lets the
/// redraw gate decide whether the round is drawn now, and draws the changed pictures in one host
/// batch. Under Steady a round within 5.5 s of the last drawn one is held; it is not lost: the group
/// keeps the model weakly and arms a one-shot timer that runs the round later unless a new call
/// comes first. Right after the entries were assigned a round always passes the hold: it is drawn
/// at once when an item is new or changed its geometry or appearance, and waits when only values
/// changed. The update dot goes on exactly one module: the combined item's first, else the first
/// separate item.
///
/// Main thread only. The host and the main executor (its clock and its timers) must outlive the
/// group; a timer that fires after the group went does nothing.
class StatusItemGroup {
public:
    /// A separately shown module.
    struct Entry {
        std::shared_ptr<StatusItemPresenter> presenter;
        ModuleKind kind = ModuleKind::cpu;
        MenuBarConfiguration config;
    };
    /// The combined item and its modules, left to right.
    struct CombinedEntry {
        struct Part {
            ModuleKind kind = ModuleKind::cpu;
            MenuBarConfiguration config;
        };
        std::shared_ptr<CombinedItemPresenter> presenter;
        std::vector<Part> parts;
    };

    /// The scale the rounds build their snapshots at.
    static constexpr int barScale = 2;
    /// The most a measured call cycle counts.
    static constexpr Duration maximumCycle = std::chrono::seconds(10);
    /// The deferred round's timer may fire this much late, so it can coalesce with other wake-ups.
    static constexpr Duration timerLeeway = std::chrono::seconds(1);

    /// A group drawing through `host`, on `main`'s clock and timers, with `stableInterval` as the
    /// Steady redraw interval (the menu bar controller passes
    /// `StatusItemPresenter::stableMinimumInterval`).
    StatusItemGroup(StatusBarHost& host, Executor& main, Duration stableInterval);
    ~StatusItemGroup();
    StatusItemGroup(const StatusItemGroup&) = delete;
    StatusItemGroup& operator=(const StatusItemGroup&) = delete;

    /// The separate items in menu bar order. Every assignment (also of an equal list) makes the
    /// next round pass the hold.
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    void setEntries(std::vector<Entry> entries);
    const std::optional<CombinedEntry>& combined() const noexcept { return combined_; }
    void setCombined(std::optional<CombinedEntry> combined);

    /// Measures the call cycle and runs one round with `model`, which the group keeps weakly when
    /// the round is held: the caller keeps it alive for as long as it should be drawn.
    void updateAll(const std::shared_ptr<const BarRoundModel>& model);

    /// The figure (`MenuBarSnapshot::figure`) of each module as its item last drew it: the separate
    /// items' and the combined item's modules, steadied as shown.
    std::map<ModuleKind, std::string> shownFigures() const;
    /// Called after each round that drew, a deferred one too.
    std::function<void()> onDrawn;

    /// Rounds that reached the drawing step; module pictures drawn.
    long roundCount() const noexcept { return roundCount_; }
    long drawCount() const noexcept { return drawCount_; }
    /// When the armed deferred round is due; none when no round is deferred.
    std::optional<ContinuousInstant> deferredDeadline() const noexcept { return deferredDeadline_; }
    /// The time between the last two calls, at most 10 s; none before the second call.
    std::optional<Duration> cycle() const noexcept { return cycle_; }
    const RedrawGate& gate() const noexcept { return gate_; }
    bool entriesChanged() const noexcept { return entriesChanged_; }

private:
    struct Listed {
        StatusItemPresenter* presenter;
        std::size_t snapshot;  // index into separateSnapshots_
    };

    void round(const BarRoundModel& model, const std::shared_ptr<const BarRoundModel>& shared,
               ContinuousInstant now);
    void scheduleDeferred();
    void cancelDeferred();
    void deferredRoundFired();

    StatusBarHost& host_;
    Executor& main_;
    std::vector<Entry> entries_;
    std::optional<CombinedEntry> combined_;
    bool entriesChanged_ = true;
    // The snapshots of the current round, rebuilt in place (capacity kept).
    std::vector<MenuBarSnapshot> combinedSnapshots_;
    std::vector<MenuBarSnapshot> separateSnapshots_;
    std::vector<Listed> listed_;
    long roundCount_ = 0;
    long drawCount_ = 0;
    RedrawGate gate_;
    std::weak_ptr<const BarRoundModel> pendingModel_;
    std::optional<TimerID> deferredTimer_;
    // Counts armed timers, so a job of a timer that is no longer armed does nothing.
    std::uint64_t deferredGeneration_ = 0;
    std::optional<ContinuousInstant> deferredDeadline_;
    std::optional<ContinuousInstant> lastCall_;
    std::optional<Duration> cycle_;
    const Duration stableInterval_;
    // The timer's job holds the group weakly through this.
    std::shared_ptr<StatusItemGroup*> self_;
};

}  // namespace varnel
