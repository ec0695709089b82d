#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "Updates/ErrorInfo.h"
#include "Updates/UpdateInfo.h"
#include "Updates/UpdaterDelegate.h"

namespace varnel {

/// What the updater shows the user, on the main executor. Every acknowledgement or reply must be
/// called once.
class UpdaterUserDriver {
public:
    virtual ~UpdaterUserDriver() = default;
    /// Whether one of our windows is active.
    virtual bool hasImmediateFocus() const = 0;
    /// A check the user asked for has begun; `cancel` ends it (its result is then dropped).
    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancel) { (void)cancel; }
    /// That check has its result (shown next) or was cancelled.
    virtual void dismissUserInitiatedUpdateCheck() {}
    /// The update the user chose to install is downloading: `received` of `expected` bytes.
    virtual void showDownloadProgress(std::uint64_t received, std::uint64_t expected) {
        (void)received;
        (void)expected;
    }
    /// The download ended (the update is installed next, or its error shown).
    virtual void dismissDownloadProgress() {}
    virtual void showUpdateFound(const UpdateInfo& update, const UserUpdateState& state,
                                 std::function<void(UpdateChoice)> reply) = 0;
    virtual void showUpdaterError(const ErrorInfo& error, std::function<void()> acknowledgement) = 0;
    /// `error` is the updater's `noUpdate`, with `noUpdateReasonKey` and the latest item's
    /// `latestVersionKey` and `latestBuildKey` (when the feed had one) in its user information.
    virtual void showUpdateNotFound(const ErrorInfo& error, std::function<void()> acknowledgement) = 0;
};

/// The user information keys of the no-update error: the reason (0 undetermined, 1 running the
/// latest, 2 running a newer one) and the newest item's display version and build.
inline constexpr std::string_view noUpdateReasonKey = "noUpdateReason";
inline constexpr std::string_view latestVersionKey = "latestDisplayVersion";
inline constexpr std::string_view latestBuildKey = "latestBuild";

}  // namespace varnel
