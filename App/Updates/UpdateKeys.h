#pragma once

#include "App/Settings/SettingsKeys.h"
#include "Updates/UpdateStateStore.h"

namespace varnel {

/// The nine keys of the update state, as the application's key table names them.
inline constexpr UpdateStateKeys updateStateKeys{
    SettingsKeys::updatesConsent.name,
    SettingsKeys::updatesFrequency.name,
    SettingsKeys::updatesDownloadsAutomatically.name,
    SettingsKeys::updatesLaunchCount.name,
    SettingsKeys::updatesLastLaunchedVersion.name,
    SettingsKeys::updatesLastLaunchedBuild.name,
    SettingsKeys::updatesLoginItemWasEnabled.name,
    SettingsKeys::updatesDismissedVersion.name,
    SettingsKeys::updatesDismissedAt.name,
};

}  // namespace varnel
