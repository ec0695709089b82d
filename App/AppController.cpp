#include "App/AppController.h"

#include <QApplication>
#include <QWidget>

#include "App/MachineSampling.h"

namespace varnel {

namespace {

// The sampling module of a module kind; none for the kinds the sampling engine does not serve
// (sensors and weather set their own demand).
std::optional<ModuleID> samplingModule(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::cpu:
            return ModuleID::cpu;
        case ModuleKind::memory:
            return ModuleID::memory;
        case ModuleKind::network:
            return ModuleID::network;
        case ModuleKind::disks:
            return ModuleID::disks;
        case ModuleKind::battery:
            return ModuleID::battery;
        default:
            return std::nullopt;
    }
}

}  // namespace

AppController::AppController(DefaultsDictionary arguments, Executor& main)
    : arguments_(std::move(arguments)),
      main_(main),
      adapter_(model_),
      loginItem_(XDGAutostartService::standardFolder(), &XDGAutostartService::currentExecutable),
      launchAtLogin_(loginItem_) {}

AppController::~AppController() { shutdown(); }

void AppController::start() {
    if (sampling_) return;
    syncLaunchAtLogin();
    sampling_ = std::make_unique<MachineSampling>(store_, main_);
    sampling_->onSample = [this](const SampleBatch& batch) {
        if (batch.readsOnlyLiveParts()) return;
        adapter_.apply(store_, batch);
        if (onBatchApplied) onBatchApplied();
    };
    updateDemand();
    sampling_->start();
}

void AppController::updateDemand() {
    for (ModuleID module : builtInModuleIDs)
        store_.setDemand(Demand{}, module);
    for (const ModuleSettings& settings : model_.visibleModules()) {
        if (const std::optional<ModuleID> module = samplingModule(settings.kind))
            store_.addDemand(Demand::menuBar, *module);
    }
}

void AppController::shutdown() {
    if (sampling_) sampling_->stopForExit();
}

void AppController::openSettings() { syncLaunchAtLogin(); }

void AppController::syncLaunchAtLogin() {
    const bool on = launchAtLogin_.isEnabled();
    if (model_.preferences.launchAtLogin() != on) model_.preferences.setLaunchAtLogin(on);
}

void AppController::closeFrontWindow() {
    if (QWidget* window = QApplication::activeWindow()) window->close();
}

}  // namespace varnel
