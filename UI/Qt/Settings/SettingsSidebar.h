#pragma once

#include <QListWidget>
#include <functional>
#include <optional>
#include "UI/Settings/PreferencesWindowModel.h"

namespace varnel {

/// The settings window's sidebar: a list of the four fixed rows, the header "Modules" (not
/// selectable) and one row per available module, each a symbol and a title, a module row tinted with
/// its module's text tint and ending in its state word ("Off", "Hidden") in `VNFont.caption` and
/// `VNColor.textTertiary`. Its own background is clear (the view draws `sidebarBackground` behind it).
/// The user's choice of a row, by click or keyboard, calls `onSelect`; `setContent` replaces the rows and
/// the selected pane (none selected when no row has it). Main thread.
class SettingsSidebar final : public QListWidget {
public:
    explicit SettingsSidebar(QWidget* parent = nullptr);

    void setContent(const Sidebar& sidebar, const std::optional<PreferencesPane>& selection);
    const Sidebar& shown() const noexcept { return sidebar_; }
    /// The row of each list item, none for the header.
    std::optional<SidebarRow> rowAt(int index) const;
    /// The list index of the row of `pane`, or −1.
    int indexOf(const PreferencesPane& pane) const;

    std::function<void(const PreferencesPane&)> onSelect;

    static constexpr int columnWidth = 200;
    static constexpr int rowHeight = 28;

private:
    Sidebar sidebar_;
    std::vector<std::optional<SidebarRow>> rows_;
    bool showing_ = false;
};

}  // namespace varnel
