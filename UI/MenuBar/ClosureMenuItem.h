#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace varnel {

/// A menu entry that runs a closure when chosen. A value of the menu as data; the Qt adapter turns
/// it into an action. Main thread only.
struct ClosureMenuItem {
    std::string title;
    /// The key that chooses the entry together with the command modifier (Ctrl here), "," or "q";
    /// empty: none.
    std::string keyEquivalent;
    bool isEnabled = true;
    /// Empty: none.
    std::string toolTip;
    /// Runs when the entry is chosen; fixed at creation.
    std::function<void()> handler;

    /// An enabled entry without key equivalent or tooltip.
    ClosureMenuItem(std::string title_, std::function<void()> handler_)
        : title(std::move(title_)), handler(std::move(handler_)) {}

    /// Runs `handler` (on the caller's thread, the main thread).
    void run() const {
        if (handler) handler();
    }
};

/// A line between groups of entries.
struct MenuSeparator {
    friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};

using MenuEntry = std::variant<ClosureMenuItem, MenuSeparator>;

/// A menu as data: its entries from top to bottom. Every entry is enabled unless it says otherwise.
struct MenuModel {
    std::vector<MenuEntry> entries;
};

}  // namespace varnel
