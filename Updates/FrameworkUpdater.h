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

/// The updater's own keys in its host's defaults: a feed address that must not be there, and the
/// date of the last check (a date).
inline constexpr std::string_view updaterFeedURLKey = "VNUpdaterFeedURL";
inline constexpr std::string_view updaterLastCheckTimeKey = "VNUpdaterLastCheckTime";

/// The updater's last check date as its host's defaults hold it: none unless a date is stored.
inline std::optional<Date> updaterLastCheckDate(const Defaults& hostDefaults) {
    const auto stored = hostDefaults.object(updaterLastCheckTimeKey);
    if (!stored) return std::nullopt;
    if (const auto* date = stored->as<DefaultsDate>()) return date->date();
    return std::nullopt;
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
