#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/DefaultsValue.h"
#include "Updates/ErrorInfo.h"

namespace varnel {

/// The updater's own keys in its host's defaults: a feed address that must not be there, the date
/// of the last check (a date), the sequence of the newest signed feed taken (a whole number; an
/// older one is a replay), and the install that failed after the application quit for it (a
/// dictionary, see `FailedInstall`).
inline constexpr std::string_view updaterFeedURLKey = "VNUpdaterFeedURL";
inline constexpr std::string_view updaterLastCheckTimeKey = "VNUpdaterLastCheckTime";
inline constexpr std::string_view updaterNewestFeedSequenceKey = "VNUpdaterNewestFeedSequence";
inline constexpr std::string_view updaterFailedInstallKey = "VNUpdaterFailedInstall";

/// The updater's last check date as its host's defaults hold it: none unless a date is stored.
inline std::optional<Date> updaterLastCheckDate(const Defaults& hostDefaults) {
    const auto stored = hostDefaults.object(updaterLastCheckTimeKey);
    if (!stored) return std::nullopt;
    if (const auto* date = stored->as<DefaultsDate>()) return date->date();
    return std::nullopt;
}

/// An update whose install failed after the application had quit for it: its build and version,
/// and the reason in the updater's words (for the log). Written by the quitting application, read
/// once by the next start.
struct FailedInstall {
    std::string build;
    std::string version;
    std::string reason;

    friend bool operator==(const FailedInstall&, const FailedInstall&) = default;
};

/// Stores `failed` in its host's defaults.
inline bool recordFailedInstall(Defaults& hostDefaults, const FailedInstall& failed) {
    return hostDefaults.setObject(
        updaterFailedInstallKey, DefaultsValue(DefaultsDictionary{{"build", DefaultsValue(failed.build)},
                                                                  {"version", DefaultsValue(failed.version)},
                                                                  {"reason", DefaultsValue(failed.reason)}}));
}

/// The failed install its host's defaults hold, removed from them; none when there is none, it is
/// not whole, or it names `runningBuild` (that build did get in, and only its start failed).
inline std::optional<FailedInstall> takeFailedInstall(Defaults& hostDefaults, std::string_view runningBuild) {
    const auto stored = hostDefaults.object(updaterFailedInstallKey);
    if (!stored) return std::nullopt;
    [[maybe_unused]] const bool removed = hostDefaults.removeObject(updaterFailedInstallKey);
    const auto* record = stored->as<DefaultsDictionary>();
    if (record == nullptr) return std::nullopt;
    auto text = [record](std::string_view key) -> std::optional<std::string> {
        const auto found = record->find(key);
        if (found == record->end()) return std::nullopt;
        if (const auto* value = found->second.as<std::string>()) return *value;
        return std::nullopt;
    };
    auto build = text("build"), version = text("version"), reason = text("reason");
    if (!build || !version || !reason || *build == runningBuild) return std::nullopt;
    return FailedInstall{std::move(*build), std::move(*version), std::move(*reason)};
}

/// The updater object as the update machinery drives it: started once, asked whether it may check,
/// told to check in the background or for the user, and switched. `Updater` is the one in the
/// application; tests give others. Main executor only.
class FrameworkUpdater {
public:
    virtual ~FrameworkUpdater() = default;

    /// Makes the updater ready to check; the error says why it cannot be.
    virtual std::expected<void, ErrorInfo> start() = 0;
    /// Whether a check may start now.
    virtual bool canCheckForUpdates() const = 0;
    /// Whether a check or the showing of an update is under way.
    virtual bool sessionInProgress() const = 0;
    virtual void checkForUpdatesInBackground() = 0;
    virtual void checkForUpdates() = 0;

    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    /// Checks on a schedule of the updater's own.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool sendsSystemProfile() const = 0;
    virtual void setSendsSystemProfile(bool on) = 0;
    /// Removes a feed address stored in the host's defaults; answers the one removed.
    virtual std::optional<std::string> clearFeedURLFromUserDefaults() = 0;
    /// The date of the last check.
    virtual std::optional<Date> lastUpdateCheckDate() const = 0;

    /// The user gave the shown update attention.
    virtual void userDidAttend() = 0;
    /// Installs a staged update, as the last step of the application's shutdown. False when there
    /// was none or it failed.
    virtual bool installStagedUpdate() = 0;
};

}  // namespace varnel
