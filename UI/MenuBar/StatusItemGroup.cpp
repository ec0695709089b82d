#include "UI/MenuBar/StatusItemGroup.h"

#include <algorithm>
#include <utility>

namespace varnel {

namespace {

// Whether a presenter shows `snapshot` already for `dark`: same kind, parts, scale and dot, drawn in
// that appearance. The accessibility label is not compared.
bool showsAlready(const StatusItemPresenter& presenter, const MenuBarSnapshot& snapshot, bool dark) {
    return presenter.current() && *presenter.current() == snapshot && presenter.renderedDark() &&
           *presenter.renderedDark() == dark;
}

}  // namespace

StatusItemGroup::StatusItemGroup(StatusBarHost& host, Executor& main, Duration stableInterval)
    : host_(host),
      main_(main),
      gate_(stableInterval),
      stableInterval_(stableInterval),
      self_(std::make_shared<StatusItemGroup*>(this)) {}

StatusItemGroup::~StatusItemGroup() {
    self_.reset();
    cancelDeferred();
}

void StatusItemGroup::setEntries(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    entriesChanged_ = true;
}

void StatusItemGroup::setCombined(std::optional<CombinedEntry> combined) {
    combined_ = std::move(combined);
    entriesChanged_ = true;
}

void StatusItemGroup::updateAll(const std::shared_ptr<const BarRoundModel>& model) {
    if (!model) return;
    const ContinuousInstant now = main_.now();
    if (lastCall_) cycle_ = std::min(Duration(now - *lastCall_), maximumCycle);
    lastCall_ = now;
    round(*model, model, now);
}

void StatusItemGroup::round(const BarRoundModel& model, const std::shared_ptr<const BarRoundModel>& shared,
                            ContinuousInstant now) {
    const BarPrecision precision = model.barPrecision();
    gate_.minimumInterval = precision == BarPrecision::stable ? stableInterval_ : Duration::zero();

    if (!entriesChanged_ && gate_.isHolding(now)) {
        // Held: nothing is built; the round runs later unless a new call comes first.
        pendingModel_ = shared;
        scheduleDeferred();
        return;
    }
    cancelDeferred();
    entriesChanged_ = false;

    bool dot = model.showsBarDot();
    bool urgent = false;

    // The combined item first: it takes the dot when it has any module.
    CombinedChange combinedChange = CombinedChange::none;
    if (combined_ && combined_->presenter) {
        auto& presenter = *combined_->presenter;
        combinedSnapshots_.resize(combined_->parts.size());
        for (std::size_t i = 0; i < combined_->parts.size(); ++i) {
            const auto& part = combined_->parts[i];
            auto found = presenter.stabilizers.find(part.kind);
            if (found == presenter.stabilizers.end())
                found = presenter.stabilizers.emplace(part.kind, MenuBarStabilizer(precision)).first;
            found->second.precision = precision;
            model.updateSnapshot(combinedSnapshots_[i], part.kind, part.config, barScale, found->second);
            combinedSnapshots_[i].showsUpdateDot = dot;
            dot = false;
        }
        combinedChange = presenter.change(combinedSnapshots_);
        urgent = combinedChange == CombinedChange::geometry;
    }

    separateSnapshots_.resize(entries_.size());
    listed_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& entry = entries_[i];
        if (!entry.presenter) continue;
        auto& presenter = *entry.presenter;
        presenter.stabilizer.precision = precision;
        auto& snapshot = separateSnapshots_[i];
        model.updateSnapshot(snapshot, entry.kind, entry.config, barScale, presenter.stabilizer);
        snapshot.showsUpdateDot = dot;
        dot = false;
        const bool dark = presenter.isDark();
        if (showsAlready(presenter, snapshot, dark)) continue;
        listed_.push_back({&presenter, i});
        const auto& current = presenter.current();
        if (!current || !presenter.renderedDark() || *presenter.renderedDark() != dark ||
            !sameBarShape(snapshot.parts, snapshot.showsUpdateDot, current->parts, current->showsUpdateDot))
            urgent = true;
    }

    if (combinedChange == CombinedChange::none && listed_.empty()) return;
    // Refused only when the hold was passed because the entries changed and nothing is urgent.
    if (!gate_.allowsRound(now, urgent)) return;

    host_.beginBatch();
    if (combinedChange != CombinedChange::none) {
        auto& presenter = *combined_->presenter;
        drawCount_ += presenter.draw(combinedSnapshots_, presenter.isDark());
    }
    for (const auto& listed : listed_)
        listed.presenter->draw(separateSnapshots_[listed.snapshot], listed.presenter->isDark());
    host_.commit();

    ++roundCount_;
    drawCount_ += static_cast<long>(listed_.size());
    if (onDrawn) onDrawn();
}

std::map<ModuleKind, std::string> StatusItemGroup::shownFigures() const {
    std::map<ModuleKind, std::string> figures;
    for (const Entry& entry : entries_)
        if (entry.presenter && entry.presenter->current())
            figures[entry.kind] = entry.presenter->current()->figure();
    if (combined_ && combined_->presenter)
        for (const MenuBarSnapshot& snapshot : combined_->presenter->current())
            figures[snapshot.kind] = snapshot.figure();
    return figures;
}

void StatusItemGroup::scheduleDeferred() {
    if (deferredTimer_) return;  // the armed timer stays; the newer model was just stored
    const auto holdEnd = gate_.holdEnd();
    const auto holdRelease = gate_.holdRelease();
    if (!holdEnd || !holdRelease) return;
    // Half a second after the hold ends; with a known cycle, not before the batch after next would
    // have come, so the timer fires only when batches stop or slow down.
    ContinuousInstant deadline = *holdEnd + gate_.slack;
    if (cycle_) {
        const Duration wait = *cycle_ + std::max(*cycle_, Duration(std::chrono::seconds(1)));
        deadline = std::max(deadline, *holdRelease + wait);
    }
    deferredDeadline_ = deadline;
    const std::uint64_t generation = ++deferredGeneration_;
    // The executor's absolute deadline on the continuous clock stands for "deadline minus now".
    deferredTimer_ = main_.scheduleAt(
        deadline, timerLeeway,
        [weak = std::weak_ptr<StatusItemGroup*>(self_), &main = main_, generation](bool cancelled) {
            if (cancelled) return;
            // Hand over: the round runs as a job of its own, and only for the timer still armed
            // (a round that ran between the firing and this job has already ended the deferral).
            main.post([weak, generation] {
                const auto self = weak.lock();
                if (self && (*self)->deferredTimer_ && (*self)->deferredGeneration_ == generation)
                    (*self)->deferredRoundFired();
            });
        });
}

void StatusItemGroup::cancelDeferred() {
    if (deferredTimer_) main_.cancelTimer(*deferredTimer_);
    deferredTimer_.reset();
    deferredDeadline_.reset();
}

void StatusItemGroup::deferredRoundFired() {
    const auto model = pendingModel_.lock();
    cancelDeferred();
    pendingModel_.reset();
    if (model) round(*model, model, main_.now());
}

}  // namespace varnel
