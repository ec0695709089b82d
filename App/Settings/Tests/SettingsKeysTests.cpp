/*
 * Checks three things. First, SettingsKeys::all lists every stored key in a fixed order, with its
 * kind, the text of what an absent key reads as, and whether it is a prefix. Second, each reader's
 * own key constant equals the matching table entry. Third, readers built over an empty
 * MemoryDefaults return the values the table's absentMeans column spells out. The second test
 * depends on the table's order, because it takes the update keys from the table's last nine rows.
 */
#include "App/Settings/SettingsKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "App/DiskHistory/DiskHistoryController.h"
#include "App/Fans/FanControlSettings.h"
#include "App/Fans/MeasurementFanControl.h"
#include "App/Sampling/BackgroundIntervalBridge.h"
#include "App/Settings/StoredPreferences.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/Updates/UpdateKeys.h"
#include "Core/Samples/MetricsStore.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Sensors/Access/PSVRCalibrationStore.h"

namespace varnel {
namespace settings_keys_tests {

using SettingsKeys::Kind;

// Every key the application stores, as the user-defaults tables describe them: name, what it
// holds and what an absent key reads as.
TEST(SettingsKeys, TableHoldsEveryStoredKeyWithItsKindAndDefault) {
    // One row of the table as the test expects it. absentMeans is compared as text, not parsed, so
    // "5" and "none" are only labels that must match the table exactly.
    struct Expected {
        std::string_view name;
        Kind kind;
        std::string_view absentMeans;
        bool isPrefix;
    };
    // Rows are compared by position, so this order must match SettingsKeys::all row for row. The
    // status-item row keeps its trailing space because it is a prefix that other text is appended
    // to.
    const Expected expected[] = {
        {"preferences.v1", Kind::data, "none", false},
        {"preferences.v1.unreadable", Kind::data, "none", false},
        {"preferences.migrations", Kind::stringArray, "empty", false},
        {"preferences.sensors.hidden", Kind::stringArray, "empty", false},
        {"preferences.backgroundHistory.interval", Kind::number, "5", false},
        {"preferences.diskHistory.enabled", Kind::boolean, "false", false},
        {"preferences.diskHistory.retentionDays", Kind::integer, "30", false},
        {"preferences.sensors.psvrCalibration", Kind::data, "none", false},
        {"preferences.energyCounters.enabled", Kind::boolean, "false", false},
        {"preferences.energyCounters.registeredVersion", Kind::string, "none", false},
        {"NSStatusItem Preferred Position ", Kind::number, "none", true},
        {"preferences.fans.control.enabled", Kind::boolean, "false", false},
        {"preferences.fans.helper.registeredVersion", Kind::string, "none", false},
        {"fanManualControlEngaged", Kind::boolean, "false", false},
        {"preferences.fans.customCurves", Kind::data, "none", false},
        {"preferences.fans.gpuTrigger", Kind::data, "none", false},
        {"VNUpdatesConsent", Kind::string, "notAsked", false},
        {"VNUpdatesFrequency", Kind::string, "daily", false},
        {"VNUpdatesDownloadsAutomatically", Kind::boolean, "true", false},
        {"VNUpdatesLaunchCount", Kind::integer, "0", false},
        {"VNUpdatesLastLaunchedVersion", Kind::string, "none", false},
        {"VNUpdatesLastLaunchedBuild", Kind::string, "none", false},
        {"VNUpdatesLoginItemWasEnabled", Kind::boolean, "false", false},
        {"VNUpdatesDismissedVersion", Kind::string, "none", false},
        {"VNUpdatesDismissedAt", Kind::date, "none", false},
    };
    // ASSERT rather than EXPECT: if the sizes differ, the test stops here, so the loop never
    // indexes past the end of SettingsKeys::all.
    ASSERT_EQ(SettingsKeys::all.size(), std::size(expected));
    std::set<std::string_view> names;
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        const SettingsKeys::Key& key = SettingsKeys::all[index];
        EXPECT_EQ(key.name, expected[index].name);
        EXPECT_EQ(key.kind, expected[index].kind) << key.name;
        EXPECT_EQ(key.absentMeans, expected[index].absentMeans) << key.name;
        EXPECT_EQ(key.isPrefix, expected[index].isPrefix) << key.name;
        // std::set::insert returns false in .second for a name already seen, so a key listed twice
        // fails here even when every per-row check passed.
        EXPECT_TRUE(names.insert(key.name).second) << "twice: " << key.name;
    }
}

// The readers name their keys through the table, and an empty store reads as the table says.
TEST(SettingsKeys, ReadersUseTheTableAndAnEmptyStoreReadsAsItsDefaults) {
    // These comparisons make each reader take its key name from the table, so renaming a key in
    // one place and not the other fails here.
    EXPECT_EQ(StoredPreferences::documentKey, SettingsKeys::preferencesDocument.name);
    EXPECT_EQ(StoredPreferences::unreadableKey, SettingsKeys::unreadablePreferences.name);
    EXPECT_EQ(StoredPreferences::migrationsKey, SettingsKeys::migrations.name);
    EXPECT_EQ(StoredPreferences::hiddenSensorRowsKey, SettingsKeys::hiddenSensorRows.name);
    EXPECT_EQ(backgroundHistoryIntervalKey, SettingsKeys::backgroundHistoryInterval.name);
    EXPECT_EQ(DiskHistoryController::enabledKey, SettingsKeys::diskHistoryEnabled.name);
    EXPECT_EQ(DiskHistoryController::retentionDaysKey, SettingsKeys::diskHistoryRetentionDays.name);
    EXPECT_EQ(PSVRCalibrationStore::preferencesKey, SettingsKeys::powerRailCalibration.name);
    // Compared whole, trailing space included, since the table marks this name as a prefix rather
    // than a full key.
    EXPECT_EQ(MenuBarController::positionKeyPrefix, SettingsKeys::statusItemPosition.name);
    const FanControlKeys fans = fanControlKeys();
    EXPECT_EQ(fans.enabled, SettingsKeys::fanControlEnabled.name);
    EXPECT_EQ(fans.registeredVersion, SettingsKeys::fanHelperRegisteredVersion.name);
    EXPECT_EQ(fans.engaged, SettingsKeys::fanManualControlEngaged.name);
    EXPECT_EQ(fans.customCurves, SettingsKeys::fanCustomCurves.name);
    EXPECT_EQ(fans.gpuTrigger, SettingsKeys::fanGPUTrigger.name);
    const UpdateStateKeys& update = updateStateKeys;
    const std::string_view updateNames[] = {update.consent,
                                            update.frequency,
                                            update.downloadsAutomatically,
                                            update.launchCount,
                                            update.lastLaunchedVersion,
                                            update.lastLaunchedBuild,
                                            update.loginItemWasEnabled,
                                            update.dismissedVersion,
                                            update.dismissedAt};
    // Maps update key index to table row all.size() - 9 + index; with 25 rows, index 0 lands on
    // row 16, VNUpdatesConsent, and index 8 on row 24, VNUpdatesDismissedAt. A key added after the
    // update block would shift this mapping and break the check.
    for (std::size_t index = 0; index < std::size(updateNames); ++index)
        EXPECT_EQ(updateNames[index], SettingsKeys::all[SettingsKeys::all.size() - 9 + index].name);

    // A store with no keys at all, so every read below takes its absent-key path.
    MemoryDefaults empty;
    // The table's "5" for the background interval reads back as 5.0.
    EXPECT_EQ(loadBackgroundHistoryInterval(empty), 5.0);
    EXPECT_TRUE(loadHiddenSensorRows(empty).empty());
    ManualExecutor main;
    MetricsStore store;
    // The controller reads its two keys from &empty: "false" gives a disabled history, and "30"
    // gives the thirty-day retention.
    const DiskHistoryController history(store, LaunchOptions{}, &empty, main);
    EXPECT_FALSE(history.isEnabled());
    EXPECT_EQ(history.retention(), DiskHistoryRetention::thirtyDays);
    // The update store reads through this adapter over the same empty store, so the table's
    // "notAsked", "daily" and "true" come back as the consent, frequency and automatic-download
    // settings.
    DefaultsUpdateValueStore values(empty);
    const UpdateStateStore updates(values, updateStateKeys);
    EXPECT_EQ(updates.loadSettings(),
              (UpdateSettings{UpdateConsent::notAsked, UpdateFrequency::daily, true}));
    EXPECT_EQ(updates.launchCount(), 0);
    EXPECT_FALSE(updates.loginItemWasEnabled());
    // Both dismissal keys are "none" in the table, so no dismissal is reported.
    EXPECT_EQ(updates.dismissal(), std::nullopt);
    // Fan control: off, the balanced curve for every fan, the trigger off at 0.5.
    const FanControlController fanControl(FanControlDependencies{
        .registration = std::make_shared<MeasurementFanControl::NoRegistration>(),
        .connector = std::make_shared<MeasurementFanControl::NoConnector>(),
        .defaults = &empty,
        .keys = fans,
        .appVersion = "1.0",
        .chipIsVerified = true,
        .signedWithDeveloperID = [] { return false; },
        .now = [&main] { return main.now(); },
        .pause = {},
        .main = &main,
    });
    // Every fan value here comes from the keys in fans read from &empty; the table's "false" and
    // "none" rows give control off, no custom curves, and the default trigger.
    EXPECT_FALSE(fanControl.isEnabled());
    EXPECT_EQ(fanControl.state(), FanControlState::off());
    EXPECT_EQ(fanControl.customCurves(), FanCustomCurves{});
    EXPECT_EQ(fanControl.gpuTrigger(), (FanGPUTrigger{false, 0.5}));
}

}  // namespace settings_keys_tests
}  // namespace varnel
