/*
 * Provides SimulatedInput, a MenuBarInput whose event, time, pointer, button and modifier state
 * are plain fields the test sets, and MenuBarFixture. The fixture builds a MenuBarController over
 * its host, that input, a notification center and an optional defaults file in a per-fixture
 * temporary folder, and collects the diagnostic lines. relaunch rebuilds the controller on the
 * same file to stand for a new process, and modulesLayout and combinedLayout build the layouts the
 * tests feed in.
 */
#pragma once

// The menu bar controller on the status bar model: a virtual-time main queue, a pointer the test
// moves and presses, a file-backed defaults store in a fresh folder, and the diagnostic lines.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/StatusItems/MenuBarController.h"
#include "App/StatusItems/MenuBarInput.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/StandardDefaults.h"
#include "UI/MenuBar/Tests/Support/StatusItemFixture.h"

namespace varnel::testing {

/// Pointer and event state set by the test; monitors fire when the test presses or releases.
class SimulatedInput final : public MenuBarInput {
public:
    std::optional<InputEvent> event;
    double now = 500;
    Point mouse;
    bool leftDown = false;
    bool reorderHeld = false;

    std::optional<InputEvent> currentEvent() const override { return event; }
    double uptime() const override { return now; }
    Point mouseLocation() const override { return mouse; }
    bool isLeftButtonDown() const override { return leftDown; }
    bool isReorderModifierHeld() const override { return reorderHeld; }
    std::function<void()> addMouseMonitor(MouseMonitorMask mask, std::function<void()> handler) override {
        const int id = next_++;
        monitors_[id] = {mask, std::move(handler)};
        // The returned remover captures this, so it must not run after the input is destroyed;
        // calling it twice does nothing more, because erasing a missing id is a no-op.
        return [this, id] { monitors_.erase(id); };
    }

    void press() {
        leftDown = true;
        // leftDown changes before the monitors fire, so handlers read the new button state.
        fire(MouseMonitorMask::leftMouseDown);
    }
    void release() {
        leftDown = false;
        fire(MouseMonitorMask::leftMouseUp);
    }
    std::size_t monitorCount() const { return monitors_.size(); }

private:
    void fire(MouseMonitorMask mask) {
        // Iterates over a copy so handlers may add or remove monitors. The contains check skips a
        // monitor removed earlier in the same firing, and a monitor added during the firing does
        // not fire.
        auto copy = monitors_;
        for (auto& [id, monitor] : copy)
            if (monitor.first == mask && monitors_.contains(id)) monitor.second();
    }
    int next_ = 1;
    std::map<int, std::pair<MouseMonitorMask, std::function<void()>>> monitors_;
};

struct MenuBarFixture : StatusItemFixture {
    NotificationCenter center;
    SimulatedInput input;
    std::filesystem::path folder;
    std::unique_ptr<StandardDefaults> defaults;
    std::vector<std::string> lines;
    std::unique_ptr<MenuBarController> controller;

    explicit MenuBarFixture(bool withStore = true) {
        // The process id and a per-process counter keep the folder unique across fixtures and
        // across parallel test processes.
        folder = std::filesystem::temp_directory_path() /
                 ("varnel-menubar-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        // Clears anything left from an earlier run under the same name.
        std::filesystem::remove_all(folder);
        // Without a store, defaults stays null, the host gets no positions and the controller
        // receives null, so position() must not be called.
        if (withStore) {
            defaults = std::make_unique<StandardDefaults>(folder / "defaults.json");
            host.setPositions(defaults.get());
        }
        host.setNotificationCenter(&center);
        make();
    }
    ~MenuBarFixture() { std::filesystem::remove_all(folder); }

    void make() {
        controller = std::make_unique<MenuBarController>(
            host, input, renderer, main, center, defaults.get(), true, "Varnel",
            Diagnostics([this](DiagnosticLevel, std::string_view line) { lines.emplace_back(line); }));
    }

    /// A new process: a new host and controller over the same defaults file.
    void relaunch() {
        controller.reset();
        // Copies the order first because removeItem changes it.
        for (const auto id : std::vector<StatusItemID>(host.order()))
            host.removeItem(id);
        // Reopens the same file, so the positions written earlier are what the new controller
        // sees.
        defaults = std::make_unique<StandardDefaults>(folder / "defaults.json");
        host.setPositions(defaults.get());
        lines.clear();
        make();
    }

    std::optional<double> position(const std::string& name) const {
        const std::string key = "NSStatusItem Preferred Position " + name;
        // An absent key reads as none rather than as a zero double.
        if (!defaults->object(key)) return std::nullopt;
        return defaults->doubleValue(key);
    }

    /// The application's items as the host shows them, left to right, by accessibility label or
    /// "combined".
    std::vector<std::string> onScreen() const {
        std::vector<std::string> names;
        // host.order() runs right to left, so walking it backwards lists the items left to right.
        for (auto it = host.order().rbegin(); it != host.order().rend(); ++it) {
            const auto* item = host.item(*it);
            // Skips ids the host no longer has and items marked isOther; an item without an
            // autosave name shows as -.
            if (!item || item->isOther) continue;
            names.push_back(item->autosaveName.value_or("-"));
        }
        return names;
    }

private:
    static int& counter() {
        // Shared by every fixture in the process, so each fixture gets a new folder suffix.
        static int value = 0;
        return value;
    }
};

// One per-module item with default settings for each kind, in the given order.
inline MenuBarController::Layout modulesLayout(std::vector<ModuleKind> kinds) {
    MenuBarController::Layout layout;
    for (ModuleKind kind : kinds) {
        layout.items.push_back(BarItemSpec::module(kind));
        layout.settings.push_back(ModuleSettings::defaults(kind));
    }
    return layout;
}

inline MenuBarController::Layout combinedLayout(std::vector<ModuleKind> kinds,
                                                std::vector<ModuleKind> all = {}) {
    MenuBarController::Layout layout;
    layout.items.push_back(BarItemSpec::combined(kinds));
    for (ModuleKind kind : kinds)
        layout.settings.push_back(ModuleSettings::defaults(kind));
    // An empty all makes combinedAll the same as the combined kinds.
    layout.combinedAll = all.empty() ? kinds : all;
    return layout;
}

}  // namespace varnel::testing
