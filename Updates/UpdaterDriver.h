#pragma once

#include <expected>
#include <optional>

#include "Foundation/Clock.h"
#include "Updates/ErrorInfo.h"
#include "Updates/FrameworkUpdater.h"

namespace varnel {

class UpdaterEvents;

/// The update controller's hold on the updater: whether the bundle is set up for it, its start on
/// first need, its policy and its release. `UpdateFrameworkDriver` is the one implementation of
/// the application; tests give others. Main executor only.
class UpdaterDriver {
public:
    virtual ~UpdaterDriver() = default;

    /// The receiver of the updater's events, held without ownership; none to stop reporting. The
    /// controller sets itself at creation and clears itself when it goes.
    virtual void setEvents(UpdaterEvents* events) = 0;

    /// Whether the bundle is set up for the updater (a feed address and a signing key).
    virtual bool canStart() const = 0;
    /// The updater's last check date; without an updater, the date its defaults keep.
    virtual std::optional<Date> lastCheckDate() const = 0;
    /// The automatic-download wish applied at every creation of the updater; none until set.
    virtual std::optional<bool> wantsAutomaticDownloads() const = 0;
    /// Sets the wish, and the running updater's switch when it differs.
    virtual void setWantsAutomaticDownloads(bool wanted) = 0;
    /// The running updater, none until started and after its release.
    virtual FrameworkUpdater* updater() const = 0;
    /// Creates and starts the updater; nothing when one runs. The error of a failed start.
    virtual std::expected<void, ErrorInfo> startUpdater() = 0;
    /// Holds the application's policy on the running updater: no stored feed address, no checks
    /// of its own, no system profile.
    virtual void enforcePolicy() = 0;
    /// Lets the updater go; nothing without one.
    virtual void releaseUpdater() = 0;
    /// The install that failed when the application last quit for one, taken from the updater's
    /// defaults so that it is told once; none without one.
    virtual std::optional<FailedInstall> takeFailedInstall() { return std::nullopt; }
};

}  // namespace varnel
