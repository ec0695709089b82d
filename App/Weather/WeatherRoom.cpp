/*
 * Wires the weather controller into the application. The run decides how stores are made and
 * whether the network is watched. The controller's callbacks are connected to the day panel, the
 * disk history and the application's events, and the dashboard's day and place choices are routed
 * back to the controller. Every callback handed out goes through weak, which reaches the room only
 * through a shared cell holding this; the destructor clears that cell. willTerminate sets a flag
 * that silences the schedule and data notifications.
 */
#include "App/Weather/WeatherRoom.h"

#include <chrono>
#include <utility>

#include "App/DiskHistory/DiskHistoryController.h"
#include "App/Weather/WeatherStoreFactory.h"
#include "App/Windows/PopoverController.h"
#include "Foundation/Executor.h"
#include "UI/ViewModels/DashboardModel.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {

namespace {

WeatherController::StoreFactory stores(Executor& main, const WeatherRoom::Run& run) {
    if (!run.isMeasurement)
        return applicationWeatherStores(main, run.bundleIdentifier, Diagnostics::standardError(),
                                        run.networkCost);
    // In a measurement run each call ignores the settings. It makes a new sample store dated now,
    // or answers nullptr when no sample is used.
    return [sample = run.usesSample](const WeatherSettings&) {
        return sample ? WeatherMeasurementSample::store(std::chrono::system_clock::now()) : nullptr;
    };
}

WeatherController::NetworkWatch networkWatch(Executor& main, const WeatherRoom::Run& run) {
    // An empty watch leaves network changes unobserved.
    if (run.isMeasurement) return {};
    // main is captured by reference. Each call registers onChange with the desktop's network
    // changes on main and answers whatever watch returns.
    return [&main, changes = run.networkChanges](std::function<void()> onChange) {
        return changes->watch(main, std::move(onChange));
    };
}

}  // namespace

// A callback that runs `body` with the room while it lives, and otherwise does nothing and answers
// the result type's empty value.
template <class Body>
auto WeatherRoom::weak(Body body) {
    // The lock fails once the room and its self_ are gone. *held is checked as well because the
    // destructor clears the cell, and another lock may still hold it.
    return [self = std::weak_ptr<WeatherRoom*>(self_), body = std::move(body)](auto&&... arguments) {
        using Result = decltype(body(std::declval<WeatherRoom&>(), arguments...));
        if (const auto held = self.lock(); held && *held) return body(**held, arguments...);
        // A dead room answers a default-constructed result: nullptr for the owner widget, and an
        // empty optional for the appearance.
        if constexpr (!std::is_void_v<Result>) return Result{};
    };
}

WeatherRoom::WeatherRoom(Parts parts, Run run, Events events)
    : parts_(parts), events_(std::move(events)), self_(std::make_shared<WeatherRoom*>(this)) {
    DashboardModel& model = parts_.model;
    // This comes before the controller is made, because the next statement reads the weather
    // settings from the preferences.
    if (run.usesSample) model.preferences.setWeather(WeatherMeasurementSample::settings());
    controller_ =
        std::make_unique<WeatherController>(model.weather, model.preferences.weather(), parts_.main,
                                            stores(parts_.main, run), networkWatch(parts_.main, run));
    controller_->onScheduleChange = weak([](WeatherRoom& room) {
        if (!room.terminated_ && room.events_.scheduleChanged) room.events_.scheduleChanged();
    });
    controller_->onDataChange = weak([](WeatherRoom& room) {
        if (room.terminated_) return;
        // dayPanel_ is made only after this callback is set, so the null check covers a change
        // that arrives first. The panel is refreshed before the application is told, so the redraw
        // sees it current.
        if (const std::shared_ptr<WeatherStore>& store = room.controller_->store(); store && room.dayPanel_)
            room.dayPanel_->update(*store);
        if (room.events_.dataChanged) room.events_.dataChanged();
    });
    controller_->setOnObservation(weak([](WeatherRoom& room, const WeatherObservation& observation) {
        // When the disk history answers no history, the observation is dropped.
        if (DiskHistory* history = room.parts_.diskHistory.history()) history->record(observation);
    }));
    controller_->setOnLocationRemoved(weak([](WeatherRoom& room, const std::string& id) {
        if (DiskHistory* history = room.parts_.diskHistory.history()) history->forgetLocation(id);
    }));
    // The day panel beside the weather dropdown.
    dayPanel_ = std::make_unique<LiveDayPanel>(
        parts_.sidePanel,
        LiveDayPanel::Host{
            .owner = weak([](WeatherRoom& room) -> QWidget* {
                // The panel has an owner only while the weather dropdown is the open one.
                PopoverController& popovers = room.parts_.popovers;
                return popovers.openKind() == ModuleKind::weather ? popovers.popover() : nullptr;
            }),
            .anchors = weak([](WeatherRoom& room) { return room.parts_.popovers.sidePanelAnchors(); }),
            .appearance = weak([](WeatherRoom& room) -> std::optional<AppearancePreference> {
                return room.parts_.model.preferences.appearance();
            }),
            .units = weak([](WeatherRoom& room) { return room.controller_->settings().units; }),
            .now = [] { return std::chrono::system_clock::now(); }});
    // The controller's request to show a day goes straight to the room's panel, and onClose is
    // handed on to it.
    controller_->presentDay =
        weak([](WeatherRoom& room, const WeatherLocation& location, const WeatherReport& report, Date day,
                const std::string& anchor, std::function<void()> onClose) {
            return room.dayPanel_->show(location, report, day, anchor, std::move(onClose));
        });
    controller_->closePanel = weak([](WeatherRoom& room) { room.dayPanel_->close(); });
    // A day chosen in the dropdown reaches the controller with its place id and anchor.
    model.weather.setShowDay(
        weak([](WeatherRoom& room, const std::string& id, Date day, const std::string& anchor) {
            room.controller_->showDay(id, day, anchor);
        }));
    model.weather.setOnSelect(
        weak([](WeatherRoom& room, const std::string&) { room.controller_->locationSelected(); }));
}

// Clearing the cell turns every closure still held elsewhere into a no-op.
WeatherRoom::~WeatherRoom() { *self_ = nullptr; }

void WeatherRoom::willTerminate() {
    // The flag is set before the controller is told, so any schedule or data notification it sends
    // while ending is ignored.
    terminated_ = true;
    controller_->willTerminate();
}

}  // namespace varnel
