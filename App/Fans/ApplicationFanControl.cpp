/*
 * Connects the fan controller to the rest of the application: `make` builds it from the launch
 * options and hardware facts, and the instance passes sensor readings, sampling batches, GPU
 * usage, sleep, wake and termination on to it. `start` must run once after construction: it
 * installs the callbacks between the curve editor link, the sensors controller, the dashboard
 * model and the controller. Controller changes flow back through `fanControlDidChange`, which
 * realigns the sensors' fan detail, the sampling schedule and the GPU demand. Callbacks reach this
 * object through `self_`, whose pointer the destructor clears.
 */
#include "App/Fans/ApplicationFanControl.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "App/Fans/FanControlSettings.h"
#include "App/Fans/MeasurementFanControl.h"
#include "App/Sampling/MachineSampling.h"
#include "App/Sensors/SensorsController.h"
#include "Core/Samples/MetricsStore.h"
#include "FanHelperProtocol/FanHelperProtocol.h"
#include "Fans/ServiceFanHelper.h"
#include "Foundation/Executor.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/Sleep.h"
#include "Platform/Service/ApplicationSignature.h"
#include "Platform/Service/HelperSession.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// Sleeps on whichever executor resumes the coroutine, so the pause follows that executor's clock;
// the sleep's result is discarded.
Task<void> pauseOnExecutor(Duration duration) {
    Executor& executor = co_await currentExecutor();
    (void)co_await sleepUntil(executor.now() + duration, Duration(0));
}

// The highest current reading of the CPU and GPU temperature groups; none when neither has one.
std::optional<double> hottestProcessor(const DashboardModel& model) {
    std::optional<double> hottest;
    for (const SensorTemperatureRow& row : model.sensors.temperatures()) {
        if (row.kind != SensorTemperatureKind::cpu && row.kind != SensorTemperatureKind::gpu) continue;
        // Rows without a maximum are skipped; for example, CPU 61 and GPU 74 with another kind at
        // 90 gives 74.
        if (row.maximum && (!hottest || *row.maximum > *hottest)) hottest = row.maximum;
    }
    return hottest;
}

}  // namespace

// The curve-editor option is checked first, so it yields a controller even in measurement mode or
// when `defaults` or `system` is null; otherwise those three cases return null.
std::shared_ptr<FanControlController> ApplicationFanControl::make(const LaunchOptions& options,
                                                                  Executor& main, Defaults* defaults,
                                                                  HelperRegistration* system,
                                                                  const std::string& appVersion,
                                                                  const std::function<Hardware()>& hardware) {
    FanControlDependencies parts;
    parts.keys = fanControlKeys();
    parts.appVersion = appVersion;
    parts.now = [&main] { return main.now(); };
    parts.pause = pauseOnExecutor;
    parts.main = &main;
    if (options.openCurveEditor) {
        // Shows the editor without a helper: nothing is registered, reached or stored.
        static MemoryDefaults memoryOnly{MemoryDefaults::forcedSuiteName};
        parts.registration = std::make_shared<MeasurementFanControl::NoRegistration>();
        parts.connector = std::make_shared<MeasurementFanControl::NoConnector>();
        parts.defaults = &memoryOnly;
        parts.signedWithDeveloperID = [] { return false; };
        return std::make_shared<FanControlController>(std::move(parts));
    }
    if (options.isMeasurement() || defaults == nullptr || system == nullptr) return nullptr;
    const std::string service(FanHelperProtocol::serviceName);
    parts.registration = std::make_shared<ServiceFanHelperRegistration>(*system, service);
    parts.connector = std::make_shared<ServiceFanHelperConnector>(
        main, std::string(helperSocketFolder) + "/" + service + ".sock", Diagnostics::standardError());
    parts.defaults = defaults;
    // `hardware` is called only on this path, never for the editor-only controller.
    const Hardware gate = hardware();
    parts.chipIsVerified = gate.chipIsVerified;
    // A verified chip counts as having fans even when the gate reports none.
    parts.machineHasFans = parts.chipIsVerified || gate.hasFans;
    parts.signedWithDeveloperID = [] { return isDeveloperIDSigned(); };
    return std::make_shared<FanControlController>(std::move(parts));
}

ApplicationFanControl::ApplicationFanControl(Parts parts, std::shared_ptr<FanControlController> controller)
    : parts_(parts),
      controller_(std::move(controller)),
      link_(std::make_unique<CurveEditorLiveLink>(parts.sidePanel, parts.sensors)),
      self_(std::make_shared<ApplicationFanControl*>(this)) {}

ApplicationFanControl::~ApplicationFanControl() {
    *self_ = nullptr;
    if (controller_) controller_->setOnChange(nullptr);
    // The sensors hooks are cleared so the sensors controller stops calling into the fan
    // controller through this object.
    parts_.sensors.onFans = nullptr;
    parts_.sensors.fansElsewhere = nullptr;
}

void ApplicationFanControl::start(bool isMeasurement, std::function<void()> openCurveEditor,
                                  std::function<void()> updateDemand) {
    const std::weak_ptr<ApplicationFanControl*> self = self_;
    link_->onChange = [self](bool open) {
        if (const auto held = self.lock(); held && *held) (*held)->curveEditorDidChange(open);
    };
    // The curve editor link is wired even without a controller; nothing else is.
    if (!controller_) return;
    updateDemand_ = std::move(updateDemand);
    bindFanControl(controller_, parts_.model.fanControl, &ApplicationFanControl::fanRowTitle,
                   std::move(openCurveEditor), [self] {
                       if (const auto held = self.lock(); held && *held) (*held)->fanControlDidChange();
                   });
    // Called once directly so the sensors detail, cycles and GPU demand match the controller
    // before its first change.
    fanControlDidChange();
    parts_.model.sensors.setFanControl(&parts_.model.fanControl);
    setTemperatureUnit(parts_.model.sensors.unit());
    parts_.sensors.onFans =
        [weak = std::weak_ptr<FanControlController>(controller_)](const std::vector<FanReading>& fans) {
            if (const auto held = weak.lock()) held->update(fans);
        };
    parts_.sensors.fansElsewhere = [weak = std::weak_ptr<FanControlController>(controller_)] {
        const auto held = weak.lock();
        return held ? held->helperFanReadings() : std::vector<FanReading>{};
    };
    // Measurement runs never recover fan state at launch.
    if (!isMeasurement) controller_->recoverAtLaunch();
}

std::string ApplicationFanControl::fanRowTitle(const FanControlFan& fan, int count) {
    std::optional<SensorFanPosition> position;
    // The fan's position is converted through its string form into the sensors' position type.
    if (fan.position) position = sensorFanPositionFromString(toString(*fan.position));
    return FanControlRow::titleFor(fan.index, position, count);
}

void ApplicationFanControl::fanControlDidChange() {
    if (!controller_) return;
    const std::optional<SensorsDemand::FanDetail> detail = controller_->sensorsDemand();
    if (detail != parts_.sensors.fanDetail) {
        parts_.sensors.fanDetail = detail;
        // A changed fan detail refreshes the sensors only when they are already applied.
        if (parts_.sensors.isApplied()) parts_.sensors.refresh();
    }
    updateCycles();
    const bool gpuDemanded = parts_.store.demandFor(ModuleID::cpu).contains(Demand::gpuUsage);
    // The demand callback runs only when the controller's GPU need and the store's CPU-module
    // demand disagree, so repeated changes cost nothing.
    if (controller_->needsGPUUsage() != gpuDemanded && updateDemand_) updateDemand_();
}

void ApplicationFanControl::curveEditorDidChange(bool open) {
    curveEditorOpen_ = open;
    parts_.model.fanControl.setCurveTemperature(open ? hottestProcessor(parts_.model) : std::nullopt);
}

void ApplicationFanControl::afterSensors() {
    // Where the helper's fans stand in for the machine's, the next pass shows fresh figures.
    if (controller_) controller_->readHelperFans();
    // While the editor is open its temperature follows each sensors pass.
    if (curveEditorOpen_) parts_.model.fanControl.setCurveTemperature(hottestProcessor(parts_.model));
}

void ApplicationFanControl::afterBatch(const sampling::SampleBatch& batch) {
    if (!controller_) return;
    // GPU utilization is passed on only when the controller needs it and the batch carries GPU
    // data.
    if (controller_->needsGPUUsage() && batch.gpu) controller_->update(batch.gpu->deviceUtilization);
    controller_->tick();
    updateCycles();
}

bool ApplicationFanControl::wantsCycles() const {
    // With GPU usage needed, the controller ticks on each sampling batch, so no separate cycles
    // are asked for.
    return controller_ && controller_->needsSamplingCycles() && !controller_->needsGPUUsage();
}

void ApplicationFanControl::updateCycles() {
    const bool wanted = wantsCycles();
    if (wanted == wantsCycles_) return;
    wantsCycles_ = wanted;
    // The sampling side is told only on a change, after which it reads `nextDeadline` again.
    parts_.sampling.externalScheduleChanged();
}

std::optional<ExternalDeadline> ApplicationFanControl::nextDeadline() {
    return cycles_.deadline(wantsCycles_, parts_.main.now());
}

void ApplicationFanControl::runDueWork() {
    // The controller ticks only when the cycle is due; `takeDue` decides this against the main
    // executor's clock.
    if (!controller_ || !cycles_.takeDue(parts_.main.now())) return;
    controller_->tick();
    updateCycles();
}

bool ApplicationFanControl::needsGPUUsage() const { return controller_ && controller_->needsGPUUsage(); }

void ApplicationFanControl::setConditions(const SamplingConditions& conditions) {
    if (controller_) controller_->setConditions(conditions);
}

void ApplicationFanControl::popoverDidOpen(bool sensorsOpen) {
    if (controller_ && sensorsOpen) controller_->refreshStatus();
}

void ApplicationFanControl::setTemperatureUnit(TemperatureUnit unit) {
    // Without a controller the model's unit is left unchanged.
    if (controller_) parts_.model.fanControl.setTemperatureUnit(unit);
}

void ApplicationFanControl::systemWillSleep() {
    if (controller_) controller_->systemWillSleep();
}

void ApplicationFanControl::systemDidWake() {
    if (controller_) controller_->systemDidWake();
}

void ApplicationFanControl::willTerminate() {
    if (controller_) controller_->applicationWillTerminate();
}

}  // namespace varnel
