/*
 * Runs one named placement scenario against a real menu bar stack and prints a JSON checkpoint
 * line at each stage. run() builds the stack, arms a time-out timer, starts scenario() as a
 * coroutine on the main executor and then blocks in the Qt event loop until finish() makes it
 * exit. Each scenario lays items out through place() or apply(), waits in settle() until the read
 * order holds steady, and emits a checkpoint built from the controller's read, the saved-position
 * store and the reorders the controller has reported. Once finished_ is set every later sleep
 * answers false, so a step that wakes after the end stops its scenario. Items are removed at the
 * scenario's own end or, after terminate(), by run() once the loop returns.
 */
#include "App/StatusItems/BarProbe.h"

#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "App/StatusItems/MenuBarStack.h"
#include "App/StatusItems/NotchWatcher.h"
#include "App/StatusItems/StatusItemOrder.h"
#include "Foundation/Defaults.h"
#include "Foundation/Executor.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Sleep.h"
#include "Foundation/TaskHandle.h"
#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {

using namespace std::chrono_literals;

namespace {

// The value after the first occurrence of `option`; none when absent or last.
std::optional<std::string> valueOf(std::span<const std::string> arguments, std::string_view option) {
    // std::find compares each string with the option view; only the first match counts, so
    // "-barProbe a -barProbe b" gives "a".
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    // An option given as the last argument has no value and counts as absent, just like a missing
    // one.
    if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
    return *(found + 1);
}

// The whole text as a finite decimal number; none for anything else (blanks, "inf", "0x1p3").
std::optional<double> strictNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    // chars_format::general takes fixed and scientific forms such as "1.5" or "2e3"; from_chars
    // skips no leading blanks and takes no leading '+'.
    const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // at != end refuses trailing characters such as "12s", an out-of-range value sets an error,
    // and isfinite refuses the "inf" and "nan" that from_chars would otherwise accept.
    if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::vector<std::string> names(const std::vector<BarItemID>& ids) {
    std::vector<std::string> result;
    for (const BarItemID& id : ids)
        result.push_back(toString(id));
    return result;
}

std::vector<std::string> kindNames(const std::vector<ModuleKind>& kinds) {
    std::vector<std::string> result;
    for (ModuleKind kind : kinds)
        result.emplace_back(toString(kind));
    return result;
}

// The kinds of the modules switched on in `preferences`, in their order.
std::vector<ModuleKind> enabledKinds(const PreferencesViewModel& preferences) {
    std::vector<ModuleKind> kinds;
    for (const ModuleSettings& module : preferences.enabledModules())
        kinds.push_back(module.kind);
    return kinds;
}

// Decides both which modules combinedPreferences switches on and which ones a checkpoint's
// "modules" list names.
bool inModulesList(ModuleKind kind) {
    return kind == ModuleKind::cpu || kind == ModuleKind::memory || kind == ModuleKind::network ||
           kind == ModuleKind::disks || kind == ModuleKind::weather;
}

// A drop that makes the module an item of its own, in front of `before` (none: at the end).
BarDrop apartBefore(std::optional<ModuleKind> before) { return BarDrop{before, true}; }

// One module spec per kind, in the order given.
std::vector<BarItemSpec> moduleSpecs(std::initializer_list<ModuleKind> kinds) {
    std::vector<BarItemSpec> specs;
    for (ModuleKind kind : kinds)
        specs.push_back(BarItemSpec::module(kind));
    return specs;
}

}  // namespace

/// The drag simulation's pointer: whether the mouse is down, and the screen order watcher's
/// handler for its coming up.
class BarProbe::Pointer {
public:
    bool down = false;
    std::function<void()> released;
};

std::optional<BarProbe::Arguments> BarProbe::parse(std::span<const std::string> arguments) {
    const std::optional<std::string> scenario = valueOf(arguments, "-barProbe");
    if (!scenario) return std::nullopt;
    const std::optional<std::string> prefix = valueOf(arguments, "-barProbePrefix");
    if (!prefix) return std::nullopt;
    if (std::find(scenarios.begin(), scenarios.end(), *scenario) == scenarios.end()) return std::nullopt;
    if (!prefix->starts_with(prefixStart)) return std::nullopt;
    Arguments result{*scenario, *prefix, std::nullopt};
    // A key that is present but not a strict number leaves foreignKey empty instead of failing the
    // whole parse: "12.5" gives 12.5, "12px" gives none.
    if (const std::optional<std::string> key = valueOf(arguments, "-barProbeKey"))
        result.foreignKey = strictNumber(*key);
    return result;
}

// A null argv entry becomes an empty string, which matches no option but keeps the later arguments
// in their places.
std::optional<BarProbe::Arguments> BarProbe::parse(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return parse(arguments);
}

std::optional<Duration> BarProbe::parseTimeout(std::string_view text) {
    const std::optional<double> seconds = strictNumber(std::string(text));
    // Refuses non-numbers, zero, negatives and anything above longestTimeout: "0.5" passes,
    // "3600.1" fails.
    if (!seconds || *seconds <= 0 || *seconds > std::chrono::duration<double>(longestTimeout).count())
        return std::nullopt;
    const Duration timeout = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*seconds));
    // A positive value finer than Duration's unit truncates to zero in the cast and is refused
    // here too.
    if (timeout <= Duration::zero()) return std::nullopt;
    return timeout;
}

std::optional<std::string> BarProbe::encode(const Checkpoint& checkpoint) {
    try {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        json["name"] = checkpoint.name;
        if (checkpoint.order) json["order"] = *checkpoint.order;
        json["hidden"] = checkpoint.hidden;
        nlohmann::ordered_json frames = nlohmann::ordered_json::object();
        for (const auto& [name, frame] : checkpoint.frames)
            if (!frames.contains(name)) frames[name] = {frame[0], frame[1]};
        json["frames"] = std::move(frames);
        nlohmann::ordered_json keys = nlohmann::ordered_json::object();
        for (const auto& [name, value] : checkpoint.keys)
            if (!keys.contains(name)) keys[name] = value;
        json["keys"] = std::move(keys);
        json["applied"] = checkpoint.applied;
        if (checkpoint.kept) json["kept"] = *checkpoint.kept;
        if (checkpoint.recreated) json["recreated"] = *checkpoint.recreated;
        json["reordered"] = checkpoint.reordered;
        // Optional members are written only when set, so an unset kept, recreated, order or
        // modules is left out of the line.
        if (checkpoint.modules) json["modules"] = *checkpoint.modules;
        // Strict: text that is not UTF-8 fails rather than being replaced.
        return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // Any library error, such as text that is not UTF-8 under strict handling, gives none, and
        // emit then writes no line for that checkpoint.
        return std::nullopt;
    }
}

// settings_ holds every kind's default settings and goes unchanged into each layout the probe
// applies; the default writeLine flushes after each line so it leaves the buffer at once.
BarProbe::BarProbe(Arguments arguments, Executor& main, NotificationCenter& center, Defaults& positions)
    : arguments_(std::move(arguments)), main_(main), center_(center), positions_(positions) {
    for (ModuleKind kind : allModuleKinds)
        settings_.push_back(ModuleSettings::defaults(kind));
    writeLine = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
}

// The foreign item is removed while bar_ and its host still exist; bar_ is null when run() never
// ran, so nothing is touched then.
BarProbe::~BarProbe() {
    if (bar_ && foreignItem_) bar_->host->removeItem(*foreignItem_);
    bar_.reset();
}

int BarProbe::run(Duration timeout) {
    // The stack is built here rather than in the constructor because it needs the QApplication to
    // exist.
    bar_ = std::make_unique<MenuBarStack>(main_, center_, &positions_, false, arguments_.prefix,
                                          Diagnostics::discarding());
    round_ = std::make_shared<BarRoundAdapter>(model_);
    // Reorders reported by the controller, including those caused by the simulated drag, go to
    // userReordered.
    bar_->controller->onUserReorder = [this](const std::vector<ModuleKind>& order) { userReordered(order); };

    // The timer job holds only a weak reference to this token, so a time-out job that runs after
    // run() has returned and the token is gone does nothing; finished_ stops one that comes after
    // a normal end.
    const std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    const TimerID timer =
        main_.scheduleAt(main_.now() + timeout, 0s, [this, weak = std::weak_ptr(alive)](bool cancelled) {
            if (cancelled) return;
            main_.post([this, weak] {
                if (!weak.lock() || finished_) return;
                writeLine("{\"timeout\":true}");
                finish(2);
            });
        });
    // The handle is kept so the scenario can be cancelled once the loop has ended.
    TaskHandle task = spawn(main_, scenario(this));
    // exec() returns the status that finish() passed to QCoreApplication::exit.
    const int status = QCoreApplication::exec();
    main_.cancelTimer(timer);
    // A scenario cut short by the time-out waits in a sleep: cancelled, it resumes through a posted
    // job, removes what it made and ends, so its frames are freed before the probe goes.
    task.cancel();
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    if (terminated_) {
        // As at the scenario's own end: no item of the probe stays on the bar.
        if (foreignItem_) bar_->host->removeItem(*std::exchange(foreignItem_, std::nullopt));
        removeItems();
        std::fflush(stdout);
    }
    return status;
}

// terminated_ is set only while the scenario is still running, so run() removes items itself only
// when the scenario did not end on its own.
void BarProbe::terminate() {
    if (finished_) return;
    terminated_ = true;
    finish(0);
}

// Only the first call counts: a time-out after a normal end, or a second terminate(), changes
// neither the status nor the output.
void BarProbe::finish(int status) {
    if (finished_) return;
    finished_ = true;
    std::fflush(stdout);
    QCoreApplication::exit(status);
}

Task<bool> BarProbe::sleep(Duration duration) {
    const auto slept = co_await sleepUntil(main_.now() + duration, 0s);
    // False when the sleep did not complete, as after cancellation, or when the probe finished
    // meanwhile; every caller then stops its scenario.
    co_return slept.has_value() && !finished_;
}

// A layout with no items but the same settings makes the controller take down every item the probe
// placed.
void BarProbe::removeItems() {
    MenuBarController::Layout none;
    none.settings = settings_;
    bar_->controller->apply(none);
}

// Refreshes every item in the controller's group from round_, the adapter over model_.
void BarProbe::redraw() { bar_->controller->group().updateAll(round_); }

Task<bool> BarProbe::place(const std::vector<BarItemSpec>& items, bool wait) {
    // The layout is built by name: a braced temporary in a coroutine is miscompiled by GCC 12.
    isPlacing_ = true;
    MenuBarController::Layout layout;
    layout.items = items;
    layout.settings = settings_;
    bar_->controller->apply(layout);
    isPlacing_ = false;
    // With wait the items get 300 ms before the redraw; a failed sleep returns false without
    // redrawing.
    if (wait && !co_await sleep(300ms)) co_return false;
    redraw();
    co_return true;
}

// Like place, but the items and combinedAll come from barLayout over the preferences' enabled
// modules; the preferences stay in prefs_ so that later reorders and writeModules act on them.
Task<bool> BarProbe::apply(std::shared_ptr<PreferencesViewModel> preferences, bool wait) {
    prefs_ = std::move(preferences);
    const BarLayoutResult layout = barLayout(*prefs_, enabledKinds(*prefs_), false);
    MenuBarController::Layout wanted;
    wanted.items = layout.items;
    wanted.settings = settings_;
    wanted.combinedAll = layout.combinedAll;
    isPlacing_ = true;
    bar_->controller->apply(wanted);
    isPlacing_ = false;
    if (wait && !co_await sleep(300ms)) co_return false;
    redraw();
    co_return true;
}

BarProbe::Checkpoint BarProbe::checkpoint(const std::string& name) const {
    Checkpoint point;
    point.name = name;
    // A failed read counts as an empty bar: no placements, no order, and so hidden.
    const ScreenOrderWatcher::Bar read = bar_->controller->readBar().value_or(ScreenOrderWatcher::Bar{});
    const std::vector<StatusItemOrder::Placement<BarItemID>>& placements = read.placements;
    const std::optional<std::vector<BarItemID>> order = read.order();
    for (const auto& placement : placements)
        point.frames.push_back({toString(placement.kind), {placement.minX, placement.width}});
    // A placement whose left edge is exactly 0 is taken as not yet placed, and the order is then
    // left out even when the read gave one.
    const bool unplaced =
        std::any_of(placements.begin(), placements.end(), [](const auto& p) { return p.minX == 0; });
    if (!unplaced && order) point.order = names(*order);
    const bool offScreen = std::any_of(placements.begin(), placements.end(),
                                       [](const auto& p) { return !p.screen.has_value(); });
    // Hidden when any placement has no screen, the read gives no order, or there are no
    // placements; one of three items without a screen is enough.
    point.hidden = offScreen || !order.has_value() || placements.empty();
    // Each item's saved position is looked up under positionKeyPrefix plus its saved autosave
    // name; only stored positions appear in keys.
    for (const BarItemID& id : bar_->controller->itemIDs()) {
        const std::string key =
            std::string(MenuBarController::positionKeyPrefix) + bar_->controller->savedAutosaveName(id);
        const bool stored = positions_.object(key).has_value();
        std::optional<double> value;
        if (stored) {
            value = positions_.doubleValue(key);
            point.keys.push_back({toString(id), *value});
        }
        const auto applied = bar_->controller->appliedKeys().find(id);
        const bool hasApplied = applied != bar_->controller->appliedKeys().end();
        // applied starts true and turns false at the first item whose stored position and the
        // controller's applied key disagree: stored 120 with applied 120 keeps it, stored 120 with
        // no applied key clears it.
        if (point.applied && (hasApplied != stored || (hasApplied && stored && applied->second != *value)))
            point.applied = false;
    }
    // Every reorder recorded so far is reported, oldest first; the list is never cleared, so later
    // checkpoints repeat earlier reorders.
    for (const std::vector<ModuleKind>& kinds : reordered_)
        point.reordered.push_back(kindNames(kinds));
    // modules appears only once apply() has set prefs_, and names only the five listed kinds, in
    // the preferences' order.
    if (prefs_) {
        std::vector<std::string> modules;
        for (const ModuleSettings& module : prefs_->modules())
            if (inModulesList(module.kind)) modules.emplace_back(toString(module.kind));
        point.modules = std::move(modules);
    }
    return point;
}

void BarProbe::emit(const std::string& name, std::optional<bool> kept,
                    std::optional<std::vector<std::string>> recreated) {
    Checkpoint point = checkpoint(name);
    point.kept = kept;
    point.recreated = std::move(recreated);
    if (const std::optional<std::string> text = encode(point)) writeLine(*text);
}

// Polls every 100 ms until two successive reads match the expected order, or until 50 sleeps
// (about 5 s), then emits the checkpoint whatever the order is. A match at the start and after the
// first sleep emits after 100 ms; a mismatch, then matches after sleeps 1 and 2, emits after 200
// ms.
Task<bool> BarProbe::settle(std::string name, std::vector<BarItemID> expecting, std::optional<bool> kept,
                            std::optional<std::vector<std::string>> recreated) {
    const std::vector<std::string> expected = names(expecting);
    bool matched = checkpoint(name).order == expected;
    for (int sleeps = 1;; ++sleeps) {
        // A failed sleep returns false without emitting.
        if (!co_await sleep(100ms)) co_return false;
        if (sleeps >= 50) break;
        const bool now = checkpoint(name).order == expected;
        if (now && matched) break;
        matched = now;
    }
    emit(name, kept, std::move(recreated));
    co_return true;
}

// Stores the preferences' module order as names under prefix + ".modules";
// combinedPreferences(true) reads it back to play a relaunch. The store's answer is ignored.
void BarProbe::writeModules() {
    if (!prefs_) return;
    DefaultsArray list;
    for (const ModuleSettings& module : prefs_->modules())
        list.emplace_back(std::string(toString(module.kind)));
    (void)positions_.setObject(arguments_.prefix + ".modules", DefaultsValue(std::move(list)));
}

void BarProbe::userReordered(const std::vector<ModuleKind>& order) {
    if (prefs_) {
        // The reported order is applied to the preferences' modules, and the list is saved only
        // when this changes it.
        std::vector<ModuleSettings> modules = StatusItemOrder::applyOrder(order, prefs_->modules());
        if (modules != prefs_->modules()) {
            prefs_->setModules(std::move(modules));
            writeModules();
        }
    }
    if (!isPlacing_) reordered_.push_back(order);
}

// Answers, per kind, the button of the controller's item frame, or none when it has no frame;
// comparing two calls shows whether a button was recreated.
std::vector<std::optional<StatusItemID>> BarProbe::buttons(const std::vector<ModuleKind>& kinds) const {
    std::vector<std::optional<StatusItemID>> result;
    for (ModuleKind kind : kinds) {
        const std::optional<MenuBarController::ItemFrame> frame = bar_->controller->itemFrame(kind);
        result.push_back(frame ? std::optional(frame->button) : std::nullopt);
    }
    return result;
}

// Combined bar mode with the five listed modules on, and disks then memory made apart items
// dropped at the end; the launch scenarios expect combined, disks, memory from it.
std::shared_ptr<PreferencesViewModel> BarProbe::combinedPreferences(bool relaunch) const {
    auto preferences = std::make_shared<PreferencesViewModel>();
    preferences->setBarMode(BarMode::combined);
    for (ModuleKind kind : allModuleKinds)
        preferences->update(kind, [kind](ModuleSettings& module) { module.isEnabled = inModulesList(kind); });
    preferences->update(ModuleKind::disks, [](ModuleSettings& module) { module.isApart = true; });
    preferences->update(ModuleKind::memory, [](ModuleSettings& module) { module.isApart = true; });
    preferences->place(ModuleKind::disks, BarDrop{std::nullopt, true});
    preferences->place(ModuleKind::memory, BarDrop{std::nullopt, true});
    // On relaunch the saved order replaces the module list: unknown names and repeats are skipped,
    // and modules absent from it leave the list. Stored ["disks","cpu","disks","x"] gives disks,
    // cpu.
    if (relaunch) {
        if (const std::optional<std::vector<std::string>> stored =
                positions_.stringArray(arguments_.prefix + ".modules")) {
            std::vector<ModuleSettings> modules;
            for (const std::string& name : *stored) {
                const auto found =
                    std::find_if(preferences->modules().begin(), preferences->modules().end(),
                                 [&](const ModuleSettings& m) { return toString(m.kind) == name; });
                if (found == preferences->modules().end()) continue;
                if (std::any_of(modules.begin(), modules.end(),
                                [&](const ModuleSettings& m) { return m.kind == found->kind; }))
                    continue;
                modules.push_back(*found);
            }
            preferences->setModules(std::move(modules));
        }
    }
    return preferences;
}

// Fakes a command-drag: the watcher's read is swapped for the current slots sorted by left edge
// and relabelled with `order`. Slots at 100, 140, 180 with order memory, cpu, disks put memory at
// 100 and cpu at 140; ids or slots past the shorter list are dropped.
Task<bool> BarProbe::simulateDrag(std::vector<BarItemID> order) {
    const std::optional<ScreenOrderWatcher::Bar> bar = bar_->controller->readBar();
    // With no bar to read there is nothing to drag, and true lets the scenario go on.
    if (!bar) co_return true;
    std::vector<StatusItemOrder::Placement<BarItemID>> sorted = bar->placements;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.minX < b.minX; });
    std::vector<StatusItemOrder::Placement<BarItemID>> simulated;
    for (std::size_t i = 0; i < std::min(order.size(), sorted.size()); ++i) {
        StatusItemOrder::Placement<BarItemID> slot = sorted[i];
        slot.kind = order[i];
        simulated.push_back(slot);
    }
    // pointer_ owns the pointer while the watcher's callbacks hold only weak references; once it
    // is gone they report the mouse as up and store no handler.
    pointer_ = std::make_shared<Pointer>();
    pointer_->down = true;
    ScreenOrderWatcher& watcher = bar_->controller->orderWatcher();
    std::function<std::optional<ScreenOrderWatcher::Bar>()> kept = watcher.read;
    watcher.read = [current = bar->current, combined = bar->combined, simulated]() {
        return std::optional(ScreenOrderWatcher::Bar{current, simulated, combined});
    };
    const std::weak_ptr<Pointer> pointer = pointer_;
    watcher.isCommandDragging = [pointer] {
        const auto held = pointer.lock();
        return held && held->down;
    };
    watcher.isMouseDown = watcher.isCommandDragging;
    // The watcher's mouse-up handler is kept in the pointer and called by hand below; the stop
    // function it gets back does nothing.
    watcher.watchMouseUp = [pointer](std::function<void()> handler) -> std::function<void()> {
        if (const auto held = pointer.lock()) held->released = std::move(handler);
        return [] {};
    };
    // The window-moved notification names the cpu item's window, or null when cpu has no frame.
    const void* window = nullptr;
    if (const std::optional<MenuBarController::ItemFrame> cpu = bar_->controller->itemFrame(ModuleKind::cpu))
        window = bar_->host->window(cpu->button);
    Notification moved;
    moved.name = ScreenOrderWatcher::windowDidMove;
    moved.object = window;
    center_.post(std::move(moved));
    // After 100 ms with the button held, the pointer goes up and the stored handler runs as on a
    // real mouse-up; 100 ms later the real read comes back.
    if (!co_await sleep(100ms)) co_return false;
    pointer_->down = false;
    if (pointer_->released) pointer_->released();
    if (!co_await sleep(100ms)) co_return false;
    watcher.read = std::move(kept);
    co_return true;
}

Task<bool> BarProbe::foreign() {
    const std::string name = arguments_.prefix + ".foreign";
    // A given key is stored under the foreign item's position key before the item is created with
    // that autosave name.
    if (arguments_.foreignKey)
        (void)positions_.setDouble(std::string(MenuBarController::positionKeyPrefix) + name,
                                   *arguments_.foreignKey);
    foreignItem_ = bar_->host->createItem(StatusBarHost::variableLength);
    bar_->host->setAutosaveName(*foreignItem_, name);
    bar_->host->setLength(*foreignItem_, 40);
    writeLine("{\"foreign\":true}");
    // The item stays for 25 s, within run()'s default 30 s time-out; std::exchange clears
    // foreignItem_ so neither run() nor the destructor removes it again.
    const bool slept = co_await sleep(25s);
    if (foreignItem_) bar_->host->removeItem(*std::exchange(foreignItem_, std::nullopt));
    co_return slept;
}

// Removes every stored key that contains the prefix anywhere, such as prefix + ".modules" and the
// foreign item's positionKeyPrefix + prefix + ".foreign".
void BarProbe::cleanup() {
    for (const auto& [key, value] : positions_.dictionaryRepresentation())
        if (key.find(arguments_.prefix) != std::string::npos) (void)positions_.removeObject(key);
}

// When every step completes, the items are removed and the probe finishes with 0; a step that
// answers false leaves the end to run().
Task<void> BarProbe::scenario(BarProbe* probe) {
    // Every list is named before it is awaited with: no initializer list or literal lives across a
    // suspension.
    using K = ModuleKind;
    const BarItemID cpu = BarItemID::module(K::cpu), memory = BarItemID::module(K::memory),
                    disks = BarItemID::module(K::disks), network = BarItemID::module(K::network),
                    combined = BarItemID::combined();
    const std::string launched = "launched", dropped = "dropped", takenOut = "taken out",
                      nextChange = "next change";
    const std::vector<BarItemSpec> threeItems = moduleSpecs({K::cpu, K::memory, K::disks});
    const std::vector<BarItemID> threeOrder{cpu, memory, disks};
    const std::string& name = probe->arguments_.scenario;
    bool going = true;
    if (name == "simple-launch") {
        // && short-circuits, so a failed place skips settle and leaves going false.
        going = co_await probe->place(threeItems, true) && co_await probe->settle(launched, threeOrder);
    } else if (name == "simple-drop") {
        going = co_await probe->place(threeItems, true) && co_await probe->settle(launched, threeOrder);
        if (going) {
            const std::vector<K> watched{K::cpu, K::memory, K::disks};
            // Buttons are read before and after re-placing as cpu, disks, memory, without waiting;
            // each kind whose button changed is reported as recreated.
            const auto before = probe->buttons(watched);
            const std::vector<BarItemSpec> droppedItems = moduleSpecs({K::cpu, K::disks, K::memory});
            going = co_await probe->place(droppedItems, false);
            const auto after = probe->buttons(watched);
            std::vector<std::string> recreated;
            for (std::size_t i = 0; i < watched.size(); ++i)
                if (before[i] != after[i]) recreated.emplace_back(toString(watched[i]));
            const std::vector<BarItemID> droppedOrder{cpu, disks, memory};
            going =
                going && co_await probe->settle(dropped, droppedOrder, std::nullopt, std::move(recreated));
        }
    } else if (name == "combined-launch" || name == "combined-relaunch") {
        // A relaunch reads the order an earlier run saved and expects disks, combined, memory; a
        // fresh launch expects combined, disks, memory.
        const bool relaunch = name == "combined-relaunch";
        const std::vector<BarItemID> expected = relaunch ? std::vector<BarItemID>{disks, combined, memory}
                                                         : std::vector<BarItemID>{combined, disks, memory};
        going = co_await probe->apply(probe->combinedPreferences(relaunch), true) &&
                co_await probe->settle(launched, expected);
    } else if (name == "combined-drop") {
        const std::vector<BarItemID> launchedOrder{combined, disks, memory};
        going = co_await probe->apply(probe->combinedPreferences(false), true) &&
                co_await probe->settle(launched, launchedOrder);
        if (going) {
            // prefs is the same object as prefs_: disks goes apart in front of the first combined
            // module, or at the end when there is none, and kept tells whether cpu and memory kept
            // their buttons.
            std::shared_ptr<PreferencesViewModel> prefs = probe->prefs_;
            const std::vector<K> inside = prefs->combinedModules(enabledKinds(*prefs));
            const std::optional<K> first = inside.empty() ? std::nullopt : std::optional(inside.front());
            const std::vector<K> watched{K::cpu, K::memory};
            const auto before = probe->buttons(watched);
            prefs->place(K::disks, apartBefore(first));
            probe->writeModules();
            going = co_await probe->apply(prefs, false);
            const auto after = probe->buttons(watched);
            const std::vector<BarItemID> droppedOrder{disks, combined, memory};
            going = going && co_await probe->settle(dropped, droppedOrder, before == after);
        }
    } else if (name == "combined-of-two") {
        // Only cpu, memory and disks are on, disks apart at the end; memory is then taken out in
        // front of disks, and kept tells whether disks kept its button.
        auto prefs = std::make_shared<PreferencesViewModel>();
        prefs->setBarMode(BarMode::combined);
        for (K kind : allModuleKinds)
            prefs->update(kind, [kind](ModuleSettings& module) {
                module.isEnabled = kind == K::cpu || kind == K::memory || kind == K::disks;
            });
        prefs->update(K::disks, [](ModuleSettings& module) { module.isApart = true; });
        prefs->place(K::disks, apartBefore(std::nullopt));
        const std::vector<BarItemID> launchedOrder{combined, disks};
        going = co_await probe->apply(prefs, true) && co_await probe->settle(launched, launchedOrder);
        if (going) {
            const std::vector<K> watched{K::disks};
            const auto before = probe->buttons(watched);
            prefs->place(K::memory, apartBefore(K::disks));
            going = co_await probe->apply(prefs, false);
            const auto after = probe->buttons(watched);
            const std::vector<BarItemID> takenOrder{cpu, memory, disks};
            going = going && co_await probe->settle(takenOut, takenOrder, before == after);
        }
    } else if (name == "drag") {
        const std::vector<BarItemID> dragged{memory, cpu, disks};
        going = co_await probe->place(threeItems, true) && co_await probe->settle(launched, threeOrder) &&
                co_await probe->simulateDrag(dragged);
        if (going) {
            // "adopted" is emitted at once, without settling; then network is added after the
            // dragged order and settled as "next change".
            probe->emit("adopted");
            const std::vector<BarItemSpec> fourItems = moduleSpecs({K::memory, K::cpu, K::disks, K::network});
            const std::vector<BarItemID> fourOrder{memory, cpu, disks, network};
            going = co_await probe->place(fourItems, false) && co_await probe->settle(nextChange, fourOrder);
        }
    } else if (name == "foreign") {
        going = co_await probe->foreign();
    } else if (name == "cleanup") {
        // Only removes stored keys; no items are placed.
        probe->cleanup();
    }
    // After a failed step the items stay; run() removes them when the probe was terminated.
    if (!going) co_return;
    probe->removeItems();
    probe->finish(0);
}

}  // namespace varnel
