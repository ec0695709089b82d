#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/Clock.h"
#include "UI/Qt/Weather/WeatherDayPanel.h"
#include "UI/Values/AppearancePreference.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherReport.h"
#include "Weather/WeatherUnits.h"

class QWidget;

namespace varnel {

class SidePanelAnchors;
class SidePanelController;
class WeatherStore;

/// The weather day panel beside the open weather dropdown, through the application's side panel
/// controller: shows a day of a place, takes another day of the same place in the open panel (moved
/// level with the new row, its graph measures kept), and builds it again with the place's newest
/// report when the store's data change. Main thread only.
class LiveDayPanel {
public:
    /// The id the panel is shown under.
    static constexpr std::string_view shownID = "weather.day";

    /// What the panel reads from the application, each at the moment it needs it.
    struct Host {
        /// The open weather dropdown's window, or null.
        std::function<QWidget*()> owner;
        /// The anchor frames the open dropdown reports, or null.
        std::function<std::shared_ptr<SidePanelAnchors>()> anchors;
        /// The appearance the panel takes, none for the system's.
        std::function<std::optional<AppearancePreference>()> appearance;
        std::function<WeatherUnits()> units;
        std::function<Date()> now;
    };

    /// `panels` outlives the object.
    LiveDayPanel(SidePanelController& panels, Host host);

    /// Shows `day` of `location` with `report` beside the dropdown, level with `anchor`: in the open
    /// panel when it shows the same place (not shown again), else in a new one. `onClose` is called
    /// once when the panel closes. False without an open dropdown or a screen.
    bool show(const WeatherLocation& location, const WeatherReport& report, Date day,
              const std::string& anchor, std::function<void()> onClose);
    /// The store's data changed: an open panel is built again with its place's newest report, when the
    /// store holds one that differs from the panel's.
    void update(const WeatherStore& store);
    /// Closes the panel when it is this one's.
    void close();

    /// The open panel, or null.
    WeatherDayPanel* panel() const;

private:
    WeatherDayPanelModel::Inputs inputs(const WeatherLocation& location, const WeatherReport& report,
                                        Date day) const;

    SidePanelController& panels_;
    Host host_;
    QPointer<WeatherDayPanel> panel_;
    std::int64_t showCount_ = -1;
};

}  // namespace varnel
