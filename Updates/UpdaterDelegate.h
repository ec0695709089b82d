#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Updates/ErrorInfo.h"
#include "Updates/UpdateInfo.h"

namespace varnel {

/// The kinds of check.
enum class UpdateCheckKind : std::uint8_t {
    userInitiated,  ///< the user asked; the result is shown in any case
    background,     ///< the application's schedule asked; only an update is shown
};

/// Where a found update stands when it is shown.
struct UserUpdateState {
    enum class Stage : std::uint8_t { notDownloaded, downloaded };
    Stage stage = Stage::notDownloaded;
    bool userInitiated = false;
    friend bool operator==(const UserUpdateState&, const UserUpdateState&) = default;
};

/// The user's answer to a shown update.
enum class UpdateChoice : std::uint8_t { install, dismiss, skip };

/// What the updater asks of the application and tells it, on the main executor.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    /// None: the check may start; else the error that refuses it (the cycle then ends with it).
    virtual std::optional<ErrorInfo> mayPerformUpdateCheck(UpdateCheckKind kind) = 0;
    virtual void didFindValidUpdate(const UpdateInfo& update) = 0;
    /// A staged update will be installed at quit; `installNow` quits, installs and relaunches.
    virtual void willInstallUpdateOnQuit(const UpdateInfo& update, std::function<void()> installNow) = 0;
    /// The end of a cycle that sent a feed request or was refused; none when nothing failed.
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const ErrorInfo* error) = 0;
    /// Whether the user driver shows an update a background check found, given whether one of
    /// our windows is active.
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateInfo& update, bool immediateFocus) = 0;
    /// Whether the user driver will show `update` (`handleShowing`), before it does.
    virtual void willHandleShowingUpdate(bool handleShowing, const UpdateInfo& update,
                                         const UserUpdateState& state) = 0;
    virtual void didReceiveUserAttention(const UpdateInfo& update) = 0;
    virtual void willFinishUpdateSession() = 0;
};

}  // namespace varnel
