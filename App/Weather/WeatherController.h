#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Samples/WeatherObservation.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/Observation.h"
#include "UI/ViewModels/WeatherModuleModel.h"
#include "Weather/Service/RefreshPolicy.h"
#include "Weather/Store/WeatherStore.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

class Executor;

/// Ties the weather store to the rest of the application: makes the store while weather is on and
/// drops it when weather goes off, tells it which places are wanted (the status item's primary
/// place, the dropdown's place), hands the application core its next deadline, saves its cache
/// before sleep and at quit, tells it of network changes, reports each change of its data (at most
/// once per turn of the event loop) and each newly accepted report as a history observation, and
/// keeps the day panel the dropdown asked for.
///
/// Main thread only. Every closure the controller hands out holds it through a liveness token and
/// does nothing once it is gone.
class WeatherController {
public:
    /// Makes the store for settings that turn weather on.
    using StoreFactory = std::function<std::shared_ptr<WeatherStore>(const WeatherSettings&)>;
    /// Starts watching the network, calling the closure on the main thread at each change; the
    /// watch ends when the result is released. Empty: the network is not watched.
    using NetworkWatch = std::function<std::shared_ptr<void>(std::function<void()> onChange)>;
    /// A day waiting for the display pass: the place's id, the day and the anchor id of its row.
    struct PendingDay {
        std::string locationID;
        Date day{};
        std::string anchor;
    };

    /// `model` and `main` outlive the controller. Nothing is made before `apply`.
    WeatherController(WeatherModuleModel& model, WeatherSettings settings, Executor& main,
                      StoreFactory makeStore, NetworkWatch watchNetwork = {},
                      Diagnostics diagnostics = Diagnostics::standardError());
    ~WeatherController();
    WeatherController(const WeatherController&) = delete;
    WeatherController& operator=(const WeatherController&) = delete;

    /// New settings: the store made (weather on) or saved and dropped (weather off), a selected
    /// place that is gone cleared, the demand sent, `onScheduleChange` called.
    void apply(const WeatherSettings& settings);
    const WeatherSettings& settings() const noexcept { return settings_; }
    /// Whether the weather status item is shown and the weather dropdown open.
    void setVisibility(bool menuBar, bool popover);
    WeatherDemand demand() const;
    /// The place the dropdown shows: the selected one, else the primary place; none without places.
    const WeatherLocation* popoverLocation() const;
    /// The store's next deadline with its tolerance; none without a store or with nothing due.
    std::optional<ExternalDeadline> nextDeadline() const;
    /// The deadline passed: the store starts what is due.
    void runDueWork();
    /// The machine's conditions, passed on to the store.
    void setConditions(WeatherConditions conditions);
    /// The machine is about to sleep, or the application to quit: unsaved forecasts are written.
    void willSleep();
    void willTerminate();

    /// The dropdown asks for a day of a place: shown after the current display pass (several asks
    /// before it share one showing, of the last day asked for).
    void showDay(const std::string& locationID, Date day, const std::string& anchor);
    /// Closes the day panel and clears the highlighted day.
    void closeDay();
    /// Another place was chosen in the dropdown.
    void locationSelected();

    /// Whether the controller holds the application back from ending without notice (Linux has no
    /// such switch: the state is recorded, and the termination path saves while it holds).
    bool holdsSuddenTermination() const noexcept { return holdsSuddenTermination_; }
    const std::optional<PendingDay>& pendingDay() const noexcept { return pendingDay_; }
    /// The live store while weather is on; the model shows it as its states' source.
    const std::shared_ptr<WeatherStore>& store() const { return store_; }

    /// Told `true` when ending the application without notice is allowed again, `false` when not.
    std::function<void(bool)> allowSuddenTermination;
    /// Runs work after the current display pass; by default posted to the main executor behind the
    /// events already queued.
    std::function<void(std::function<void()>)> afterDisplay;
    /// Shows the day panel for a pending day (place, report, day, anchor, the close callback);
    /// false when it could not. Empty: no panel can be shown.
    std::function<bool(const WeatherLocation&, const WeatherReport&, Date, const std::string&,
                       std::function<void()>)>
        presentDay;
    /// Closes the day panel shown by `presentDay`.
    std::function<void()> closePanel;
    /// The store's next deadline may have moved.
    std::function<void()> onScheduleChange;
    /// The store's states changed.
    std::function<void()> onDataChange;

    void setOnObservation(std::function<void(const WeatherObservation&)> handler);
    void setOnLocationRemoved(std::function<void(const std::string&)> handler);

private:
    void startStore();
    void stopStore();
    void presentPendingDay();
    void dayPanelClosed();
    void setHoldsSuddenTermination(bool value);
    void installObservation(WeatherStore& store);
    template <class Body>
    auto weak(Body body);

    WeatherModuleModel& model_;
    std::shared_ptr<WeatherStore> store_;
    WeatherSettings settings_;
    Executor& main_;
    StoreFactory makeStore_;
    NetworkWatch watchNetwork_;
    Diagnostics diagnostics_;
    bool holdsSuddenTermination_ = false;
    Observation dataObservation_;
    bool dataPending_ = false;
    std::shared_ptr<void> networkWatch_;
    bool menuBarVisible_ = false;
    bool popoverOpen_ = false;
    WeatherConditions conditions_;
    std::optional<PendingDay> pendingDay_;
    /// The place whose day panel is open.
    std::optional<std::string> openDay_;
    std::function<void(const WeatherObservation&)> onObservation_;
    std::function<void(const std::string&)> onLocationRemoved_;
    std::shared_ptr<WeatherController*> self_;
};

}  // namespace varnel
