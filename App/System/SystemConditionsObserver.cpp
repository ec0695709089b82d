/*
 * Keeps a SamplingConditions value current from system notifications and on-demand readers. The
 * constructor reads the starting values, then registers one effect per notification through
 * observe. Each effect changes a flag or a conditions_ field. The wrapper then recomputes display
 * sleep and calls onChange only if the value differs from before. stop removes every registration,
 * and the destructor calls it.
 */
#include "App/System/SystemConditionsObserver.h"

#include <string>

namespace varnel {

SystemConditionsObserver::SystemConditionsObserver(SystemCenters centers, Readers readers,
                                                   std::function<void(const SamplingConditions&)> onChange,
                                                   Executor& main)
    : onChange_(std::move(onChange)), readers_(std::move(readers)), main_(main) {
    const BatteryWarningLevel level = readers_.batteryWarning();
    const SessionState session = readers_.session();
    areScreensAsleep_ = readers_.areScreensAsleep();
    // The screen saver state is not read at start, so it is taken as off. An unknown lock state
    // counts as unlocked, and an unknown console state counts as active.
    isScreenSaverRunning_ = false;
    conditions_.isDisplayAsleep = areScreensAsleep_;
    conditions_.isScreenLocked = session.isScreenLocked.value_or(false);
    conditions_.isSessionActive = session.isOnConsole.value_or(true);
    conditions_.isLowPowerMode = readers_.isLowPowerMode();
    conditions_.isBatteryLow = level != BatteryWarningLevel::none;
    conditions_.isBatteryCritical = level == BatteryWarningLevel::final;

    namespace N = SystemNotification;
    observe(centers.workspace, N::screensDidSleep, [this] { areScreensAsleep_ = true; });
    observe(centers.workspace, N::screensDidWake, [this] { areScreensAsleep_ = false; });
    observe(centers.workspace, N::sessionDidResignActive, [this] { conditions_.isSessionActive = false; });
    observe(centers.workspace, N::sessionDidBecomeActive, [this] { conditions_.isSessionActive = true; });
    observe(centers.distributed, N::screenIsLocked, [this] { conditions_.isScreenLocked = true; });
    observe(centers.distributed, N::screenIsUnlocked, [this] { conditions_.isScreenLocked = false; });
    observe(centers.distributed, N::screenSaverDidStart, [this] { isScreenSaverRunning_ = true; });
    observe(centers.distributed, N::screenSaverDidStop, [this] { isScreenSaverRunning_ = false; });
    observe(centers.process, N::powerStateDidChange,
            [this] { conditions_.isLowPowerMode = readers_.isLowPowerMode(); });
    observe(centers.distributed, N::powerSourcesLowBattery, [this] { readBatteryWarning(); });
    observe(centers.distributed, N::powerSourcesChanged, [this] { readBatteryWarning(); });
}

SystemConditionsObserver::~SystemConditionsObserver() { stop(); }

void SystemConditionsObserver::stop() {
    // A removed observation's queued delivery never starts, so nothing touches `this` afterwards.
    for (const auto& [center, token] : observers_)
        center->removeObserver(token);
    observers_.clear();
}

void SystemConditionsObserver::observe(NotificationCenter& center, std::string_view name,
                                       std::function<void()> effect) {
    const NotificationToken token = center.addObserver(
        std::string(name), nullptr, &main_, [this, effect = std::move(effect)](const Notification&) {
            const SamplingConditions before = conditions_;
            effect();
            conditions_.isDisplayAsleep = areScreensAsleep_ || isScreenSaverRunning_;
            if (conditions_ != before && onChange_) onChange_(conditions_);
        });
    // The centre pointer is kept beside each token because the tokens come from three different
    // centres.
    observers_.emplace_back(&center, token);
}

void SystemConditionsObserver::readBatteryWarning() {
    const BatteryWarningLevel level = readers_.batteryWarning();
    // The final level sets both flags; any level other than none sets low.
    conditions_.isBatteryLow = level != BatteryWarningLevel::none;
    conditions_.isBatteryCritical = level == BatteryWarningLevel::final;
}

}  // namespace varnel
