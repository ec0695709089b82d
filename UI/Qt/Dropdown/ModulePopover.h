#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include "Foundation/Clock.h"
#include "Foundation/Observation.h"
#include "UI/Dropdown/SettingBinding.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/ModuleSettings.h"
#include "Weather/Store/ManualRefreshResult.h"
#include "Weather/Store/WeatherState.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherSettings.h"

class QVBoxLayout;

namespace varnel {

class DashboardModel;
class SensorsPopoverContent;

/// What a module's dropdown is built from: the dashboard model, the module's settings as read now,
/// its two switches and the environment (with the network unit and the updates model set).
struct ModuleViewInputs {
    ModuleKind kind;
    DashboardModel& model;
    ModuleSettings settings;
    SettingBinding showsProcesses;
    SettingBinding showsPerformance;
    ViewEnvironment environment;
};

/// The weather dropdown's actions. Main thread.
struct WeatherPopoverActions {
    /// Asks the store for new forecasts of a place now and gives its answer; empty without a store.
    std::function<ManualRefreshResult(const std::string& locationID)> refresh;
    /// Selects a place and tells the weather model's `onSelect`.
    std::function<void(const std::string& locationID)> select;
    /// Opens the weather page of the settings.
    std::function<void()> openSettings;
    /// Opens the day panel of a place's day beside the anchor of that id: the weather model's
    /// opener, passed on unchanged; none when the host offers no day panel.
    std::optional<std::function<void(const std::string& locationID, Date day, const std::string& anchor)>>
        showDay;
};

/// What the weather dropdown of a shown place is built from.
struct WeatherPopoverInputs {
    WeatherLocation location;
    /// Every saved place, in the settings' order.
    std::vector<WeatherLocation> locations;
    /// The store's state of the place; none without a store or without an entry for it.
    std::optional<WeatherState> state;
    WeatherSettings settings;
    Date now;
    std::optional<Date> highlightedDay;
    WeatherPopoverActions actions;
    ViewEnvironment environment;
    /// The greatest height the dropdown may take; none: unbounded (the application's host).
    std::optional<double> maxHeight;
    /// The note of the last press of Refresh, kept by the host while the dropdown stays open.
    std::shared_ptr<std::optional<std::string>> refreshNote;
    /// The update cards around the weather cards.
    PopoverContainer::UpdateCards updateCards;
};

/// The table through which each module's dropdown plugs in. Every builder returns the whole module
/// dropdown (a `PopoverContainer` in practice), which the caller takes. An entry left empty shows the
/// module's container with its footer and no cards. Main thread.
struct ModuleViewBuilders {
    using Builder = std::function<QWidget*(const ModuleViewInputs&)>;

    /// The dropdowns of cpu, memory, network, disks and battery, by the kind's index.
    std::array<Builder, moduleKindCount> modules{};
    /// The cards of the sensors dropdown, shown in its container (the default shows the sensors
    /// content of the dashboard's sensors model).
    std::function<QWidget*(DashboardModel&, const ViewEnvironment&)> sensorsContent;
    /// The weather dropdown of a place (none: the container and footer only).
    std::function<QWidget*(const WeatherPopoverInputs&)> weather;
    /// The update cards every container shows around its cards.
    PopoverContainer::UpdateCards updateCards;

    void set(ModuleKind kind, Builder builder) {
        modules[static_cast<std::size_t>(kind)] = std::move(builder);
    }
    const Builder& builder(ModuleKind kind) const { return modules[static_cast<std::size_t>(kind)]; }
};

/// The dropdown of one module: reads the module's settings, builds its two switches, sets the network
/// unit and the updates model in the environment, and shows the module's view from the table (the
/// sensors and weather entries for those two). Main thread.
class ModulePopover final : public QWidget {
public:
    ModulePopover(ModuleKind kind, DashboardModel& model, ViewEnvironment environment,
                  const ModuleViewBuilders& builders, QWidget* parent = nullptr);

    ModuleKind kind() const noexcept { return kind_; }
    /// The module's view.
    QWidget* view() const noexcept { return view_; }

private:
    ModuleKind kind_;
    QWidget* view_ = nullptr;
};

/// The sensors entry: the container of `sensors` around the sensors content with the standard footer.
/// Each time it is shown it copies the stored performance setting into the sensors model, and writes
/// each later change of the model's flag back to the settings while it stays. Main thread.
class SensorsModulePopover final : public QWidget {
public:
    SensorsModulePopover(DashboardModel& model, const ViewEnvironment& environment,
                         const ModuleViewBuilders& builders, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void watch();

    DashboardModel& model_;
    SensorsPopoverContent* sensors_ = nullptr;
    Observation observation_;
    bool lastSeen_ = false;
};

/// The weather entry: the selected place (else the primary one) in the weather dropdown, or the
/// container with one card that asks for a place (weather on) or tells that weather is off, and a
/// button to the weather settings. Rebuilt when the weather settings, the selection, the store, its
/// states or the highlighted day change, at most once per event-loop turn. It keeps the note of the
/// last press of Refresh across the rebuilds until it is hidden. Main thread.
class WeatherModulePopover final : public QWidget {
public:
    WeatherModulePopover(DashboardModel& model, const ViewEnvironment& environment,
                         const ModuleViewBuilders& builders, QWidget* parent = nullptr);

    /// The place shown; none for the empty card.
    const std::optional<WeatherLocation>& location() const noexcept { return location_; }
    /// The shown view.
    QWidget* view() const noexcept { return view_; }
    /// Rebuilds now when a change is pending.
    void refresh();
    /// The note of the last press of Refresh.
    const std::optional<std::string>& refreshNote() const noexcept { return *refreshNote_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();

    DashboardModel& model_;
    ViewEnvironment environment_;
    const ModuleViewBuilders& builders_;
    QVBoxLayout* layout_;
    QWidget* view_ = nullptr;
    std::optional<WeatherLocation> location_;
    Observation observation_;
    bool pending_ = false;
    std::shared_ptr<std::optional<std::string>> refreshNote_ = std::make_shared<std::optional<std::string>>();
};

}  // namespace varnel
