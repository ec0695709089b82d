/*
 * Each model action holds the bridge through a weak pointer, so an action that runs after the
 * bridge is gone does nothing. `start` watches the model's `wanted` set, and `scheduleApply`
 * merges every change before `main`'s next turn into one `apply`. `apply` keeps one read task per
 * key in `reads_`, and each read starts a `markReading` task that marks slow reads. Size and
 * delete tasks are held in `sizeTasks_` and saved-span reads in `savedReads_`. Tasks resume on
 * `main`, lock the bridge again, and check cancellation before they write to the model's `size`,
 * `loaded`, `reading` and `saved`.
 */
#include "App/DiskHistory/DiskHistoryBridge.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "Core/DiskHistory/DiskHistory.h"
#include "Foundation/Sleep.h"
#include "UI/Values/MappedSeries.h"

namespace varnel {
namespace {

using HistorySize = DiskHistoryViewModel::Size;
using Span = HistorySpan<double>;
using SpanSeries = MappedSeries<std::vector<Span>>;

// Any range other than seven days maps to thirty days.
DiskHistoryRange diskRange(LongHistoryRange range) noexcept {
    return range == LongHistoryRange::sevenDays ? DiskHistoryRange::sevenDays : DiskHistoryRange::thirtyDays;
}

// Any retention other than seven days maps to thirty; the function below is its inverse.
DiskHistoryViewModel::Retention modelRetention(DiskHistoryRetention retention) noexcept {
    return retention == DiskHistoryRetention::sevenDays ? DiskHistoryViewModel::Retention::sevenDays
                                                        : DiskHistoryViewModel::Retention::thirtyDays;
}

DiskHistoryRetention storeRetention(DiskHistoryViewModel::Retention retention) noexcept {
    return retention == DiskHistoryViewModel::Retention::sevenDays ? DiskHistoryRetention::sevenDays
                                                                   : DiskHistoryRetention::thirtyDays;
}

// What the size display shows for a count of bytes: never `bytes` with nothing in it.
HistorySize sizeOf(std::int64_t bytes) {
    // Zero or negative counts show as nothing, for example 0 gives `nothing` and 4096 gives
    // `bytes(4096)`.
    return bytes < 1 ? HistorySize::nothing() : HistorySize::bytes(bytes);
}

}  // namespace

std::shared_ptr<DiskHistoryBridge> DiskHistoryBridge::make(DiskHistoryViewModel& model,
                                                           DiskHistoryController& controller, Executor& main,
                                                           Environment environment) {
    // The bridge needs a shared owner before `weak` can be taken from it, so the actions are
    // installed only after it exists.
    auto bridge = std::make_shared<DiskHistoryBridge>(model, controller, main, std::move(environment));
    const std::weak_ptr<DiskHistoryBridge> weak = bridge;
    model.setActions({
        .setEnabled =
            [weak](bool enabled) {
                if (const auto self = weak.lock()) {
                    self->controller_.setEnabled(enabled);
                    // Mirrors the controller afterwards, so the model shows the state the
                    // controller actually holds.
                    self->syncSettings();
                }
            },
        .setRetention =
            [weak](DiskHistoryViewModel::Retention retention) {
                if (const auto self = weak.lock()) {
                    self->controller_.setRetention(storeRetention(retention));
                    self->syncSettings();
                    // The controller expires old files when retention changes, so the size is
                    // measured again.
                    self->refreshSize();
                }
            },
        .refreshSize =
            [weak] {
                if (const auto self = weak.lock()) self->refreshSize();
            },
        .deleteAll =
            [weak] {
                if (const auto self = weak.lock()) self->deleteEverything();
            },
    });
    // Truncated to whole seconds, for example a flush interval of 90.7 s shows as 90.
    model.setWriteInterval(static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(controller.flushInterval()).count()));
    bridge->syncSettings();
    bridge->syncStorage();
    // Set last, after the settings and the storage state have been written.
    model.setIsAvailable(true);
    return bridge;
}

DiskHistoryBridge::DiskHistoryBridge(DiskHistoryViewModel& model, DiskHistoryController& controller,
                                     Executor& main, Environment environment)
    : model_(model), controller_(controller), main_(main), environment_(std::move(environment)) {}

DiskHistoryBridge::~DiskHistoryBridge() = default;

LongHistoryProvider* DiskHistoryBridge::reader() const {
    // Stays null while recording is off, even when the environment supplies a reader.
    if (controller_.history() == nullptr) return nullptr;
    return environment_.reader ? environment_.reader() : controller_.history();
}

void DiskHistoryBridge::syncSettings() {
    model_.setIsEnabled(controller_.isEnabled());
    model_.setRetention(modelRetention(controller_.retention()));
}

void DiskHistoryBridge::keep(TaskHandle task) {
    // Finished handles are pruned on each call, so the vector holds only tasks still in flight
    // plus the new one.
    std::erase_if(sizeTasks_, [](const TaskHandle& each) { return each.isFinished(); });
    sizeTasks_.push_back(std::move(task));
}

void DiskHistoryBridge::syncStorage() {
    const std::optional<DiskHistoryDirectory::Refusal> refusal = controller_.directory().refusal();
    model_.setIsStorageUsable(!refusal.has_value());
    if (!refusal) {
        model_.setStorageProblem(std::nullopt);
        return;
    }
    using Refusal = DiskHistoryDirectory::Refusal;
    using Shown = DiskHistoryViewModel::StorageRefusal;
    // The `unreachable` case leaves this default in place.
    Shown shown = Shown::unreachable;
    switch (*refusal) {
        case Refusal::symbolicLink:
            shown = Shown::symbolicLink;
            break;
        case Refusal::notAFolder:
            shown = Shown::notAFolder;
            break;
        case Refusal::otherOwner:
            shown = Shown::otherOwner;
            break;
        case Refusal::notPrivate:
            shown = Shown::notPrivate;
            break;
        case Refusal::unreachable:
            break;
    }
    // The shown problem carries the folder's path along with the kind of refusal.
    model_.setStorageProblem(
        DiskHistoryViewModel::StorageProblem{shown, controller_.directory().url().string()});
}

void DiskHistoryBridge::refreshSize() {
    syncStorage();
    // `measure` writes its result only while the size still shows `calculating`.
    model_.setSize(HistorySize::calculating());
    // The directory and the worker are passed by value, so the task holds its own copies and works
    // without the bridge.
    keep(spawn(main_, measure(weak_from_this(), controller_.directory(), controller_.readWorker())));
}

Task<void> DiskHistoryBridge::measure(std::weak_ptr<DiskHistoryBridge> bridge, DiskHistoryDirectory directory,
                                      DiskHistoryReadWorker worker) {
    // Runs on the read worker and resumes on `main` before the bridge is locked.
    const std::int64_t bytes = co_await DiskHistory::size(std::move(directory), worker);
    const auto self = bridge.lock();
    // A deletion started meanwhile shows `deleting` until its own count arrives.
    if (!self || self->model_.size() != std::optional<HistorySize>(HistorySize::calculating())) co_return;
    self->model_.setSize(sizeOf(bytes));
}

void DiskHistoryBridge::deleteEverything() {
    // A pending `measure` sees `deleting` and drops its result.
    model_.setSize(HistorySize::deleting());
    keep(spawn(main_, deleteAndMeasure(weak_from_this(), controller_.directory(), controller_.readWorker())));
}

Task<void> DiskHistoryBridge::deleteAndMeasure(std::weak_ptr<DiskHistoryBridge> bridge,
                                               DiskHistoryDirectory directory, DiskHistoryReadWorker worker) {
    // The store is looked up when the task runs, not when it was asked for: recording may have
    // been switched in between.
    std::optional<Task<bool>> ofStore;
    {
        const auto self = bridge.lock();
        if (!self) co_return;
        // With a live store, deletion goes through it; otherwise the files are deleted straight
        // from the directory.
        if (DiskHistory* store = self->controller_.history()) ofStore.emplace(store->deleteAll());
    }
    bool ok = false;
    if (ofStore)
        ok = co_await std::move(*ofStore);
    else
        ok = co_await DiskHistory::deleteAll(directory, worker);
    // Measured whether or not deletion worked, so a failure can report the bytes left behind.
    const std::int64_t bytes = co_await DiskHistory::size(std::move(directory), worker);
    const auto self = bridge.lock();
    if (!self) co_return;
    // On failure the shown size carries the bytes that remain.
    self->model_.setSize(ok ? sizeOf(bytes) : HistorySize::failed(bytes));
    // Emptying `loaded` makes the `apply` below read every wanted key again.
    self->model_.setLoaded({});
    self->apply(self->model_.wanted());  // the open charts read again from what is left
}

void DiskHistoryBridge::start() {
    watching_ = true;
    // The first callback reads `wanted` so the observation tracks it; the second runs after each
    // change, and the observation re-arms itself.
    observation_ = Observation::rearming([this] { (void)model_.wanted(); }, [this] { scheduleApply(); });
    scheduleApply();
}

void DiskHistoryBridge::scheduleApply() {
    // Coalesces changes: while a post is pending, further changes only reuse it, and the post
    // reads `wanted` when it runs.
    if (applyPosted_) return;
    applyPosted_ = true;
    main_.post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        self->applyPosted_ = false;
        // A `stop` between posting and running leaves `watching_` false, so nothing is applied.
        if (self->watching_) self->apply(self->model_.wanted());
    });
}

void DiskHistoryBridge::stop() {
    watching_ = false;
    observation_.cancel();
    reads_.clear();  // each handle cancels its read
    // The saved spans are dropped together with the long reads.
    cancelSavedReads();
}

void DiskHistoryBridge::apply(const SeriesKeySet& wanted) {
    // Erasing a handle cancels its read, as in `stop`.
    std::erase_if(reads_, [&](const auto& entry) { return !wanted.contains(entry.first); });

    bool dropsLoaded = false;
    // Checks first, so `loaded` is modified only when some entry has to go.
    for (const auto& [key, series] : model_.loaded())
        dropsLoaded = dropsLoaded || !wanted.contains(key);
    if (dropsLoaded)
        model_.modifyLoaded([&](DiskHistoryViewModel::Loaded& loaded) {
            std::erase_if(loaded, [&](const auto& entry) { return !wanted.contains(entry.first); });
        });

    SeriesKeySet reading;
    for (const SeriesKey& key : model_.reading())
        if (wanted.contains(key)) reading.insert(key);
    // The filtered set is a subset of the current one, so an equal size means nothing changed and
    // nothing is written.
    if (reading.size() != model_.reading().size()) model_.setReading(std::move(reading));

    if (controller_.history() == nullptr) return;  // recording off: what is loaded stays
    for (const SeriesKey& key : wanted) {
        // Keys already loaded or in flight are skipped, so repeated applies never start a
        // duplicate read.
        if (model_.loaded().contains(key) || reads_.contains(key)) continue;
        const std::optional<HistorySeriesID> id = HistorySeriesID::fromRawValue(key.id);
        // Keys with an invalid id are skipped on every apply and never read.
        if (!id) continue;
        reads_.emplace(key, spawn(main_, read(weak_from_this(), key, *id)));
    }
}

Task<void> DiskHistoryBridge::markReading(std::weak_ptr<DiskHistoryBridge> bridge, SeriesKey key,
                                          ContinuousInstant deadline, CancellationToken read) {
    // `read` cancels this task as soon as its result arrives, so reads faster than
    // `readingMarkDelay` are never marked.
    if (!co_await sleepUntil(deadline, Duration::zero())) co_return;
    // A read cancelled meanwhile no longer marks, even when a new read of its key has started.
    if (read.stop_requested()) co_return;
    const auto self = bridge.lock();
    // Also skips a key whose read has already left `reads_`, and a key that is already marked.
    if (!self || !self->reads_.contains(key) || self->model_.reading().contains(key)) co_return;
    self->model_.modifyReading([&](SeriesKeySet& reading) { reading.insert(key); });
}

Task<void> DiskHistoryBridge::read(std::weak_ptr<DiskHistoryBridge> bridge, SeriesKey key,
                                   HistorySeriesID id) {
    // The executor and the token are taken up front, because the bridge may be gone by the time
    // they are used.
    Executor& main = co_await currentExecutor();
    const CancellationToken cancelled = co_await cancellationToken();
    // Cancelled before it ran: its key may already belong to a newer read.
    if (cancelled.stop_requested()) co_return;
    LongHistoryProvider* reader = nullptr;
    {
        const auto self = bridge.lock();
        if (!self) co_return;
        reader = self->reader();  // the store of now: recording may have been switched meanwhile
        if (reader == nullptr) {
            self->reads_.erase(key);
            co_return;
        }
    }
    // For a read starting at t, the mark is due at t+500 ms. A result at t+200 ms cancels the
    // mark, so nothing is shown. A result at t+800 ms finds the key marked since t+500 ms and
    // unmarks it below.
    TaskHandle mark = spawn(main, markReading(bridge, key, main.now() + readingMarkDelay, cancelled));
    std::optional<LongHistory> result = co_await reader->longHistory(id, diskRange(key.range));
    // Cancelled before this task's own cancellation check, so a cancelled read never leaves a mark
    // pending.
    mark.cancel();
    // Whoever cancelled this read already erased or replaced its `reads_` entry, so nothing may be
    // touched.
    if (cancelled.stop_requested()) co_return;
    const auto self = bridge.lock();
    if (!self) co_return;
    self->reads_.erase(key);  // this task's own handle: nothing checks cancellation after this
    if (self->model_.reading().contains(key))
        self->model_.modifyReading([&](SeriesKeySet& reading) { reading.erase(key); });
    // A failed read leaves the key unloaded and out of `reads_`, so a later `apply` can start it
    // again.
    if (!result) co_return;
    DiskHistoryViewModel::LongSeries series = longSeries(*result);
    self->model_.modifyLoaded(
        [&](DiskHistoryViewModel::Loaded& loaded) { loaded.insert_or_assign(key, std::move(series)); });
}

SharedSeries DiskHistoryBridge::spanSeries(std::vector<Span> spans) {
    // The count is taken before the vector is moved into the series.
    const auto count = static_cast<std::uint64_t>(spans.size());
    return std::make_shared<const SpanSeries>(
        std::move(spans), count, [](const Span& span) { return span.timestamp; },
        [](const Span& span) { return span.value; }, [](const Span& span) { return span.maximum; },
        [](const Span& span) { return span.minimum; });
}

DiskHistoryViewModel::LongSeries DiskHistoryBridge::longSeries(const LongHistory& history) {
    // Empty slots before the first and after the last saved value stay out; those between are
    // kept as gaps, so that a day left unsaved shows as one.
    const auto& slots = history.slots;
    // For slots [empty, 5, empty, 7, empty], `first` is 1 and `end` is 4, which keeps [5, gap, 7].
    // With every slot empty, `end` stops at `first` and the series is empty.
    std::size_t first = 0;
    while (first < slots.size() && !slots[first].value)
        ++first;
    std::size_t end = slots.size();
    while (end > first && !slots[end - 1].value)
        --end;
    std::vector<Span> kept;
    // `end` never falls below `first`, so the difference cannot wrap.
    kept.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
        const Span& slot = slots[i];
        kept.push_back(slot.value ? slot : Span::gap(slot.timestamp));
    }
    return DiskHistoryViewModel::LongSeries{spanSeries(std::move(kept)), history.firstSaved};
}

void DiskHistoryBridge::cancelSavedReads() {
    savedReads_.clear();  // each handle cancels its read
    // Once the asked set is cleared, the next `loadSaved` reads every id again.
    savedAsked_.clear();
    if (!model_.saved().empty()) model_.setSaved({});
}

void DiskHistoryBridge::loadSaved(const std::vector<std::string>& ids, Date since) {
    std::vector<std::string> kept;
    // Drops ids asked since the last cancel and duplicates within `ids` itself.
    for (const std::string& id : ids)
        if (!savedAsked_.contains(id) && std::find(kept.begin(), kept.end(), id) == kept.end())
            kept.push_back(id);
    // Returns before anything is marked as asked, so the same ids are read once recording is on.
    if (kept.empty() || controller_.history() == nullptr) return;
    std::vector<HistorySeriesID> valid;
    for (std::string& id : kept) {
        if (const auto series = HistorySeriesID::fromRawValue(id)) valid.push_back(*series);
        // Every kept id is marked as asked, including one that failed to parse, which is never
        // read.
        savedAsked_.insert(std::move(id));
    }
    if (valid.empty()) return;
    savedReads_.push_back(
        spawn(main_, readSaved(weak_from_this(), std::move(valid), since - std::chrono::seconds(86'400))));
}

Task<void> DiskHistoryBridge::readSaved(std::weak_ptr<DiskHistoryBridge> bridge,
                                        std::vector<HistorySeriesID> ids, Date since) {
    LongHistoryProvider* reader = nullptr;
    {
        const auto self = bridge.lock();
        // No reader means recording is off, so nothing is read.
        if (!self || (reader = self->reader()) == nullptr) co_return;
    }
    SavedSlots result = co_await reader->savedSlots(std::move(ids), since);
    // Clearing `savedReads_` cancels this task, and a cancelled read must not write `saved`.
    if ((co_await cancellationToken()).stop_requested()) co_return;
    const auto self = bridge.lock();
    // Recording switched off meanwhile, or an empty result, leaves `saved` as it is.
    if (!self || !self->model_.isEnabled() || result.empty()) co_return;
    self->model_.modifySaved([&](DiskHistoryViewModel::Saved& saved) {
        for (auto& [id, spans] : result)
            saved.insert_or_assign(std::string(id.rawValue()), spanSeries(std::move(spans)));
    });
}

}  // namespace varnel
