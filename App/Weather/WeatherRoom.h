#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Weather/LiveDayPanel.h"
#include "App/Weather/WeatherController.h"
#include "Platform/Desktop/NetworkChanges.h"
#include "Platform/Desktop/NetworkCost.h"

namespace varnel {

class DashboardModel;
class DiskHistoryController;
class Executor;
class PopoverController;
class SidePanelController;

/// The application's weather: the weather controller over the store the application makes (in a
/// measurement run the fixed sample, or nothing, and never the network), the day panel beside the
/// weather dropdown, kept current with the store's data, the dropdown's day and place choices, and
/// the reports and removed places handed to the disk history. Main thread only; every closure it
/// hands out does nothing once it is gone.
class WeatherRoom {
public:
    /// What the weather reaches; each outlives the room.
    struct Parts {
        Executor& main;
        DashboardModel& model;
        PopoverController& popovers;
        SidePanelController& sidePanel;
        DiskHistoryController& diskHistory;
    };
    /// How the run makes its stores.
    struct Run {
        /// A measurement run: no store reaches the network, and the network is not watched.
        bool isMeasurement = false;
        /// The measurement shows the fixed sample (its settings are put in the preferences).
        bool usesSample = false;
        std::optional<std::string> bundleIdentifier;
        /// The desktop's: asked before each automatic request.
        std::shared_ptr<NetworkCost> networkCost;
        /// The desktop's: the stores ask again after a change (not watched in a measurement run).
        std::shared_ptr<NetworkChanges> networkChanges;
    };
    /// What the weather tells the application.
    struct Events {
        /// The store's next deadline may have moved.
        std::function<void()> scheduleChanged;
        /// The store's data changed (the day panel is current already): the strip is drawn again.
        std::function<void()> dataChanged;
    };

    WeatherRoom(Parts parts, Run run, Events events);
    ~WeatherRoom();
    WeatherRoom(const WeatherRoom&) = delete;
    WeatherRoom& operator=(const WeatherRoom&) = delete;

    WeatherController& controller() { return *controller_; }
    LiveDayPanel& dayPanel() { return *dayPanel_; }
    /// The application ends: the cache is written, and nothing more is told.
    void willTerminate();

private:
    template <class Body>
    auto weak(Body body);

    Parts parts_;
    Events events_;
    std::unique_ptr<WeatherController> controller_;
    std::unique_ptr<LiveDayPanel> dayPanel_;
    bool terminated_ = false;
    std::shared_ptr<WeatherRoom*> self_;
};

}  // namespace varnel
