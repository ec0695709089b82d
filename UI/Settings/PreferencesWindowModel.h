#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Observation.h"
#include "Foundation/Observed.h"
#include "UI/Settings/PreferencesPane.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class DashboardModel;

/// One row of the settings window's sidebar.
struct SidebarRow {
    PreferencesPane pane;
    std::string title;
    std::string_view symbolName;
    /// A module row's fixed tint (the module's text tint); none on the four fixed rows.
    std::optional<AdaptiveColor> tint;
    /// A module row's state word while the module is not enabled: "Off" for a module set up on its
    /// own page (sensors, weather), "Hidden" for the others; none while it is enabled, and on the
    /// fixed rows.
    std::optional<std::string> stateWord;

    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

/// The sidebar: a section without header holding the four fixed rows, then the section "Modules"
/// with one row per available module, in the stored order.
struct Sidebar {
    std::vector<SidebarRow> fixedRows;
    std::string modulesHeader;
    std::vector<SidebarRow> moduleRows;

    friend bool operator==(const Sidebar&, const Sidebar&) = default;
};

/// The page builders a selection leads to.
enum class SettingsPage : std::uint8_t { module, sensors, weather, about, general, modules, performance };

/// The page the detail column shows for `selection`: the module page for cpu, memory, network,
/// disks and battery, the sensors and weather pages for theirs, and `general` also when nothing is
/// selected.
SettingsPage detailPage(const std::optional<PreferencesPane>& selection);

/// What one settings window shows, apart from its widgets: the selection, the sidebar and the
/// preview copy of the dashboard model that every menu bar preview of its pages draws from.
///
/// The preview copy is made once, by `DashboardModel::barPreviewCopy()`, when the model is made.
/// From `startShowing()` on, the live sensors and weather preferences are written into it at once
/// and again at each change of either; nothing else of it is refreshed, so the live figures stay as
/// they were when the window opened. Main thread only; `model` outlives this object.
class PreferencesWindowModel {
public:
    PreferencesWindowModel(DashboardModel& model, PreferencesPane initialPane);
    ~PreferencesWindowModel();
    PreferencesWindowModel(const PreferencesWindowModel&) = delete;
    PreferencesWindowModel& operator=(const PreferencesWindowModel&) = delete;

    DashboardModel& model() const noexcept { return model_; }
    DashboardModel& previewData() const noexcept { return *previewData_; }

    /// The sidebar's selection; starts as the initial pane. Observed.
    const std::optional<PreferencesPane>& selection() const { return selection_.get(); }
    void select(std::optional<PreferencesPane> pane) { selection_.set(std::move(pane)); }
    /// The selected pane, or `general` when nothing is selected (what the detail shows).
    PreferencesPane shownPane() const { return selection().value_or(PreferencesPane::general()); }

    /// The sidebar now; reads the modules, their settings and the battery's presence observably.
    Sidebar sidebar() const;

    /// The window came on screen: the preview copy takes the live sensors and weather preferences
    /// now and from here on at each of their changes. A second call changes nothing.
    void startShowing();
    bool isShowing() const noexcept { return showing_; }

private:
    DashboardModel& model_;
    std::unique_ptr<DashboardModel> previewData_;
    Observed<std::optional<PreferencesPane>> selection_;
    Observation sensorsSync_;
    Observation weatherSync_;
    bool showing_ = false;
};

}  // namespace varnel
