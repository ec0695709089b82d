/*
 * Keeps the host's status items in step with a wanted layout. apply removes duplicate items, diffs
 * the wanted ids against the live entries and, when the set or order changed, retires and creates
 * items in the steps StatusItemOrder plans, writing positions under autosave-name keys when a
 * positions store is set. Each entry holds its presenter, and updateGroup hands these to the
 * StatusItemGroup for drawing. A ScreenOrderWatcher, reaching back through weak pointers to self_,
 * reads the bar, reports it and passes dragged orders to adoptOrder. Clicks arrive through
 * per-item handlers and go to a menu or onClick, with combined items first working out which
 * module was hit.
 */
#include "App/StatusItems/MenuBarController.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "App/StatusItems/ScreenSpace.h"
#include "App/StatusItems/StatusItemOrder.h"
#include "Foundation/Executor.h"
#include "UI/MenuBar/CombinedItemPresenter.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/MenuBar/StatusItemMenu.h"
#include "UI/MenuBar/StatusItemPresenter.h"

namespace varnel {

namespace {

/// The shortest decimal that reads back to `value`.
std::string shortest(double value) {
    char buffer[64];
    // Given no format, to_chars writes the shortest form that reads back to the same double; 64
    // chars holds any such form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

/// The shortest round-trip decimal with at least one fractional digit ("100128.0").
std::string positionText(double value) {
    std::string text = shortest(value);
    // An integral value such as 100128 prints as "100128" and becomes "100128.0"; text with an
    // exponent ("1e+20") or inf/nan keeps its form.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

// Example: {1.5, 2}.
std::string pointLogText(Point point) { return "{" + shortest(point.x) + ", " + shortest(point.y) + "}"; }

// Example: {{0, 0}, {30, 22}}.
std::string rectText(const Rect& rect) {
    return "{" + pointLogText({rect.x, rect.y}) + ", {" + shortest(rect.width) + ", " +
           shortest(rect.height) + "}}";
}

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A combined spec, or one with no modules, maps to the one combined id; any other maps to its
// first module. Two specs starting with the same module therefore share an id, which the dedupe in
// apply relies on.
BarItemID idOf(const BarItemSpec& spec) {
    return spec.isCombined() || spec.modules().empty() ? BarItemID::combined()
                                                       : BarItemID::module(spec.modules().front());
}

// Length each new item is given in makeItem, with or without a positions store.
constexpr double startLength = 16;

}  // namespace

MenuBarController::MenuBarController(StatusBarHost& host, MenuBarInput& input, MenuBarRenderer& renderer,
                                     Executor& main, NotificationCenter& center, Defaults* positions,
                                     bool logsClicks, std::string prefix, Diagnostics diagnostics)
    : host_(host),
      input_(input),
      renderer_(renderer),
      main_(main),
      group_(std::make_unique<StatusItemGroup>(host, main, StatusItemPresenter::stableMinimumInterval)),
      positions_(positions),
      prefix_(std::move(prefix)),
      logsClicks_(logsClicks),
      diagnostics_(std::move(diagnostics)),
      self_(std::make_shared<MenuBarController*>(this)) {
    // Jobs from the watcher are posted to the main executor instead of running where they were
    // raised.
    Executor* queue = &main;
    orderWatcher_ = std::make_unique<ScreenOrderWatcher>(
        center, [queue](std::function<void()> job) { queue->post(std::move(job)); }, input);
    // Every callback holds a weak pointer to self_, which holds this; once the controller is
    // destroyed lock fails and the callback does nothing.
    std::weak_ptr<MenuBarController*> weak = self_;
    orderWatcher_->read = [weak]() -> std::optional<ScreenOrderWatcher::Bar> {
        const auto self = weak.lock();
        return self ? (*self)->readBar() : std::nullopt;
    };
    orderWatcher_->react = [weak](const std::vector<BarItemID>& order,
                                  const std::vector<ModuleKind>& modules) {
        if (const auto self = weak.lock()) (*self)->adoptOrder(order, modules);
    };
    orderWatcher_->observe = [weak](const std::optional<ScreenOrderWatcher::Bar>& bar) {
        if (const auto self = weak.lock()) (*self)->showBarReport(bar);
    };
    // The bar report reads the bar through the same callback as the watcher.
    barReport_.read = orderWatcher_->read;
}

MenuBarController::~MenuBarController() {
    // The items go with the process; only the handlers that point here are taken away.
    for (const Entry& entry : entries_)
        host_.setClickHandler(entry.item, {});
}

// Names and saved positions.

std::string MenuBarController::plainName(BarItemID id) const {
    // A module item takes StatusItemOrder's name for its kind under prefix_; the combined item is
    // prefix_ plus ".combined", e.g. "Varnel.combined" with FirstMenuBar's prefix.
    return id.kind ? StatusItemOrder::autosaveName(*id.kind, prefix_) : prefix_ + ".combined";
}

// Example: "Varnel.combined" gives "Varnel.combined~"; nextAutosaveName switches an item between
// the two each time it is retired and created again in one rebuild.
std::string MenuBarController::twinName(const std::string& plain) { return plain + "~"; }

std::string MenuBarController::key(std::string_view name) {
    return std::string(positionKeyPrefix) + std::string(name);
}

std::string MenuBarController::savedAutosaveName(BarItemID id) const {
    // A live item's name wins over anything stored.
    if (const auto live = liveNames_.find(id); live != liveNames_.end()) return live->second;
    const std::string plain = plainName(id);
    const std::string twin = twinName(plain);
    // The twin is picked only when its key is stored and the plain key is not; in every other case
    // the plain name is used.
    if (positions_ && positions_->object(key(twin)) && !positions_->object(key(plain))) return twin;
    return plain;
}

std::string MenuBarController::nextAutosaveName(
    BarItemID id, const std::unordered_map<BarItemID, std::string>& retired) const {
    const std::string plain = plainName(id);
    // An item retired in this rebuild flips names: retired as "X" it comes back as "X~", retired
    // as "X~" (or any other name) it comes back as "X".
    if (const auto found = retired.find(id); found != retired.end())
        return found->second == plain ? twinName(plain) : plain;
    return positions_ ? savedAutosaveName(id) : plain;
}

std::optional<double> MenuBarController::savedPosition(BarItemID id) const {
    // None when there is no store or no object under the key of the item's current name.
    if (!positions_) return std::nullopt;
    const std::string name = key(savedAutosaveName(id));
    if (!positions_->object(name)) return std::nullopt;
    return positions_->doubleValue(name);
}

void MenuBarController::log(const std::string& line) const {
    if (logsClicks_) diagnostics_.info(line);
}

// Rebuilds.

bool MenuBarController::apply(const Layout& wantedLayout) {
    // An unchanged layout returns false at once, meaning nothing visible changed.
    if (layout_ && *layout_ == wantedLayout) return false;
    // A module listed twice keeps its first place: two items with one id would leave one of them on
    // screen unmanaged.
    Layout layout = wantedLayout;
    {
        std::vector<BarItemSpec> unique;
        std::vector<BarItemID> seen;
        // Example: items A, combined, A become A, combined.
        for (const BarItemSpec& spec : layout.items)
            if (const BarItemID id = idOf(spec); !contains(seen, id)) {
                seen.push_back(id);
                unique.push_back(spec);
            }
        layout.items = std::move(unique);
    }

    std::vector<BarItemID> wanted;
    for (const BarItemSpec& spec : layout.items)
        wanted.push_back(idOf(spec));
    const std::vector<BarItemID> current = itemIDs();
    // The difference lists removed and added ids and whether the ids kept in both changed order.
    const auto difference = StatusItemOrder::itemDifference(current, wanted);

    bool rebuilt = false;
    // Only a change in the set or order of ids touches host items; a change of modules inside an
    // existing item is handled after this block.
    if (!difference.removed.empty() || !difference.added.empty() || difference.orderChanged) {
        // The watcher stays paused from here until entries_ is filled again below.
        orderWatcher_->isPaused = true;
        StatusItemOrder::Saved<BarItemID> saved;
        StatusItemOrder::PlanResult<BarItemID> planned;
        std::vector<BarItemID> retire;
        if (positions_) {
            // Saved positions are looked up once for each current id and each new wanted id.
            std::vector<BarItemID> lookup = current;
            for (const BarItemID& id : wanted)
                if (!contains(current, id)) lookup.push_back(id);
            for (const BarItemID& id : lookup)
                if (const auto position = savedPosition(id)) saved[id] = *position;
            // An item's width is its module count, so a combined item of three modules counts 3 in
            // the plan.
            std::unordered_map<BarItemID, int> widths;
            for (const BarItemSpec& spec : layout.items)
                widths[idOf(spec)] = static_cast<int>(spec.modules().size());
            planned = StatusItemOrder::positions(current, wanted, saved, widths);
            if (planned.rebuildAll) {
                retire = current;
            } else {
                // Without a full rebuild, the removed ids and the ids the plan moves are retired.
                retire = difference.removed;
                retire.insert(retire.end(), planned.moved.begin(), planned.moved.end());
                // When anything will be created (a new id, or one retired here and made again),
                // each kept item whose saved position no longer matches the one recorded when it
                // was made is retired too, so it is made again with the stored position.
                const bool creates = std::any_of(wanted.begin(), wanted.end(), [&](const BarItemID& id) {
                    return !contains(current, id) || contains(retire, id);
                });
                if (creates)
                    for (const BarItemID& id : current) {
                        if (contains(retire, id)) continue;
                        const auto applied = appliedKeys_.find(id);
                        const auto now = saved.find(id);
                        // Both absent, or both present and equal, counts as unchanged: applied
                        // 100.0 with saved 100.0 keeps the item, applied 100.0 with saved 120.0
                        // retires it.
                        const bool same = (applied == appliedKeys_.end() && now == saved.end()) ||
                                          (applied != appliedKeys_.end() && now != saved.end() &&
                                           applied->second == now->second);
                        if (!same) retire.push_back(id);
                    }
            }
        } else {
            // With no store there is nothing to plan from, so every current item is retired and
            // made again.
            planned.rebuildAll = true;
            retire = current;
        }

        // Entries move into a map keyed by id so steps can take and add them by id; entries_ is
        // filled again in order at the end.
        std::unordered_map<BarItemID, Entry> live;
        for (Entry& entry : entries_) {
            BarItemID id = entry.id;
            // The id is copied first because entry is moved in the same call, and the order in
            // which arguments are evaluated is unspecified.
            live.emplace(std::move(id), std::move(entry));
        }
        entries_.clear();
        std::unordered_map<BarItemID, std::string> retired;
        // rebuildSteps gives the retire, save and create steps in the order they are carried out.
        for (const auto& step : StatusItemOrder::rebuildSteps(current, wanted, retire, planned.plan)) {
            using Kind = StatusItemOrder::RebuildStep<BarItemID>::Kind;
            switch (step.step) {
                case Kind::retire:
                    retireItem(step.id, live, retired);
                    break;
                case Kind::save: {
                    // A save step writes its position under the name the item will get next, or
                    // removes that key when the step has no position, then removes the other of
                    // the plain and twin keys so just one of them remains.
                    if (!positions_) break;
                    const std::string name = nextAutosaveName(step.id, retired);
                    if (step.position) {
                        (void)positions_->setDouble(key(name), *step.position);
                        log("menu bar: key " + name + " = " + positionText(*step.position) + " (placing)");
                    } else {
                        (void)positions_->removeObject(key(name));
                    }
                    const std::string plain = plainName(step.id);
                    (void)positions_->removeObject(key(name == plain ? twinName(plain) : plain));
                    break;
                }
                case Kind::create: {
                    // When the item comes back under a different name than it was retired with,
                    // the old key's value moves to the new key unless that key already holds one,
                    // and the old key is removed.
                    const std::string name = nextAutosaveName(step.id, retired);
                    if (positions_)
                        if (const auto old = retired.find(step.id);
                            old != retired.end() && old->second != name) {
                            if (!positions_->object(key(name)))
                                if (auto value = positions_->object(key(old->second)))
                                    (void)positions_->setObject(key(name), std::move(value));
                            (void)positions_->removeObject(key(old->second));
                        }
                    // insert_or_assign replaces any entry still held under that id.
                    live.insert_or_assign(step.id, makeItem(step.id, name));
                    break;
                }
            }
        }
        // Entry order comes from the wanted order and the plan; saved positions are not used for
        // it after a full rebuild.
        const auto order = StatusItemOrder::entryOrder(
            wanted, planned.rebuildAll ? StatusItemOrder::Saved<BarItemID>{} : saved, planned.plan);
        for (const BarItemID& id : order)
            if (auto found = live.find(id); found != live.end()) entries_.push_back(std::move(found->second));
        orderWatcher_->isPaused = false;
        rebuilt = true;
    }

    // Each entry's modules before the update, to tell afterwards whether any item's module list
    // changed.
    std::unordered_map<BarItemID, std::vector<ModuleKind>> noted;
    for (const Entry& entry : entries_)
        noted[entry.id] = entry.modules;
    // Each entry takes the modules of its spec, so a combined item can change its parts without
    // being made again.
    for (Entry& entry : entries_)
        for (const BarItemSpec& spec : layout.items)
            if (idOf(spec) == entry.id) {
                entry.modules = spec.modules();
                break;
            }
    // The layout as passed (before the dedupe) is stored, so the next call compares against
    // exactly what the caller passes.
    layout_ = wantedLayout;
    updateGroup(layout.settings);
    // An active module that no item shows any more is cleared.
    if (activeKind_ && !shownModules().contains(*activeKind_)) setActive(std::nullopt);
    if (rebuilt) {
        if (barReport_.isOn) showBarReport(barReport_.read());
        return true;
    }
    // Without a rebuild the result is true only when some entry's module list changed.
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return noted[entry.id] != entry.modules; });
}

void MenuBarController::retireItem(BarItemID id, std::unordered_map<BarItemID, Entry>& live,
                                   std::unordered_map<BarItemID, std::string>& retired) {
    // The item's current name is kept in retired for nextAutosaveName; with no live name, any
    // earlier record for the id is erased.
    if (const auto name = liveNames_.find(id); name != liveNames_.end())
        retired[id] = name->second;
    else
        retired.erase(id);
    const auto found = live.find(id);
    // An id with no live entry only updates retired.
    if (found == live.end()) return;
    const StatusItemID item = found->second.item;
    live.erase(found);
    // The watcher, the applied position, the live name and the click handler are all dropped
    // before the host item is removed.
    orderWatcher_->stopObserving(id);
    appliedKeys_.erase(id);
    liveNames_.erase(id);
    host_.setClickHandler(item, {});
    if (positions_) host_.setAutosaveName(item, std::string(retiredName));
    host_.removeItem(item);
}

MenuBarController::Entry MenuBarController::makeItem(BarItemID id, const std::string& autosaveName) {
    const StatusItemID item = host_.createItem(StatusBarHost::variableLength);
    // With a store, the item gets its autosave name, the saved position in force now is recorded
    // for the comparison in apply, and its window (if the host gives one) is watched for reorders.
    if (positions_) {
        host_.setAutosaveName(item, autosaveName);
        liveNames_[id] = autosaveName;
        if (const auto position = savedPosition(id))
            appliedKeys_[id] = *position;
        else
            appliedKeys_.erase(id);
        host_.setLength(item, startLength);
        if (const void* window = host_.window(item)) orderWatcher_->watchWindow(id, window);
    } else {
        host_.setLength(item, startLength);
    }
    std::weak_ptr<MenuBarController*> weak = self_;
    // The handler captures the item id and a weak self, so a click arriving after the controller
    // is gone does nothing.
    host_.setClickHandler(item, [weak, item](const StatusClick& click) {
        if (const auto self = weak.lock()) (*self)->clicked(item, click);
    });
    Entry entry;
    entry.id = id;
    entry.item = item;
    // A combined id gets a CombinedItemPresenter whose accessibility presses go to
    // handleCombinedClick naming the module; a module id gets modules = {kind}, its title as
    // accessibility label and a StatusItemPresenter.
    if (id.isCombined()) {
        entry.combined = std::make_shared<CombinedItemPresenter>(host_, item, renderer_, main_);
        entry.combined->onAccessibilityPress = [weak, item](ModuleKind module) {
            if (const auto self = weak.lock()) (*self)->handleCombinedClick(item, module);
        };
    } else {
        entry.modules = {*id.kind};
        host_.setAccessibilityLabel(item, title(*id.kind));
        entry.single = std::make_shared<StatusItemPresenter>(host_, item, renderer_, main_);
    }
    return entry;
}

void MenuBarController::updateGroup(const std::vector<ModuleSettings>& settings) {
    // Settings for a kind come from the layout, falling back to the kind's defaults when the
    // layout does not list it.
    auto config = [&](ModuleKind kind) {
        for (const ModuleSettings& entry : settings)
            if (entry.kind == kind) return entry.menuBar;
        return ModuleSettings::defaults(kind).menuBar;
    };
    std::vector<StatusItemGroup::Entry> singles;
    // Only module entries with a module go to the group as singles; the combined entry is passed
    // on its own, with one part per module.
    for (const Entry& entry : entries_)
        if (entry.single && !entry.modules.empty())
            singles.push_back({entry.single, entry.modules.front(), config(entry.modules.front())});
    group_->setEntries(std::move(singles));
    std::optional<StatusItemGroup::CombinedEntry> combined;
    if (const Entry* entry = combinedEntry()) {
        combined.emplace();
        combined->presenter = entry->combined;
        for (ModuleKind kind : entry->modules)
            combined->parts.push_back({kind, config(kind)});
    }
    group_->setCombined(std::move(combined));
}

void MenuBarController::setActive(std::optional<ModuleKind> kind) {
    const Entry* entry = combinedEntry();
    // With no combined item nothing can be active.
    if (!entry) {
        activeKind_.reset();
        return;
    }
    // A kind outside the combined item's modules counts as none.
    const std::optional<ModuleKind> value = kind && contains(entry->modules, *kind) ? kind : std::nullopt;
    if (value == activeKind_) return;
    activeKind_ = value;
    entry->combined->setActive(value);
    // lastCombinedKind_ keeps the last non-empty value for clicks that name no module.
    if (value) lastCombinedKind_ = value;
}

std::set<ModuleKind> MenuBarController::shownModules() const {
    std::set<ModuleKind> shown;
    for (const Entry& entry : entries_)
        shown.insert(entry.modules.begin(), entry.modules.end());
    return shown;
}

std::optional<std::vector<ModuleKind>> MenuBarController::dropdownModules(ModuleKind kind) const {
    const Entry* entry = combinedEntry();
    if (!entry) return std::nullopt;
    // The group is the layout's combinedAll when that is non-empty, else the combined item's own
    // modules; none unless kind is in it.
    const std::vector<ModuleKind>& group =
        layout_ && !layout_->combinedAll.empty() ? layout_->combinedAll : entry->modules;
    if (!contains(group, kind)) return std::nullopt;
    return group;
}

std::vector<BarItemID> MenuBarController::itemIDs() const {
    std::vector<BarItemID> ids;
    ids.reserve(entries_.size());
    for (const Entry& entry : entries_)
        ids.push_back(entry.id);
    return ids;
}

const MenuBarController::Entry* MenuBarController::combinedEntry() const {
    // The first entry with the combined id and a combined presenter.
    for (const Entry& entry : entries_)
        if (entry.id.isCombined() && entry.combined) return &entry;
    return nullptr;
}

const MenuBarController::Entry* MenuBarController::entryOf(StatusItemID item) const {
    for (const Entry& entry : entries_)
        if (entry.item == item) return &entry;
    return nullptr;
}

// Readings of the bar.

std::optional<ScreenOrderWatcher::Bar> MenuBarController::readBar() const {
    // Without a store or a layout the watcher gets no bar.
    if (!positions_ || !layout_) return std::nullopt;
    ScreenOrderWatcher::Bar bar;
    bar.current = itemIDs();
    const auto screens = host_.screens();
    for (const Entry& entry : entries_) {
        StatusItemOrder::Placement<BarItemID> placement{entry.id, 0, 0, std::nullopt, false};
        // An item with no window or no frame stays at x 0, width 0, with no screen.
        const auto frame = host_.window(entry.item) ? host_.screenFrame(entry.item) : std::nullopt;
        if (frame) {
            placement.minX = frame->x;
            placement.width = frame->width;
            for (std::size_t i = 0; i < screens.size(); ++i)
                if (ScreenSpace::contains(screens[i].frame, frame->center())) {
                    placement.screen = static_cast<int>(i);
                    placement.isInsideScreen =
                        frame->x >= screens[i].frame.x && frame->maxX() <= screens[i].frame.maxX();
                    break;
                }
        }
        bar.placements.push_back(placement);
    }
    // The combined list is the layout's combinedAll when set, else the combined item's modules.
    if (!layout_->combinedAll.empty())
        bar.combined = layout_->combinedAll;
    else if (const Entry* entry = combinedEntry())
        bar.combined = entry->modules;
    return bar;
}

void MenuBarController::showBarReport(const std::optional<ScreenOrderWatcher::Bar>& bar) {
    // Nothing is shown unless the report is on and has a show callback.
    if (!barReport_.isOn || !barReport_.show) return;
    barReport_.show(bar ? BarOnScreenReport::make(bar->placements) : std::nullopt);
}

void MenuBarController::adoptOrder(const std::vector<BarItemID>& order,
                                   const std::vector<ModuleKind>& modules) {
    if (!layout_) return;
    // With a store, positions for the dragged order are computed from the saved ones, each item
    // counting width 1; when reposition gives nothing, positions are made fresh for the order.
    if (positions_) {
        const std::vector<BarItemID> current = itemIDs();
        StatusItemOrder::Saved<BarItemID> saved;
        for (const BarItemID& id : current)
            if (const auto position = savedPosition(id)) saved[id] = *position;
        std::string list;
        for (const BarItemID& id : order)
            list += (list.empty() ? "" : ", ") + toString(id);
        log("menu bar: ⌘-drag adopted: [" + list + "]");
        StatusItemOrder::Positions<BarItemID> fresh;
        if (auto repositioned =
                StatusItemOrder::reposition(current, order, saved, [](const BarItemID&) { return 1; }))
            fresh = std::move(repositioned->positions);
        else
            fresh = StatusItemOrder::newPositions(order, std::nullopt);
        for (const auto& [id, position] : fresh) {
            // Each position is written under the key of the item's current autosave name.
            const std::string name = savedAutosaveName(id);
            (void)positions_->setDouble(key(name), position);
            log("menu bar: key " + name + " = " + positionText(position) + " (⌘-drag)");
        }
    }
    std::vector<Entry> reordered;
    std::vector<bool> taken(entries_.size(), false);
    // Entries are taken in the dragged order, each at most once; entries whose item is 0 are
    // dropped by both loops.
    for (const BarItemID& id : order)
        for (std::size_t index = 0; index < entries_.size(); ++index)
            if (!taken[index] && entries_[index].id == id && entries_[index].item != 0) {
                taken[index] = true;
                reordered.push_back(std::move(entries_[index]));
            }
    // Entries the order does not name stay, after the named ones.
    for (std::size_t index = 0; index < entries_.size(); ++index)
        if (!taken[index] && entries_[index].item != 0) reordered.push_back(std::move(entries_[index]));
    entries_ = std::move(reordered);
    // The group is told the new order before onUserReorder receives the module list.
    updateGroup(layout_->settings);
    if (onUserReorder) onUserReorder(modules);
}

// Clicks and hit testing.

bool MenuBarController::isMenuClick(const StatusClick& click) const {
    // A right button or control on the click counts, else the current input event decides: a right
    // mouse down or up, or control held.
    if (click.button == StatusClickButton::right || click.control) return true;
    if (const auto event = input_.currentEvent())
        return event->type == InputEventType::rightMouseDown || event->type == InputEventType::rightMouseUp ||
               event->control;
    return false;
}

void MenuBarController::showItemMenu(StatusItemID item, ModuleKind kind) {
    // The menu is built for the one module and shown only if a showMenu callback is set.
    const MenuModel menu = StatusItemMenu::make(kind, actions, updates);
    if (showMenu) showMenu(item, menu);
}

void MenuBarController::clicked(StatusItemID item, const StatusClick& click) {
    const Entry* entry = entryOf(item);
    if (!entry) return;
    // A combined item gets no module here, so the click's x decides the module.
    if (entry->combined) {
        handleCombinedClick(item, std::nullopt, click);
        return;
    }
    if (entry->modules.empty()) return;
    const ModuleKind kind = entry->modules.front();
    // A single item opens its menu on a menu click, else calls onClick with no zone.
    if (isMenuClick(click))
        showItemMenu(item, kind);
    else if (onClick)
        onClick(kind, item, std::nullopt);
}

std::optional<Rect> MenuBarController::buttonFrameOnScreen(StatusItemID item) const {
    if (!host_.window(item)) return std::nullopt;
    const auto frame = host_.screenFrame(item);
    const auto screens = host_.screens();
    if (!frame || screens.empty()) return std::nullopt;
    // The frame is converted against the height of the first screen.
    return ScreenSpace::upRect(*frame, screens.front().frame.height);
}

MenuBarController::ClickInfo MenuBarController::clickInfo(StatusItemID item) const {
    ClickInfo info;
    const auto event = input_.currentEvent();
    info.isMouseEvent = event && isMouseButtonEvent(event->type);
    // Age is the input uptime minus the event's timestamp, i.e. how long ago the event happened.
    if (event) info.age = input_.uptime() - event->timestamp;
    info.mouse = input_.mouseLocation();
    const auto screens = host_.screens();
    std::vector<Rect> screenFrames;
    // Zero height when there are no screens.
    const double primaryHeight = screens.empty() ? 0 : screens.front().frame.height;
    for (const auto& screen : screens)
        screenFrames.push_back(ScreenSpace::upRect(screen.frame, primaryHeight));
    info.mouseScreen = frameContaining(info.mouse, screenFrames);
    info.buttonFrame = buttonFrameOnScreen(item);
    if (info.buttonFrame) info.buttonScreen = frameContaining(info.buttonFrame->center(), screenFrames);
    return info;
}

std::optional<Rect> MenuBarController::frameContaining(Point point, const std::vector<Rect>& rects) {
    for (const Rect& rect : rects)
        if (ScreenSpace::contains(rect, point)) return rect;
    return std::nullopt;
}

namespace {

/// `frame` moved onto `to` keeping its distances from the right and top edges of `from`.
Rect movedOnto(Rect frame, const Rect& from, const Rect& to) {
    // Example: from spans 0 to 1920, to spans 1920 to 4480; a frame at x 1800 is 120 from the
    // right edge and lands at 4360.
    frame.x = to.maxX() - (from.maxX() - frame.x);
    frame.y = to.maxY() - (from.maxY() - frame.y);
    return frame;
}

bool hits(const Rect& frame, Point point) {
    // Both edges count as inside; vertically the frame is widened by hitSlop above and below.
    return frame.x <= point.x && point.x <= frame.maxX() && frame.y - MenuBarController::hitSlop <= point.y &&
           point.y <= frame.maxY() + MenuBarController::hitSlop;
}

}  // namespace

void MenuBarController::handleCombinedClick(StatusItemID item, std::optional<ModuleKind> module,
                                            const StatusClick& click) {
    const Entry* entry = entryOf(item);
    if (!entry || !entry->combined) return;
    const ClickInfo info = clickInfo(item);
    // Where the click fell is the host's to say, with the click itself.
    const std::optional<double> x = module ? std::nullopt : std::optional(click.x);
    std::optional<ModuleKind> hit;
    std::optional<ModuleKind> target;
    // With no x (an accessibility press): the named module if the item holds it, else the last
    // active module, else the first module.
    if (!x) {
        if (module && contains(entry->modules, *module))
            target = module;
        else if (lastCombinedKind_ && contains(entry->modules, *lastCombinedKind_))
            target = lastCombinedKind_;
        else if (!entry->modules.empty())
            target = entry->modules.front();
    } else {
        // The presenter maps x to a module; a hit outside the item's modules is not a target.
        hit = entry->combined->module(*x);
        if (hit && contains(entry->modules, *hit)) target = hit;
        // A menu click between the parts (or a panel that names no point in the item) still opens
        // the menu: the item's menu never comes up empty.
        if (!target && isMenuClick(click)) {
            if (lastCombinedKind_ && contains(entry->modules, *lastCombinedKind_))
                target = lastCombinedKind_;
            else if (!entry->modules.empty())
                target = entry->modules.front();
        }
    }
    // With click logging on, every input to the decision and its outcome goes on one line.
    if (logsClicks_) {
        const auto event = input_.currentEvent();
        char age[32] = "-";
        if (info.age) std::snprintf(age, sizeof age, "%.3f s", *info.age);
        char offset[32] = "-";
        if (x) std::snprintf(offset, sizeof offset, "%.1f", *x);
        std::string line = "click ";
        line += module ? "accessibility(" + std::string(toString(*module)) + ")" : std::string("action");
        line += ": event=";
        line += event ? std::string(toString(event->type)) : std::string("nil");
        line += " age=";
        line += age;
        line += " locationInWindow=";
        line += event && event->locationInWindow ? pointLogText(*event->locationInWindow) : std::string("-");
        line += " mouseLocation=" + pointLogText(info.mouse);
        line += " mouseScreen=" + (info.mouseScreen ? rectText(*info.mouseScreen) : std::string("-"));
        line += " button.onScreen=" + (info.buttonFrame ? rectText(*info.buttonFrame) : std::string("-"));
        line += " buttonScreen=" + (info.buttonScreen ? rectText(*info.buttonScreen) : std::string("-"));
        line += " x=";
        line += offset;
        line += " hit=" + (hit ? std::string(toString(*hit)) : std::string("-"));
        line += " opens=" + (target ? std::string(toString(*target)) : std::string("nothing"));
        log(line);
    }
    // A click that resolves to no module does nothing.
    if (!target) return;
    // The zone of the target module goes with onClick so the receiver can place itself at that
    // part.
    const std::optional<Rect> zone = entry->combined->zoneRect(*target);
    if (isMenuClick(click))
        showItemMenu(item, *target);
    else if (onClick)
        onClick(*target, item, zone);
}

bool MenuBarController::isStatusItemWindow(const void* window) const {
    // A null window never belongs to an item.
    if (!window) return false;
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return host_.window(entry.item) == window; });
}

bool MenuBarController::isStatusItemPoint(Point point) const {
    const auto screens = host_.screens();
    if (screens.empty()) return false;
    std::vector<Rect> screenFrames;
    // Screen frames are all converted against the first screen's height, the same height
    // buttonFrameOnScreen uses.
    for (const auto& screen : screens)
        screenFrames.push_back(ScreenSpace::upRect(screen.frame, screens.front().frame.height));
    const auto pointScreen = frameContaining(point, screenFrames);
    for (const Entry& entry : entries_) {
        auto frame = buttonFrameOnScreen(entry.item);
        // Items with no frame or zero width are skipped; the negated test also skips a NaN width.
        if (!frame || !(frame->width > 0)) continue;
        const auto buttonScreen = frameContaining(frame->center(), screenFrames);
        // When the button is on another screen than the point, its frame is carried onto the
        // point's screen at the same distance from the right and top edges before testing.
        if (pointScreen && buttonScreen && *pointScreen != *buttonScreen)
            frame = movedOnto(*frame, *buttonScreen, *pointScreen);
        if (hits(*frame, point)) return true;
    }
    return false;
}

std::optional<MenuBarController::ItemFrame> MenuBarController::itemFrame(ModuleKind kind) const {
    const Entry* found = nullptr;
    // The first entry listing kind wins; failing that, the combined item when kind is in
    // combinedAll.
    for (const Entry& entry : entries_)
        if (contains(entry.modules, kind)) {
            found = &entry;
            break;
        }
    if (!found && layout_ && contains(layout_->combinedAll, kind)) found = combinedEntry();
    // None when no item holds kind or the host reports no button height for it; a zone is added
    // only for the combined item.
    if (!found || !host_.buttonHeight(found->item)) return std::nullopt;
    ItemFrame frame{found->item, std::nullopt};
    if (found->combined) frame.zone = found->combined->zoneRect(kind);
    return frame;
}

}  // namespace varnel
