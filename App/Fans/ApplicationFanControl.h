#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Fans/CurveEditorLiveLink.h"
#include "App/Fans/FanControlBridge.h"
#include "App/Launch/LaunchOptions.h"
#include "App/Sampling/DemandInputs.h"
#include "Core/Samples/SampleBatch.h"
#include "Fans/FanControlController.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/SamplingConditions.h"

namespace varnel {

class Defaults;
class DashboardModel;
class Executor;
class HelperRegistration;
class MachineSampling;
class MetricsStore;
class SensorsController;
class SidePanelController;

/// Fan control inside the application: the controller (none in a measurement run, except the one
/// `-openCurveEditor` makes without a helper), the curve editor's live link, and the steps the
/// application core takes at start, per batch, on conditions, on its dropdown, sleep, wake and
/// exit. Every step does nothing without a controller, except the link's; the steps are virtual so
/// that a test can record them. Main thread only.
class ApplicationFanControl {
public:
    /// What the application is made of and what fan control reaches; all outlive this object.
    struct Parts {
        Executor& main;
        DashboardModel& model;
        MetricsStore& store;
        SensorsController& sensors;
        SidePanelController& sidePanel;
        MachineSampling& sampling;
    };

    /// The controller of a run: none in a measurement run; for `-openCurveEditor` one that never
    /// registers or reaches a helper, on settings kept in memory and a signature answering false;
    /// otherwise the real one over `system` (whose registration outlives it) and the helper's socket,
    /// on what `hardware` says of the machine's fans (asked only then).
    struct Hardware {
        /// The fan chip's driver is on the allow-list of drivers fan control is offered on.
        bool chipIsVerified = false;
        /// The machine has fans at all.
        bool hasFans = false;
    };
    static std::shared_ptr<FanControlController> make(const LaunchOptions& options, Executor& main,
                                                      Defaults* defaults, HelperRegistration* system,
                                                      const std::string& appVersion,
                                                      const std::function<Hardware()>& hardware);

    /// Creates the link right away (it follows the side panel from now on).
    ApplicationFanControl(Parts parts, std::shared_ptr<FanControlController> controller);
    virtual ~ApplicationFanControl();
    ApplicationFanControl(const ApplicationFanControl&) = delete;
    ApplicationFanControl& operator=(const ApplicationFanControl&) = delete;

    /// Binds the view model through the bridge and brings the rest in line once; installs the
    /// editor's opening, the unit, the fan readings' routes (both ways) and the link's callback; recovers
    /// fans a previous run left manual, outside measurement runs. `updateDemand` recomputes the demand.
    virtual void start(bool isMeasurement, std::function<void()> openCurveEditor,
                       std::function<void()> updateDemand);

    /// Each batch, after the sensors pass: fresh figures asked of the helper whose fans stand in
    /// for the machine's, and the editor's temperature while it is open.
    virtual void afterSensors();
    /// Each batch that is not live-only, after the disk history: the GPU use when the trigger needs
    /// it, a tick, then the extra cycles kept or dropped. Runs while the user is away too.
    virtual void afterBatch(const sampling::SampleBatch& batch);
    /// The next extra cycle's deadline, while fan control wants them; `runDueWork` ticks it.
    virtual std::optional<ExternalDeadline> nextDeadline();
    virtual void runDueWork();

    virtual void setConditions(const SamplingConditions& conditions);
    /// Reads the helper's status again when the sensors dropdown opens.
    virtual void popoverDidOpen(bool sensorsOpen);
    /// The sensors' temperature unit, at start and whenever the preferences change.
    virtual void setTemperatureUnit(TemperatureUnit unit);
    virtual void systemWillSleep();
    virtual void systemDidWake();
    /// Hands the fans back to automatic through the open session, waiting at most about 1 s.
    virtual void willTerminate();

    /// Whether the CPU module's demand should hold the GPU use.
    virtual bool needsGPUUsage() const;
    FanControlController* controller() const { return controller_.get(); }
    CurveEditorLiveLink& link() { return *link_; }

    /// The row-title closure handed to the bridge.
    static std::string fanRowTitle(const FanControlFan& fan, int count);
    /// The after-change closure handed to the bridge.
    void fanControlDidChange();
    /// The link's callback: the editor's temperature follows the editor being open.
    void curveEditorDidChange(bool open);

private:
    bool wantsCycles() const;
    void updateCycles();

    Parts parts_;
    std::shared_ptr<FanControlController> controller_;
    std::unique_ptr<CurveEditorLiveLink> link_;
    FanCycles cycles_;
    bool wantsCycles_ = false;
    bool curveEditorOpen_ = false;
    std::function<void()> updateDemand_;
    std::shared_ptr<ApplicationFanControl*> self_;
};

}  // namespace varnel
