#pragma once

#include <array>
#include <string_view>

namespace varnel::SettingsKeys {

/// What a key holds in the defaults file.
enum class Kind { data, stringArray, number, boolean, integer, string, date };

/// One key the application stores in the user defaults: its name (for `isPrefix`, the start of
/// the names of a family of keys), what it holds, and what an absent key reads as.
struct Key {
    std::string_view name;
    Kind kind;
    /// What the application reads when the key is absent: a number, "false", "empty" (no
    /// entries), or "none" (nothing, the readers' own defaults apply).
    std::string_view absentMeans;
    bool isPrefix = false;
};

/// The user's preferences as one JSON document.
inline constexpr Key preferencesDocument{"preferences.v1", Kind::data, "none"};
/// The last document that could not be decoded, kept for the user.
inline constexpr Key unreadablePreferences{"preferences.v1.unreadable", Kind::data, "none"};
/// The ids of the migrations already run, in the order they ran.
inline constexpr Key migrations{"preferences.migrations", Kind::stringArray, "empty"};
/// The sensor rows the user has hidden, sorted ascending; absent when none are.
inline constexpr Key hiddenSensorRows{"preferences.sensors.hidden", Kind::stringArray, "empty"};
/// The background-history interval in seconds; absent for 5 s.
inline constexpr Key backgroundHistoryInterval{"preferences.backgroundHistory.interval", Kind::number, "5"};
/// True while the history is recorded on disk; absent when it is not.
inline constexpr Key diskHistoryEnabled{"preferences.diskHistory.enabled", Kind::boolean, "false"};
/// 7 for seven days of saved history; absent for thirty.
inline constexpr Key diskHistoryRetentionDays{"preferences.diskHistory.retentionDays", Kind::integer, "30"};
/// The learned power-rail calibration, JSON data.
inline constexpr Key powerRailCalibration{"preferences.sensors.psvrCalibration", Kind::data, "none"};
/// True while the user wants the exact power figures of the energy helper; absent when not.
inline constexpr Key energyCountersEnabled{"preferences.energyCounters.enabled", Kind::boolean, "false"};
/// The application version that last registered the energy helper; absent until one did.
inline constexpr Key energyCountersRegisteredVersion{"preferences.energyCounters.registeredVersion",
                                                     Kind::string, "none"};
/// The place of each of the application's status items in the menu bar, by autosave name.
inline constexpr Key statusItemPosition{"NSStatusItem Preferred Position ", Kind::number, "none", true};
/// True while the user has fan control switched on; absent when off (never stored false).
inline constexpr Key fanControlEnabled{"preferences.fans.control.enabled", Kind::boolean, "false"};
/// The application version that last registered the fan helper.
inline constexpr Key fanHelperRegisteredVersion{"preferences.fans.helper.registeredVersion", Kind::string,
                                                "none"};
/// True while a fan may have been left in manual mode; absent once the helper confirmed automatic.
inline constexpr Key fanManualControlEngaged{"fanManualControlEngaged", Kind::boolean, "false"};
/// The user's custom fan curves and the GPU trigger, JSON data; absent or unreadable: the defaults.
inline constexpr Key fanCustomCurves{"preferences.fans.customCurves", Kind::data, "none"};
inline constexpr Key fanGPUTrigger{"preferences.fans.gpuTrigger", Kind::data, "none"};
/// The user's answer to automatic update checks: "notAsked", "accepted" or "declined" (also for
/// text naming none of them).
inline constexpr Key updatesConsent{"VNUpdatesConsent", Kind::string, "notAsked"};
/// How often automatic update checks run: "daily", "weekly" or "monthly".
inline constexpr Key updatesFrequency{"VNUpdatesFrequency", Kind::string, "daily"};
/// Whether a found update downloads in the background.
inline constexpr Key updatesDownloadsAutomatically{"VNUpdatesDownloadsAutomatically", Kind::boolean, "true"};
/// How many launches from an Applications folder were counted.
inline constexpr Key updatesLaunchCount{"VNUpdatesLaunchCount", Kind::integer, "0"};
/// The version and the build that ran at the last counted launch.
inline constexpr Key updatesLastLaunchedVersion{"VNUpdatesLastLaunchedVersion", Kind::string, "none"};
inline constexpr Key updatesLastLaunchedBuild{"VNUpdatesLastLaunchedBuild", Kind::string, "none"};
/// Whether launch at login was on when the application last learned it.
inline constexpr Key updatesLoginItemWasEnabled{"VNUpdatesLoginItemWasEnabled", Kind::boolean, "false"};
/// The waiting update the user postponed, and when; a dismissal needs both.
inline constexpr Key updatesDismissedVersion{"VNUpdatesDismissedVersion", Kind::string, "none"};
inline constexpr Key updatesDismissedAt{"VNUpdatesDismissedAt", Kind::date, "none"};

/// Every key above, in the order the application's subsystems come.
inline constexpr std::array all{preferencesDocument,
                                unreadablePreferences,
                                migrations,
                                hiddenSensorRows,
                                backgroundHistoryInterval,
                                diskHistoryEnabled,
                                diskHistoryRetentionDays,
                                powerRailCalibration,
                                energyCountersEnabled,
                                energyCountersRegisteredVersion,
                                statusItemPosition,
                                fanControlEnabled,
                                fanHelperRegisteredVersion,
                                fanManualControlEngaged,
                                fanCustomCurves,
                                fanGPUTrigger,
                                updatesConsent,
                                updatesFrequency,
                                updatesDownloadsAutomatically,
                                updatesLaunchCount,
                                updatesLastLaunchedVersion,
                                updatesLastLaunchedBuild,
                                updatesLoginItemWasEnabled,
                                updatesDismissedVersion,
                                updatesDismissedAt};

}  // namespace varnel::SettingsKeys
