#pragma once

#include "App/Settings/SettingsKeys.h"
#include "Fans/FanControlController.h"

namespace varnel {

/// The names fan control keeps its settings under, from the table of stored keys.
inline FanControlKeys fanControlKeys() {
    return FanControlKeys{
        .enabled = std::string(SettingsKeys::fanControlEnabled.name),
        .registeredVersion = std::string(SettingsKeys::fanHelperRegisteredVersion.name),
        .engaged = std::string(SettingsKeys::fanManualControlEngaged.name),
        .customCurves = std::string(SettingsKeys::fanCustomCurves.name),
        .gpuTrigger = std::string(SettingsKeys::fanGPUTrigger.name),
    };
}

}  // namespace varnel
