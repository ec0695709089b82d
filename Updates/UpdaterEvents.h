#pragma once

#include <functional>
#include <string>

#include "Updates/ErrorInfo.h"
#include "Updates/InstallLocation.h"
#include "Updates/UpdateInfo.h"
#include "Updates/UpdateOutcome.h"
#include "Updates/UpdateSettings.h"

namespace varnel {

/// The texts an updater error is shown with: the problem's title and detail, and whether it arose
/// while an update was found, downloading or waiting. Equal when all three fields are.
struct UpdateErrorText {
    std::string title;
    std::string detail;
    bool duringUpdate = false;

    friend bool operator==(const UpdateErrorText&, const UpdateErrorText&) = default;
};

/// What the updater's driver reports to the update controller (which implements it), and what it
/// reads of it for the check policy. Main executor only.
class UpdaterEvents {
public:
    virtual ~UpdaterEvents() = default;

    /// Where the application runs.
    virtual InstallLocation location() const = 0;
    /// The consent of the published settings.
    virtual UpdateConsent consent() const = 0;
    /// An update was found in this cycle, or one is announced or waits.
    virtual bool hasUpdateInProgress() const = 0;

    /// The updater found a valid update in the current cycle.
    virtual void setFoundThisCycle() = 0;
    /// A background check found `update`, and the updater does not show it itself.
    virtual void updateFound(const UpdateInfo& update) = 0;
    /// The user turned to the updater's update window.
    virtual void attentionReceived() = 0;
    /// `update` is downloaded and will be installed at quit; `install` installs it at once and
    /// relaunches.
    virtual void updateReady(const UpdateInfo& update, std::function<void()> install) = 0;
    virtual void updateSessionWillFinish() = 0;
    /// A cycle ended, with its error or none.
    virtual void updateCycleDidFinish(const ErrorInfo* error) = 0;
    /// Records what `outcome` means in the published state (a problem, or none after a completed
    /// cycle); `error` is what the log line names.
    virtual void recordProblem(const UpdateOutcome& outcome, const ErrorInfo* error) = 0;
    /// The updater is about to show `error`: records its problem and answers its texts.
    virtual UpdateErrorText explainError(const ErrorInfo& error) = 0;
};

}  // namespace varnel
